#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/global_module.h"
#include "app/login_url.h"
#include "app/run_mode.h"
#include "settings_folder.h"
#include "system/settings.h"
#include "util/text.h"

// Setup wins over uninstall in whichever order the two stand. The switches are found anywhere in
// the line, even inside the program's path, and must match in letter case.
TEST(RunMode, FirstSwitchDecidesCaseSensitively) {
    const struct {
        const wchar_t* line;
        RunMode mode;
    } cases[] = {
        {L"/usr/bin/brisel", RunMode::Normal},
        {L"/usr/bin/brisel /setupsucc /uninstallsucc", RunMode::Setup},
        {L"/usr/bin/brisel /uninstallsucc /setupsucc", RunMode::Setup},
        {L"/usr/bin/brisel /uninstallsucc", RunMode::Uninstall},
        {L"/usr/bin/brisel /ShowDeskTop", RunMode::ShowDesktop},
        {L"/usr/bin/brisel /SETUPSUCC /showdesktop", RunMode::Normal},
        {L"/opt/x/setupsuccess/brisel", RunMode::Setup},  // part of a longer word or the path
        {L"brisel --foo=/ShowDeskTopX", RunMode::ShowDesktop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseRunMode(c.line), c.mode) << c.line;
    }
}

// A run-mode switch anywhere turns the request into a run; otherwise the first of the help and
// version arguments decides. Unrecognised arguments, an empty one among them, are collected in
// order and do not change the action.
TEST(RunMode, ArgumentsAskForHelpVersionOrARun) {
    using Action = StartRequest::Action;
    const struct {
        std::vector<std::wstring> arguments;
        Action action;
        std::vector<std::wstring> unknown;
    } cases[] = {
        {{}, Action::Run, {}},
        {{L"--help"}, Action::Help, {}},
        {{L"-h"}, Action::Help, {}},
        {{L"--version"}, Action::Version, {}},
        {{L"-V", L"--help"}, Action::Version, {}},  // the first one decides
        {{L"--HELP", L"-help", L"--versions"}, Action::Run, {L"--HELP", L"-help", L"--versions"}},
        {{L"/autorun", L"--frob", L""}, Action::Run, {L"--frob", L""}},
        // A run-mode switch keeps its meaning whatever else the line holds.
        {{L"--help", L"/setupsucc"}, Action::Run, {}},
        {{L"--version", L"x/uninstallsuccy"}, Action::Run, {}},
        {{L"/ShowDeskTop", L"--help", L"/S"}, Action::Run, {L"/S"}},
        // Switches in other letter cases are unknown and select nothing.
        {{L"/SETUPSUCC", L"--version"}, Action::Version, {L"/SETUPSUCC"}},
    };
    for (const auto& c : cases) {
        // ReadArguments takes both the raw line and the split arguments, so the line is put
        // together from the same list to keep the two in agreement.
        std::wstring line = L"/usr/bin/brisel";
        for (const std::wstring& argument : c.arguments) {
            line += L" " + argument;
        }
        const StartRequest request = ReadArguments(line, c.arguments);
        EXPECT_EQ(request.action, c.action) << line;
        EXPECT_EQ(request.unknown, c.unknown) << line;
    }
    // The program's own path holding a switch makes a silent run, as the mode test does.
    EXPECT_EQ(ReadArguments(L"/opt/setupsucc/brisel --help", {L"--help"}).action, Action::Run);
    EXPECT_NE(VersionText().find("3.0.0.0"), std::string::npos);
    EXPECT_NE(HelpText().find("--version"), std::string::npos);
}

TEST(LoginUrl, Composition) {
    // The install time is reduced to the digits of its date: "2018-11-06 09:05:03" becomes
    // 20181106. The regtimes parameter appears for run count 1.
    const std::wstring base = L"http://h/vmqt/wd/index.html";
    EXPECT_EQ(
        ComposeLoginUrl(base, L"Orlohub", L"vmqt", L"2018-11-06 09:05:03", 1, L"20181106090503"),
        base +
            L"?referer=Orlohub&frm=vmqt&version=3000&installtime=20181106&runcount=1"
            L"&curtime=20181106090503&showlogintype=3&regtimes=1");
    // This base already has a query, so the parameters are joined with & instead of ?. A short
    // date such as "2018-1" gives 20181 without padding, an empty current time leaves its
    // parameter empty, and run 2 has no regtimes. The texts go in unescaped.
    const std::wstring second = ComposeLoginUrl(base + L"?x=1", L"a&b c", L"u", L"2018-1", 2, L"");
    EXPECT_EQ(second, base +
                          L"?x=1&referer=a&b c&frm=u&version=3000&installtime=20181"
                          L"&runcount=2&curtime=&showlogintype=3");
}

namespace {
// Each test gets a fresh application-data folder of its own.
class SettingsHome : public ::testing::Test {
protected:
    std::filesystem::path Ini() const { return test_files::FsPath(settings_.File("Brisel.ini")); }
    test_files::SettingsFolder settings_;
};
}  // namespace

