// Command lines of the Windows shell port: what is built, and that the system's own splitting
// (CommandLineToArgvW, the rules of the C run-time) gives every argument back unchanged.
#include <windows.h>
// (windows.h first: shellapi.h needs its types.)
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/shell_command_line.h"

namespace {

using platform::shell::BuildCommandLine;
using platform::shell::QuoteArgument;

std::vector<std::wstring> SplitLikeTheSystem(const std::wstring& line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; argv != nullptr && i < count; ++i) {
        out.emplace_back(argv[i]);
    }
    LocalFree(argv);
    return out;
}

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
        std::vector<std::wstring> expected = {program};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(SplitLikeTheSystem(line), expected);
    }
}

TEST(WindowsCommandLine, RefusesWhatNoCommandLineCanCarry) {
    std::wstring line = L"untouched";
    EXPECT_FALSE(BuildCommandLine(L"", {}, line));
    EXPECT_FALSE(BuildCommandLine(L"C:\\a\"b.exe", {}, line));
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

}  // namespace
