// The WebKitGTK engine under a real display: what the engine reports for real pages served
// on 127.0.0.1, and what it does with the listener's decisions.
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_view.h"
#include "platform/browser_cache.h"
#include "platform/cookies.h"
#include "platform/gtk/web_keys.h"
#include "platform/web.h"
#include "platform/web_store.h"
#include "test_http_server.h"
#include "util/load_watch.h"
#include "web_test_host.h"

namespace {

using platform::web::kMainFrame;
using platform::web::NavigateStatus;
using Kind = EngineEvent::Kind;

// The upper bound for waits on loads and titles. It has to stay above the server's own delays, the
// longest being the 6000 ms of /late.png.
constexpr int kLoadMs = 15000;

// The title is how a page reports back: scripts write what they saw into document.title and the
// test reads it from the listener. Title and body go in as given, without HTML escaping.
std::string Page(const std::string& title, const std::string& body = "") {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
           "</body></html>";
}

// The server's handler, which runs on connection threads, so it works from the request alone and
// touches no shared state. The path picks the answer, and the query lets a test choose titles,
// targets and cookies. An unknown path gets a 404.
TestResponse Route(const TestRequest& request) {
    TestResponse response;
    const std::string& path = request.path;
    if (path == "/page") {
        // /page?t=First answers with the title "First", which lets a test tell one load from
        // another by address and by title.
        response.body = Page(QueryParam(request.query, "t"));
    } else if (path == "/redirect") {
        response.status = 302;
        response.headers.push_back("Location: " + QueryParam(request.query, "to"));
    } else if (path == "/slow") {
        // Four seconds leave the test time to replace this navigation while it is still
        // unanswered.
        response.delayMs = 4000;
        response.body = Page("slow");
    } else if (path == "/parsing") {
        // Committed at once, parsed only once its script has come.
        response.body =
            "<html><head><title>parsing</title><script src=\"/late.js\"></script>"
            "</head><body>parsed</body></html>";
    } else if (path == "/waiting") {
        // Parsed at once; its picture keeps the load from ending for a long time.
        response.body = "<html><body>waiting<img src=\"/late.png\"></body></html>";
    } else if (path == "/late.png") {
        response.delayMs = 6000;
        response.status = 404;
    } else if (path == "/late.js") {
        // The script blocks the parser for 2.5 seconds. That must stay well above the 300 ms and
        // 100 ms pauses in which the test checks that the committed view is still off its place.
        response.delayMs = 2500;
        response.headers.push_back("Content-Type: text/javascript");
        response.body = "var late = 1;";
    } else if (path == "/setcookie") {
        // The value is percent-decoded, so c=shared%3Done sends "shared=one". Max-Age makes it a
        // lasting cookie; a session cookie would not outlive the process, which
        // CookiesOutliveTheProcess relies on.
        response.headers.push_back("Set-Cookie: " + QueryParam(request.query, "c") +
                                   "; Max-Age=3600; Path=/");
        response.body = Page("set");
    } else if (path == "/showcookie") {
        // TestRequest keeps header names in lower case, so the lookup must use lower case too.
        const auto cookie = request.headers.find("cookie");
        response.body =
            Page("cookie:" + (cookie == request.headers.end() ? std::string() : cookie->second));
    } else if (path == "/file.bin") {
        // A type that a web view does not display, so the response can only be saved.
        response.contentType = "application/octet-stream";
        response.body = std::string(2048, '\x01');
    } else if (path == "/attachment") {
        // The body is ordinary HTML that could be shown; the header alone turns it into a file to
        // save.
        response.headers.push_back("Content-Disposition: attachment; filename=\"a.html\"");
        response.body = Page("attachment");
    } else if (path == "/frames") {
        response.body = Page("frames", "<iframe src=\"/page?t=inner\"></iframe>");
    } else if (path == "/popup-script") {
        // window.open returns null when the window was refused, so "opened:true" in the title
        // means the script saw the refusal.
        response.body = Page("popup",
                             "<script>var w = window.open('/page?t=popped');"
                             "document.title = 'opened:' + (w === null);</script>");
    } else if (path == "/popup-key") {
        // One window is asked for while the page loads and one from the key handler, which gives a
        // request without a user gesture and one with it.
        response.body = Page("popup-key",
                             "<script>window.open('/page?t=loaded');"
                             "document.onkeydown = function () {"
                             " window.open('/page?t=keyed'); };</script>");
    } else if (path == "/popup-link") {
        response.body = Page("link",
                             "<a id=\"a\" target=\"_blank\" href=\"/page?t=linked\">x</a>"
                             "<script>document.getElementById('a').click();"
                             "document.title = 'clicked';</script>");
    } else if (path == "/cached") {
        // The number changes the page's address, so the page itself is fetched anew, while its
        // script keeps one address and may come from the cache.
        response.body =
            Page("cached" + QueryParam(request.query, "n"), "<script src=\"/res.js\"></script>");
    } else if (path == "/res.js") {
        response.contentType = "application/javascript";
        response.headers.push_back("Cache-Control: max-age=3600");
        response.body = "var loaded = 1;";
    } else if (path == "/keys") {
        // Ctrl+R gives "key:r:ctrl". Shift is not written out, which is why Shift+Home is expected
        // as plain "key:Home".
        response.body = Page("keys",
                             "<script>document.addEventListener('keydown', function (e) {"
                             "document.title = 'key:' + e.key + (e.ctrlKey ? ':ctrl' : '');"
                             "});</script>");
    } else if (path == "/edit") {
        // A field with the focus whose value (spaces as '_', which the title keeps) and
        // selection the title shows.
        response.body =
            Page("edit",
                 "<input id=\"f\" value=\"\"><script>var f = document.getElementById('f');"
                 "function show() { document.title = 'v:' + f.value.replace(/ /g, '_') + ':' + "
                 "f.selectionStart + '-' + f.selectionEnd; }"
                 "f.addEventListener('input', show); f.addEventListener('keyup', show);"
                 "f.focus();</script>");
    } else if (path == "/dialogs") {
        // The script stops at each dialog until it is answered, so the final title appears only
        // once all three have been.
        response.body = Page("dialogs",
                             "<script>alert('a'); var c = confirm('b'); var p = prompt('c', 'd');"
                             "document.title = 'answers:' + c + ':' + p;</script>");
    } else if (path == "/tall") {
        // Far larger than the test window, so there is room to scroll both ways. The position is
        // written into the title every 50 ms, which makes a later scroll visible to the test.
        response.body = Page("tall",
                             "<div style=\"height:5000px;width:5000px\">x</div><script>"
                             "window.scrollTo(0, 100);"
                             "setInterval(function () { document.title = 'y:' + window.scrollY;"
                             " }, 50);</script>");
    } else if (path == "/post") {
        response.body = Page("post:" + request.method + ":" + request.body);
    } else if (path == "/headers") {
        const auto found = request.headers.find("x-brisel-test");
        response.body =
            Page("header:" + (found == request.headers.end() ? std::string() : found->second));
    } else {
        response.status = 404;
        response.body = Page("missing");
    }
    return response;
}

// Started on first use and shared by the tests of this process. It is deliberately left undeleted,
// so its threads are not torn down during static destruction. Child processes do not start one:
// they load addresses of the parent's server.
TestHttpServer& Server() {
    static TestHttpServer* server = [] {
        auto* s = new TestHttpServer(Route);
        s->Start();
        return s;
    }();
    return *server;
}

std::wstring Url(const std::string& target) {
    return Wide(Server().Url(target));
}

RECT Bounds() {
    return RECT{10, 20, 410, 320};
}

// The web view the engine put into a container (inside its frame).
GtkWidget* FindWebView(GtkWidget* widget) {
    // The view is recognised by its type name, so the test needs no WebKit header. The search goes
    // depth first, returns null when there is none, and gives the caller no reference of its own.
    if (g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name("WebKitWebView"))) {
        return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item && !found; item = item->next) {
        found = FindWebView(GTK_WIDGET(item->data));
    }
    // GTK returns a new list that the caller frees; the widgets in it still belong to the
    // container.
    g_list_free(children);
    return found;
}

