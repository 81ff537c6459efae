// The beacons and union reports as they reach a server, through the application object's
// FetchToTemp and the real worker, and the completion handling of their kinds.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/global_module.h"
#include "app/upgrade.h"
#include "net/identity.h"
#include "system/environment.h"
#include "system/settings.h"
#include "test_server.h"
#include "transfer_fixture.h"
#include "util/endpoints.h"

using namespace std::chrono_literals;
using testnet::Connection;
using testnet::RecordedRequest;
using testnet::TestServer;

namespace {

// One temporary folder for the process: GetTempDir is asked once per process.
const std::string& ProcessTempDir() {
    // Never destroyed, so that the clean-up at exit can still read it.
    static const std::string* const dir = [] {
#ifdef _WIN32
        // GetTempPathW reads TMP first.
        auto* folder = new test_files::TempFolder("brisel-net-tmp");
        const bool made = !folder->Path().empty();
        auto* path = new std::string(made ? folder->Path() : std::string("."));
        testnet::SetEnvironment("TMP", *path);
        testnet::SetEnvironment("TEMP", *path);
#else
        char pattern[] = "/tmp/brisel-net-tmp-XXXXXX";
        const char* made = mkdtemp(pattern);
        auto* path = new std::string(made != nullptr ? made : "/tmp");
        setenv("TMPDIR", path->c_str(), 1);
#endif
        if (made) {
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(ProcessTempDir(), ignored);
            });
        }
        return path;
    }();
    return *dir;
}

// The application object with the statistics hosts turned towards a test server.
class WireModule : public CGlobalModule {
public:
    // Keeps a reference, so the server must outlive the module; the tests declare it first.
    explicit WireModule(const TestServer& server) : m_server(server) {}
    void FetchToTemp(const std::wstring& address, int32_t kind,
                     const std::wstring& fileName) override {
        std::wstring turned = address;
        for (const std::wstring& host : {endpoints::StatsHost(), endpoints::UnionStatsHost()}) {
            const std::wstring prefix = L"http://" + host;
            if (turned.rfind(prefix, 0) == 0) {
                // The scheme and host in front of /ps.gif?id=2 give way to the test server's
                // address, while path and query stay as they were built. An address with another
                // host passes unchanged.
                turned = m_server.Url(turned.substr(prefix.size()));
            }
        }
        CGlobalModule::FetchToTemp(turned, kind, fileName);
    }

private:
    const TestServer& m_server;
};

class BeaconWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        testnet::ClearProxyEnvironment();
        ProcessTempDir();
#ifdef _WIN32
        // The settings folder is the known folder, which a process cannot move: this program
        // runs alone in a Wine prefix of its own, and each case starts with that folder empty.
        ResetAppDataDirForTests();
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(GetAppDataDir()), ignored);
#else
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
#endif
        ResetAppDataDirForTests();
        WriteIniString(L"Install", L"GUID", L"0123456789ABCDEF0123456789ABCDEF");
        WriteIniString(L"Install", L"InstallTime", L"2018-11-06 09:05:03");
    }

    // Gives the module a worker unless its constructor made one, and takes it back after.
    void Attach(CGlobalModule& module) {
        if (module.m_pDownloader == nullptr) {
            // m_owned stays empty when the module came with a worker; Detach uses that to know
            // whose worker it is.
            m_owned = std::make_unique<CHttpDownloader>(&module);
            module.m_pDownloader = m_owned.get();
        }
        module.m_pDownloader->SetLimits({10, 10});
        // Counts the requests to end the client instead of ending it. The tests take the count as
        // the sign that a beacon is over.
        module.m_fnPostExitClient = [this] { ++m_exits; };
    }
    void Detach(CGlobalModule& module) {
        // The worker is stopped before it is freed and before the test's module and server go out
        // of scope, as it calls back into the module. Only a worker made by Attach is taken out
        // and freed.
        module.m_pDownloader->StopAll();
        if (m_owned != nullptr) {
            module.m_pDownloader = nullptr;
            m_owned.reset();
        }
    }

    static std::string TempFile(const std::string& name) {
        return ProcessTempDir() + "/" + name;
    }

    testnet::TempFolder m_config;
    std::unique_ptr<CHttpDownloader> m_owned;
    std::atomic<int> m_exits{0};
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    // The condition is tested before the clock, so it is evaluated at least once whatever time is
    // allowed.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST_F(BeaconWireTest, InstallBeaconTargetAndTheEndOfTheSilentRun) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "GIF89a"); });
    WireModule module(server);
    module.m_strRefer = L"Orlo hub&x=1";
    Attach(module);
    std::error_code ignored;
    std::filesystem::remove(test_files::FsPath(TempFile("InstallStat.tmp")), ignored);

    module.m_stat.SendInstallBeacon();
    ASSERT_TRUE(WaitUntil([&] { return m_exits.load() == 1; }, 8s));
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string hardware = testnet::Narrow(ComputeHardwareId());
    EXPECT_EQ(server.Requests()[0].target,
              "/ps.gif?id=2&gid=1076&e1=wd&e2=Orlo%20hub&x=1&e3=vmqt"
              "&e4=0123456789ABCDEF0123456789ABCDEF&e5=" +
                  hardware + "&e6=2&e8=3000&e9=2018-11-06%2009:05:03&at=2");
    EXPECT_EQ(testnet::ReadWholeFile(TempFile("InstallStat.tmp")), "GIF89a");
    Detach(module);
}

