// The transfer worker against real HTTP servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "net/http_downloader.h"
#include "platform/cookies.h"
#include "test_server.h"
#include "tls_identity.h"
#include "transfer_fixture.h"

using namespace std::chrono_literals;
using testnet::CallbackLog;
using testnet::Connection;
using testnet::Event;
using testnet::RecordedRequest;
using testnet::TestServer;

namespace {

constexpr auto kWait = 8s;

// What joins a name made from the address to a folder given without a separator at its end.
#ifdef _WIN32
constexpr const wchar_t* kJoin = L"\\";
#else
constexpr const wchar_t* kJoin = L"/";
#endif

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        testnet::ClearProxyEnvironment();
        m_downloader = std::make_unique<CHttpDownloader>(&m_host);
        // Connect and stall limits in seconds. They are set before any worker starts; tests that
        // need shorter ones set them again.
        m_downloader->SetLimits({10, 10});
    }
    // Destroys the downloader while the host and the log that it points to still exist.
    void TearDown() override { m_downloader.reset(); }

    // Builds a request that reports to m_log. An empty path means that no file is wanted. Tests
    // give each request a kind of its own, since the kind is what tells its events apart in the
    // log.
    DownloadRequest Request(const std::wstring& url, const std::wstring& path, int32_t kind) {
        DownloadRequest r;
        r.strUrl = url;
        r.strFilePath = path;
        r.nKind = kind;
        r.pfnCallback = &CallbackLog::Callback;
        r.pUserData = &m_log;
        return r;
    }

    // Queues one request, starts the workers and waits for its end.
    Event Run(const DownloadRequest& r) {
        // These are EXPECT checks because ASSERT needs a function that returns void. Start() is
        // called on each Run, so it must also return true when the workers are already running.
        EXPECT_TRUE(m_downloader->AddRequest(r));
        EXPECT_TRUE(m_downloader->Start());
        EXPECT_TRUE(m_log.WaitFor(DL_STATUS_END, 1, kWait, r.nKind));
        // Takes the first end event of this kind. A kind used twice in one test would yield the
        // earlier result without waiting for the new one, which is why callers count kind upwards.
        for (const Event& e : m_log.Of(r.nKind)) {
            if (e.status == DL_STATUS_END) {
                return e;
            }
        }
        return Event();
    }

    // The output file of a failed request goes just after its end callback.
    static bool Gone(const std::string& path) {
        // Polls for at most 200 times 10 ms, about 2 s, and returns at once when the file is
        // already gone.
        for (int i = 0; i < 200 && testnet::FileExists(path); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return !testnet::FileExists(path);
    }

    std::wstring File(const std::string& name) const {
        return m_dir.WidePath() + L"/" + testnet::Wide(name);
    }
    std::string NarrowFile(const std::string& name) const { return m_dir.Path() + "/" + name; }

    testnet::TempFolder m_dir;
    testnet::FakeHost m_host;
    CallbackLog m_log;
    // Declared last and therefore destroyed first: it holds a pointer to m_host, and its requests
    // point into m_log.
    std::unique_ptr<CHttpDownloader> m_downloader;
};

// For answers that Reply cannot give, such as a missing or false length. The result is dropped
// because a client that hangs up early is an expected outcome in these tests.
void SendRaw(Connection& c, const std::string& bytes) {
    c.Send(bytes);
}

TEST_F(TransferTest, ThreeRequestsRunTwoAtATimeInQueueOrder) {
    // Each answer waits at the server's gate until the test opens it.
    std::atomic<TestServer*> gate{nullptr};
    TestServer held([&](const RecordedRequest&, Connection& c) {
        if (gate.load()->WaitAtGate(kWait)) {
            c.Reply(200, "held");
        }
    });
    gate = &held;

    for (int kind = 1; kind <= 3; ++kind) {
        ASSERT_TRUE(m_downloader->AddRequest(Request(held.Url(L"/hold"), L"", kind)));
    }
    ASSERT_TRUE(m_downloader->Start());
    ASSERT_TRUE(held.WaitForRequests(2, kWait));
    EXPECT_EQ(held.Requests().size(), 2u);
    EXPECT_EQ(m_log.Count(3, DL_STATUS_BEGIN), 0);

    held.OpenGate(1);
    ASSERT_TRUE(m_log.WaitFor(DL_STATUS_END, 1, kWait));
    ASSERT_TRUE(held.WaitForRequests(3, kWait));
    EXPECT_EQ(m_log.Count(3, DL_STATUS_BEGIN), 1);
    held.OpenGate(2);
    ASSERT_TRUE(m_log.WaitFor(DL_STATUS_END, 3, kWait));

    // Two at a time: the first two began before anything ended, the third only after one of
    // them had ended.
    const std::vector<Event> all = m_log.Events();
    std::vector<int32_t> begunBeforeFirstEnd;
    bool thirdAfterAnEnd = false;
    bool ended = false;
    for (const Event& e : all) {
        if (e.status == DL_STATUS_END) {
            ended = true;
        } else if (e.status == DL_STATUS_BEGIN && !ended) {
            begunBeforeFirstEnd.push_back(e.kind);
        } else if (e.status == DL_STATUS_BEGIN && e.kind == 3) {
            thirdAfterAnEnd = true;
        }
    }
    // The two workers take the queue's first two in order, but each tells its begin on its own
    // thread, so the two begins may come either way round.
    std::sort(begunBeforeFirstEnd.begin(), begunBeforeFirstEnd.end());
    EXPECT_EQ(begunBeforeFirstEnd, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(thirdAfterAnEnd);

    // Every request began before it ended, and each ended once with success.
    for (int kind = 1; kind <= 3; ++kind) {
        const std::vector<Event> events = m_log.Of(kind);
        ASSERT_EQ(events.size(), 2u) << kind;
        EXPECT_EQ(events[0].status, DL_STATUS_BEGIN);
        EXPECT_EQ(events[1].status, DL_STATUS_END);
        EXPECT_EQ(events[1].result, DL_OK);
    }
}

TEST_F(TransferTest, StatusOf400AndAboveFailsWithoutFileOrProgress) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        // The path names the status to answer with, so "/404" gives 404. The body is the same for
        // each status, which leaves the status as the only reason for a failure.
        c.Reply(std::stoi(r.target.substr(1)), "error page body");
    });
    int kind = 0;
    for (int status : {400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        const std::string name = "out" + std::to_string(status);
        // A file of that name left from before is removed after the failure.
        { std::ofstream(NarrowFile(name)) << "old"; }
        const Event end =
            Run(Request(server.Url(L"/" + std::to_wstring(status)), File(name), ++kind));
        EXPECT_EQ(end.result, DL_E_HTTP);
        EXPECT_EQ(m_log.Count(kind, DL_STATUS_PROGRESS), 0);
        EXPECT_EQ(end.bodyAtEnd, "old");  // not created anew
        EXPECT_TRUE(Gone(NarrowFile(name)));
    }
    const Event ok = Run(Request(server.Url(L"/200"), File("ok"), ++kind));
    EXPECT_EQ(ok.result, DL_OK);
    // The same body that was dropped for the error statuses is stored for 200.
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("ok")), "error page body");
}

