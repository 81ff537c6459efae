#include "system/settings.h"

#include <mutex>

#include "platform/env.h"
#include "platform/profile.h"
#include "system/environment.h"
#include "util/text.h"

namespace {
// Function-local so that the application object may read settings during static start-up.
std::mutex& AppDataLock() {
    static std::mutex lock;
    return lock;
}
std::wstring& AppDataDir() {
    static std::wstring dir;
    return dir;
}

std::wstring FileOrSettings(const std::wstring& file) {
    return file.empty() ? GetConfigIniPath() : file;
}
}  // namespace

std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue, const std::wstring& file) {
    return platform::profile::GetString(section, key, defaultValue, FileOrSettings(file), 260);
}

int32_t ReadIniInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
                   const std::wstring& file) {
    return platform::profile::GetInt(section, key, defaultValue, FileOrSettings(file));
}

void WriteIniString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                    const std::wstring& file) {
    platform::profile::WriteString(section, key, value, FileOrSettings(file));
}

IniUpdateLock::IniUpdateLock(const std::wstring& file) : m_lock(FileOrSettings(file)) {}

std::wstring GetAppDataDir() {
    std::lock_guard<std::mutex> lock(AppDataLock());
    std::wstring& dir = AppDataDir();
    if (dir.empty()) {
        dir = EnsureTrailingSeparator(platform::env::UserConfigDir()) + L"Orlo游戏" +
              kPathSeparator + L"vmqt" + kPathSeparator;
        // The folder holds the login cookies: it and the settings file are the user's alone,
        // also when an earlier version made them readable to others.
        MakeDirectories(dir.c_str());
        platform::env::KeepPrivate(dir);
        platform::env::KeepPrivate(dir + L"Brisel.ini");
    }
    return dir;
}

std::wstring GetConfigIniPath() {
    return GetAppDataDir() + L"Brisel.ini";
}

std::wstring GetUpgradeDir() {
    const std::wstring dir = GetAppDataDir() + L"Upgrade" + kPathSeparator;
    MakeDirectories(dir.c_str());
    platform::env::KeepPrivate(dir);
    return dir;
}

std::wstring GetLastUpgradeIniPath() {
    return GetUpgradeDir() + L"LastUpgrade.ini";
}

std::wstring GetUpgraderPath() {
    return GetUpgradeDir() + L"KopaBriselUpgrade.exe";
}

bool IsActiveCountSet() {
    return ReadIniInt(L"Common", L"ActiveCount", 0) == 1;
}

void SetActiveCount() {
    WriteIniString(L"Common", L"ActiveCount", L"1");
}

void ResetAppDataDirForTests() {
    std::lock_guard<std::mutex> lock(AppDataLock());
    AppDataDir().clear();
}