TEST_F(BeaconWireTest, FailedBeaconsStillEndTheRunAndLeaveNoFile) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(500, "down"); });
    WireModule module(server);
    Attach(module);
    { std::ofstream(TempFile("UninstallStat.tmp")) << "old"; }

    module.m_stat.SendUninstallBeacon();
    ASSERT_TRUE(WaitUntil([&] { return m_exits.load() == 1; }, 8s));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].target.find("&e7=2&e8=3000&e9=2018-11-06%2009:05:03&at=6"),
              std::string::npos);
    // Polled rather than checked once, because the exit request can come before the file is
    // removed.
    EXPECT_TRUE(WaitUntil([&] { return !testnet::FileExists(TempFile("UninstallStat.tmp")); }, 2s));
    Detach(module);
}

TEST_F(BeaconWireTest, ActivityAndUnionReportsEndQuietly) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "ok"); });
    WireModule module(server);
    Attach(module);
    const std::wstring forum = L"http://127.0.0.1:18601/bbs.html?gid=1076";
    module.m_strLastExternalUrl = forum;
    module.m_bPendingReferer = true;

    module.m_stat.SendActivityBeacon();
    module.m_stat.SendActivityBeacon();  // once per run
    ASSERT_TRUE(server.WaitForRequests(1, 8s));
    CStatistics copy(module.m_stat);
    copy.ReportUnionPlatformBrowser();
    ASSERT_TRUE(server.WaitForRequests(2, 8s));
    copy.ReportUnionOtherBrowser();
    ASSERT_TRUE(server.WaitForRequests(3, 8s));
    // A second activity beacon would have been queued before the reports, so it would be one
    // of the three requests seen by now.
    for (const char* name : {"ActiveStat.tmp", "OrloBrowser.tmp", "ElseBrowser.tmp"}) {
        EXPECT_TRUE(WaitUntil([&] { return testnet::ReadWholeFile(TempFile(name)) == "ok"; }, 8s))
            << name;
    }

    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    // The activity beacon was the next GET, so it carried the pending referrer.
    EXPECT_NE(seen[0].target.find("&at=5"), std::string::npos);
    EXPECT_EQ(seen[0].Header("Referer"), testnet::Narrow(forum));
    const std::string r = "http%3a%2f%2f127%2e0%2e0%2e1%3a18601%2fbbs%2ehtml%3fgid%3d1076";
    const std::string code = testnet::Narrow(endpoints::UnionAccountCode());
    EXPECT_EQ(seen[1].target, "/web/ajax70?uId2=" + code + "&r=" + r + "&lO=Kopagame");
    EXPECT_EQ(seen[2].target, "/web/ajax71?uId2=" + code + "&r=" + r + "&lO=Kopagame");
    EXPECT_EQ(seen[1].CountHeader("Referer"), 0);
    EXPECT_EQ(seen[2].CountHeader("Referer"), 0);
    EXPECT_EQ(m_exits.load(), 0);
    EXPECT_EQ(testnet::ReadWholeFile(TempFile("ActiveStat.tmp")), "ok");
    EXPECT_EQ(testnet::ReadWholeFile(TempFile("OrloBrowser.tmp")), "ok");
    Detach(module);
}

TEST_F(BeaconWireTest, AHashInTheReferReachesTheCollectorWithEveryKeyAfterIt) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "GIF89a"); });
    WireModule module(server);
    module.m_strRefer = L"a&b c#d";
    Attach(module);
    module.m_stat.SendInstallBeacon();
    ASSERT_TRUE(WaitUntil([&] { return m_exits.load() == 1; }, 8s));
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string target = server.Requests()[0].target;
    // An unescaped # would start a fragment, and e3 and the keys after it would not be sent. Here
    // a&b c#d has to arrive as a&b%20c%23d. Searching with rfind at position 0 tests for a prefix.
    EXPECT_EQ(target.rfind("/ps.gif?id=2&gid=1076&e1=wd&e2=a&b%20c%23d&e3=vmqt&e4=", 0), 0u)
        << target;
    EXPECT_NE(target.find("&e5=" + testnet::Narrow(ComputeHardwareId()) + "&"), std::string::npos);
    EXPECT_NE(target.find("&at=2"), std::string::npos);
    Detach(module);
}