TEST_F(TransferTest, RedirectionsAreFollowed) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        if (r.target == "/moved") {
            // The redirection has a body of its own, which must not end up in the output file.
            c.Reply(302, "see elsewhere", "Location: /final\r\n");
        } else {
            c.Reply(200, "final body");
        }
    });
    const Event end = Run(Request(server.Url(L"/moved"), File("f"), 1));
    EXPECT_EQ(end.result, DL_OK);
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("f")), "final body");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/final");
}

TEST_F(TransferTest, AnswerWithoutLengthFailsOnlyWhenAFileIsWanted) {
    TestServer server([](const RecordedRequest&, Connection& c) {
        // The end of this body is marked by closing the connection alone. With an output path the
        // request must fail before the file is created; without one the missing length does not
        // matter.
        SendRaw(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody without a length");
    });
    const Event withFile = Run(Request(server.Url(L"/x"), File("x"), 1));
    EXPECT_EQ(withFile.result, DL_E_HTTP);
    EXPECT_FALSE(withFile.fileAtEnd);
    const Event noFile = Run(Request(server.Url(L"/x"), L"", 2));
    EXPECT_EQ(noFile.result, DL_OK);
}

TEST_F(TransferTest, UnusableLengthsFail) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit length can hold, so
        // a careless conversion would give 0. "12abc" starts with digits, so a parser that stops
        // at the first other character would accept 12.
        const std::string length = r.target == "/big" ? "4294967296" : "12abc";
        SendRaw(c, "HTTP/1.1 200 OK\r\nContent-Length: " + length +
                       "\r\nConnection: close\r\n\r\nsome bytes");
    });
    EXPECT_EQ(Run(Request(server.Url(L"/big"), File("big"), 1)).result, DL_E_HTTP);
    EXPECT_EQ(Run(Request(server.Url(L"/junk"), File("junk"), 2)).result, DL_E_HTTP);
    // Read right after the end callbacks without waiting for a removal, so this relies on the
    // files never having been created.
    EXPECT_TRUE(testnet::ListFolder(m_dir.Path()).empty());
}

TEST_F(TransferTest, LengthZeroLeavesAnEmptyFile) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, ""); });
    const Event end = Run(Request(server.Url(L"/empty"), File("empty"), 1));
    EXPECT_EQ(end.result, DL_OK);
    // The file must be created although no byte arrives to be written, and without a chunk there
    // is no progress event either.
    EXPECT_TRUE(testnet::FileExists(NarrowFile("empty")));
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("empty")), "");
    EXPECT_EQ(m_log.Count(1, DL_STATUS_PROGRESS), 0);
}

TEST_F(TransferTest, OutputNamesFromTheAddress) {
    TestServer server([](const RecordedRequest& r, Connection& c) { c.Reply(200, r.target); });
    struct Case {
        std::wstring target;
        bool folderSlash;
        int32_t expected;
        std::string file;  // expected name in the folder, empty for none
    } cases[] = {
        {L"/a/b/app.ini", false, DL_OK, "app.ini"},
        {L"/a/b/app2.ini", true, DL_OK, "app2.ini"},
#ifndef _WIN32
        // (Windows names hold no '?'.)
        {L"/a/get?x=1&y=2", false, DL_OK, "get?x=1&y=2"},
#endif
        {L"/a/b/", false, DL_E_CREATE_FILE, ""},
        {L"/a/..", false, DL_E_CREATE_FILE, ""},
        {L"/a/.", false, DL_E_CREATE_FILE, ""},
    };
    int kind = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testnet::Narrow(c.target));
        const std::set<std::string> before = [&] {
            auto v = testnet::ListFolder(m_dir.Path());
            return std::set<std::string>(v.begin(), v.end());
        }();
        DownloadRequest r =
            Request(server.Url(c.target), m_dir.WidePath() + (c.folderSlash ? L"/" : L""), ++kind);
        r.bNameFromUrl = 1;
        const Event end = Run(r);
        EXPECT_EQ(end.result, c.expected);
        auto after = testnet::ListFolder(m_dir.Path());
        std::vector<std::string> added;
        for (const std::string& name : after) {
            if (before.count(name) == 0) {
                added.push_back(name);
            }
        }
        if (c.file.empty()) {
            EXPECT_TRUE(added.empty());
        } else {
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0], c.file);
            EXPECT_EQ(end.path,
                      m_dir.WidePath() + (c.folderSlash ? L"/" : kJoin) + testnet::Wide(c.file));
            EXPECT_EQ(testnet::ReadWholeFile(NarrowFile(c.file)), testnet::Narrow(c.target));
        }
    }
}

TEST_F(TransferTest, UniqueNamesPutAGuidBeforeTheSegment) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "u"); });
    DownloadRequest r = Request(server.Url(L"/x/app.ini"), m_dir.WidePath(), 1);
    r.bUniqueName = 1;
    const Event end = Run(r);
    ASSERT_EQ(end.result, DL_OK);
    const std::vector<std::string> names = testnet::ListFolder(m_dir.Path());
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(names[0].size(), 36u + 1u + 7u);
    EXPECT_EQ(names[0].substr(36), "_app.ini");
    EXPECT_EQ(names[0][8], '-');
    EXPECT_EQ(end.path, m_dir.WidePath() + kJoin + testnet::Wide(names[0]));
}

