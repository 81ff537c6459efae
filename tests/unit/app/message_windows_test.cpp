// The message-only window system of the silent runs: windows that only receive messages, a
// queue that worker threads post to, and the end of the loop.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

constexpr UINT kPing = WM_USER + 5;
std::vector<std::pair<HWND, UINT>>* g_seen = nullptr;
HWND g_quitter = nullptr;

// WM_CREATE carries nothing in the Linux backends; user32's carries its creation record.
#ifdef _WIN32
constexpr bool kCreateCarriesRecord = true;
#else
constexpr bool kCreateCarriesRecord = false;
#endif

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_seen != nullptr) {
        g_seen->emplace_back(window, message);
    }
    if (message == WM_CREATE && (lParam != 0) == kCreateCarriesRecord && window != nullptr &&
        GetWindowText(window) == L"refuse") {
        return -1;
    }
    if (message == WM_DESTROY && window == g_quitter) {
        PostQuitMessage(7);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class MessageWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be read before the installation replaces it, or TearDown would have nothing to go
        // back to.
        previous_ = &WindowSystem();
        platform::window::InstallMessageWindowSystem();
        g_seen = &seen_;
        WNDCLASS c;
        c.lpfnWndProc = &Procedure;
        c.className = className_;
        RegisterClass(c);
    }
    void TearDown() override {
        // The list dies with the fixture, so the pointer is cleared before anything else can
        // deliver a message to Procedure.
        g_seen = nullptr;
        g_quitter = nullptr;
        SetWindowSystem(previous_);
    }
    HWND Make(const std::wstring& title = L"bare", HWND owner = nullptr) {
        // WS_VISIBLE is asked for on purpose, so that a test can show it has no effect.
        return CreateWindowEx(0, className_, title, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner,
                              nullptr);
    }
    int Count(HWND window, UINT message) const {
        int n = 0;
        for (const auto& [w, m] : seen_) {
            n += w == window && m == message;
        }
        return n;
    }

    IWindowSystem* previous_ = nullptr;
    std::vector<std::pair<HWND, UINT>> seen_;
    const std::wstring className_ = L"MessageWindowsTest";
};

TEST_F(MessageWindows, ASilentRunPostsFromWorkersAndEndsWithTheQuitCode) {
    const HWND window = Make();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Count(window, WM_CREATE), 1);
    EXPECT_FALSE(IsWindowVisible(window));  // never shown, whatever the style asked
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE) & WS_VISIBLE, 0);
    SetWindowLong(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowLong(window, GWL_EXSTYLE), static_cast<LONG>(WS_EX_TOOLWINDOW));
    g_quitter = window;

    // Four workers post at once; every message arrives, each worker's in its own order.
    constexpr int kEach = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([window, t] {
            for (int i = 0; i < kEach; ++i) {
                PostMessage(window, kPing, static_cast<WPARAM>(t), i);
            }
        });
    }
    // Starts at -1 so that each worker's first message, numbered 0, already passes the "previous +
    // 1" check below.
    std::vector<LPARAM> last(4, -1);
    int received = 0;
    MSG msg;
    // The count is tested first, so GetMessage is not asked for another message once all 800 have
    // arrived.
    while (received < 4 * kEach && GetMessage(msg, nullptr, 0, 0) == 1) {
        ASSERT_EQ(msg.message, kPing);
        // wParam names the worker and lParam its running number. Workers may interleave freely,
        // but a lost, repeated or reordered message breaks its own worker's sequence.
        ASSERT_EQ(msg.lParam, last[msg.wParam] + 1);
        last[msg.wParam] = msg.lParam;
        ++received;
        DispatchMessage(msg);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(received, 4 * kEach);

    // What the beacon's end does: a post from a worker closes the window, whose end quits;
    // messages already queued still come first.
    std::thread([window] { PostMessage(window, WM_CLOSE, 0, 0); }).join();
    // Posted after the worker was joined, so it surely stands behind WM_CLOSE in the queue. Having
    // no window, it can still arrive once the window is gone.
    PostMessage(nullptr, kPing, 0, 0);
    std::vector<UINT> rest;
    int32_t got = 0;
    while ((got = GetMessage(msg, nullptr, 0, 0)) == 1) {
        rest.push_back(msg.message);
        // Dispatching WM_CLOSE destroys the window, and Procedure then asks to quit with 7 while
        // the ping is still queued. The ping comes out first, and only then does GetMessage return
        // 0.
        DispatchMessage(msg);
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(msg.wParam, WPARAM{7});
    EXPECT_EQ(rest, (std::vector<UINT>{WM_CLOSE, kPing}));
    EXPECT_EQ(Count(window, WM_DESTROY), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, kPing, 0, 0));  // gone: refused, not queued
}

TEST_F(MessageWindows, CreationAndDestructionFollowTheWindowRules) {
    EXPECT_FALSE(RegisterClass([this] {
        WNDCLASS c;
        c.lpfnWndProc = &Procedure;
        c.className = className_;
        return c;
    }()));  // a class is registered once
    EXPECT_EQ(CreateWindowEx(0, L"NoSuchClass", L"x", 0, 0, 0, 1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(Make(L"refuse"), nullptr);  // WM_CREATE answered -1

    const HWND owner = Make(L"owner");
    const HWND owned = Make(L"owned", owner);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(GetParent(owned), owner);
    EXPECT_EQ(GetWindowText(owned), L"owned");
    EXPECT_EQ(Make(L"orphan", reinterpret_cast<HWND>(0x1234)), nullptr);  // no such owner
    seen_.clear();
    EXPECT_TRUE(DestroyWindow(owner));
#ifdef _WIN32
    // user32 follows each WM_DESTROY with a message of its own (WM_NCDESTROY).
    std::erase_if(seen_, [](const std::pair<HWND, UINT>& m) { return m.second != WM_DESTROY; });
#endif
    ASSERT_EQ(seen_.size(), 2u);  // the owned window goes first
    EXPECT_EQ(seen_[0], std::make_pair(owned, UINT{WM_DESTROY}));
    EXPECT_EQ(seen_[1], std::make_pair(owner, UINT{WM_DESTROY}));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(DestroyWindow(owner));
}

TEST_F(MessageWindows, MessageBoxesAnswerWithTheirDefaultButton) {
    const struct {
        UINT type;
        int32_t answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBox(nullptr, L"text", L"caption", c.type), c.answer) << c.type;
    }
}

}  // namespace