class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // WithoutAFilterEveryKeyReachesThePage takes the hooks out, so they are installed again
        // for each test.
        InstallTestHooks(true);
        SetTestFilter(nullptr);
        m_window = std::make_unique<TestTopWindow>(640, 480);
        m_engine = platform::web::CreateWebEngine(m_window->Handle(), Bounds(), m_listener);
        ASSERT_NE(m_engine, nullptr);
        m_engine->SetSilent(true);
        // The server outlives the fixture. Without this, requests of an earlier test would count
        // in CountPath.
        Server().ClearLog();
    }

    void TearDown() override {
        // The engine goes before the window that holds its view. The opposite order is a case of
        // its own in TheEngineOutlivesItsParentWindow.
        m_engine.reset();
        m_window.reset();
        // The filters capture the fixture by reference, so none may stay installed once it is
        // gone.
        SetTestFilter(nullptr);
    }

    // Waits for the document at the very address that was asked for. A redirect ends at another
    // address, so such a test must navigate and wait by itself.
    bool Load(const std::string& target) {
        m_engine->Navigate(Url(target), std::string(), std::wstring());
        return WaitDocument(m_listener, Url(target), kLoadMs);
    }

    // Looks at the latest title only: one that was replaced before the check does not count.
    bool WaitTitle(const std::wstring& title, int timeoutMs = kLoadMs) {
        return RunUntil([&] { return m_listener.LastTitle() == title; }, timeoutMs);
    }

    // Titles may come after the document completes.
    bool WaitTitleWith(const std::wstring& part) {
        // Looks for a part, since /showcookie puts all cookies it was sent into the title and
        // earlier tests may have left some.
        return RunUntil([&] { return m_listener.LastTitle().find(part) != std::wstring::npos; },
                        kLoadMs);
    }

    // Declared first and so destroyed last: the engine is given a reference to the listener and
    // must not outlive it.
    RecordingListener m_listener;
    std::unique_ptr<TestTopWindow> m_window;
    std::unique_ptr<platform::web::IWebEngine> m_engine;
};

TEST_F(WebEngineTest, CommitComesBeforeDocumentCompleteWithTheirAddresses) {
    ASSERT_TRUE(Load("/page?t=First"));
    const std::wstring address = Url("/page?t=First");
    const auto& events = m_listener.m_events;
    // The list's size stands for "not found", and min keeps the first match. With the events at 0,
    // 1 and 2 the order checks pass; without a commit, its index equals the size and commit <
    // document fails.
    size_t before = events.size(), commit = events.size(), document = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == Kind::kBefore && events[i].address == address) {
            before = std::min(before, i);
        } else if (events[i].kind == Kind::kCommit && events[i].address == address) {
            commit = std::min(commit, i);
        } else if (events[i].kind == Kind::kDocument && events[i].address == address) {
            document = std::min(document, i);
        }
    }
    ASSERT_LT(document, events.size());
    EXPECT_LT(before, commit);
    EXPECT_LT(commit, document);
    EXPECT_EQ(events[commit].frame, kMainFrame);
    EXPECT_EQ(events[document].frame, kMainFrame);
    EXPECT_TRUE(WaitTitle(L"First"));
    EXPECT_EQ(m_listener.Count(Kind::kError), 0u);
}

TEST_F(WebEngineTest, ARedirectIsReportedOnceAndCommitsToItsTarget) {
    const std::string target = "/redirect?to=" + Server().Url("/page?t=Moved");
    m_engine->Navigate(Url(target), std::string(), std::wstring());
    // The wait is for the redirect's target, because the document completes under that address,
    // not under the one navigated to.
    ASSERT_TRUE(WaitDocument(m_listener, Url("/page?t=Moved"), kLoadMs));
    // The owner is asked once, about the first address, and the commit names the last one. Code
    // that matches commits to requests by address has to allow for this.
    const auto befores = m_listener.Events(Kind::kBefore);
    ASSERT_EQ(befores.size(), 1u);
    EXPECT_EQ(befores[0].address, Url(target));
    ASSERT_EQ(m_listener.Count(Kind::kCommit), 1u);
    EXPECT_EQ(m_listener.Events(Kind::kCommit)[0].address, Url("/page?t=Moved"));
}

TEST_F(WebEngineTest, CancelledBeforeNavigateKeepsThePage) {
    ASSERT_TRUE(Load("/page?t=Stay"));
    m_listener.Clear();
    Server().ClearLog();
    // Returning true refuses the navigation. The filter is set after the first page has loaded and
    // matches just the "Away" address.
    m_listener.m_cancelBefore = [](const std::wstring& address) {
        return address.find(L"Away") != std::wstring::npos;
    };
    m_engine->Navigate(Url("/page?t=Away"), std::string(), std::wstring());
    ASSERT_TRUE(
        RunUntil([&] { return m_listener.Has(Kind::kBefore, Url("/page?t=Away")); }, kLoadMs));
    // The absence of an event can only be checked after giving it time to arrive.
    RunFor(500);
    EXPECT_EQ(m_listener.Count(Kind::kCommit), 0u);
    EXPECT_EQ(m_listener.Count(Kind::kDocument), 0u);
    // The log was cleared after the first load, so zero shows that the owner was asked before the
    // request was sent.
    EXPECT_EQ(Server().CountPath("/page"), 0);
    // A refusal may be reported as an abort or not at all; what is ruled out is any other status.
    for (const EngineEvent& error : m_listener.Events(Kind::kError)) {
        EXPECT_EQ(error.status, NavigateStatus::kAborted);
    }
    // The page is still there and still works.
    m_listener.m_cancelBefore = nullptr;
    // The refusal is lifted first, then the reload must bring back "Stay", which shows that the
    // refused address did not replace the current one.
    m_engine->Refresh();
    EXPECT_TRUE(WaitDocument(m_listener, Url("/page?t=Stay"), kLoadMs));
}

TEST_F(WebEngineTest, InnerFramesAskBeforeNavigatingAndStayWhenCancelled) {
    const std::wstring inner = Url("/page?t=inner");
    // Only the inner address is refused. The outer page must still complete, since Load waits for
    // its document.
    m_listener.m_cancelBefore = [&](const std::wstring& address) { return address == inner; };
    ASSERT_TRUE(Load("/frames"));
    EXPECT_TRUE(m_listener.Has(Kind::kBefore, inner));
    EXPECT_EQ(Server().CountPath("/page"), 0);
    // Inner frames commit without a report: only the top frame is ever named.
    for (const EngineEvent& commit : m_listener.Events(Kind::kCommit)) {
        EXPECT_EQ(commit.frame, kMainFrame);
        EXPECT_EQ(commit.address, Url("/frames"));
    }
}

TEST_F(WebEngineTest, NewWindowsAreReportedOnceAndRefused) {
    m_listener.m_cancelNewWindow = [](const std::wstring&) { return true; };
    const guint windowsBefore = g_list_length(gtk_window_list_toplevels());
    struct Case {
        const char* page;
        const char* requested;
        const wchar_t* title;
    } cases[] = {
        {"/popup-script", "/page?t=popped", L"opened:true"},
        {"/popup-link", "/page?t=linked", L"clicked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Events of the previous case must go, or the count of one request below would include
        // them.
        m_listener.Clear();
        ASSERT_TRUE(Load(c.page));
        EXPECT_TRUE(WaitTitle(c.title));
        RunFor(300);
        const auto requests = m_listener.Events(Kind::kNewWindow);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].address, Url(c.requested));
        // A request for a new window must not also appear as a navigation of this view, or the
        // owner would be asked twice about one address.
        EXPECT_FALSE(m_listener.Has(Kind::kBefore, Url(c.requested)));
    }
    // Checked after both cases: neither refused window reached the server, and the list of
    // top-level windows has not grown either.
    EXPECT_EQ(Server().CountPath("/page"), 0);
    GList* tops = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(tops), windowsBefore);
    g_list_free(tops);
}

TEST_F(WebEngineTest, AReplacedNavigationIsAnAbortAndAClosedPortAFailure) {
    // Replaced while the server is still thinking.
    m_engine->Navigate(Url("/slow"), std::string(), std::wstring());
    // The first request must have reached the server before it is replaced, so that a load in
    // progress is aborted and not one that was still unsent.
    ASSERT_TRUE(RunUntil([&] { return Server().CountPath("/slow") == 1; }, kLoadMs));
    ASSERT_TRUE(Load("/page?t=Next"));
    auto errors = m_listener.Events(Kind::kError);
    // Exactly one error, for the replaced address: the load that took its place must not add one
    // of its own.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].address, Url("/slow"));
    EXPECT_EQ(errors[0].status, NavigateStatus::kAborted);

    // Nothing listens: a failure, no document complete, no error page when cancelled.
    m_listener.Clear();
    // The address is written with its final slash, the form it has once normalised, because it is
    // compared as text with the reported one.
    const std::wstring closed =
        Wide("http://127.0.0.1:" + std::to_string(TestHttpServer::ClosedPort()) + "/");
    m_engine->Navigate(closed, std::string(), std::wstring());
    ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kError) == 1; }, kLoadMs));
    // Leaves time for an error page, which would show up as a commit or a document.
    RunFor(500);
    errors = m_listener.Events(Kind::kError);
    EXPECT_EQ(errors[0].address, closed);
    EXPECT_EQ(errors[0].status, NavigateStatus::kFailed);
    EXPECT_EQ(m_listener.Count(Kind::kDocument), 0u);
    EXPECT_EQ(m_listener.Count(Kind::kCommit), 0u);
}

