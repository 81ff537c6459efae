// The WebBrowser control's container under Wine. Wine's control runs without its document
// engine here (mshtml is switched off), so no page ever shows; what it does send is enough to
// check the container: the control is made and placed, a navigation's events arrive through
// the sink with their arguments unpacked, the listener's cancel reaches the control, and
// nothing is reported once the engine is gone. Needs a display (run under xvfb-run).
#include "platform/win32/system.h"

#include <ole2.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/web.h"
#include "web_view_scenario.h"

namespace {

using platform::web::FrameId;
using platform::web::NavigateStatus;
using platform::win32::ToPort;
using platform::win32::ToSystem;

struct Recorder : platform::web::IWebEngineEvents {
    void OnBeforeNavigate(const std::wstring& address, bool& bCancel) override {
        Note(L"before " + address);
        bCancel = bCancelNavigation;
    }
    void OnNewWindow(const platform::web::NewWindowRequest& request, bool& bCancel) override {
        Note(L"window " + request.address);
        bCancel = true;
    }
    void OnNavigateError(const std::wstring& address, NavigateStatus status,
                         bool& bCancel) override {
        Note((status == NavigateStatus::kFailed ? L"failed " : L"aborted ") + address);
        bCancel = true;
    }
    void OnNavigateComplete(FrameId, const std::wstring& address) override {
        Note(L"commit " + address);
    }
    void OnDocumentComplete(FrameId, const std::wstring& address) override {
        Note(L"complete " + address);
    }
    void OnTitleChange(const std::wstring& title) override { Note(L"title " + title); }

    void Note(const std::wstring& call) {
        calls.push_back(call);
        if (bEngineGone) {
            lateCalls.push_back(call);
        }
    }

    std::vector<std::wstring> calls;
    std::vector<std::wstring> lateCalls;
    bool bCancelNavigation = false;
    bool bEngineGone = false;
};

// Runs the message loop until done() or the time is up.
template <typename Done>
bool PumpUntil(Done done, DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    while (!done()) {
        if (::GetTickCount64() >= end) {
            return false;
        }
        ::MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
    return true;
}

void Pump(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// A loopback address where nothing listens: a port taken and given back at once.
std::wstring ClosedAddress(const std::wstring& path) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(s);
    return L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + path;
}

// The program keeps OLE up for the whole run, as the client's entry point does; each engine
// then only nests its own initialisation.
class OleForTheRun : public ::testing::Environment {
public:
    void SetUp() override { ::OleInitialize(nullptr); }
    void TearDown() override { ::OleUninitialize(); }
};
const auto* const g_ole = ::testing::AddGlobalTestEnvironment(new OleForTheRun);

class WebControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Not shown: Wine takes two seconds to take a shown window off an X display.
        m_hParent = ::CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                      nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hParent, nullptr);
        engine =
            platform::web::CreateWebEngine(ToPort(m_hParent), port::RECT{10, 20, 310, 220}, events);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        engine.reset();
        if (m_hParent) {
            ::DestroyWindow(m_hParent);
        }
    }

    // The engine's window inside the parent, where the parent's client area has it.
    ::RECT HostRect() const {
        ::RECT r{};
        const ::HWND host = Host();
        if (host) {
            ::GetWindowRect(host, &r);
            ::MapWindowPoints(nullptr, m_hParent, reinterpret_cast<::POINT*>(&r), 2);
        }
        return r;
    }
    ::HWND Host() const { return ::GetWindow(m_hParent, GW_CHILD); }

    ::HWND m_hParent = nullptr;
    Recorder events;
    std::unique_ptr<platform::web::IWebEngine> engine;
};