TEST_F(TransferTest, StopAllEndsARunningTransferWithoutItsEnd) {
    TestServer server([](const RecordedRequest&, Connection& c) {
        // Announces 1000000 bytes and sends 20000, so the transfer stays open with a partial file
        // until the client hangs up.
        SendRaw(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
        SendRaw(c, std::string(20000, 'p'));
        c.WaitForPeerClose(10s);  // then silence
    });
    ASSERT_TRUE(m_downloader->AddRequest(Request(server.Url(L"/slow"), File("partial"), 1)));
    ASSERT_TRUE(m_downloader->Start());
    // Waiting for progress makes sure that the transfer is in the middle of its body, with the
    // file open, when it is stopped.
    ASSERT_TRUE(m_log.WaitFor(DL_STATUS_PROGRESS, 1, kWait));
    EXPECT_TRUE(testnet::FileExists(NarrowFile("partial")));
    const auto t0 = std::chrono::steady_clock::now();
    m_downloader->StopAll();
    // Well below the 10 s stall limit, so StopAll has to interrupt the waiting read instead of
    // sitting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    EXPECT_FALSE(m_downloader->IsStarted());
    EXPECT_EQ(m_log.Count(1, DL_STATUS_END), 0);
    // Checked without polling: the partial file must be gone by the time StopAll returns. No end
    // callback announces the removal in this case.
    EXPECT_FALSE(testnet::FileExists(NarrowFile("partial")));
}

// A request's own cancel stops that transfer alone, at once, with its end; the worker goes on.
TEST_F(TransferTest, ARequestsCancelStopsItAloneWithItsEnd) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        if (r.target != "/slow") {
            c.Reply(200, "other");
            return;
        }
        SendRaw(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
        SendRaw(c, std::string(20000, 'p'));
        c.WaitForPeerClose(20s);  // then silence, far beyond the test's bounds
    });
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    DownloadRequest slow = Request(server.Url(L"/slow"), File("partial"), 1);
    slow.pCancel = cancel;
    ASSERT_TRUE(m_downloader->AddRequest(slow));
    ASSERT_TRUE(m_downloader->Start());
    ASSERT_TRUE(m_log.WaitFor(DL_STATUS_PROGRESS, 1, kWait, 1));
    EXPECT_TRUE(testnet::FileExists(NarrowFile("partial")));
    const auto t0 = std::chrono::steady_clock::now();
    cancel->store(true);
    ASSERT_TRUE(m_log.WaitFor(DL_STATUS_END, 1, kWait, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    EXPECT_EQ(m_log.Of(1).back().result, DL_E_CANCELLED);
    EXPECT_TRUE(Gone(NarrowFile("partial")));
    // The workers still serve the queue.
    EXPECT_TRUE(m_downloader->IsStarted());
    EXPECT_EQ(Run(Request(server.Url(L"/other"), File("other"), 2)).result, DL_OK);

    // Cancelled while queued: nothing is asked for, the end comes, an old file goes.
    std::ofstream(NarrowFile("old"), std::ios::binary) << "old";
    DownloadRequest queued = Request(server.Url(L"/other"), File("old"), 3);
    queued.pCancel = cancel;
    const std::size_t asked = server.Requests().size();
    EXPECT_EQ(Run(queued).result, DL_E_CANCELLED);
    EXPECT_EQ(server.Requests().size(), asked);
    EXPECT_TRUE(Gone(NarrowFile("old")));
}

// The lowest average rate over the announced length, beside the worker's own limits.
TEST(AverageRateLimit, GrowsWithTheAnnouncedLength) {
    const struct {
        uint64_t length;
        uint32_t rate;
        uint32_t grace;
        int64_t expectedMs;
    } cases[] = {
        {1000, 0, 10, -1},                     // no rate: no bound
        {0, 1000, 10, 10000},                  // an empty body: the grace alone
        {1000, 1000, 0, 1000},                 // exactly one second
        {1001, 1000, 0, 1001},                 // rounded up, never down
        {1, 32768, 120, 120001},               // a byte still takes its millisecond
        {200000000, 32768, 120, 6223516},      // 200 MB: about 1 h 44 min
        {4294967295u, 32768, 120, 131192000},  // the largest length: no overflow
        {4294967295u, 1, 4294967295u, 8589934590000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " at " << c.rate << " + " << c.grace);
        EXPECT_EQ(AverageRateLimitMs(c.length, c.rate, c.grace), c.expectedMs);
    }
}

TEST_F(TransferTest, StopAllDuringTheRetryPause) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(404, ""); });
    DownloadRequest r = Request(server.Url(L"/missing"), L"", 1);
    r.nRetry = 5;
    std::promise<void> paused;
    std::future<void> pauseBegun = paused.get_future();
    std::once_flag once;
    m_downloader->SetRetryPauseObserver([&] { std::call_once(once, [&] { paused.set_value(); }); });
    ASSERT_TRUE(m_downloader->AddRequest(r));
    ASSERT_TRUE(m_downloader->Start());
    ASSERT_EQ(pauseBegun.wait_for(kWait), std::future_status::ready);
    const auto t0 = std::chrono::steady_clock::now();
    m_downloader->StopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(m_log.Count(1, DL_STATUS_END), 0);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(TransferTest, RetriesOneSecondApartUntilOneSucceeds) {
    std::atomic<int> seen{0};
    TestServer server([&](const RecordedRequest&, Connection& c) {
        // The count goes up before the comparison: requests 1 and 2 get 500, request 3 gets 200.
        c.Reply(++seen < 3 ? 500 : 200, "third time");
    });
    DownloadRequest r = Request(server.Url(L"/flaky"), File("flaky"), 1);
    r.nRetry = 5;
    const auto t0 = std::chrono::steady_clock::now();
    const Event end = Run(r);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(end.result, DL_OK);
    EXPECT_EQ(server.Requests().size(), 3u);
    // Three attempts have two pauses of one second between them. The 100 ms below 2 s leave room
    // for timer inaccuracy.
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 5s);
    // Attempts are not visible in the log: begin and end frame the whole request, however often it
    // is tried.
    EXPECT_EQ(m_log.Count(1, DL_STATUS_BEGIN), 1);
    EXPECT_EQ(m_log.Count(1, DL_STATUS_END), 1);

    // Without retries a failure is final; with nRetry 1 there are two attempts.
    DownloadRequest once = Request(server.Url(L"/flaky"), L"", 2);
    // Starting the count again makes the next answer a 500. The total then grows from 3 to 4,
    // which proves that a request without retries is sent once.
    seen = 0;
    EXPECT_EQ(Run(once).result, DL_E_HTTP);
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(TransferTest, PostSendsTheHeaderAndTheExactBody) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "posted"); });
    static const char kBody[] = "a=1&b=2\0\xff\r\n end";
    // Sized by the array less its terminator, which gives 15 bytes. A string function would stop
    // at the embedded zero after 7, so a body cut short anywhere on the way is noticed.
    const std::string body(kBody, sizeof kBody - 1);
    {
        DownloadRequest r = Request(server.Url(L"/post"), L"", 1);
        r.pPostData = std::make_unique<uint8_t[]>(body.size());
        std::memcpy(r.pPostData.get(), body.data(), body.size());
        r.nPostLen = static_cast<uint32_t>(body.size());
        // The workers have not started yet, so the request is still queued when the caller's
        // buffer is overwritten below. Sending 'Z' bytes would mean that the queue shares the
        // buffer.
        ASSERT_TRUE(m_downloader->AddRequest(r));
        // The queued copy owns its own bytes.
        std::memset(r.pPostData.get(), 'Z', body.size());
    }
    ASSERT_TRUE(m_downloader->AddRequest(Request(server.Url(L"/get"), L"", 2)));
    ASSERT_TRUE(m_downloader->Start());
    ASSERT_TRUE(m_log.WaitFor(DL_STATUS_END, 2, kWait));
    ASSERT_EQ(server.Requests().size(), 2u);
    // The two requests may run side by side and arrive in either order, so they are told apart by
    // target and not by position.
    for (const RecordedRequest& q : server.Requests()) {
        EXPECT_EQ(q.Header("User-Agent"), "HTTPDownloader");
        EXPECT_EQ(q.CountHeader("Expect"), 0);
        if (q.target == "/post") {
            EXPECT_EQ(q.method, "POST");
            EXPECT_EQ(q.body, body);
            EXPECT_EQ(q.CountHeader("Content-Type"), 1);
            EXPECT_EQ(q.Header("Content-Type"),
                      "application/x-www-form-urlencoded; charset=UTF-8;");
        } else {
            EXPECT_EQ(q.method, "GET");
            EXPECT_EQ(q.body, "");
            EXPECT_EQ(q.CountHeader("Content-Type"), 0);
            EXPECT_EQ(q.CountHeader("Content-Length"), 0);
        }
    }
}

