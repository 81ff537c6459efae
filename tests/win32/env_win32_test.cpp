// The Windows env port and the environment helpers over it, run under Wine or on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "net/http_address.h"
#include "platform/env.h"
#include "system/environment.h"

namespace {

std::wstring Variable(const wchar_t* name) {
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed, terminator included. So 1023 characters still fit, while a
    // longer value, like an unset one, comes back as an empty string.
    wchar_t buffer[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class ScratchFolder : public testing::Test {
protected:
    void SetUp() override {
        // The process id and tick count keep runs apart, and the trailing backslash lets tests
        // append names directly. CreateDirectoryW fails on an existing folder, so a test can't
        // start among leftovers.
        m_root = GetTempDir() + L"brisel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount64()) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(m_root.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(m_root); }

    // The folder must end in a backslash, because the search pattern and child paths are built by
    // plain appending. Children go first, since RemoveDirectoryW removes only an empty folder.
    static void RemoveTree(const std::wstring& folder) {
        WIN32_FIND_DATAW found{};
        HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") {
                    // In a do-while loop, continue still evaluates the condition, so the search
                    // moves on. Without this skip, "." would recurse into the same folder
                    // endlessly.
                    continue;
                }
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    RemoveTree(folder + name + L"\\");
                } else {
                    DeleteFileW((folder + name).c_str());
                }
            } while (FindNextFileW(find, &found));
            // The search handle is closed before the removal below, because an open one can keep
            // the folder in use.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    bool IsFolder(const std::wstring& path) const {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // The failure value has all bits set, so the directory test alone would take a missing
        // path for a folder.
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    std::wstring m_root;
};

using MakeDirectoriesOnWindows = ScratchFolder;

TEST_F(MakeDirectoriesOnWindows, CreatesEveryFolderWhateverTheSeparator) {
    const struct {
        const wchar_t* tail;
        const wchar_t* deepest;
    } cases[] = {
        {L"Orlo游戏\\vmqt\\", L"Orlo游戏\\vmqt"},
        {L"a/b/c/", L"a\\b\\c"},
        {L"m\\n/o\\p", L"m\\n\\o\\p"},
        {L"\U0001F600\\x", L"\U0001F600\\x"},
    };
    // The cases share one root but differ in their first component, so no case finds its folders
    // already made by an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.tail)));
        const std::wstring path = m_root + c.tail;
        EXPECT_TRUE(MakeDirectories(path.c_str()));
        EXPECT_TRUE(IsFolder(m_root + c.deepest));
        EXPECT_TRUE(MakeDirectories(path.c_str()));  // all present: nothing to create
    }
}

TEST_F(MakeDirectoriesOnWindows, StopsAtAFileInThePath) {
    const std::wstring file = m_root + L"file";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The handle was opened without sharing; it is closed so that the checks below meet an
    // ordinary file, not a locked one.
    CloseHandle(h);
    EXPECT_TRUE(MakeDirectories(file.c_str()));  // a file counts as existing
    EXPECT_FALSE(MakeDirectories((file + L"\\sub\\").c_str()));
    EXPECT_FALSE(MakeDirectories((file + L"/sub/").c_str()));
}

TEST(EnvOnWindows, FoldersAreTheSystemsOwn) {
    const std::wstring appData = Variable(L"APPDATA");
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(platform::env::UserConfigDir(), appData);

    const std::wstring temp = GetTempDir();
    ASSERT_FALSE(temp.empty());
    // ScratchFolder appends its folder name straight to this path and relies on the closing
    // backslash.
    EXPECT_EQ(temp.back(), L'\\');
    EXPECT_TRUE(platform::env::PathExists(temp));
    EXPECT_EQ(GetTempDir(), temp);
}

TEST(EnvOnWindows, CodePageConversionsFollowTheAnsiCodePage) {
    // The preset text tells two outcomes apart: null input fails and leaves the output alone,
    // while an empty string succeeds and clears it.
    std::string narrow = "kept";
    EXPECT_FALSE(ToNarrow(nullptr, narrow));
    EXPECT_EQ(narrow, "kept");
    EXPECT_TRUE(ToNarrow(L"", narrow));
    EXPECT_EQ(narrow, "");
    EXPECT_EQ(ToNarrow(L"plain ASCII"), "plain ASCII");
    EXPECT_EQ(ToWide(std::string("plain ASCII")), L"plain ASCII");

    // The ASCII checks above hold on other ANSI code pages too, so they run first. The skip
    // returns from the test here.
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the rest expects the Western European code page, this system has "
                     << GetACP();
    }
    // Windows wide characters are 16 bits, so U+1F600 is a surrogate pair and gives two question
    // marks, just as the two Chinese characters do.
    const struct {
        const wchar_t* wide;
        const char* narrow;
    } cases[] = {
        {L"caf\u00e9", "caf\xE9"},
        {L"\u20ac", "\x80"},
        // No exact equivalent, and no best fit either: the default character.
        {L"Orlo游戏", "Orlo??"},
        {L"\u0100", "?"},  // best fit would give 'A'
        {L"\U0001F600", "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(ToNarrow(c.wide), c.narrow);
    }
    EXPECT_EQ(ToWide(std::string("caf\xE9 \x80")), L"caf\u00e9 \u20ac");
    // Request targets are encoded from the same bytes.
    EXPECT_EQ(transfer::RequestTarget(L"/\u00e9"), "/%E9");
}

TEST(EnvOnWindows, ProcessFacts) {
    uint8_t first[16] = {};
    uint8_t second[16] = {};
    ASSERT_TRUE(platform::env::RandomBytes(first));
    ASSERT_TRUE(platform::env::RandomBytes(second));
    // Two independent 16-byte draws match with a chance of 1 in 2^128, so equality means the
    // buffers were not filled randomly.
    EXPECT_NE(std::memcmp(first, second, 16), 0);

    EXPECT_EQ(GetOsBits(), 64);
    EXPECT_EQ(GetWholeCommandLine(), std::wstring(GetCommandLineW()));
    // This ties the test to its executable's name: renaming the binary means changing the text
    // here.
    EXPECT_NE(GetWholeCommandLine().find(L"win32_util_tests"), std::wstring::npos);
}

TEST(EnvOnWindows, LocalTimeRefusesWhatTheRunTimeCannotFormat) {
    const std::wstring date = FormatLocalTime(L"%Y-%m-%d %H:%M:%S");
    // Ten characters of date, a space and eight of time make 19. The size is asserted because the
    // next line indexes into the string.
    ASSERT_EQ(date.size(), 19u);
    EXPECT_EQ(date[4], L'-');
    // Starting from non-empty text shows that a refused format clears the output, unlike ToNarrow
    // with null.
    std::wstring out = L"old";
    // The C run-time ends the process on these rather than failing.
    for (const wchar_t* format : {L"%e", L"%Y %", L"%E", L"%-d"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(format)));
        EXPECT_FALSE(platform::env::FormatLocalTime(format, out));
        EXPECT_EQ(out, L"");
    }
    // The # flag belongs to the Microsoft run-time and drops the leading zero, so it must pass
    // where the "-" flag above is refused.
    EXPECT_TRUE(platform::env::FormatLocalTime(L"%#d %%", out));
}

