// A settings folder of the test's own: the application-data folder (GetAppDataDir) starts empty
// and is gone afterwards.
// On Linux it lies below a temporary $XDG_CONFIG_HOME made for the test. On Windows it is the
// user's known application-data folder, which a process cannot move: it is emptied before and
// after, and the test cases that use it take turns through one lock in ctest
// (tests/win32/CMakeLists.txt).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/env.h"
#include "system/settings.h"
#include "test_files.h"
#include "util/text.h"

namespace test_files {

class SettingsFolder {
public:
    SettingsFolder() {
#ifdef _WIN32
        root_ = WideToUtf8(platform::env::UserConfigDir());
        Empty();
#else
        if (const char* previous = getenv("XDG_CONFIG_HOME"); previous != nullptr) {
            previous_ = previous;
        }
        home_.emplace("brisel-home");
        root_ = home_->Path();
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
#endif
        ResetAppDataDirForTests();
    }
    ~SettingsFolder() {
        ResetAppDataDirForTests();
#ifdef _WIN32
        Empty();
#else
        if (previous_) {
            setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
#endif
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    // The configuration root that GetAppDataDir appends "Orlo游戏/vmqt/" to (UTF-8, no
    // separator at its end).
    const std::string& Root() const {
        return root_;
    }
    // A file of the application-data folder by its name (UTF-8).
    std::string File(const std::string& name) const {
        return root_ + "/Orlo游戏/vmqt/" + name;
    }

private:
    void Empty() const {
        std::error_code ignored;
        std::filesystem::remove_all(FsPath(root_ + "/Orlo游戏/vmqt"), ignored);
    }

    std::string root_;
    std::optional<TempFolder> home_;
    std::optional<std::string> previous_;
};

}  // namespace test_files