TEST_F(SettingsHome, FirstStartThenSecond) {
    {
        // The scope ends this module before the next one is built, as with two separate starts of
        // the program.
        CGlobalModule module;
        EXPECT_EQ(module.m_nRunCount, 1);
        EXPECT_EQ(module.GetRefer(), L"Orlohub");
        EXPECT_EQ(module.GetUID(), L"vmqt");
        EXPECT_EQ(module.GetTopMost(), 0);
        EXPECT_EQ(module.m_strVersionCheckUrl.substr(0, 7), L"http://");
        const std::wstring url = module.GetLoginUrl();
        EXPECT_NE(url.find(L"/vmqt/wd/index.html?referer=Orlohub&frm=vmqt&version=3000"),
                  std::wstring::npos);
        // The clock decides these values, so only their shape is checked: 8 digits for the date,
        // 14 for the current time. The closing $ makes regtimes the last parameter.
        EXPECT_TRUE(std::regex_search(WideToUtf8(url),
                                      std::regex("&installtime=\\d{8}&runcount=1&curtime=\\d{14}"
                                                 "&showlogintype=3&regtimes=1$")));
    }
    const std::wstring installTime = ReadIniString(L"Install", L"InstallTime", L"");
    EXPECT_TRUE(std::regex_match(WideToUtf8(installTime),
                                 std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    CGlobalModule again;
    EXPECT_EQ(again.m_nRunCount, 2);
    // "&showlogintype=3" is 16 characters long, so this shows that nothing follows it: regtimes is
    // gone on the second run.
    EXPECT_EQ(again.GetLoginUrl().substr(again.GetLoginUrl().size() - 16), L"&showlogintype=3");
    EXPECT_EQ(ReadIniString(L"Install", L"InstallTime", L""), installTime);  // never overwritten
    EXPECT_FALSE(IsActiveCountSet());
    SetActiveCount();
    EXPECT_TRUE(IsActiveCountSet());
}

TEST_F(SettingsHome, StoredValuesAndLongRefer) {
    // Called for its side effect: the folder has to exist, because opening an ofstream does not
    // create directories.
    GetAppDataDir();
    std::ofstream(Ini()) << "[Common]\nRunCount=41\nTopMost=1\nRefer=" << std::string(300, 'r')
                         << "\nUID=u&x y\n[Install]\nInstallTime=2001-02-03 04:05:06\n";
    CGlobalModule module;
    EXPECT_EQ(module.m_nRunCount, 42);
    EXPECT_EQ(module.GetTopMost(), 1);
    // The stored text has 300 characters; only the first 259 are kept.
    EXPECT_EQ(module.GetRefer(), std::wstring(259, L'r'));
    EXPECT_NE(
        module.GetLoginUrl().find(L"&frm=u&x y&version=3000&installtime=20010203&runcount=42"),
        std::wstring::npos);
    // The advanced count must also reach the file, or the next start would count 42 again.
    EXPECT_EQ(ReadIniInt(L"Common", L"RunCount", 0), 42);
}

TEST_F(SettingsHome, PathsLiveInTheApplicationDataFolder) {
#ifdef _WIN32
    const std::wstring sep = L"\\";
#else
    const std::wstring sep = L"/";
#endif
    const std::wstring dir = GetAppDataDir();
    EXPECT_EQ(dir, Utf8ToWide(settings_.Root()) + sep + L"Orlo游戏" + sep + L"vmqt" + sep);
    EXPECT_EQ(GetConfigIniPath(), dir + L"Brisel.ini");
    EXPECT_EQ(GetLastUpgradeIniPath(), dir + L"Upgrade" + sep + L"LastUpgrade.ini");
    EXPECT_EQ(GetUpgraderPath(), dir + L"Upgrade" + sep + L"KopaBriselUpgrade.exe");
    // The upgrade folder is made on the way.
    EXPECT_TRUE(std::filesystem::is_directory(test_files::FsPath(settings_.File("Upgrade"))));
}

// Each start adds one to the stored count, with two exceptions: the largest 32-bit value stays as
// it is, and -1 goes to 1, skipping 0.
TEST_F(SettingsHome, RunCountAtItsLimitsNeitherOverflowsNorCountsTwice) {
    const struct {
        const char* stored;
        int32_t counted;
    } cases[] = {
        {"2147483647", 2147483647},  // saturates
        {"2147483646", 2147483647},
        {"-1", 1},  // 0 would mean "not read" and advance again in the same start
        {"-7", -6},
        {"0", 1},
    };
    for (const auto& c : cases) {
        GetAppDataDir();
        // The temporary stream replaces the previous round's file and is closed at the end of this
        // statement, so the module below reads the complete new text.
        std::ofstream(Ini()) << "[Common]\nRunCount=" << c.stored
                             << "\n[Install]\nInstallTime=2001-02-03 04:05:06\n";
        CGlobalModule module;
        EXPECT_EQ(module.m_nRunCount, c.counted) << c.stored;
        // Asking again must give the same number; a count taken for "not read" would advance a
        // second time here.
        EXPECT_EQ(module.GetRunCount(), c.counted) << c.stored;
        EXPECT_EQ(ReadIniInt(L"Common", L"RunCount", 0), c.counted) << c.stored;
        // The & after the number keeps a count of 1 from matching a longer one such as 12.
        EXPECT_NE(module.GetLoginUrl().find(L"&runcount=" + std::to_wstring(c.counted) + L"&"),
                  std::wstring::npos)
            << c.stored;
    }
}