bool Same(const ::RECT& a, const ::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(WebControlMaking, NoParentNoEngine) {
    Recorder events;
    EXPECT_EQ(platform::web::CreateWebEngine(nullptr, port::RECT{0, 0, 10, 10}, events), nullptr);
    EXPECT_TRUE(events.calls.empty());
}

TEST_F(WebControl, TheEngineStartsEmptyInAWindowOfItsOwnAtItsBounds) {
    Pump(300);
    EXPECT_TRUE(events.calls.empty());
    ASSERT_NE(Host(), nullptr);
    EXPECT_TRUE(Same(HostRect(), ::RECT{10, 20, 310, 220}));
    engine->SetBounds(port::RECT{0, 5, 100, 55});
    EXPECT_TRUE(Same(HostRect(), ::RECT{0, 5, 100, 55}));
    engine->SetBounds(port::RECT{50, 50, 40, 40});  // inverted: nothing rather than garbage
    EXPECT_TRUE(Same(HostRect(), ::RECT{50, 50, 50, 50}));
    const auto shown = [this] { return (::GetWindowLongW(Host(), GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown());
    engine->SetVisible(false);
    EXPECT_FALSE(shown());
    engine->SetVisible(true);
    EXPECT_TRUE(shown());
    // Setters on a control without a page do nothing harmful.
    engine->SetSilent(true);
    engine->SetAcceptDrops(false);
    engine->SetScrollBarsHidden(true);
    engine->FocusPage();
    engine->Refresh();
    Pump(200);
}

TEST_F(WebControl, ANavigationThatCannotConnectIsReportedAsFailedWithoutCompletion) {
    const std::wstring address = ClosedAddress(L"/login?referer=%E6%B8%A0&a=1");
    engine->SetSilent(true);
    ASSERT_TRUE(engine->Navigate(address, std::string(), std::wstring()));
    ASSERT_TRUE(PumpUntil([&] { return events.calls.size() >= 2; }, 15000));
    Pump(300);
    const std::vector<std::wstring> expected = {L"before " + address, L"failed " + address};
    EXPECT_EQ(events.calls, expected);
}

TEST_F(WebControl, APostWithHeadersReachesTheControl) {
    const std::wstring address = ClosedAddress(L"/post");
    ASSERT_TRUE(engine->Navigate(address, "a=1&b=%E6%B8%A0",
                                 L"Content-Type: application/x-www-form-urlencoded\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return events.calls.size() >= 2; }, 15000));
    EXPECT_EQ(events.calls.front(), L"before " + address);
}

TEST_F(WebControl, ANavigationTheListenerCancelsGoesNoFurther) {
    events.bCancelNavigation = true;
    const std::wstring address = ClosedAddress(L"/x.exe");
    engine->Navigate(address, std::string(), std::wstring());
    Pump(800);
    EXPECT_EQ(events.calls, std::vector<std::wstring>{L"before " + address});
}

TEST_F(WebControl, NothingIsReportedOnceTheEngineIsGone) {
    engine->Navigate(ClosedAddress(L"/"), std::string(), std::wstring());
    engine.reset();
    events.bEngineGone = true;
    Pump(800);
    EXPECT_TRUE(events.lateCalls.empty());
}

TEST_F(WebControl, ALetGoPageLoadsItsBlankPageUnreported) {
    const std::wstring address = ClosedAddress(L"/game");
    engine->Navigate(address, std::string(), std::wstring());
    ASSERT_TRUE(PumpUntil([&] { return events.calls.size() >= 2; }, 15000));
    events.calls.clear();
    engine->ReleasePage();
    Pump(800);
    EXPECT_TRUE(events.calls.empty());
    // Released and at once reloaded: the blank page's late events stay unreported too, and
    // the page that was let go loads again.
    engine->ReleasePage();
    engine->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return events.calls.size() >= 2; }, 15000));
    Pump(300);
    EXPECT_EQ(events.calls,
              (std::vector<std::wstring>{L"before " + address, L"failed " + address}));
}

TEST_F(WebControl, OnlyMessagesAimedAtTheEnginesWindowsAreOffered) {
    port::MSG message;
    message.message = WM_KEYDOWN;
    message.wParam = VK_TAB;
    message.hwnd = ToPort(m_hParent);  // the owner's window, beside the engine's
    EXPECT_FALSE(engine->TranslateAccelerator(message));
    message.hwnd = nullptr;
    EXPECT_FALSE(engine->TranslateAccelerator(message));
    const ::HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED, 0, 0, 10, 10,
                                           nullptr, nullptr, nullptr, nullptr);
    message.hwnd = ToPort(other);
    EXPECT_FALSE(engine->TranslateAccelerator(message));
    ::DestroyWindow(other);
    message.hwnd = ToPort(Host());
    message.message = WM_PAINT;  // no input message
    EXPECT_FALSE(engine->TranslateAccelerator(message));
}

TEST(WebControlView, TheViewsPolicyRunsOverTheControl) {
    const ::HWND parent = ::CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                            480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    {
        ViewUnderTest view(parent);
        ASSERT_TRUE(view.IsCreated());
        // The view's own blank page, which fails here without a document engine.
        Pump(500);
        view.notifications.clear();
        using Seen = std::vector<std::pair<unsigned, std::wstring>>;
        const auto seen = [&view] {
            Seen out;
            for (const auto& n : view.notifications) {
                out.emplace_back(n.code, n.currentUrl);
            }
            return out;
        };

        // A program's address is diverted to the external browser and goes no further.
        const std::wstring program = ClosedAddress(L"/setup.exe?x=1");
        EXPECT_TRUE(view.Navigate(program));
        Pump(800);
        EXPECT_EQ(seen(), (Seen{{10u, program}}));

        // Any other is announced, goes, and fails.
        view.notifications.clear();
        const std::wstring page = ClosedAddress(L"/login");
        EXPECT_TRUE(view.Navigate(page));
        EXPECT_TRUE(PumpUntil([&] { return view.notifications.size() >= 2; }, 15000));
        EXPECT_EQ(seen(), (Seen{{7u, page}, {1u, page}}));

        // One that a handler cancels goes no further.
        view.notifications.clear();
        view.bCancelNext = true;
        const std::wstring refused = ClosedAddress(L"/refused");
        view.Navigate(refused);
        Pump(800);
        EXPECT_EQ(seen(), (Seen{{7u, refused}}));
    }
    ::DestroyWindow(parent);
}

}  // namespace