// Collects the sink's calls. The lock guards the list between the thread that runs the sink and
// the test.
struct CookieRecord {
    std::mutex lock;
    std::vector<std::wstring> calls;
};

TEST_F(TransferTest, PendingRefererGoesWithExactlyOneGet) {
    auto cookies = std::make_shared<CookieRecord>();
    platform::cookies::InstallCookieSink(
        [cookies](const std::wstring& address, const std::wstring& name, const std::wstring& d) {
            std::lock_guard<std::mutex> lock(cookies->lock);
            cookies->calls.push_back(address + L"|" + name + L"|" + d);
        });
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "r"); });
    const std::wstring forum = L"http://127.0.0.1:18601/bbs.html?gid=1076";
    m_host.SetPending(forum);

    DownloadRequest post = Request(server.Url(L"/post"), L"", 1);
    post.pPostData = std::make_unique<uint8_t[]>(1);
    post.pPostData[0] = 'x';
    post.nPostLen = 1;
    EXPECT_EQ(Run(post).result, DL_OK);
    EXPECT_EQ(Run(Request(server.Url(L"/first"), L"", 2)).result, DL_OK);
    EXPECT_EQ(Run(Request(server.Url(L"/second"), L"", 3)).result, DL_OK);
    platform::cookies::InstallCookieSink(nullptr);

    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].CountHeader("Referer"), 0);  // a POST leaves it pending
    EXPECT_EQ(seen[1].CountHeader("Referer"), 1);
    EXPECT_EQ(seen[1].Header("Referer"), testnet::Narrow(forum));
    EXPECT_EQ(seen[2].CountHeader("Referer"), 0);
    std::lock_guard<std::mutex> lock(cookies->lock);
    ASSERT_EQ(cookies->calls.size(), 1u);
    EXPECT_EQ(cookies->calls[0], forum + L"||" + m_host.m_adapterId.substr(0, 28));
}

#ifndef _WIN32
// A file size limit of the process makes the last write fail (Windows has no such limit).
TEST_F(TransferTest, WriteFailureOnTheLastChunkIsNotSuccess) {
    const std::size_t size = 3 * 10240 + 100;
    TestServer server(
        [&](const RecordedRequest&, Connection& c) { c.Reply(200, std::string(size, 'w')); });
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = size - 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Event end = Run(Request(server.Url(L"/w"), File("w"), 1));
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(end.result, DL_E_WRITE);
    const std::vector<Event> events = m_log.Of(1);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2].status, DL_STATUS_PROGRESS);
    EXPECT_EQ(events[events.size() - 2].data, 100);
    EXPECT_TRUE(Gone(NarrowFile("w")));
}
#endif

TEST_F(TransferTest, ShortBodyFailsAndTheFileGoesAfterTheEnd) {
    TestServer server([](const RecordedRequest&, Connection& c) {
        // Announces 1000 bytes, sends 400 and closes. The head is sound, so the file is created
        // and the failure is a read error and not an HTTP error.
        SendRaw(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                       std::string(400, 's'));
    });
    const Event end = Run(Request(server.Url(L"/short"), File("short"), 1));
    EXPECT_EQ(end.result, DL_E_READ);
    EXPECT_TRUE(end.fileAtEnd);  // the end callback still sees the partial file
    EXPECT_EQ(end.bodyAtEnd.size(), 400u);
    EXPECT_TRUE(Gone(NarrowFile("short")));

    DownloadRequest keep = Request(server.Url(L"/short"), File("kept"), 2);
    // With this flag off the same failure leaves the partial file in place, so the 400 bytes can
    // be read after the end.
    keep.bDeleteOnFail = 0;
    EXPECT_EQ(Run(keep).result, DL_E_READ);
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("kept")).size(), 400u);
}

