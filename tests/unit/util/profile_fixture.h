// A settings file of its own for each test, in a folder named "Orlo游戏" as the player's is.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "test_files.h"
#include "util/text.h"

namespace pp = platform::profile;

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Join("Orlo游戏");
        ASSERT_TRUE(test_files::MakeFolder(dir_));
        path_ = dir_ + "/Brisel.ini";
    }
    void Put(const std::string& bytes) const { ASSERT_TRUE(test_files::WriteBytes(path_, bytes)); }
    std::string Bytes() const { return test_files::ReadBytes(path_); }
    std::wstring Path() const { return Utf8ToWide(path_); }
    std::wstring Get(const wchar_t* section, const wchar_t* key) const {
        return pp::GetString(section, key, L"<default>", Path());
    }
    test_files::TempFolder temp_{"brisel-ini"};
    std::string dir_;
    std::string path_;
};
