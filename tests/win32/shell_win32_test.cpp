// Command lines of the Windows shell port: what is built, and that the system's own splitting
// (CommandLineToArgvW, the rules of the C run-time) gives every argument back unchanged.
#include <windows.h>
// (windows.h first: shellapi.h needs its types.)
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "platform/win32/shell_command_line.h"
#include "stand_in_report.h"
#include "system/environment.h"
#include "util/text.h"

namespace {

using platform::shell::BuildCommandLine;
using platform::shell::JoinArguments;
using platform::shell::QuoteArgument;

// Gives the system's own reading of a command line, the program name first. A failed split returns
// an empty list, which no expected list here equals, so it shows up as a failed comparison.
std::vector<std::wstring> SplitLikeTheSystem(const std::wstring& line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; argv != nullptr && i < count; ++i) {
        out.emplace_back(argv[i]);
    }
    // The pointers and the strings they point to are one allocation, so a single call frees them,
    // and only after the copies in out are made. A null pointer is harmless here.
    LocalFree(argv);
    return out;
}

// An argument gets quotes when it is empty or holds a blank, a tab or a quote. Backslashes double
// only in front of a quote, the closing one included: in a\"b the one backslash becomes two, and a
// third escapes the quote.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    const struct {
        std::wstring argument;
        std::wstring quoted;
    } cases[] = {
        {L"/setupsucc", L"/setupsucc"},
        {L"C:\\a\\b\\", L"C:\\a\\b\\"},  // no quotes: backslashes are not escapes
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"tab\there", L"\"tab\there\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},  // closing quote stays closing
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a\\\\b c", L"\"a\\\\b c\""},  // backslashes not before a quote stay single
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.argument));
        EXPECT_EQ(QuoteArgument(c.argument), c.quoted);
    }
}

TEST(WindowsCommandLine, EveryArgumentArrivesUnchanged) {
    // The blank would split an unquoted path, so the program name has to arrive as one argument
    // too.
    const std::wstring program = L"C:\\Program Files (x86)\\Orlo游戏\\Orlovmqt.exe";
    const std::vector<std::vector<std::wstring>> lists = {
        {},
        {L"/S", L"/autorun"},
        {L""},
        {L"", L"", L"x"},
        {L"https://127.0.0.1:18601/a b?c=\"d\"&e=f\\"},
        {L"\\\\server\\share\\", L"end\\\\", L"\\\"", L"\"\""},
        {L"Orlo游戏 \U0001F600", L"line\nbreak", L"a\"b c\"d"},
    };
    for (const auto& arguments : lists) {
        std::wstring line;
        ASSERT_TRUE(BuildCommandLine(program, arguments, line));
        SCOPED_TRACE(testing::PrintToString(line));
        // The splitter returns the program as argument 0, so even the empty list expects one
        // element.
        std::vector<std::wstring> expected = {program};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(SplitLikeTheSystem(line), expected);
    }
}

// The four refusals share one line, checked at the end, so a refusal that wrote to it would show.
// In the last one a good argument comes before the bad one: nothing of it may be left behind.
TEST(WindowsCommandLine, RefusesWhatNoCommandLineCanCarry) {
    std::wstring line = L"untouched";
    EXPECT_FALSE(BuildCommandLine(L"", {}, line));
    EXPECT_FALSE(BuildCommandLine(L"C:\\a\"b.exe", {}, line));
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end at "a" and be a valid name.
    EXPECT_FALSE(BuildCommandLine(std::wstring(L"a\0b", 3), {}, line));
    EXPECT_FALSE(BuildCommandLine(L"a.exe", {L"ok", std::wstring(L"x\0y", 3)}, line));
    EXPECT_EQ(line, L"untouched");
}

TEST(WindowsCommandLine, OnlyWebAddressesGoToTheShell) {
    const struct {
        const wchar_t* address;
        bool web;
    } cases[] = {
        {L"http://127.0.0.1:18601/", true},
        {L"HTTPS://example.test/a?b", true},
        {L"https://", false},
        {L"http:relative", false},
        {L"C:\\Windows\\System32\\calc.exe", false},
        {L"file:///C:/Windows/System32/calc.exe", false},
        {L"calc.exe", false},
        {L"javascript:alert(1)", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.address)));
        EXPECT_EQ(platform::shell::IsWebAddress(c.address), c.web);
    }
}

// The folder of this test program, where the stand-in program is built too.
std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    // The trailing backslash stays, so callers append a file name directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

TEST(WindowsShell, AStartedProgramGetsEveryArgumentUnchanged) {
    // A folder with a space and Chinese characters, as under "Program Files (x86)\Orlo游戏".
    const std::wstring folder =
        GetTempDir() + L"brisel shell 游戏 " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(MakeDirectories(folder.c_str()));
    const std::wstring program = folder + L"record arguments.exe";
    ASSERT_TRUE(CopyFileW((OwnFolder() + L"record_arguments.exe").c_str(), program.c_str(), FALSE));
    const std::wstring report = folder + L"report.txt";

    const std::vector<std::vector<std::wstring>> lists = {
        {L"/S"},
        {L"", L"a b", L"C:\\Program Files\\", L"say \"hi\"", L"\\\\server\\share\\"},
        {L"Orlo游戏 \U0001F600", L"tab\there", L"\\\"", L"\"\"", L"end\\\\"},
    };
    for (const auto& arguments : lists) {
        SCOPED_TRACE(testing::PrintToString(JoinArguments(arguments)));
        std::vector<std::wstring> sent = {report};
        sent.insert(sent.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(platform::shell::StartProgram(program, sent));
        std::vector<std::wstring> arrived;
        ASSERT_TRUE(ReadStandInReport(report, arrived));
        EXPECT_EQ(arrived, arguments);
    }
    EXPECT_FALSE(platform::shell::StartProgram(folder + L"missing.exe", {report}));
    EXPECT_FALSE(platform::shell::StartProgram(L"C:\\a\"b.exe", {report}));

    // RemoveDirectoryW takes only an empty folder, so the program goes first.
    DeleteFileW(program.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
