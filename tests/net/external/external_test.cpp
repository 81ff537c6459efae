// Opening external pages, the payment page address and the companion program, with fake
// browser programs that record their arguments.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/global_module.h"
#include "system/settings.h"
#include "test_server.h"
#include "transfer_fixture.h"
#include "util/endpoints.h"
#include "util/text.h"

using namespace std::chrono_literals;
using testnet::Connection;
using testnet::RecordedRequest;
using testnet::TestServer;

namespace {

// Records what it was started with in $RECORD_DIR/<its name>.args: the number of arguments,
// then one argument a line.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$RECORD_DIR/${0##*/}.args\"\n"
    "printf '%s\\n' \"$#\" \"$@\" > \"$out.part\"\n"
    "/bin/mv \"$out.part\" \"$out\"\n";

struct Report {
    std::wstring address;
    int32_t kind;
    std::wstring fileName;
};

// The application object with the union reports recorded instead of sent.
class RecordingModule : public CGlobalModule {
public:
    // Does not call the base class, so a report neither reaches the network nor uses up a pending
    // referrer; tests look at the kept arguments instead.
    void FetchToTemp(const std::wstring& address, int32_t kind,
                     const std::wstring& fileName) override {
        m_reports.push_back({address, kind, fileName});
    }
    std::vector<Report> m_reports;
};

// Each test gets its own folder tree and an environment that points into it, so the browser lookup
// depends on what the test installs there and not on the machine.
class ExternalTest : public ::testing::Test {
protected:
    void SetUp() override {
        testnet::ClearProxyEnvironment();
        Root() = m_root.Path();
        std::filesystem::create_directories(Root() + "/config");
        std::filesystem::create_directories(Root() + "/etc/OrloExplorer");
        std::filesystem::create_directories(Root() + "/bin");
        std::filesystem::create_directories(Root() + "/records");
        std::filesystem::create_directories(Root() + "/data/applications");
        setenv("XDG_CONFIG_HOME", (Root() + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (Root() + "/etc").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root() + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (Root() + "/data").c_str(), 1);
        setenv("RECORD_DIR", (Root() + "/records").c_str(), 1);
        // PATH holds this one folder, so a browser installed on the machine is not found. The
        // recorder script therefore names /bin/mv in full and otherwise uses shell built-ins.
        setenv("PATH", (Root() + "/bin").c_str(), 1);
        ResetAppDataDirForTests();
    }

    static std::string& Root() {
        static std::string root;
        return root;
    }

    static void Program(const std::string& path) {
        // The stream is a temporary that closes at the semicolon. The script is thus complete
        // before it becomes executable, and no open writer makes a later start fail with "text
        // file busy".
        std::ofstream(path) << kRecorder;
        chmod(path.c_str(), 0755);
    }
    // The platform browser as its installation record names it.
    static void InstallPlatformBrowser(bool programPresent) {
        // The record names the folder and not the program; the module is expected to add
        // OrloExplorer.exe to it. With programPresent false the folder is not made, which imitates
        // a deleted browser.
        std::ofstream(Root() + "/etc/OrloExplorer/install.ini")
            << "[OrloExplorer]\nPath=" << Root() << "/orlo\n";
        if (programPresent) {
            std::filesystem::create_directories(Root() + "/orlo");
            Program(Root() + "/orlo/OrloExplorer.exe");
        }
    }
    static void InstallSystemBrowser() { Program(Root() + "/bin/x-www-browser"); }

    // The arguments a fake program was started with, once it has written them; a single
    // "(not started)" when it did not run.
    static std::vector<std::string> Arguments(const std::string& program,
                                              std::chrono::milliseconds wait = 5s) {
        const std::string path = Root() + "/records/" + program + ".args";
        const auto until = std::chrono::steady_clock::now() + wait;
        // The recorder writes a .part file and then renames it, so once the final name exists the
        // record is complete and can be read at once.
        while (!testnet::FileExists(path) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
        if (!testnet::FileExists(path)) {
            return {"(not started)"};
        }
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        // Removing the record lets the same program be awaited again; otherwise the next call
        // would return the arguments of the earlier start.
        std::filesystem::remove(path);
        // The first line must equal the number of lines after it. One address gives "1" and the
        // address, so 2 - 1 matches; an argument with a line break in it would add a line and be
        // reported as garbled.
        if (lines.empty() || lines[0] != std::to_string(lines.size() - 1)) {
            return {"(garbled record)"};
        }
        lines.erase(lines.begin());
        return lines;
    }
    // Looks once, without waiting or removing the record. To show that a program did not start, a
    // test must first give it time to write.
    static bool Started(const std::string& program) {
        return testnet::FileExists(Root() + "/records/" + program + ".args");
    }

    testnet::TempFolder m_root;
};

const std::wstring kForum = L"http://" + endpoints::PlatformHost() + L"/bbs.html?gid=1076";

TEST_F(ExternalTest, PlatformBrowserOpensThePageAndLeavesTheReferrer) {
    // The record has to be in place before the module is made, because the path is already checked
    // straight after construction.
    InstallPlatformBrowser(true);
    InstallSystemBrowser();
    RecordingModule module;
    ASSERT_EQ(module.m_strExplorerPath, testnet::Wide(Root()) + L"/orlo/OrloExplorer.exe");

    module.OpenExternal(kForum);
    EXPECT_EQ(Arguments("OrloExplorer.exe"), std::vector<std::string>{testnet::Narrow(kForum)});
    EXPECT_FALSE(Started("x-www-browser"));
    EXPECT_EQ(module.GetLastExternalUrl(), kForum);
    ASSERT_EQ(module.m_reports.size(), 1u);
    EXPECT_NE(module.m_reports[0].address.find(L"/web/ajax70?"), std::wstring::npos);
    EXPECT_EQ(module.m_reports[0].kind, 7);
    EXPECT_EQ(module.m_reports[0].fileName, L"OrloBrowser.tmp");

    std::wstring referer;
    ASSERT_TRUE(module.TakePendingReferer(referer));
    EXPECT_EQ(referer, kForum);
    EXPECT_FALSE(module.TakePendingReferer(referer));

    // Two pages in a row: the second is the pending one.
    const std::wstring site = L"http://" + endpoints::PlatformHost() + L"/vmqt.html";
    module.OpenExternal(kForum);
    module.OpenExternal(site);
    ASSERT_TRUE(module.TakePendingReferer(referer));
    EXPECT_EQ(referer, site);
    EXPECT_EQ(module.m_reports.size(), 3u);
}

TEST_F(ExternalTest, MissingPlatformBrowserFallsBackToTheSystemBrowser) {
    for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "recorded but deleted" : "not installed");
        std::filesystem::remove(Root() + "/etc/OrloExplorer/install.ini");
        if (recorded) {
            InstallPlatformBrowser(false);
        }
        InstallSystemBrowser();
        RecordingModule module;
        // A recorded path is kept even though its program is gone, so the fallback can't be
        // decided by an empty path alone.
        EXPECT_EQ(module.m_strExplorerPath.empty(), !recorded);

        module.OpenExternal(kForum);
        EXPECT_EQ(Arguments("x-www-browser"), std::vector<std::string>{testnet::Narrow(kForum)});
        EXPECT_EQ(module.GetLastExternalUrl(), kForum);
        std::wstring referer;
        EXPECT_FALSE(module.TakePendingReferer(referer));
        ASSERT_EQ(module.m_reports.size(), 1u);
        EXPECT_NE(module.m_reports[0].address.find(L"/web/ajax71?"), std::wstring::npos);
        EXPECT_EQ(module.m_reports[0].kind, 8);
        EXPECT_EQ(module.m_reports[0].fileName, L"ElseBrowser.tmp");
    }
}

TEST_F(ExternalTest, WithoutAnyBrowserProgramTheDefaultHandlerOpensIt) {
    // No browser is put in bin here, so the desktop entry is the remaining way. Its Exec line
    // holds the full path, since the handler lies outside PATH.
    Program(Root() + "/handler");
    std::ofstream(Root() + "/data/applications/fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake\nExec=" << Root()
        << "/handler %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(Root() + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
        << "x-scheme-handler/https=fake-browser.desktop\n";
    RecordingModule module;
    module.OpenExternal(kForum);
    EXPECT_EQ(Arguments("handler"), std::vector<std::string>{testnet::Narrow(kForum)});
    ASSERT_EQ(module.m_reports.size(), 1u);
    EXPECT_EQ(module.m_reports[0].kind, 8);
}

TEST_F(ExternalTest, OnlyWebAddressesLeaveTheClient) {
    InstallPlatformBrowser(true);
    RecordingModule module;
    const std::wstring dropped[] = {
        L"file:///etc/passwd",
        L"javascript:alert(1)",
        L"/usr/bin/xterm",
        L"--help",
        L"-e xterm",
        L"ftp://host/x",
        L"",
        L"http:/x",
        L"mailto:a@b",
        L" http://x/",
    };
    for (const std::wstring& address : dropped) {
        module.OpenExternal(address);
    }
    // A start would have left its report and the last address before OpenExternal returned.
    EXPECT_TRUE(module.m_reports.empty());
    EXPECT_FALSE(Started("OrloExplorer.exe"));
    EXPECT_EQ(module.GetLastExternalUrl(), L"");
    std::wstring referer;
    EXPECT_FALSE(module.TakePendingReferer(referer));

    // The scheme is matched whatever its case.
    for (const std::wstring& address :
         {std::wstring(L"HTTP://127.0.0.1/a"), std::wstring(L"HtTpS://127.0.0.1/b")}) {
        module.OpenExternal(address);
        EXPECT_EQ(Arguments("OrloExplorer.exe"),
                  std::vector<std::string>{testnet::Narrow(address)});
    }
    EXPECT_EQ(module.m_reports.size(), 2u);
}

TEST_F(ExternalTest, ArgumentsReachTheProgramUntouched) {
    InstallPlatformBrowser(true);
    RecordingModule module;
    // Holds blanks, a command substitution, backquotes, both kinds of quotes, a pipe and a
    // wildcard. A shell on the way would split or change it; here it has to arrive as one
    // argument.
    const std::wstring address = L"http://127.0.0.1/a b;$(touch x)`id`&c=\"'|*";
    module.OpenExternal(address);
    EXPECT_EQ(Arguments("OrloExplorer.exe"), std::vector<std::string>{testnet::Narrow(address)});
}

TEST_F(ExternalTest, PayUrlCarriesServerAndUser) {
    RecordingModule module;
    const std::wstring base = L"http://" + endpoints::PlatformHost() + L"/pay.html?gid=1076";
    EXPECT_EQ(module.GetPayUrl(), base + L"&sid=&uid=");
    module.m_strServerId = L"12";
    module.m_strUserName = L"p1";
    EXPECT_EQ(module.GetPayUrl(), base + L"&sid=12&uid=p1");
}

TEST_F(ExternalTest, CompanionStartsOnlyWhenPresent) {
    RecordingModule module;
    // Without the program there is nothing to start: no record can come later.
    module.LaunchCompanion();
    EXPECT_FALSE(Started("deskSpark.exe"));
    Program(WideToUtf8(GetAppDataDir()) + "deskSpark.exe");
    module.LaunchCompanion();
    EXPECT_EQ(Arguments("deskSpark.exe"), std::vector<std::string>{});
    EXPECT_FALSE(Started("deskSpark.exe"));
}

// The referrer that the platform browser leaves goes with the next GET of the real worker
// and with no other.
TEST_F(ExternalTest, NextGetCarriesTheOpenedPage) {
    InstallPlatformBrowser(true);
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "ok"); });
    // This module holds the union report back, so the report can't be the GET that uses up the
    // referrer before the worker's first request.
    RecordingModule module;
    module.OpenExternal(kForum);
    Arguments("OrloExplorer.exe");

    std::unique_ptr<CHttpDownloader> owned;
    CHttpDownloader* downloader = module.m_pDownloader;
    if (downloader == nullptr) {
        owned = std::make_unique<CHttpDownloader>(&module);
        downloader = owned.get();
    }
    testnet::CallbackLog log;
    for (int kind = 1; kind <= 2; ++kind) {
        DownloadRequest r;
        r.strUrl = server.Url(L"/get" + std::to_wstring(kind));
        r.nKind = kind;
        r.pfnCallback = &testnet::CallbackLog::Callback;
        r.pUserData = &log;
        ASSERT_TRUE(downloader->AddRequest(r));
        ASSERT_TRUE(downloader->Start());
        // Waiting for the end of each kind before the next is queued fixes the order, so seen[0]
        // is kind 1 and seen[1] is kind 2.
        ASSERT_TRUE(log.WaitFor(DL_STATUS_END, 1, 8s, kind));
    }
    // The callback writes into log, which is destroyed before owned and module, so the worker must
    // be stopped first.
    downloader->StopAll();
    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("Referer"), testnet::Narrow(kForum));
    EXPECT_EQ(seen[1].CountHeader("Referer"), 0);
}

}  // namespace