// A server that takes connections (the kernel completes them) and never answers: WebKit would
// wait for minutes; the engine gives the load up once it has made no progress for the bound.
TEST_F(WebEngineTest, ALoadWithoutProgressIsGivenUpAsAFailure) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one at bind. getsockname
    // below reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::wstring silent =
        Wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");

    const gint64 started = g_get_monotonic_time();
    m_engine->Navigate(silent, std::string(), std::wstring());
    // The engine's own limit plus five seconds of slack. A shorter wait would end the test before
    // the engine gives up.
    ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kError) == 1; },
                         static_cast<int>(CLoadWatch::kStallMs) + 5000));
    // The clock counts microseconds, so dividing by 1000 gives milliseconds.
    const gint64 tookMs = (g_get_monotonic_time() - started) / 1000;
    RunFor(300);
    const auto errors = m_listener.Events(Kind::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].address, silent);
    EXPECT_EQ(errors[0].status, NavigateStatus::kFailed);
    // The lower bound tells a load that was given up from one that failed at once, as on a closed
    // port. The 100 ms allow for timer inaccuracy.
    EXPECT_GE(tookMs, CLoadWatch::kStallMs - 100);
    EXPECT_EQ(m_listener.Count(Kind::kCommit), 0u);
    EXPECT_EQ(m_listener.Count(Kind::kDocument), 0u);

    // The engine stays usable: the next load goes through.
    EXPECT_TRUE(Load("/page?t=After"));
    close(listener);
}

TEST_F(WebEngineTest, ResponsesThatWouldBeSavedEndAsAborts) {
    for (const char* target : {"/file.bin", "/attachment"}) {
        SCOPED_TRACE(target);
        // Each case starts from a loaded page, and the list is cleared after it, so a commit
        // counted below could only come from the file.
        ASSERT_TRUE(Load("/page?t=Before"));
        m_listener.Clear();
        m_engine->Navigate(Url(target), std::string(), std::wstring());
        ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kError) == 1; }, kLoadMs));
        RunFor(300);
        EXPECT_EQ(m_listener.Events(Kind::kError)[0].status, NavigateStatus::kAborted);
        EXPECT_EQ(m_listener.Count(Kind::kCommit), 0u);
        EXPECT_EQ(m_listener.Count(Kind::kDocument), 0u);
    }
}

TEST_F(WebEngineTest, TitleChangesAreReported) {
    ASSERT_TRUE(Load("/tall"));
    // The page starts out as "tall", and a timer script changes the title later. Seeing "y:100"
    // therefore means that a change without a navigation was reported.
    EXPECT_TRUE(WaitTitle(L"y:100"));
}

TEST_F(WebEngineTest, ScrollBarsHiddenKeepsTheUserFromScrolling) {
    // Set before the load, so the page is laid out without scroll bars from the start.
    m_engine->SetScrollBarsHidden(true);
    ASSERT_TRUE(Load("/tall"));
    // Scripts still scroll.
    ASSERT_TRUE(WaitTitle(L"y:100"));
    GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
    GtkWidget* target = FindWebView(m_window->Fixed());
    ASSERT_NE(target, nullptr);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    // Without it the view's window would lose one it still relies on.
    wheel->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
    wheel->scroll.direction = GDK_SCROLL_DOWN;
    wheel->scroll.x = 100;
    wheel->scroll.y = 100;
    // An event made by hand carries no device, and GTK looks for one when it handles scrolling.
    gdk_event_set_device(
        wheel, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // Several steps, so that a view that does scroll moves well away from 100.
    for (int i = 0; i < 5; ++i) {
        gtk_main_do_event(wheel);
    }
    gdk_event_free(wheel);
    // The page rewrites its title every 50 ms, so half a second is enough for a moved position to
    // be seen.
    RunFor(500);
    EXPECT_EQ(m_listener.LastTitle(), L"y:100");
}

TEST_F(WebEngineTest, SilentEngineAnswersScriptDialogsItself) {
    const guint windowsBefore = g_list_length(gtk_window_list_toplevels());
    ASSERT_TRUE(Load("/dialogs"));
    // These are the answers of dismissed dialogs: false from confirm and null from prompt. A
    // dialog left open would hold up the script before it sets this title.
    EXPECT_TRUE(WaitTitle(L"answers:false:null"));
    GList* tops = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(tops), windowsBefore);
    g_list_free(tops);
}

TEST_F(WebEngineTest, ExtraHeadersAndAPostBodyReachTheServer) {
    // Extra headers are given as complete lines, each ended by CR LF.
    m_engine->Navigate(Url("/headers"), std::string(), L"X-Brisel-Test: seven\r\n");
    ASSERT_TRUE(WaitTitle(L"header:seven"));
    m_engine->Navigate(Url("/post"), "a=1&b=two%20words", std::wstring());
    // The space given as %20 arrives as "+", the form-encoded spelling of the same value, so the
    // body is not compared byte for byte with what was passed in.
    ASSERT_TRUE(WaitTitle(L"post:POST:a=1&b=two+words"));
    EXPECT_TRUE(m_listener.Has(Kind::kBefore, Url("/post")));
}

// The view stands in its own windowed frame at the bounds and fills it from (0, 0): WebKit adds
// the view's allocation to the caret rectangle that it gives the input method relative to the
// view's own window, so any other allocation would move the candidate list off the caret.
TEST_F(WebEngineTest, TheViewSitsInItsParentAtItsBounds) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_window->Fixed()));
    // The parent holds one child, the engine's frame, and the view is found inside it.
    ASSERT_EQ(g_list_length(children), 1u);
    GtkWidget* frame = GTK_WIDGET(children->data);
    g_list_free(children);
    GtkWidget* view = FindWebView(frame);
    ASSERT_NE(view, nullptr);
    // Left, top, right and bottom: 330 - 30 gives the width 300 and 240 - 40 the height 200.
    m_engine->SetBounds(RECT{30, 40, 330, 240});
    // Once a page has drawn (until then the view waits off its place).
    ASSERT_TRUE(Load("/page?t=Placed"));
    RunFor(300);
    GtkAllocation allocation;
    gtk_widget_get_allocation(frame, &allocation);
    EXPECT_EQ(allocation.x, 30);
    EXPECT_EQ(allocation.y, 40);
    EXPECT_EQ(allocation.width, 300);
    EXPECT_EQ(allocation.height, 200);
    EXPECT_TRUE(gtk_widget_get_has_window(frame));
    gtk_widget_get_allocation(view, &allocation);
    EXPECT_EQ(allocation.x, 0);
    EXPECT_EQ(allocation.y, 0);
    EXPECT_EQ(allocation.width, 300);
    EXPECT_EQ(allocation.height, 200);
    // On the screen the view is where the bounds say.
    int x = -1;
    int y = -1;
    // Turns the view's own corner into the parent's coordinates, which adds up the offsets of
    // frame and view. The allocations alone would not show an offset between them.
    gtk_widget_translate_coordinates(view, m_window->Fixed(), 0, 0, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(gtk_drag_dest_get_target_list(view) != nullptr, true);
    // A widget without a target list takes no drops, so the list that was there before must be
    // gone.
    m_engine->SetAcceptDrops(false);
    EXPECT_EQ(gtk_drag_dest_get_target_list(view), nullptr);
    // Hidden, it leaves no child area in its parent (the login window's shape follows those).
    m_engine->SetVisible(false);
    // The frame itself is hidden, not merely the view. The next check holds because
    // gtk_widget_is_visible also looks at the parents.
    EXPECT_FALSE(gtk_widget_get_visible(frame));
    EXPECT_FALSE(gtk_widget_is_visible(view));
    m_engine->SetVisible(true);
    EXPECT_TRUE(gtk_widget_is_visible(view));
}

// A committed page has no picture yet: the view waits outside its parent (still rendering) and
// comes to its bounds once the page has drawn.
TEST_F(WebEngineTest, ACommittedViewWaitsOffItsPlaceUntilThePageHasDrawn) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_window->Fixed()));
    ASSERT_EQ(g_list_length(children), 1u);
    // This is the frame, the parent's direct child, since that is what the engine moves off its
    // place and back.
    GtkWidget* view = GTK_WIDGET(children->data);
    g_list_free(children);
    // Reads the position anew at each call, so it can be polled while the main loop runs.
    const auto x = [&] {
        GtkAllocation allocation;
        gtk_widget_get_allocation(view, &allocation);
        return allocation.x;
    };

    m_engine->Navigate(Url("/parsing"), std::string(), std::wstring());
    // The commit comes with the start of the answer, while /late.js holds up the parser for
    // another 2.5 seconds. The checks below fall into that gap.
    ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kCommit) == 1; }, kLoadMs));
    RunFor(300);
    // Far to the left of the parent, so no part of the view shows.
    EXPECT_LT(x(), -1000);
    // The owner's bounds are kept for the return.
    m_engine->SetBounds(RECT{30, 40, 330, 240});
    RunFor(100);
    EXPECT_LT(x(), -1000);
    ASSERT_TRUE(WaitDocument(m_listener, Url("/parsing"), kLoadMs));
    // 30 is the left edge of the new bounds; a return to the old ones would give 10.
    ASSERT_TRUE(RunUntil([&] { return x() == 30; }, 2000));

    // A page that parses at once is in place shortly after its commit, before its load ends.
    m_listener.Clear();
    m_engine->Navigate(Url("/waiting"), std::string(), std::wstring());
    ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kCommit) == 1; }, kLoadMs));
    // 1500 ms is well below the 6000 ms of the picture, so the view must come back while the load
    // is still running, as the missing document below confirms.
    ASSERT_TRUE(RunUntil([&] { return x() == 30; }, 1500));
    EXPECT_EQ(m_listener.Count(Kind::kDocument), 0u);
}