TEST_F(TransferTest, ProgressFollowsEveryChunk) {
    const std::size_t size = 100000;
    TestServer server(
        [&](const RecordedRequest&, Connection& c) { c.Reply(200, std::string(size, 'g')); });
    const Event end = Run(Request(server.Url(L"/big"), File("big"), 1));
    EXPECT_EQ(end.result, DL_OK);
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("big")).size(), size);
    std::vector<intptr_t> percents;
    for (const Event& e : m_log.Of(1)) {
        if (e.status == DL_STATUS_PROGRESS) {
            percents.push_back(e.data);
        }
    }
    // Pieces are at most 64 KiB each.
    ASSERT_GE(percents.size(), (size + 65535) / 65536);
    for (std::size_t i = 1; i < percents.size(); ++i) {
        // Equal neighbours are allowed, since small pieces may leave the whole percentage
        // unchanged.
        EXPECT_LE(percents[i - 1], percents[i]);
    }
    EXPECT_GE(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(TransferTest, RawCharactersArePercentEncodedOnTheWire) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, ""); });
    const std::wstring target =
        L"/ps.gif?e2=Orlo hub&e9=2018-11-06 09:05:03&q=\"<>\\^`{|}&r=%3a%2f&u=\u00e9#frag";
    EXPECT_EQ(Run(Request(server.Url(target), L"", 1)).result, DL_OK);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string expected =
        "/ps.gif?e2=Orlo%20hub&e9=2018-11-06%2009:05:03&q=%22%3C%3E%5C%5E%60%7B%7C%7D"
        "&r=%3a%2f&u=%C3%A9";
#ifdef _WIN32
    // Wine's WinINet decodes an encoded UTF-8 sequence of the target it is given and sends the
    // character again in its code page (%E9); what comes before it is sent as the worker made it.
    const std::string seen = server.Requests()[0].target;
    EXPECT_EQ(seen.substr(0, seen.rfind("&u=")), expected.substr(0, expected.rfind("&u=")));
#else
    EXPECT_EQ(server.Requests()[0].target, expected);
#endif
}

TEST_F(TransferTest, ControlCharactersNeverReachTheWire) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, ""); });
    int kind = 0;
    // The case with a zero character is built with its length, 4. Without it the string would end
    // at "/a" and be a valid address.
    for (const std::wstring& tail : {std::wstring(L"/a\r\nX-Injected: 1"), std::wstring(L"/a\nb"),
                                     std::wstring(L"/a\0b", 4), std::wstring(L"/a\tb")}) {
        EXPECT_EQ(Run(Request(server.Url(tail), L"", ++kind)).result, DL_E_REQUEST);
    }
    // A referrer with a line break is used up without being sent.
    m_host.SetPending(L"http://127.0.0.1:18601/x\r\nX-Injected: 1");
    EXPECT_EQ(Run(Request(server.Url(L"/ok"), L"", ++kind)).result, DL_E_REQUEST);
    // Not even a connection was opened, so the refusal comes before any network activity.
    EXPECT_EQ(server.Accepted(), 0);
    // The same address succeeds now: the refused referrer was taken from the host by the failed
    // request and does not spoil later ones.
    EXPECT_EQ(Run(Request(server.Url(L"/ok"), L"", ++kind)).result, DL_OK);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].CountHeader("Referer"), 0);
    EXPECT_EQ(server.Requests()[0].CountHeader("X-Injected"), 0);
}

TEST_F(TransferTest, SilentPeersHitTheStallLimit) {
    // Lowers the stall limit to one second and leaves the connect limit at ten. The bounds of 4 s
    // below tell the two apart.
    m_downloader->SetLimits({10, 1});
    TestServer server([](const RecordedRequest& r, Connection& c) {
        if (r.target == "/mid") {
            // Silence after the head and 10 of 100 bytes is a read error. The "/mute" target gets
            // no head at all, and the same silence then counts as a failed request.
            SendRaw(c, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        }
        c.WaitForPeerClose(10s);
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Request(server.Url(L"/mid"), File("mid"), 1)).result, DL_E_READ);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Request(server.Url(L"/mute"), File("mute"), 2)).result, DL_E_REQUEST);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);
}

TEST_F(TransferTest, UnreachableAndUnsplittableAddresses) {
    // A port that nothing listens on.
    const int port = testnet::UnusedPort();
    ASSERT_NE(port, 0);

    EXPECT_EQ(Run(Request(L"http://127.0.0.1:" + std::to_wstring(port) + L"/x", L"", 1)).result,
              DL_E_REQUEST);
    // Host names longer than 1023 characters cannot be split (and are never looked up).
    EXPECT_EQ(Run(Request(L"http://" + std::wstring(1024, L'a') + L"/x", L"", 2)).result,
              DL_E_CONNECT);
    EXPECT_EQ(Run(Request(L"no address at all", L"", 3)).result, DL_E_CONNECT);
    EXPECT_EQ(Run(Request(L"http://127.0.0.1:99999/x", L"", 4)).result, DL_E_CONNECT);
}

TEST_F(TransferTest, RedirectionsThatGoRoundFail) {
    // Every answer sends the client to the same address again.
    TestServer server(
        [](const RecordedRequest&, Connection& c) { c.Reply(302, "", "Location: /loop\r\n"); });
    const struct {
        const char* title;
        std::wstring target;
        bool file;
        int32_t expected;
        std::size_t requests;
    } cases[] = {
        {"a loop, no file wanted", L"/loop", false, DL_E_HTTP, 11},
        {"a loop, a file wanted", L"/loop", true, DL_E_HTTP, 11},
    };
    int kind = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::size_t before = server.Requests().size();
        const Event end = Run(Request(server.Url(c.target), c.file ? File("loop") : L"", ++kind));
        EXPECT_EQ(end.result, c.expected);
        EXPECT_FALSE(end.fileAtEnd);
        // The server counts over all cases, so only the difference belongs to this one.
        EXPECT_EQ(server.Requests().size() - before, c.requests);
    }
    EXPECT_TRUE(testnet::ListFolder(m_dir.Path()).empty());
}