// The browser's installation record in the registry's 32-bit view.
class ExplorerRegistry : public testing::Test {
protected:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\OrloExplorer";
    // Clearing beforehand as well covers a key left by an interrupted run; the test's first check
    // needs the key to be absent. The result is ignored because a missing key is normal here.
    void SetUp() override { Remove(); }
    void TearDown() override { Remove(); }
    static void Remove() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY, 0); }

    static bool Write(DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        // The view flag must match the one in Remove, or on 64-bit Windows the cleanup would
        // address a different key. Writing under HKEY_LOCAL_MACHINE usually needs elevated rights;
        // without them this returns false and the caller's assertion stops the test.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const bool ok = RegSetValueExW(key, L"Path", 0, type, static_cast<const BYTE*>(data),
                                       size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    static bool WriteText(const std::wstring& text, bool terminated = true) {
        // The registry counts bytes and stores a string as given, terminated or not. "C:\Orlo" has
        // 7 characters: 16 bytes with the terminator, 14 without.
        const auto size =
            static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        return Write(REG_SZ, text.c_str(), size);
    }
};

TEST_F(ExplorerRegistry, PathValueThenTheFileName) {
    EXPECT_EQ(LookupExplorerPath(L"\\OrloExplorer.exe"), L"");  // no key

    // The longest value accepted is 129 characters, which with its terminator takes 260 bytes; one
    // more character makes the lookup return an empty path.
    const std::wstring longest(129, L'x');
    const struct {
        std::wstring value;
        bool terminated;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Program Files (x86)\\Orlo游戏", true,
         L"C:\\Program Files (x86)\\Orlo游戏\\OrloExplorer.exe"},
        {L"C:\\Orlo", false, L"C:\\Orlo\\OrloExplorer.exe"},
        {longest, true, longest + L"\\OrloExplorer.exe"},
        {longest + L"x", true, L""},  // longer than the record holds
        {L"", true, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        // Each write replaces the previous value under the same name, so the cases need no cleanup
        // between them.
        ASSERT_TRUE(WriteText(c.value, c.terminated));
        EXPECT_EQ(LookupExplorerPath(L"\\OrloExplorer.exe"), c.expected);
    }
    // Same value name, different type: the lookup must reject a number instead of reading its four
    // bytes as text.
    const DWORD number = 7;
    ASSERT_TRUE(Write(REG_DWORD, &number, sizeof(number)));
    EXPECT_EQ(LookupExplorerPath(L"\\OrloExplorer.exe"), L"");
}

}  // namespace