TEST_F(WebEngineTest, TheEngineOutlivesItsParentWindow) {
    // Destroying the parent takes the view with it. From here on the engine has to answer each
    // call without its widgets: Navigate returns false and the other calls do nothing.
    m_window.reset();
    EXPECT_FALSE(m_engine->Navigate(Url("/page?t=Gone"), std::string(), std::wstring()));
    m_engine->SetBounds(Bounds());
    m_engine->FocusPage();
    m_engine.reset();
    RunFor(100);
    // Neither the lost window nor the refused navigation may reach the listener.
    EXPECT_EQ(m_listener.m_events.size(), 0u);
}

// The browser view's policy over this engine: a login-like page that opens a window.
class ViewRecorder {
public:
    // Keeps the codes in the order they arrive. The address of a window to be opened outside is
    // read from the view during the notification, while it is current.
    void OnWebNotify(unsigned code, unsigned /*wparam*/, intptr_t lparam) {
        m_codes.push_back(code);
        if (code == WN_OPEN_EXTERNAL) {
            m_external.push_back(BrowserViewFromLparam(lparam)->GetCurrentUrl());
        }
    }
    std::vector<unsigned> m_codes;
    std::vector<std::wstring> m_external;
};

TEST(WebEngineUnderTheView, NavigateReportsTheCommitAndDivertsNewWindows) {
    InstallTestHooks(true);
    SetTestFilter(nullptr);
    TestTopWindow window(640, 480);
    CBrowserView view;
    // The view goes through the same creation path as in the program, and the recorder is attached
    // after it, so what creation itself reports is not recorded.
    ASSERT_TRUE(view.Create(window.Handle(), Bounds(), L"about:blank"));
    ViewRecorder recorder;
    view.WebNotify().AddHandler(&recorder, &ViewRecorder::OnWebNotify);
    // Must be set before the navigation, because the page asks for its window while it is still
    // being parsed.
    view.m_bBlockNewWindows = true;
    Server().ClearLog();
    // Not 127.0.0.1: the view refuses requests for such windows without a word.
    const std::string origin = "http://localhost:" + std::to_string(Server().Port());
    view.Navigate(Wide(origin + "/popup-script"), std::string());
    ASSERT_TRUE(RunUntil(
        [&] {
            // Waits for a title and for the diverted address, in whichever order they come.
            return std::count(recorder.m_codes.begin(), recorder.m_codes.end(), WN_TITLE_CHANGE) >
                       0 &&
                   !recorder.m_external.empty();
        },
        kLoadMs))
        << ::testing::PrintToString(recorder.m_codes);
    RunFor(300);
    const std::vector<unsigned> expected = {WN_BEFORE_NAVIGATE, WN_NAVIGATE_COMPLETE,
                                            WN_OPEN_EXTERNAL};
    std::vector<unsigned> navigation;
    // Titles are left out because their place among the other codes is not part of the rule; the
    // rest must match exactly and in order.
    std::copy_if(recorder.m_codes.begin(), recorder.m_codes.end(), std::back_inserter(navigation),
                 [](unsigned code) { return code != WN_TITLE_CHANGE; });
    // The diverted request leaves no recorded frame, so the page's own completion is not
    // reported to the owner.
    EXPECT_EQ(navigation, expected);
    ASSERT_EQ(recorder.m_external.size(), 1u);
    EXPECT_EQ(recorder.m_external[0], Wide(origin + "/page?t=popped"));
    // The address was passed on to the owner and not fetched by this view.
    EXPECT_EQ(Server().CountPath("/page"), 0);
}

// Keys --------------------------------------------------------------------------------------

class WebKeyTest : public WebEngineTest {
protected:
    GtkWidget* View() { return FindWebView(m_window->Fixed()); }

    void Send(guint keyval, GdkModifierType state) {
        // Static, so time stamps keep growing across calls and tests; a later event should not
        // seem older than an earlier one.
        static guint32 time = 1000;
        // MSG has no field for Ctrl or Shift, so the filter of FilterAsTheLoginWindow reads the
        // state of the key being sent from here.
        m_sending = state;
        GdkDisplay* display = gdk_display_get_default();
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Finds a physical key that gives this keyval in the current layout. When there is none,
        // count stays 0 and the event goes out with key code and group 0.
        gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count);
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            // The event is aimed at the top-level window, as real key events are, and GTK passes
            // it on to the focused widget. The added reference is the one gdk_event_free releases.
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(m_window->Window())));
            event->key.time = ++time;
            event->key.state = state;
            event->key.keyval = keyval;
            event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
            event->key.group = count > 0 ? static_cast<guint8>(keys[0].group) : 0;
            gdk_event_set_device(event,
                                 gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
            // Hands the event to GTK's own dispatcher, so it takes the path of a real key through
            // the window's handlers.
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        g_free(keys);
    }

    // The starting point of the key tests: the title is "keys" and the view has the focus. Without
    // the focus the keys would go elsewhere, and a test that expects silence would pass for the
    // wrong reason. A failed assertion here leaves this helper but does not stop the calling test.
    void LoadKeysPage() {
        ASSERT_TRUE(Load("/keys"));
        ASSERT_TRUE(WaitTitle(L"keys"));
        m_engine->FocusPage();
        RunFor(200);
        ASSERT_TRUE(gtk_widget_is_focus(View()));
    }

    // The filter of the login and social login windows: key releases, Ctrl with C, V, X or Z,
    // Tab, Enter and Delete go to the accelerator translation; it handles nothing itself.
    void FilterAsTheLoginWindow() {
        SetTestFilter([&](MSG& message) {
            const WPARAM key = message.wParam;
            const bool bCtrl = (m_sending & GDK_CONTROL_MASK) != 0;
            // Letters are compared as virtual-key codes, which equal the upper-case ASCII letters
            // whatever Shift does.
            const bool bOffered =
                message.message == WM_KEYUP ||
                (bCtrl && (key == 'C' || key == 'V' || key == 'X' || key == 'Z')) || key == 9 ||
                key == 13 || key == 46;
            // A key that is not offered returns false without reaching TranslateAccelerator. The
            // engine then decides by itself whether the page gets it.
            return bOffered && m_engine->TranslateAccelerator(message);
        });
    }

    // Whether a key press reached the page's key handler: a plain 'q' or 'w' (by turns, so that
    // the title always changes) follows it, and the page saw the key if its title named it
    // before that.
    bool ReachesThePage(guint keyval, GdkModifierType state, const std::wstring& seen) {
        m_listener.Clear();
        // With one fixed marker, its title could be the same as the last one and no change would
        // be reported.
        m_bMarkerQ = !m_bMarkerQ;
        Send(keyval, state);
        // The marker saves waiting out a timeout for each key that is held back. In the login
        // window Ctrl+R leaves just "key:q" in the list and the result is false; in the game
        // window "key:r:ctrl" stands before it.
        Send(m_bMarkerQ ? GDK_KEY_q : GDK_KEY_w, static_cast<GdkModifierType>(0));
        // A missing marker is a failure of its own: the page has stopped taking keys, which must
        // not be mistaken for a key that was held back.
        if (!WaitTitle(m_bMarkerQ ? L"key:q" : L"key:w", 3000)) {
            ADD_FAILURE() << "the page stopped taking keys after " << gdk_keyval_name(keyval);
            return false;
        }
        // Goes through the titles since Clear, because the marker has already replaced the key's
        // own title as the latest.
        for (const EngineEvent& title : m_listener.Events(EngineEvent::kTitle)) {
            if (title.address == seen) {
                return true;
            }
        }
        return false;
    }

    std::vector<MSG> m_offered;
    GdkModifierType m_sending = static_cast<GdkModifierType>(0);
    bool m_bMarkerQ = false;
};