// Collectors that hold a silent run: the beacon ends within its bound all the same, and an
// answer too large for a beacon is not kept.
TEST_F(BeaconWireTest, BeaconsEndWithinTheirBoundAndKeepNoLargeAnswer) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        if (r.target.find("&at=6") != std::string::npos) {
            c.Reply(200, std::string(64 * 1024 + 1, 'g'));
            return;
        }
        // The install beacon: headers, then one byte every second, for ever.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // Ends when a send fails because the client has gone, or when the server is stopping;
        // without the second case the server's destructor would wait for ever.
        while (c.Send("g") && c.Pause(1s)) {
        }
    });
    WireModule module(server);
    Attach(module);
    { std::ofstream(TempFile("InstallStat.tmp")) << "old"; }
    const auto t0 = std::chrono::steady_clock::now();
    module.m_stat.SendInstallBeacon();
    ASSERT_TRUE(WaitUntil([&] { return m_exits.load() == 1; }, 20s));
    const auto took = std::chrono::steady_clock::now() - t0;
    // At one byte a second the 1000 bytes would take over 16 minutes, and the steady trickle keeps
    // a timeout for idle connections from firing. An end between 7 and 12 seconds must therefore
    // come from a limit on the whole transfer.
    EXPECT_GE(took, 7s);
    EXPECT_LT(took, 12s);
    EXPECT_TRUE(WaitUntil([&] { return !testnet::FileExists(TempFile("InstallStat.tmp")); }, 2s));

    module.m_stat.SendUninstallBeacon();
    ASSERT_TRUE(WaitUntil([&] { return m_exits.load() == 2; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return !testnet::FileExists(TempFile("UninstallStat.tmp")); }, 2s));
    Detach(module);
}

TEST_F(BeaconWireTest, AVersionFileAbove64KiBIsNeitherKeptNorRead) {
    // A version file padded with comment lines to the size asked for in the path.
    TestServer server([](const RecordedRequest& r, Connection& c) {
        // For /65537/65537.ini the second slash is at index 6, so substr(1, 5) gives 65537.
        const std::size_t size = std::stoul(r.target.substr(1, r.target.find('/', 1) - 1));
        std::string body = "[version]\r\ncurrentversion=3.0.0.0\r\n";
        while (body.size() < size) {
            // A padding line has at most 100 bytes with its line end, and the last one is cut to
            // fit, so the body gets exactly the size asked for. With one byte left it is a lone
            // line end.
            body += std::string(std::min<std::size_t>(size - body.size(), 100) - 1, ';') + "\n";
        }
        c.Reply(200, body);
    });
    WireModule module(server);
    testnet::TempFolder upgrade;
    const auto queue = [&](std::size_t size) {
        const std::wstring n = std::to_wstring(size);
        return module.QueueTransfer(server.Url(L"/" + n + L"/" + n + L".ini"), upgrade.WidePath(),
                                    true, KIND_VERSION_FILE);
    };
    const auto file = [&](std::size_t size) {
        return upgrade.Path() + "/" + std::to_string(size) + ".ini";
    };

    // One byte above the bound: an older file of the name goes after the end, and the answer
    // is not read (m_strLatestVersion belongs to the worker until it is stopped).
    Attach(module);
    { std::ofstream(file(65537)) << "old"; }
    module.m_strLatestVersion = L"none";
    ASSERT_TRUE(queue(65537));
    EXPECT_TRUE(WaitUntil([&] { return !testnet::FileExists(file(65537)); }, 8s));
    Detach(module);
    EXPECT_EQ(module.m_strLatestVersion, L"none");

    // At the bound: kept whole.
    Attach(module);
    ASSERT_TRUE(queue(65536));
    // Waits for the full size and not for the file to exist, which could be seen while it is still
    // being written.
    EXPECT_TRUE(
        WaitUntil([&] { return testnet::ReadWholeFile(file(65536)).size() == 65536u; }, 8s));
    Detach(module);
}

TEST_F(BeaconWireTest, NoWorkerNoRequest) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "ok"); });
    WireModule module(server);
    CHttpDownloader* made = module.m_pDownloader;
    module.m_pDownloader = nullptr;
    module.m_stat.SendInstallBeacon();
    // Nothing was queued and no worker was started, so no request can follow later.
    EXPECT_TRUE(made == nullptr || !made->IsStarted());
    EXPECT_EQ(server.Accepted(), 0);
    module.m_pDownloader = made;
}

}  // namespace