TEST_F(TransferTest, RedirectionsToAnotherServerAndTheMethodThatFollows) {
    std::atomic<uint16_t> otherPort{0};
    const auto handler = [&](const RecordedRequest& r, Connection& c) {
        const std::string other = "http://127.0.0.1:" + std::to_string(otherPort) + "/final";
        if (r.target == "/final") {
            c.Reply(200, r.method + " " + r.body);
        } else if (r.target == "/away") {
            c.Reply(302, "", "Location: " + other + "\r\n");
        } else if (r.target == "/ftp") {
            c.Reply(302, "", "Location: ftp://127.0.0.1:" + std::to_string(otherPort) + "/x\r\n");
        } else {
            // /<status>: that redirection to the final page of the same server
            c.Reply(std::stoi(r.target.substr(1)), "", "Location: /final\r\n");
        }
    };
    TestServer server(handler);
    TestServer other(handler);
    otherPort = other.Port();
    const struct {
        const char* title;
        std::wstring target;
        bool post;
        int32_t expected;
        std::string body;  // what the final page said
    } cases[] = {
        {"a GET sent on to another server", L"/away", false, DL_OK, "GET "},
        {"a POST after a 303 goes on as a GET", L"/303", true, DL_OK, "GET "},
        {"a POST after a 302 goes on as a GET", L"/302", true, DL_OK, "GET "},
        {"a POST after a 307 stays a POST", L"/307", true, DL_OK, "POST form"},
        {"a POST after a 308 stays a POST", L"/308", true, DL_OK, "POST form"},
        {"another scheme is not followed", L"/ftp", false, DL_E_HTTP, ""},
    };
    int kind = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string name = "moved" + std::to_string(++kind);
        DownloadRequest r = Request(server.Url(c.target), File(name), kind);
        if (c.post) {
            r.pPostData = std::make_unique<uint8_t[]>(4);
            std::memcpy(r.pPostData.get(), "form", 4);
            r.nPostLen = 4;
        }
        const Event end = Run(r);
        EXPECT_EQ(end.result, c.expected);
        if (c.expected == DL_OK) {
            EXPECT_EQ(testnet::ReadWholeFile(NarrowFile(name)), c.body);
        } else {
            EXPECT_FALSE(end.fileAtEnd);
        }
    }
    ASSERT_EQ(other.Requests().size(), 1u);  // the ftp address was never spoken to
    EXPECT_EQ(other.Requests()[0].target, "/final");
    EXPECT_EQ(other.Accepted(), 1);
}

TEST_F(TransferTest, TenRedirectionsAreFollowedAndTheEleventhIsNot) {
    // The chain's length travels in the path: /chain/<step>/<last step>.
    TestServer server([](const RecordedRequest& r, Connection& c) {
        const std::size_t slash = r.target.rfind('/');
        // "/chain/" has 7 characters. For "/chain/3/10" the last slash is at 8, so step is the one
        // character from 7, which is 3, and last is 10.
        const int step = std::stoi(r.target.substr(7, slash - 7));
        const int last = std::stoi(r.target.substr(slash + 1));
        if (step < last) {
            c.Reply(302, "",
                    "Location: /chain/" + std::to_string(step + 1) + "/" + std::to_string(last) +
                        "\r\n");
        } else {
            c.Reply(200, "came through");
        }
    });
    // Counts on both sides of the limit: ten redirections still succeed and the eleventh fails,
    // whether or not a file is wanted.
    for (const auto& [redirections, expected] :
         {std::pair{0, DL_OK}, std::pair{10, DL_OK}, std::pair{11, DL_E_HTTP}}) {
        SCOPED_TRACE(redirections);
        for (const bool file : {false, true}) {
            // Gives each round its own kind: 1 and 2 for no redirections, 21 and 22 for ten, 23
            // and 24 for eleven.
            const int32_t kind = redirections * 2 + (file ? 1 : 0) + 1;
            const std::string name = "chain" + std::to_string(kind);
            const Event end = Run(Request(server.Url(L"/chain/0/" + std::to_wstring(redirections)),
                                          file ? File(name) : L"", kind));
            EXPECT_EQ(end.result, expected) << "file " << file;
            if (file && expected == DL_OK) {
                EXPECT_EQ(testnet::ReadWholeFile(NarrowFile(name)), "came through");
            }
        }
    }
}

TEST_F(TransferTest, BodiesAboveTheBoundFailLikeABrokenBodyAndLeaveNothing) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        // The path gives the length of the body, so "/101" answers with 101 bytes and a matching
        // Content-Length.
        c.Reply(200, std::string(std::stoul(r.target.substr(1)), 'b'));
    });
    // The bound is inclusive: 100 bytes pass a bound of 100 and 101 do not. A bound of 0 is a real
    // bound that lets only an empty body through, not a sign for no limit.
    const struct {
        std::size_t length;
        uint32_t bound;
        int32_t expected;
    } cases[] = {
        {100, 100, DL_OK}, {101, 100, DL_E_READ},     {0, 0, DL_OK},
        {1, 0, DL_E_READ}, {70000, 65536, DL_E_READ}, {70000, UINT32_MAX, DL_OK},
    };
    int kind = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes, bound " + std::to_string(c.bound));
        const std::string name = "bounded" + std::to_string(++kind);
        // An older file of the name is not kept either.
        { std::ofstream(NarrowFile(name)) << "old"; }
        DownloadRequest r = Request(server.Url(L"/" + std::to_wstring(c.length)), File(name), kind);
        r.nMaxLength = c.bound;
        const Event end = Run(r);
        EXPECT_EQ(end.result, c.expected);
        if (c.expected == DL_OK) {
            EXPECT_EQ(testnet::ReadWholeFile(NarrowFile(name)).size(), c.length);
        } else {
            // No progress and the old contents at the end show that the announced length is
            // checked before the file is opened for writing.
            EXPECT_EQ(m_log.Count(kind, DL_STATUS_PROGRESS), 0);
            // Compared inside EXPECT_TRUE so that a failure prints the size and not a body of up
            // to 70000 bytes.
            EXPECT_TRUE(end.bodyAtEnd == "old") << end.bodyAtEnd.size();  // nothing of it written
            EXPECT_TRUE(Gone(NarrowFile(name)));
        }
    }
}