// A window the page asks for by itself carries no gesture; one asked for while the player's
// key is being handled does.
TEST_F(WebKeyTest, NewWindowsTellWhetherThePlayerAskedForThem) {
    m_listener.m_cancelNewWindow = [](const std::wstring&) { return true; };
    ASSERT_TRUE(Load("/popup-key"));
    ASSERT_TRUE(WaitTitle(L"popup-key"));
    m_engine->FocusPage();
    RunFor(200);
    ASSERT_TRUE(gtk_widget_is_focus(View()));
    Send(GDK_KEY_a, static_cast<GdkModifierType>(0));
    // Waits for at least two, pauses, and then demands exactly two, so that a repeated report
    // fails the test instead of being missed.
    ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kNewWindow) >= 2; }, kLoadMs));
    RunFor(200);
    const auto requests = m_listener.Events(Kind::kNewWindow);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].address, Url("/page?t=loaded"));
    EXPECT_FALSE(requests[0].bUserGesture);
    EXPECT_EQ(requests[1].address, Url("/page?t=keyed"));
    EXPECT_TRUE(requests[1].bUserGesture);
}

TEST_F(WebKeyTest, ShortcutsTheFilterDoesNotRouteAreSwallowedTypingIsNot) {
    SetTestFilter([&](MSG& message) {
        m_offered.push_back(message);
        // Records the message and declines it without calling TranslateAccelerator, like a window
        // that has no use for the key.
        return false;
    });
    LoadKeysPage();
    Send(GDK_KEY_r, GDK_CONTROL_MASK);
    RunFor(400);
    // Had the page seen Ctrl+R, the title would be "key:r:ctrl".
    EXPECT_EQ(m_listener.LastTitle(), L"keys");
    ASSERT_FALSE(m_offered.empty());
    EXPECT_EQ(m_offered[0].message, WM_KEYDOWN);
    // 0x52 is the virtual key of R, regardless of the lower-case keyval that was sent.
    EXPECT_EQ(m_offered[0].wParam, 0x52u);
    EXPECT_EQ(m_offered[0].hwnd, m_window->Handle());

    Send(GDK_KEY_F5, static_cast<GdkModifierType>(0));
    RunFor(300);
    EXPECT_EQ(m_listener.LastTitle(), L"keys");

    m_offered.clear();
    Send(GDK_KEY_a, static_cast<GdkModifierType>(0));
    // The filter declines this key as well, yet it is typing and not a browser command, so it
    // still reaches the page.
    EXPECT_TRUE(WaitTitle(L"key:a", 3000));
    RunFor(200);
    // Offered once each, although WebKit hands the keys the page left alone back to GTK.
    ASSERT_EQ(m_offered.size(), 2u);
    EXPECT_EQ(m_offered[0].message, WM_KEYDOWN);
    EXPECT_EQ(m_offered[1].message, WM_KEYUP);
    EXPECT_EQ(m_offered[1].wParam, 0x41u);
}

TEST_F(WebKeyTest, KeysRoutedToTheEngineReachThePage) {
    SetTestFilter([&](MSG& message) {
        m_offered.push_back(message);
        // Passing the message on from within the filter is what lets a browser shortcut such as
        // Ctrl+R through to the page.
        return m_engine->TranslateAccelerator(message);
    });
    LoadKeysPage();
    Send(GDK_KEY_r, GDK_CONTROL_MASK);
    EXPECT_TRUE(WaitTitle(L"key:r:ctrl", 3000));
    // Only what the view itself offers is its accelerator.
    MSG stray;
    stray.hwnd = m_window->Handle();
    stray.message = WM_KEYDOWN;
    stray.wParam = 0x52;
    EXPECT_FALSE(m_engine->TranslateAccelerator(stray));
}

TEST_F(WebKeyTest, AFilterThatHandlesAKeyItselfKeepsItFromThePage) {
    // True means that the window has dealt with the message, here each one for A (0x41), so
    // nothing is left for the page.
    SetTestFilter([&](MSG& message) { return message.wParam == 0x41; });
    LoadKeysPage();
    Send(GDK_KEY_a, static_cast<GdkModifierType>(0));
    RunFor(300);
    EXPECT_EQ(m_listener.LastTitle(), L"keys");
    // The engine must not stay blocked after a key was handled elsewhere: the next one arrives as
    // usual.
    Send(GDK_KEY_b, static_cast<GdkModifierType>(0));
    EXPECT_TRUE(WaitTitle(L"key:b", 3000));
}

// F5 reloads the page where the window's filter lets it through (the game window) and the
// page leaves it alone, and nowhere else (the login window); typing goes on after it.
TEST_F(WebKeyTest, F5ReloadsOnlyWhereTheFilterLetsItThrough) {
    // Reloads are counted at the server, since a reloaded page ends up with the same title as
    // before.
    const auto loads = [&] { return Server().CountPath("/keys"); };
    for (const bool bRouted : {false, true}) {
        SCOPED_TRACE(bRouted);
        // bRouted is captured by value because the filter outlives the loop body it was made in;
        // it is replaced in the next round or in TearDown.
        SetTestFilter([&, bRouted](MSG& message) {
            const bool bF5 = message.wParam == VK_F5;
            // The condition is (bRouted || !bF5). In the first round F5 is declined and other keys
            // are passed on; in the second F5 is passed on too.
            return bRouted || !bF5 ? m_engine->TranslateAccelerator(message) : false;
        });
        LoadKeysPage();
        // Taken after the page has loaded, so that load is part of the base and a reload adds
        // exactly one.
        const int before = loads();
        Send(GDK_KEY_F5, static_cast<GdkModifierType>(0));
        if (bRouted) {
            EXPECT_TRUE(RunUntil([&] { return loads() == before + 1; }, 5000));
            ASSERT_TRUE(WaitTitle(L"keys", 5000));
            // The focus is set again after the reload, so the next key tests the new page.
            m_engine->FocusPage();
            RunFor(200);
        } else {
            RunFor(500);
            EXPECT_EQ(loads(), before);
        }
        // The very next key reaches the page.
        Send(GDK_KEY_a, static_cast<GdkModifierType>(0));
        EXPECT_TRUE(WaitTitle(L"key:a", 3000));
    }
}

// Which keys the page gets, in the login window (which offers few keys to the accelerator
// translation) and in the game window (which offers them all).
TEST_F(WebKeyTest, InEachWindowThePageGetsItsEditingKeysAndNotTheBrowserCommands) {
    const auto none = static_cast<GdkModifierType>(0);
    const auto ctrl = GDK_CONTROL_MASK;
    const auto shift = GDK_SHIFT_MASK;
    // The two flags differ where a key is a browser command that the login filter does not offer.
    // Ctrl+A is not offered either but is an editing key, so it passes in both windows; Ctrl+R is
    // a command and passes in the game window alone.
    struct Case {
        guint keyval;
        GdkModifierType state;
        const wchar_t* seen;  // the page's title for the key
        bool bLogin;          // reaches the page in the login window
        bool bGame;           // in the game window
    } cases[] = {
        {GDK_KEY_a, none, L"key:a", true, true},
        {GDK_KEY_a, ctrl, L"key:a:ctrl", true, true},
        {GDK_KEY_c, ctrl, L"key:c:ctrl", true, true},
        {GDK_KEY_Left, ctrl, L"key:ArrowLeft:ctrl", true, true},
        {GDK_KEY_BackSpace, ctrl, L"key:Backspace:ctrl", true, true},
        {GDK_KEY_Delete, ctrl, L"key:Delete:ctrl", true, true},
        {GDK_KEY_Home, shift, L"key:Home", true, true},
        {GDK_KEY_End, none, L"key:End", true, true},
        {GDK_KEY_Tab, none, L"key:Tab", true, true},
        {GDK_KEY_r, ctrl, L"key:r:ctrl", false, true},
        {GDK_KEY_n, ctrl, L"key:n:ctrl", false, true},
        {GDK_KEY_p, ctrl, L"key:p:ctrl", false, true},
        {GDK_KEY_f, ctrl, L"key:f:ctrl", false, true},
        {GDK_KEY_equal, ctrl, L"key:=:ctrl", false, true},
        {GDK_KEY_F7, none, L"key:F7", false, true},
    };
    for (const bool bGame : {false, true}) {
        SCOPED_TRACE(bGame ? "game window" : "login window");
        if (bGame) {
            SetTestFilter([&](MSG& message) { return m_engine->TranslateAccelerator(message); });
        } else {
            FilterAsTheLoginWindow();
        }
        // The filter is in place before the page is loaded again, and the fresh page starts
        // without a title from the previous round.
        LoadKeysPage();
        for (const Case& c : cases) {
            EXPECT_EQ(ReachesThePage(c.keyval, c.state, c.seen), bGame ? c.bGame : c.bLogin)
                << gdk_keyval_name(c.keyval) << " " << c.state;
        }
    }
}

