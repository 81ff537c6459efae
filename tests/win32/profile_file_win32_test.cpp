// The ini module's Windows file side: the read-only attribute, the attributes a replacement
// keeps, a file another program holds open, and the lock between threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "platform/common/profile_file.h"
#include "profile_fixture.h"

namespace {

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(test_files::FsPath(dir))) {
        found.insert(test_files::Utf8Of(entry.path().filename()));
    }
    return found;
}

}  // namespace

TEST_F(ProfileFile, TheReadOnlyAttributeRefusesTheWriteAndOtherAttributesStay) {
    const std::string before = "[A]\r\nx=1\r\n";
    const struct {
        DWORD attributes;
        bool written;
    } cases[] = {
        {FILE_ATTRIBUTE_READONLY, false}, {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false},
        {FILE_ATTRIBUTE_HIDDEN, true},    {FILE_ATTRIBUTE_ARCHIVE, true},
        {FILE_ATTRIBUTE_NORMAL, true},
    };
    const std::wstring wide = Path();
    for (const auto& c : cases) {
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        Put(before);
        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), c.attributes));
        EXPECT_EQ(pp::WriteString(L"A", L"x", L"2", wide), c.written) << c.attributes;
        EXPECT_EQ(Bytes(), c.written ? "[A]\r\nx=2\r\n" : before) << c.attributes;
        const DWORD now = GetFileAttributesW(wide.c_str());
        const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
        EXPECT_EQ(now & mask, c.attributes & mask) << c.attributes;
        EXPECT_EQ(Names(dir_), (std::set<std::string>{"Brisel.ini", "Brisel.ini.lock"}));
    }
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An editor that holds the file open without letting it be replaced makes the write fail (after
// a second of trying); the file stays as it was and no temporary file is left behind. Once it
// lets go, the write goes through. (Whether a reader that shares deletion lets the rename through
// depends on the Windows version, so it is not asked here.)
TEST_F(ProfileFile, AFileHeldOpenWithoutDeleteSharingIsNotReplaced) {
    Put("[A]\r\nx=1\r\n");
    HANDLE holder = CreateFileW(Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pp::WriteString(L"A", L"x", L"2", Path()));
    CloseHandle(holder);
    EXPECT_EQ(Bytes(), "[A]\r\nx=1\r\n");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"Brisel.ini", "Brisel.ini.lock"}));

    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"3", Path()));
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"3");

    // One that lets go within a moment, as a virus scanner does, costs the write nothing.
    holder = CreateFileW(Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread scanner([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseHandle(holder);
    });
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"4", Path()));
    scanner.join();
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"4");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"Brisel.ini", "Brisel.ini.lock"}));
}

// Paths as Windows spells them: back slashes, a drive letter, names in any case.
TEST_F(ProfileFile, WindowsPathsNameTheSameFile) {
    std::string backslashed = path_;
    for (char& c : backslashed) {
        if (c == '/') {
            c = '\\';
        }
    }
    ASSERT_EQ(backslashed.find('/'), std::string::npos);
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"1", Utf8ToWide(backslashed)));
    std::string upper = backslashed;
    upper.replace(upper.size() - 10, 10, "BRISEL.INI");
    EXPECT_TRUE(pp::WriteString(L"A", L"y", L"2", Utf8ToWide(upper)));
    EXPECT_EQ(pp::GetString(L"a", L"X", L"", Path()), L"1");
    EXPECT_EQ(pp::GetString(L"A", L"y", L"", Path()), L"2");
    EXPECT_EQ(Bytes(), "[A]\nx=1\ny=2\n");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"Brisel.ini", "Brisel.ini.lock"}));
}

// A lock another thread holds and never lets go costs a write a bounded wait (10 s, shortened
// here) and a failure; the file stays as it was, and the write works once the lock is free.
TEST_F(ProfileFile, ALockHeldElsewhereFailsTheWriteInBoundedTime) {
    namespace pf = platform::profile::file;
    EXPECT_EQ(pf::LockWait(), std::chrono::seconds(10));
    const auto wait = std::chrono::milliseconds(300);
    pf::SetLockWait(wait);
    Put("[A]\nx=1\n");
    std::promise<bool> held;
    std::promise<void> quit;
    std::thread holder([&] {
        const pp::FileLock lock(Path());  // a lock belongs to the thread that took it
        held.set_value(lock.Held());
        quit.get_future().wait();
    });
    ASSERT_TRUE(held.get_future().get());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pp::WriteString(L"A", L"x", L"2", Path()));
    const auto waited = std::chrono::steady_clock::now() - start;
    quit.set_value();
    holder.join();
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, std::chrono::seconds(60));
    EXPECT_EQ(Bytes(), "[A]\nx=1\n");
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"2", Path()));
    pf::SetLockWait(std::chrono::seconds(10));
}

// Device names are no settings files: they read as defaults and are never written, and nothing
// is left beside them.
TEST_F(ProfileFile, DeviceNamesAreNeitherReadNorWritten) {
    for (const std::string& device : {std::string("NUL"), std::string("CON"), dir_ + "\\NUL",
                                      dir_ + "\\COM1", std::string("\\\\.\\NUL")}) {
        const std::wstring path = Utf8ToWide(device);
        EXPECT_EQ(pp::GetString(L"A", L"x", L"d", path), L"d") << device;
        EXPECT_FALSE(pp::WriteString(L"A", L"x", L"1", path)) << device;
    }
    EXPECT_EQ(Names(dir_), std::set<std::string>{});
}