// Peers that keep a transfer alive without ever finishing it.
TEST_F(TransferTest, SlowPeersEndWithinTheBounds) {
    TestServer server([](const RecordedRequest& r, Connection& c) {
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        if (r.target == "/body") {
            c.Send(answer);
            answer = std::string(1000, 't');
        } else if (r.target == "/mute") {
            c.WaitForPeerClose(20s);
            return;
        }
        // One byte every 300 ms: never silent long enough for the stall limit.
        for (char byte : answer) {
            if (!c.Send(std::string(1, byte)) || !c.Pause(300ms)) {
                return;
            }
        }
    });
    const struct {
        const char* title;
        std::wstring target;
        int timeLimit;            // the request's own bound
        int lowSpeedSeconds;      // the worker's window for 1000 bytes a second, 0 for none
        uint32_t minAverageRate;  // the request's lowest average, with a grace of 1 s
        int32_t expected;
        std::chrono::seconds bound;
    } cases[] = {
        {"a head that trickles, time limit", L"/head", 2, 0, 0, DL_E_REQUEST, 2s},
        {"a body that trickles, time limit", L"/body", 2, 0, 0, DL_E_READ, 2s},
        {"accepted and never answered, time limit", L"/mute", 2, 0, 0, DL_E_REQUEST, 2s},
        {"a body that trickles, low-speed limit", L"/body", 0, 2, 0, DL_E_READ, 2s},
        {"a head that trickles, low-speed limit", L"/head", 0, 2, 0, DL_E_REQUEST, 2s},
        // 1000 bytes at 1000 a second at least: 1 s after the grace, whatever comes in between.
        {"a body that trickles, lowest average rate", L"/body", 0, 0, 1000, DL_E_READ, 2s},
    };
    int kind = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        platform::http::Limits limits;
        limits.connectSeconds = 10;
        limits.stallSeconds = 10;
        limits.lowSpeedBytes = c.lowSpeedSeconds > 0 ? 1000 : 0;
        limits.lowSpeedSeconds = c.lowSpeedSeconds;
        m_downloader->StopAll();
        m_downloader->SetLimits(limits);
        DownloadRequest r = Request(server.Url(c.target), File("slow"), ++kind);
        r.nTimeLimitSeconds = c.timeLimit;
        r.nMinAverageRate = c.minAverageRate;
        r.nRateGraceSeconds = 1;
        const auto t0 = std::chrono::steady_clock::now();
        const Event end = Run(r);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(end.result, c.expected);
        EXPECT_GE(took, c.bound - 200ms);
        // The bound plus what a loaded machine may add; far below the 10 s stall limit.
        EXPECT_LT(took, c.bound + 4s);
        EXPECT_TRUE(Gone(NarrowFile("slow")));
    }
}

#ifndef _WIN32
// What an output name may hold when a transfer starts: only the worker's own plain file is
// replaced; nothing else is written through, emptied or, after the failure, removed.
TEST_F(TransferTest, OutputNamesHeldByLinksOrOtherUsersAreNeverWritten) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "answer"); });
    const std::string target = NarrowFile("precious");
    const bool root = geteuid() == 0;
    const struct {
        const char* title;
        std::function<void(const std::string&)> plant;
        int32_t expected;
        bool nameStays;  // the planted name is still there after the failure
        bool rootOnly;
    } cases[] = {
        {"nothing", [](const std::string&) {}, DL_OK, true, false},
        {"an own file", [](const std::string& n) { std::ofstream(n) << "old old old"; }, DL_OK,
         true, false},
        {"a link to a file",
         [&](const std::string& n) { ASSERT_EQ(symlink(target.c_str(), n.c_str()), 0); },
         DL_E_CREATE_FILE, false, false},
        {"a dangling link",
         [&](const std::string& n) {
             ASSERT_EQ(symlink((m_dir.Path() + "/none").c_str(), n.c_str()), 0);
         },
         DL_E_CREATE_FILE, false, false},
        {"a second name of a file",
         [&](const std::string& n) { ASSERT_EQ(link(target.c_str(), n.c_str()), 0); },
         DL_E_CREATE_FILE, false, false},
        {"a pipe", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); },
         DL_E_CREATE_FILE, false, false},
        {"a folder", [](const std::string& n) { ASSERT_EQ(mkdir(n.c_str(), 0700), 0); },
         DL_E_CREATE_FILE, true, false},
        {"another user's file",
         [](const std::string& n) {
             std::ofstream(n) << "theirs";
             ASSERT_EQ(chown(n.c_str(), 65534, 65534), 0);
         },
         DL_E_CREATE_FILE, true, true},
        {"another user's link",
         [&](const std::string& n) {
             ASSERT_EQ(symlink(target.c_str(), n.c_str()), 0);
             ASSERT_EQ(lchown(n.c_str(), 65534, 65534), 0);
         },
         DL_E_CREATE_FILE, true, true},
    };
    int kind = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.rootOnly && !root) {
            continue;
        }
        { std::ofstream(target) << "precious"; }
        const std::string name = NarrowFile("InstallStat" + std::to_string(++kind) + ".tmp");
        c.plant(name);
        struct stat before {};
        lstat(name.c_str(), &before);
        const auto t0 = std::chrono::steady_clock::now();
        const Event end = Run(Request(server.Url(L"/ps.gif"), testnet::Wide(name), kind));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        EXPECT_EQ(end.result, c.expected);
        EXPECT_EQ(testnet::ReadWholeFile(target), "precious");
        if (c.expected == DL_OK) {
            EXPECT_EQ(testnet::ReadWholeFile(name), "answer");
            continue;
        }
        // Removal comes after the end callback; give it the time it needs.
        struct stat seen {};
        for (int i = 0; i < 200 && !c.nameStays && lstat(name.c_str(), &seen) == 0; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        struct stat after {};
        const bool stays = lstat(name.c_str(), &after) == 0;
        EXPECT_EQ(stays, c.nameStays);
        if (stays) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_uid, before.st_uid);
        }
    }
}
#endif

// https: TLS against a certificate authority made by the test.
class HttpsTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "the test servers speak TLS through OpenSSL, which the Windows build "
                        "does not have";