// In the login window's filter, a field is edited with the keys the filter does not offer:
// select all and type over, word deletes and moves, Shift with Home; Ctrl+C copies the
// selection.
TEST_F(WebKeyTest, AFieldIsEditedWithKeysTheLoginWindowDoesNotOffer) {
    FilterAsTheLoginWindow();
    ASSERT_TRUE(Load("/edit"));
    m_engine->FocusPage();
    RunFor(200);
    const auto none = static_cast<GdkModifierType>(0);
    const auto ctrl = GDK_CONTROL_MASK;
    // Sends one press and release per byte, so the text has to be plain ASCII.
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) {
            Send(*c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(static_cast<guint32>(*c)), none);
        }
    };
    type("old");
    // The title reads value, selection start and selection end: "old" with the caret behind its
    // third letter is 3-3.
    ASSERT_TRUE(WaitTitle(L"v:old:3-3", 3000)) << Narrow(m_listener.LastTitle());
    // Selecting changes no text and fires no input event; the page's keyup handler is what brings
    // the title up to date here and after the caret moves below.
    Send(GDK_KEY_a, ctrl);
    ASSERT_TRUE(WaitTitle(L"v:old:0-3", 3000)) << Narrow(m_listener.LastTitle());
    // Emptied first, so "old" can only come from the copy that follows.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    Send(GDK_KEY_c, ctrl);
    EXPECT_TRUE(RunUntil(
        [] {
            // The text belongs to the caller and is null while the clipboard holds none. The
            // question is asked repeatedly because the copy passes through another process and may
            // take a moment.
            gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
            const bool bCopied = text && std::string(text) == "old";
            g_free(text);
            return bCopied;
        },
        3000));
    // "old" is still selected, so the first letter replaces it. The new text has 14 characters,
    // with the caret at its end.
    type("new words here");
    ASSERT_TRUE(WaitTitle(L"v:new_words_here:14-14", 3000)) << Narrow(m_listener.LastTitle());
    // Deletes the word before the caret, "here", and leaves the 10 characters of "new words ".
    Send(GDK_KEY_BackSpace, ctrl);
    EXPECT_TRUE(WaitTitle(L"v:new_words_:10-10", 3000)) << Narrow(m_listener.LastTitle());
    // Moves from 10 over the space to the start of "words", at 4.
    Send(GDK_KEY_Left, ctrl);
    EXPECT_TRUE(WaitTitle(L"v:new_words_:4-4", 3000)) << Narrow(m_listener.LastTitle());
    // Deletes "words" after the caret. Both spaces remain, shown as "new__", and the caret stays
    // at 4.
    Send(GDK_KEY_Delete, ctrl);
    EXPECT_TRUE(WaitTitle(L"v:new__:4-4", 3000)) << Narrow(m_listener.LastTitle());
    Send(GDK_KEY_Left, none);
    EXPECT_TRUE(WaitTitle(L"v:new__:3-3", 3000)) << Narrow(m_listener.LastTitle());
    // Extends the selection from the caret at 3 back to the start, hence 0-3, while the value
    // stays as it is.
    Send(GDK_KEY_Home, GDK_SHIFT_MASK);
    EXPECT_TRUE(WaitTitle(L"v:new__:0-3", 3000)) << Narrow(m_listener.LastTitle());
    // Without Shift the selection is dropped and the caret goes to the end, behind the fifth
    // character.
    Send(GDK_KEY_End, none);
    EXPECT_TRUE(WaitTitle(L"v:new__:5-5", 3000)) << Narrow(m_listener.LastTitle());
}

TEST(WebKeyMapping, ReloadKeys) {
    using gtkbackend::web::IsReloadKey;
    using gtkbackend::web::KeyMessageOf;
    const auto none = static_cast<GdkModifierType>(0);
    // The key codes are X hardware codes. Ctrl+R is not a reload key in this sense, although
    // BrowserCommands counts it as a command of the browser.
    struct Case {
        bool bPress;
        guint keyval;
        guint16 keycode;
        GdkModifierType state;
        bool bReload;
    } cases[] = {
        {true, GDK_KEY_F5, 71, none, true},
        {true, GDK_KEY_F5, 71, GDK_CONTROL_MASK, true},
        {true, GDK_KEY_F5, 71, GDK_SHIFT_MASK, true},
        {true, GDK_KEY_Reload, 181, none, true},
        {false, GDK_KEY_F5, 71, none, false},          // the release
        {true, GDK_KEY_F5, 71, GDK_MOD1_MASK, false},  // Alt+F5 is a system key
        {true, GDK_KEY_F4, 70, none, false},
        {true, GDK_KEY_r, 27, GDK_CONTROL_MASK, false},
    };
    for (const Case& c : cases) {
        // The message comes from KeyMessageOf, so this also covers how a press, a release and Alt
        // change its kind.
        EXPECT_EQ(IsReloadKey(KeyMessageOf(c.bPress, c.keyval, c.keycode, c.state)), c.bReload)
            << gdk_keyval_name(c.keyval) << " " << c.state << " " << c.bPress;
    }
}

TEST_F(WebKeyTest, WithoutAFilterEveryKeyReachesThePage) {
    // Overrides what SetUp installed. With no window filter to ask, Ctrl+R goes straight to the
    // page.
    InstallTestHooks(false);
    LoadKeysPage();
    Send(GDK_KEY_r, GDK_CONTROL_MASK);
    EXPECT_TRUE(WaitTitle(L"key:r:ctrl", 3000));
}

TEST(WebKeyMapping, VirtualKeysAndMessages) {
    using gtkbackend::web::KeyMessageOf;
    using gtkbackend::web::VirtualKeyOf;
    // Upper and lower case share a code, Shift+Tab (ISO_Left_Tab) counts as Tab, and both Enter
    // keys give 13. A dead accent has no virtual key and gives 0.
    struct Case {
        guint keyval;
        uint32_t vk;
    } cases[] = {
        {GDK_KEY_a, 0x41},       {GDK_KEY_Z, 0x5A},         {GDK_KEY_0, 0x30},
        {GDK_KEY_9, 0x39},       {GDK_KEY_Tab, 9},          {GDK_KEY_ISO_Left_Tab, 9},
        {GDK_KEY_Return, 13},    {GDK_KEY_KP_Enter, 13},    {GDK_KEY_Delete, 46},
        {GDK_KEY_F1, 0x70},      {GDK_KEY_F12, 0x7B},       {GDK_KEY_Left, 0x25},
        {GDK_KEY_Down, 0x28},    {GDK_KEY_BackSpace, 8},    {GDK_KEY_Escape, 0x1B},
        {GDK_KEY_KP_5, 0x65},    {GDK_KEY_Control_L, 0x11}, {GDK_KEY_semicolon, 0xBA},
        {GDK_KEY_dead_acute, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyOf(c.keyval), c.vk) << gdk_keyval_name(c.keyval);
    }
    const auto none = static_cast<GdkModifierType>(0);
    // X key code 27 is R on a PC keyboard, set-1 scan code 0x13.
    const auto down = KeyMessageOf(true, GDK_KEY_r, 27, GDK_CONTROL_MASK);
    EXPECT_EQ(down.message, WM_KEYDOWN);
    EXPECT_EQ(down.wParam, 0x52u);
    // The low word is the repeat count 1, and bits 16 to 23 hold the scan code 0x13.
    EXPECT_EQ(static_cast<uint32_t>(down.lParam), 0x00130001u);
    const auto up = KeyMessageOf(false, GDK_KEY_r, 27, none);
    EXPECT_EQ(up.message, WM_KEYUP);
    // A release also sets the two top bits, 30 for "was down before" and 31 for "going up", which
    // adds 0xC0000000 to the press.
    EXPECT_EQ(static_cast<uint32_t>(up.lParam), 0xC0130001u);
    // Alt in the state turns an ordinary press into a system key message.
    EXPECT_EQ(KeyMessageOf(true, GDK_KEY_Left, 113, GDK_MOD1_MASK).message, WM_SYSKEYDOWN);
    // Scan code 0x4B with bit 24 set, which marks an extended key and tells the arrow from the 4
    // on the number pad.
    EXPECT_EQ(static_cast<uint32_t>(KeyMessageOf(true, GDK_KEY_Left, 113, none).lParam),
              0x014B0001u);
    // F10 is a system key even without Alt, as in Windows, where it activates the menu.
    EXPECT_EQ(KeyMessageOf(true, GDK_KEY_F10, 76, none).message, WM_SYSKEYDOWN);
    EXPECT_EQ(KeyMessageOf(false, GDK_KEY_Alt_L, 64, none).message, WM_SYSKEYUP);
}

