// Output files of transfers on Windows: a name is written only when it is free or a plain file
// of the caller's own with one name; links are never followed, devices never opened.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/transfer_file.h"
#include "platform/win32/transfer_file_rules.h"

namespace {

namespace tf = platform::transfer_file;

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// A folder of the test's own under the temporary folder, with a name outside ASCII.
class TransferFileOnWindows : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
        m_dir = std::wstring(temp) + L"brisel-\u4f20\u8f93-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                Wide(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(::CreateDirectoryW(m_dir.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(m_dir); }

    static void RemoveTree(const std::wstring& dir) {
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                const std::wstring path = dir + L"\\" + name;
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    RemoveTree(path);
                } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    ::RemoveDirectoryW(path.c_str());
                } else {
                    ::DeleteFileW(path.c_str());
                }
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(dir.c_str());
    }

    std::wstring Path(const std::wstring& name) const { return m_dir + L"\\" + name; }

    static void Put(const std::wstring& path, const std::string& text) {
        std::ofstream out(path.c_str(), std::ios::binary);
        out << text;
    }
    static std::string Get(const std::wstring& path) {
        std::ifstream in(path.c_str(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::wstring& path) {
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    static bool Write(const std::wstring& path, const std::string& text) {
        std::unique_ptr<tf::IOutput> out = tf::Create(path);
        if (!out) {
            return false;
        }
        const bool written = out->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return out->Close() && written;
    }
    // Symbolic links need a privilege on Windows (or developer mode), and Wine reports them
    // made without making them; only a link that is there sets the case up.
    bool Link(const std::wstring& link, const std::wstring& target, bool folder) {
        ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                              folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
        const DWORD attributes = ::GetFileAttributesW(link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    std::wstring m_dir;
};

TEST_F(TransferFileOnWindows, AFreeNameIsCreatedAndAnOwnFileIsEmptiedFirst) {
    const std::wstring path = Path(L"\u5b89\u88c5.exe");
    ASSERT_TRUE(Write(path, "first, longer content"));
    EXPECT_EQ(Get(path), "first, longer content");
    ASSERT_TRUE(Write(path, "second"));
    EXPECT_EQ(Get(path), "second") << "what the older file held beyond the new bytes is gone";
    ASSERT_TRUE(Write(path, ""));
    EXPECT_EQ(Get(path), "");
}

TEST_F(TransferFileOnWindows, WritesLargerThanOneCallAreWhole) {
    const std::wstring path = Path(L"big.bin");
    std::unique_ptr<tf::IOutput> out = tf::Create(path);
    ASSERT_TRUE(out);
    std::string chunk(300000, 'x');
    for (int i = 0; i < 4; ++i) {
        chunk[0] = static_cast<char>('a' + i);
        ASSERT_TRUE(out->Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
    }
    ASSERT_TRUE(out->Close());
    const std::string back = Get(path);
    ASSERT_EQ(back.size(), 1200000u);
    EXPECT_EQ(back[900000], 'd');
}

TEST_F(TransferFileOnWindows, NamesThatAreNotAPlainFileOfOnesOwnAreLeftAlone) {
    const std::wstring target = Path(L"target.txt");
    Put(target, "keep");
    ASSERT_TRUE(::CreateDirectoryW(Path(L"folder").c_str(), nullptr));
    ASSERT_TRUE(::CreateHardLinkW(Path(L"second-name").c_str(), target.c_str(), nullptr));
    const std::wstring names[] = {
        Path(L"folder"),
        Path(L"second-name"),  // a second name of target
        Path(L"missing-folder\\x.bin"),
        Path(L"NUL"),
        Path(L"con.txt"),
        Path(L"COM1"),
        L"\\\\.\\pipe\\brisel-test",
        L"",
    };
    for (const std::wstring& name : names) {
        EXPECT_FALSE(tf::Create(name)) << testing::PrintToString(name);
    }
    EXPECT_EQ(Get(target), "keep") << "the second name reached the file";
    EXPECT_FALSE(Exists(Path(L"folder\\x.bin")));
}

TEST_F(TransferFileOnWindows, LinksAreNeverFollowed) {
    const std::wstring target = Path(L"target.txt");
    Put(target, "keep");
    ASSERT_TRUE(::CreateDirectoryW(Path(L"folder").c_str(), nullptr));
    if (!Link(Path(L"link"), target, false) || !Link(Path(L"dangling"), Path(L"nowhere"), false) ||
        !Link(Path(L"folder-link"), Path(L"folder"), true)) {
        GTEST_SKIP() << "symbolic links cannot be made here";
    }
    for (const std::wstring& name : {Path(L"link"), Path(L"dangling"), Path(L"folder-link")}) {
        EXPECT_FALSE(tf::Create(name)) << testing::PrintToString(name);
    }
    EXPECT_EQ(Get(target), "keep");
    EXPECT_FALSE(Exists(Path(L"nowhere"))) << "a dangling link made its target";
    EXPECT_FALSE(Exists(Path(L"folder\\x.bin")));
    // Removing a link takes the link, not what it names.
    EXPECT_TRUE(tf::RemoveOwn(Path(L"link")));
    EXPECT_TRUE(tf::RemoveOwn(Path(L"folder-link")));
    EXPECT_FALSE(Exists(Path(L"link")));
    EXPECT_FALSE(Exists(Path(L"folder-link")));
    EXPECT_EQ(Get(target), "keep");
    EXPECT_TRUE(Exists(Path(L"folder")));
}

// A file whose owner is someone else: made by changing the owner, where the test may.
TEST_F(TransferFileOnWindows, AFileOfAnotherOwnerIsNeitherWrittenNorRemoved) {
    const std::wstring path = Path(L"theirs.txt");
    Put(path, "theirs");
    PSID system = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-18", &system));
    const DWORD changed =
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION, system, nullptr, nullptr, nullptr);
    // Wine takes the change but keeps reporting the file's owner from the file system.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool isSystem =
        changed == ERROR_SUCCESS &&
        ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
        owner && ::EqualSid(owner, system);
    ::LocalFree(descriptor);
    ::LocalFree(system);
    if (!isSystem) {
        GTEST_SKIP() << "the owner cannot be changed here";
    }
    EXPECT_FALSE(tf::Create(path));
    EXPECT_FALSE(tf::RemoveOwn(path));
    EXPECT_EQ(Get(path), "theirs");
}

TEST_F(TransferFileOnWindows, RemoveOwnTakesOwnFilesButNeverFolders) {
    const std::wstring target = Path(L"target.txt");
    Put(target, "keep");
    Put(Path(L"mine.txt"), "x");
    ASSERT_TRUE(::CreateDirectoryW(Path(L"folder").c_str(), nullptr));
    Put(Path(L"folder\\inside.txt"), "in");
    ASSERT_TRUE(::CreateHardLinkW(Path(L"second-name").c_str(), target.c_str(), nullptr));

    EXPECT_TRUE(tf::RemoveOwn(Path(L"mine.txt")));
    EXPECT_FALSE(Exists(Path(L"mine.txt")));
    EXPECT_FALSE(tf::RemoveOwn(Path(L"mine.txt"))) << "nothing left to remove";
    EXPECT_FALSE(tf::RemoveOwn(Path(L"folder")));
    EXPECT_TRUE(Exists(Path(L"folder\\inside.txt")));
    // One name of a file with two goes; the other keeps the content.
    EXPECT_TRUE(tf::RemoveOwn(Path(L"second-name")));
    EXPECT_EQ(Get(target), "keep");
    for (const std::wstring& name :
         {Path(L"NUL"), std::wstring(L"\\\\.\\pipe\\x"), std::wstring()}) {
        EXPECT_FALSE(tf::RemoveOwn(name)) << testing::PrintToString(name);
    }
}

TEST(TransferFileRules, WhatAnOpenHandleAllows) {
    struct Case {
        const char* name;
        tf::EntryFacts facts;
        bool overwrite;
        bool remove;
    };
    const Case cases[] = {
        {"own_plain_file", {true, false, false, 1, true}, true, true},
        {"someone_elses_file", {true, false, false, 1, false}, false, false},
        {"second_name", {true, false, false, 2, true}, false, true},
        {"link_to_a_file", {true, false, true, 1, true}, false, true},
        {"link_to_a_folder", {true, true, true, 1, true}, false, true},
        {"someone_elses_link", {true, false, true, 1, false}, false, false},
        {"folder", {true, true, false, 1, true}, false, false},
        {"device", {false, false, false, 1, true}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tf::MayOverwrite(c.facts), c.overwrite) << c.name;
        EXPECT_EQ(tf::MayRemove(c.facts), c.remove) << c.name;
    }
}

TEST(TransferFileRules, DeviceNames) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\temp\\NUL", true},
        {L"C:\\temp\\nul.txt", true},
        {L"C:\\temp\\Con .log", true},
        {L"C:\\temp\\COM1", true},
        {L"C:\\temp\\lpt9.bin", true},
        {L"aux", true},
        {L"C:\\temp\\CONOUT$", true},
        {L"\\\\.\\PhysicalDrive0", true},
        {L"//./pipe/x", true},
        {L"\\\\?\\GLOBALROOT\\Device\\Null", true},
        {L"\\\\?\\C:\\temp\\setup.exe", false},
        {L"\\\\?\\UNC\\server\\share\\setup.exe", false},
        {L"\\\\server\\share\\setup.exe", false},
        {L"C:\\temp\\console.txt", false},
        {L"C:\\temp\\COM10", false},
        {L"C:\\temp\\COM", false},
        {L"C:\\NUL\\setup.exe", false},
        {L"C:\\temp\\KopaBriselUpgrade.exe", false},
    };
    for (const auto& [path, device] : cases) {
        EXPECT_EQ(tf::IsDeviceName(path), device) << testing::PrintToString(std::wstring(path));
    }
}

}  // namespace