#endif
        ASSERT_TRUE(m_identity.Ok());
        Trust(m_identity);
    }
    void TearDown() override {
        TransferTest::TearDown();
        testnet::UnsetEnvironment("SSL_CERT_FILE");
    }
    static void Trust(const testnet::TlsIdentity& identity) {
        testnet::SetEnvironment("SSL_CERT_FILE", identity.AuthorityFile());
    }

    // Built with the fixture and destroyed after TearDown, so the authority's file exists for as
    // long as the variable names it.
    testnet::TlsIdentity m_identity;
};

TEST_F(HttpsTest, TlsToATrustedServerAndNoAnswerFromAnUntrustedOne) {
    TestServer tls(
        [](const RecordedRequest& r, Connection& c) { c.Reply(200, "secret " + r.target); },
        &m_identity);
    const Event end = Run(Request(tls.Url(L"/app.ini"), File("app.ini"), 1));
    EXPECT_EQ(end.result, DL_OK);
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("app.ini")), "secret /app.ini");
    ASSERT_EQ(tls.Requests().size(), 1u);
    EXPECT_EQ(tls.Requests()[0].Header("User-Agent"), "HTTPDownloader");
    // The scheme in any case.
    const std::wstring port = std::to_wstring(tls.Port());
    EXPECT_EQ(Run(Request(L"HTTPS://127.0.0.1:" + port + L"/A", L"", 10)).result, DL_OK);
    EXPECT_EQ(Run(Request(L"Https://127.0.0.1:" + port + L"/B", L"", 11)).result, DL_OK);
    ASSERT_EQ(tls.Requests().size(), 3u);

    // The same server when another authority is the trusted one: nothing is sent to it.
    testnet::TlsIdentity other;
    ASSERT_TRUE(other.Ok());
    // The workers are still running from the earlier requests, so this also expects a changed
    // authority file to count for the next connection without a restart.
    Trust(other);
    EXPECT_EQ(Run(Request(tls.Url(L"/app.ini"), File("untrusted"), 2)).result, DL_E_REQUEST);
    // Still the three requests from before: the handshake fails on the client's side before any
    // request, with its address and headers, is sent.
    EXPECT_EQ(tls.Requests().size(), 3u);
    EXPECT_FALSE(testnet::FileExists(NarrowFile("untrusted")));
}

TEST_F(HttpsTest, NothingGoesInClearTextToAPortChosenForTls) {
    // A plain server behind an https address sees a TLS handshake and never a request line.
    TestServer plain([](const RecordedRequest&, Connection& c) { c.Reply(200, "clear"); });
    const std::wstring address = L"https://127.0.0.1:" + std::to_wstring(plain.Port()) + L"/x";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Request(address, File("x"), 1)).result, DL_E_REQUEST);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 6s);
    EXPECT_TRUE(plain.Requests().empty());
    const std::vector<std::string> heads = plain.RawHeads();
    // One connection also shows that the client did not try again in clear text after the failed
    // handshake.
    ASSERT_EQ(heads.size(), 1u);
    ASSERT_FALSE(heads[0].empty());
    EXPECT_EQ(heads[0][0], '\x16');  // a TLS handshake record
    EXPECT_EQ(heads[0].find("GET"), std::string::npos);

    // Schemes other than http and https are not spoken at all.
    EXPECT_EQ(
        Run(Request(L"ftp://127.0.0.1:" + std::to_wstring(plain.Port()) + L"/x", L"", 2)).result,
        DL_E_CONNECT);
    // The count still stands at the one TLS attempt, so the ftp address was turned down without
    // connecting.
    EXPECT_EQ(plain.Accepted(), 1);
}

TEST_F(HttpsTest, RedirectionsMoveUpToTlsButNeverDown) {
    // Both servers share one handler that needs both ports, and those are known only after the
    // servers exist. Handler threads read them, hence atomics, and they are set before the first
    // request.
    std::atomic<uint16_t> plainPort{0};
    std::atomic<uint16_t> tlsPort{0};
    const auto handler = [&](const RecordedRequest& r, Connection& c) {
        if (r.target == "/up") {
            c.Reply(302, "",
                    "Location: https://127.0.0.1:" + std::to_string(tlsPort) + "/final\r\n");
        } else if (r.target == "/down") {
            c.Reply(302, "",
                    "Location: http://127.0.0.1:" + std::to_string(plainPort) + "/final\r\n");
        } else {
            c.Reply(200, "final");
        }
    };
    TestServer plain(handler);
    TestServer tls(handler, &m_identity);
    plainPort = plain.Port();
    tlsPort = tls.Port();

    EXPECT_EQ(Run(Request(plain.Url(L"/up"), File("up"), 1)).result, DL_OK);
    EXPECT_EQ(testnet::ReadWholeFile(NarrowFile("up")), "final");
    ASSERT_EQ(tls.Requests().size(), 1u);
    EXPECT_EQ(tls.Requests()[0].target, "/final");

    for (const bool file : {false, true}) {
        SCOPED_TRACE(file);
        const int32_t kind = file ? 3 : 2;
        const Event end = Run(Request(tls.Url(L"/down"), file ? File("down") : L"", kind));
        // The step down to plain http ends the request as an HTTP error at the redirection itself,
        // with or without an output file, instead of following it.
        EXPECT_EQ(end.result, DL_E_HTTP);
        EXPECT_FALSE(end.fileAtEnd);
    }
    EXPECT_EQ(plain.Requests().size(), 1u);  // only the /up of the first round
}

TEST_F(TransferTest, RequestsWaitForStartAndStartAgainAfterStopAll) {
    TestServer server([](const RecordedRequest&, Connection& c) { c.Reply(200, "again"); });
    ASSERT_TRUE(m_downloader->AddRequest(Request(server.Url(L"/1"), L"", 1)));
    // No worker runs before Start, so nothing can reach the server; the queued request goes
    // out once the workers start.
    EXPECT_FALSE(m_downloader->IsStarted());
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_EQ(Run(Request(server.Url(L"/2"), L"", 2)).result, DL_OK);
    EXPECT_TRUE(m_log.WaitFor(DL_STATUS_END, 1, kWait, 1));
    m_downloader->StopAll();
    EXPECT_EQ(Run(Request(server.Url(L"/3"), L"", 3)).result, DL_OK);
}

}  // namespace