// Which key presses count as the browser's own commands, which a window that does not offer them
// to the accelerator translation keeps from the page; everything else reaches it.
TEST(WebKeyMapping, BrowserCommands) {
    using gtkbackend::web::IsBrowserCommand;
    using gtkbackend::web::KeyMessageOf;
    const auto none = static_cast<GdkModifierType>(0);
    const auto ctrl = GDK_CONTROL_MASK;
    const auto shift = GDK_SHIFT_MASK;
    const auto ctrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    // Function keys count as commands with or without modifiers, letters with Ctrl just when they
    // are not used for editing. A key that is missing from the editing group by mistake would no
    // longer reach text fields in the login window.
    struct Case {
        guint keyval;  // unshifted
        GdkModifierType state;
        bool bCommand;
    } cases[] = {
        // Typing and moving the caret.
        {GDK_KEY_a, none, false},
        {GDK_KEY_a, shift, false},
        {GDK_KEY_space, none, false},
        {GDK_KEY_1, shift, false},
        {GDK_KEY_BackSpace, none, false},
        {GDK_KEY_Left, none, false},
        {GDK_KEY_Home, none, false},
        {GDK_KEY_End, shift, false},
        {GDK_KEY_Left, shift, false},
        {GDK_KEY_Page_Down, none, false},
        {GDK_KEY_Escape, none, false},
        {GDK_KEY_Shift_L, none, false},
        {GDK_KEY_Control_L, none, false},
        {GDK_KEY_Alt_L, none, false},
        {GDK_KEY_at, GDK_MOD5_MASK, false},  // AltGr
        {GDK_KEY_dead_acute, none, false},
        // Editing with Ctrl: select all, clipboard, undo and redo, word moves and deletes.
        {GDK_KEY_a, ctrl, false},
        {GDK_KEY_c, ctrl, false},
        {GDK_KEY_x, ctrl, false},
        {GDK_KEY_v, ctrl, false},
        {GDK_KEY_z, ctrl, false},
        {GDK_KEY_z, ctrlShift, false},
        {GDK_KEY_y, ctrl, false},
        {GDK_KEY_Left, ctrl, false},
        {GDK_KEY_Right, ctrlShift, false},
        {GDK_KEY_BackSpace, ctrl, false},
        {GDK_KEY_Delete, ctrl, false},
        {GDK_KEY_Home, ctrlShift, false},
        {GDK_KEY_End, ctrl, false},
        {GDK_KEY_Insert, ctrl, false},
        {GDK_KEY_Insert, shift, false},
        {GDK_KEY_space, ctrl, false},
        // Reload, history and home.
        {GDK_KEY_F5, none, true},
        {GDK_KEY_F5, ctrl, true},
        {GDK_KEY_r, ctrl, true},
        {GDK_KEY_r, ctrlShift, true},
        {GDK_KEY_Reload, none, true},
        {GDK_KEY_Left, GDK_MOD1_MASK, true},
        {GDK_KEY_Right, GDK_MOD1_MASK, true},
        {GDK_KEY_Home, GDK_MOD1_MASK, true},
        {GDK_KEY_Back, none, true},
        {GDK_KEY_HomePage, none, true},
        {GDK_KEY_h, ctrl, true},
        // New window or tab, open, save, print, find.
        {GDK_KEY_n, ctrl, true},
        {GDK_KEY_t, ctrl, true},
        {GDK_KEY_w, ctrl, true},
        {GDK_KEY_o, ctrl, true},
        {GDK_KEY_s, ctrl, true},
        {GDK_KEY_p, ctrl, true},
        {GDK_KEY_f, ctrl, true},
        {GDK_KEY_g, ctrl, true},
        {GDK_KEY_F3, none, true},
        {GDK_KEY_i, ctrlShift, true},
        // Zoom.
        {GDK_KEY_equal, ctrl, true},
        {GDK_KEY_minus, ctrl, true},
        {GDK_KEY_0, ctrl, true},
        {GDK_KEY_KP_Add, ctrl, true},
        {GDK_KEY_KP_Subtract, ctrl, true},
        // Caret browsing, full screen and the other function keys.
        {GDK_KEY_F7, none, true},
        {GDK_KEY_F11, none, true},
        {GDK_KEY_F1, shift, true},
        {GDK_KEY_F10, none, true},
        // What switches input methods reaches the page's input method.
        {GDK_KEY_space, GDK_SUPER_MASK, false},
        {GDK_KEY_Super_L, none, false},
        {GDK_KEY_Shift_L, ctrl, false},
    };
    for (const Case& c : cases) {
        // The state is passed twice, because the message itself says nothing of Ctrl or Shift. The
        // key code is 0, so the expected results must hold without a scan code.
        EXPECT_EQ(IsBrowserCommand(KeyMessageOf(true, c.keyval, 0, c.state), c.state), c.bCommand)
            << gdk_keyval_name(c.keyval) << " " << c.state;
        // Releases are never commands.
        EXPECT_FALSE(IsBrowserCommand(KeyMessageOf(false, c.keyval, 0, c.state), c.state))
            << gdk_keyval_name(c.keyval) << " " << c.state;
    }
}

// Cookies and cache ---------------------------------------------------------------------------

TEST_F(WebEngineTest, TwoViewsShareCookies) {
    // %3D is the "=" of the cookie, encoded so that it survives as part of the query value.
    ASSERT_TRUE(Load("/setcookie?c=shared%3Done"));
    RecordingListener otherListener;
    // A second engine in the same window with its own listener, so its title cannot be confused
    // with that of the fixture's engine.
    auto other =
        platform::web::CreateWebEngine(m_window->Handle(), RECT{0, 0, 100, 100}, otherListener);
    ASSERT_NE(other, nullptr);
    other->Navigate(Url("/showcookie"), std::string(), std::wstring());
    EXPECT_TRUE(
        RunUntil([&] { return otherListener.LastTitle() == L"cookie:shared=one"; }, kLoadMs))
        << Narrow(otherListener.LastTitle());
}

TEST_F(WebEngineTest, CookiesFromTheCookiePortReachPages) {
    const std::wstring data = L"0123456789abcdef0123456789ab";
    std::thread worker(
        [&] { EXPECT_TRUE(platform::cookies::SetCookie(Url("/anything"), L"", data)); });
    // The main loop does not turn during the join, so SetCookie must return without waiting for
    // it. The pause after it lets the main thread finish what the call left to do.
    worker.join();
    RunFor(300);
    ASSERT_TRUE(Load("/showcookie"));
    EXPECT_TRUE(WaitTitleWith(data)) << Narrow(m_listener.LastTitle());
    // Set when a request carried the value on its own, either first in the header or after "; ".
    // With "shared=one" left by the earlier test, the header may read "shared=one; 0123...".
    bool bBare = false;
    for (const TestRequest& request : Server().Requests()) {
        const auto cookie = request.headers.find("cookie");
        if (cookie == request.headers.end()) {
            continue;
        }
        // A cookie without a name goes out as its bare value.
        bBare = bBare || cookie->second.find(Narrow(L"; " + data)) != std::string::npos ||
                cookie->second.rfind(Narrow(data), 0) == 0;
        // An empty name must not leave its "=" behind, which would send "=0123..." instead of the
        // value.
        EXPECT_EQ(cookie->second.find("=" + Narrow(data)), std::string::npos);
    }
    EXPECT_TRUE(bBare);
}

TEST_F(WebEngineTest, ClearingTheCacheFetchesResourcesAgainAndKeepsCookies) {
    ASSERT_TRUE(Load("/setcookie?c=kept%3Dyes"));
    ASSERT_TRUE(Load("/cached?n=1"));
    ASSERT_TRUE(Load("/cached?n=2"));
    // Two pages use the script and the server saw one request, so the second page took it from a
    // cache. Without this the check after the clearing would prove nothing.
    EXPECT_EQ(Server().CountPath("/res.js"), 1);
    // The network process writes a fetched resource into its disk cache a moment after the
    // load; a clearing that ran before that write would find nothing to remove.
    RunFor(1000);

    bool bDone = false;
    std::thread worker([&] { platform::browser_cache::ClearCache([&] { bDone = true; }); });
    worker.join();
    // The loads below must not start before the clearing has reported its end.
    ASSERT_TRUE(RunUntil([&] { return bDone; }, kLoadMs));

    // On a loaded machine a page loaded right after the report may still be given the script by
    // a web process that has not dropped its memory cache yet: the clearing must show within a
    // few loads, and the script is fetched once more, not on every load.
    for (int n = 3; n < 8 && Server().CountPath("/res.js") < 2; ++n) {
        // Ends as soon as the second request for the script has been logged: if the load with n =
        // 3 fetches it, no further page is loaded. Otherwise it gives up after n = 7.
        ASSERT_TRUE(Load("/cached?n=" + std::to_string(n)));
    }
    // Exactly 2: a cache that had stopped working altogether would add a request with every
    // further load.
    EXPECT_EQ(Server().CountPath("/res.js"), 2);
    ASSERT_TRUE(Load("/showcookie"));
    EXPECT_TRUE(WaitTitleWith(L"kept=yes")) << Narrow(m_listener.LastTitle());
}

// Web processes -------------------------------------------------------------------------------

// The web processes this test program has started and that still run: the engine of the
// fixture is the only one alive, so they are its own (or about to end with an engine gone).
std::vector<pid_t> WebProcesses() {
    std::vector<pid_t> found;
    // A work list that starts with this program and grows by each descendant found, since web
    // processes may be started through helpers in between.
    std::vector<pid_t> parents{getpid()};
    std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // The folders of processes have purely numeric names; other entries of /proc are passed
        // over.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The second field is the command name in parentheses and may itself hold spaces or ")",
        // so parsing starts after the last ")". From "42 (name) S 7 ..." it reads the state S and
        // the parent 7.
        const size_t close = text.rfind(')');
        // A process that ended since the folder was listed gives an empty text and is left out.
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        // A killed process stays in /proc as a zombie until its parent collects it, and must not
        // count as running.
        if (sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2 || state == 'Z') {
            continue;
        }
        all.emplace_back(std::stoi(name), parent);
    }
    // Goes by index because the vector grows inside the loop, which would invalidate iterators.
    for (size_t i = 0; i < parents.size(); ++i) {
        for (const auto& [pid, parent] : all) {
            if (parent != parents[i]) {
                continue;
            }
            parents.push_back(pid);
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string command;
            std::getline(comm, command);
            // The kernel cuts this name to 15 characters, so the last "s" of WebKitWebProcess is
            // missing.
            if (command.rfind("WebKitWebProces", 0) == 0) {
                found.push_back(pid);
            }
        }
    }
    return found;
}

TEST_F(WebEngineTest, AKilledWebProcessIsReportedOnceAndARefreshBringsThePageBack) {
    ASSERT_TRUE(Load("/page?t=alive"));
    const std::vector<pid_t> before = WebProcesses();
    // Without a process to kill, the wait below would run into its timeout for a reason that has
    // nothing to do with reporting.
    ASSERT_FALSE(before.empty());
    for (pid_t pid : before) {
        kill(pid, SIGKILL);
    }
    ASSERT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kGone) > 0; }, kLoadMs));
    // Not a failed load, and reported once however long one waits.
    RunFor(500);
    EXPECT_EQ(m_listener.Count(Kind::kGone), 1u);
    EXPECT_EQ(m_listener.Count(Kind::kError), 0u);

    m_listener.Clear();
    m_engine->Refresh();
    EXPECT_TRUE(WaitDocument(m_listener, Url("/page?t=alive"), kLoadMs));
    const std::vector<pid_t> after = WebProcesses();
    ASSERT_FALSE(after.empty());
    for (pid_t pid : after) {
        // None of the old process ids may come back: the refresh has to start a new process, not
        // find one that survived.
        EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0) << pid;
    }

    // Killed again it is reported again: each loss is news.
    for (pid_t pid : after) {
        kill(pid, SIGKILL);
    }
    // The list was cleared before the refresh, so a count of 1 is the second loss alone.
    EXPECT_TRUE(RunUntil([&] { return m_listener.Count(Kind::kGone) == 1; }, kLoadMs));
}

TEST_F(WebEngineTest, AReleasedPageEndsItsProcessQuietlyAndComesBackWithItsCookies) {
    ASSERT_TRUE(Load("/setcookie?c=released%3Dkept"));
    ASSERT_FALSE(WebProcesses().empty());
    m_engine->ReleasePage();
    // The page's process must really end, not just lose its page; WebProcesses leaves out zombies,
    // so one that has not been collected yet does not hold this up.
    EXPECT_TRUE(RunUntil([] { return WebProcesses().empty(); }, kLoadMs))
        << WebProcesses().size() << " web processes left";
    RunFor(300);
    // An end that the owner asked for is not reported as a loss, unlike the kill in the test
    // above.
    EXPECT_EQ(m_listener.Count(Kind::kGone), 0u);

    ASSERT_TRUE(Load("/showcookie"));
    EXPECT_TRUE(WaitTitleWith(L"released=kept")) << Narrow(m_listener.LastTitle());
    EXPECT_EQ(m_listener.Count(Kind::kGone), 0u);
}

// A second and a third process with the same application-data folder: the cookie the first
// one received is sent by the second.
std::string RunChild(const std::string& mode, const std::string& home) {
    // Starts this same program again. main sees BRISEL_WEB_CHILD and runs ChildMain with that
    // address instead of the tests.
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    gchar* argv[] = {self, nullptr};
    gchar** env = g_get_environ();
    // The call may move the array, so its result has to replace the old pointer.
    env = g_environ_setenv(env, "BRISEL_WEB_CHILD", mode.c_str(), TRUE);
    env = g_environ_setenv(env, "BRISEL_WEB_HOME", home.c_str(), TRUE);
    gchar* out = nullptr;
    gint status = -1;
    // Blocks until the child has ended, while the server keeps answering on its own threads. Only
    // standard output is captured; it holds the printed title.
    g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status,
                 nullptr);
    std::string result = out ? out : "";
    g_free(out);
    g_strfreev(env);
    g_free(self);
    // A child that could not load the page exits with 1, 2 or 3. The prefix then makes the
    // caller's comparison fail and still shows what was printed.
    return g_spawn_check_wait_status(status, nullptr) ? result : "failed:" + result;
}

TEST(WebEnginePersistence, CookiesOutliveTheProcess) {
    gchar* home = g_dir_make_tmp("brisel-web-child-XXXXXX", nullptr);
    ASSERT_NE(home, nullptr);
    // The first child receives the cookie and ends. The second shares nothing with it but the
    // folder, so the cookie must have come from disk.
    EXPECT_EQ(RunChild(Server().Url("/setcookie?c=lasting%3D42"), home), "set\n");
    EXPECT_EQ(RunChild(Server().Url("/showcookie"), home), "cookie:lasting=42\n");
    gchar* other = g_dir_make_tmp("brisel-web-child-XXXXXX", nullptr);
    // The cross-check: with an empty folder of its own a child sends no cookie, so the match above
    // was not something the server or the parent supplied.
    EXPECT_EQ(RunChild(Server().Url("/showcookie"), other), "cookie:\n");
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(other);
    g_free(home);
    g_free(other);
}

// Loads the address in a fresh engine and prints the title.
int ChildMain(const std::string& address) {
    InstallTestHooks(true);
    // Window and listener are declared before the engine and therefore outlive it on each way out.
    TestTopWindow window(300, 200);
    RecordingListener listener;
    auto engine = platform::web::CreateWebEngine(window.Handle(), RECT{0, 0, 300, 200}, listener);
    if (!engine) {
        // The exit codes tell the steps apart: 2 when there is no engine, 3 when the page or its
        // title did not come in time.
        return 2;
    }
    engine->Navigate(Wide(address), std::string(), std::wstring());
    // The title may come after the document completes.
    if (!WaitDocument(listener, Wide(address), kLoadMs) ||
        !RunUntil([&] { return listener.Count(EngineEvent::kTitle) > 0; }, kLoadMs)) {
        return 3;
    }
    // The parent compares standard output as a whole, line break included, so nothing else may be
    // printed there.
    printf("%s\n", Narrow(listener.LastTitle()).c_str());
    return 0;
}

// Keeps cookies, cache and settings of the tests out of the user's own folders. It must run before
// GTK starts, because GLib remembers these folders once it has looked them up, and before other
// threads might read the environment.
void UsePrivateFolders(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const std::string folder = home + "/" + name;
        g_mkdir_with_parents(folder.c_str(), 0700);
        setenv(name, folder.c_str(), 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The variable decides between two roles: a child loads one page in the folder it was given,
    // while the normal run makes a temporary folder and runs the tests.
    const char* child = getenv("BRISEL_WEB_CHILD");
    gchar* home = nullptr;
    if (child) {
        UsePrivateFolders(getenv("BRISEL_WEB_HOME"));
    } else {
        home = g_dir_make_tmp("brisel-web-test-XXXXXX", nullptr);
        UsePrivateFolders(home);
    }
    // Comes before InitGoogleTest and takes the options meant for GTK out of the argument list.
    // Without a display the program ends here with 1.
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    // The cookie file in the configuration folder, as the program keeps it beside its settings.
    platform::web_store::InstallCookieSink(Wide(std::string(getenv("XDG_CONFIG_HOME")) + "/"));
    if (child) {
        // A child leaves before the clean-up below. Its folder belongs to the test that started it
        // and must survive for the next child.
        return ChildMain(child);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    // This overload reports an error through its argument instead of throwing, so a folder that
    // cannot be removed does not change the test result.
    std::filesystem::remove_all(home, ignored);
    g_free(home);
    return result;
}
