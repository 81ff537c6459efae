// The window system against a real X server with a window manager: placement, stacking,
// hints, shapes, input messages, the message loop and message boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "desktop.h"
#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/window_internal.h"

using desktop::LogOf;
using desktop::Pump;
using desktop::PumpUntil;
using desktop::TestWindow;

namespace {

// Brings the test desktop up once before the first test and takes it down after the last.
// GoogleTest runs TearDown even when SetUp has failed, so Stop also follows a Start that returned
// false.
class Desktop : public ::testing::Environment {
public:
    void SetUp() override {
        std::string reason;
        // A fatal failure in a global environment keeps GoogleTest from running the tests at all,
        // so a desktop that did not start gives one failure with its reason instead of one in each
        // test.
        if (!desktop::Start(reason)) {
            FAIL() << reason;
        }
    }
    void TearDown() override { desktop::Stop(); }
};

// The message log is shared by the windows of all tests and the pointer belongs to the whole X
// server, so both are put back to a known state before each test. The pointer is parked near the
// top left corner, and the short pump lets what that move causes arrive before the test body
// creates its windows.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::Log().clear();
        desktop::XDo("mousemove 5 5");
        Pump(20);
    }
};

// Reduces log entries to their message numbers in the order of delivery, so that a whole sequence
// can be compared at once.
std::vector<UINT> Messages(const std::vector<desktop::Delivered>& log) {
    std::vector<UINT> out;
    for (const desktop::Delivered& d : log) {
        out.push_back(d.message);
    }
    return out;
}

// Places a window and checks what the forms see at once and what the X server shows.
TEST_F(WindowTest, PlacementReachesTheScreenAndSendsMoveAndSize) {
    TestWindow w(RECT{100, 50, 400, 250});
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(desktop::WaitForRect(w, RECT{100, 50, 400, 250}));

    struct Case {
        const char* what;
        bool useMove;
        // Holds x, y, width and height as the two calls take them, not four edges; expected holds
        // edges. MoveWindow with {600, 300, 1250, 700} therefore ends at right 600 + 1250 = 1850
        // and bottom 300 + 700 = 1000.
        RECT to;
        UINT flags;
        RECT expected;
    };
    // The cases build on each other, so their order matters. The first moves the 300 x 200 window
    // to (300, 200), and the second, under SWP_NOMOVE, starts from that place: 300 + 500 = 800 and
    // 200 + 260 = 460. The zeros in the fields that a flag switches off must have no effect.
    const Case cases[] = {
        {"move only", false, {300, 200, 0, 0}, SWP_NOSIZE | SWP_NOZORDER, {300, 200, 600, 400}},
        {"size only", false, {0, 0, 500, 260}, SWP_NOMOVE | SWP_NOZORDER, {300, 200, 800, 460}},
        {"both", false, {10, 20, 640, 480}, SWP_NOZORDER, {10, 20, 650, 500}},
        {"MoveWindow", true, {600, 300, 1250, 700}, 0, {600, 300, 1850, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop::Log().clear();
        if (c.useMove) {
            MoveWindow(w, c.to.left, c.to.top, c.to.right, c.to.bottom, true);
        } else {
            SetWindowPos(w, HWND_TOP, c.to.left, c.to.top, c.to.right, c.to.bottom, c.flags);
        }
        // Read without pumping in between: the program has to see the new rectangle as soon as the
        // call returns, whatever the window manager has answered by then. The wait at the end of
        // the loop body checks the server's side.
        RECT rect;
        GetWindowRect(w, rect);
        EXPECT_EQ(rect, c.expected);
        // WM_MOVE carries the client origin and WM_SIZE the client size, sent by the call.
        const auto log = LogOf(w, {WM_MOVE, WM_SIZE});
        // The flags tell which messages are due. MoveWindow has flags 0, so it counts as both
        // moved and sized. With both due the log must hold exactly two entries, WM_MOVE at the
        // front and WM_SIZE at the back, which also fixes their order; with one due, front and
        // back are the same entry.
        const bool moved = !(c.flags & SWP_NOMOVE);
        const bool sized = !(c.flags & SWP_NOSIZE);
        ASSERT_EQ(log.size(), static_cast<size_t>(moved) + static_cast<size_t>(sized));
        if (moved) {
            EXPECT_EQ(log.front().message, WM_MOVE);
            EXPECT_EQ(log.front().lParam, MAKELPARAM(c.expected.left, c.expected.top));
        }
        if (sized) {
            EXPECT_EQ(log.back().message, WM_SIZE);
            EXPECT_EQ(log.back().lParam, MAKELPARAM(RectWidth(c.expected), RectHeight(c.expected)));
        }
        EXPECT_TRUE(desktop::WaitForRect(w, c.expected));
    }
    // The last case left the window at (600, 300) and its client area starts at the window's own
    // corner, so (5, 7) becomes (605, 307) on the screen and comes back unchanged.
    POINT p{5, 7};
    ClientToScreen(w, p);
    EXPECT_EQ(p, (POINT{605, 307}));
    ScreenToClient(w, p);
    EXPECT_EQ(p, (POINT{5, 7}));
}

TEST_F(WindowTest, WorkAreaLeavesOutTheDock) {
    RECT work;
    // The dock takes its height from the bottom edge only; the left, top and right edges of the
    // work area stay those of the screen.
    ASSERT_TRUE(GetWorkArea(work));
    EXPECT_EQ(work,
              (RECT{0, 0, desktop::kScreenWidth, desktop::kScreenHeight - desktop::kDockHeight}));
}

TEST_F(WindowTest, WindowWhollyOffTheScreenIsShownUnmappedUntilItComesBack) {
    TestWindow w(RECT{-2000, -2000, -1700, -1800});
    // Being visible for the program and being mapped on the server are two different things here.
    // The window counts as visible from this call on, yet the server must not show it while no
    // part of it lies on the screen.
    SetWindowPos(w, HWND_TOP, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(w));
    Pump(150);
    EXPECT_FALSE(desktop::ViewOf(w).viewable);
    // It paints all the same.
    desktop::Paint(w, RGB(0, 0, 255));
    EXPECT_FALSE(LogOf(w, {WM_PAINT}).empty());

    // SWP_NOSIZE keeps the 300 x 200 size, so the window ends at (500, 300). The test does not
    // call Paint again: the blue given while the window was off the screen has to appear once it
    // is mapped.
    SetWindowPos(w, HWND_TOP, 200, 100, 0, 0, SWP_NOSIZE);
    EXPECT_TRUE(desktop::WaitForRect(w, RECT{200, 100, 500, 300}));
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(250, 150) == RGB(0, 0, 255); }));
}

TEST_F(WindowTest, OwnedWindowStaysAboveItsOwner) {
    TestWindow owner(RECT{100, 100, 600, 500});
    TestWindow owned(RECT{150, 150, 450, 350}, 0, owner);
    TestWindow other(RECT{120, 120, 520, 420});
    ShowWindow(owner, SW_SHOW);
    ShowWindow(owned, SW_SHOW);
    ShowWindow(other, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(other, true));
    // The unrelated window must really be above the owner first; otherwise the raise below would
    // have nothing to change and the check would pass without it.
    ASSERT_TRUE(PumpUntil([&] { return desktop::IsAbove(other, owner); }));

    // Raising the owner brings the owned window with it, above the owner.
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(PumpUntil(
        [&] { return desktop::IsAbove(owner, other) && desktop::IsAbove(owned, owner); }));
    // For a top-level window GetParent gives the owner, as in Win32.
    EXPECT_EQ(GetParent(owned), owner.Handle());
}

TEST_F(WindowTest, TopmostWindowStaysAboveNormalOnes) {
    TestWindow top(RECT{100, 100, 400, 300});
    TestWindow normal(RECT{150, 150, 450, 350});
    // Makes the window top-most and shows it in one call, so the state has to reach the window
    // manager together with the mapping. The style bit in GWL_EXSTYLE must follow as well,
    // although the test never sets that style itself.
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ASSERT_TRUE(PumpUntil([&] { return desktop::HasState(top, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(GetWindowLong(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ShowWindow(normal, SW_SHOW);
    SetWindowPos(normal, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(desktop::WaitViewable(normal, true));
    // That nothing changes cannot be waited for, so the window manager gets some time to put the
    // raised normal window on top before the order is checked.
    Pump(100);
    EXPECT_TRUE(desktop::IsAbove(top, normal));

    SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(PumpUntil([&] { return !desktop::HasState(top, "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(WindowTest, TaskbarEntryFollowsToolAndAppWindowStyles) {
    TestWindow owner(RECT{100, 100, 300, 300});
    TestWindow owned(RECT{120, 120, 280, 280}, 0, owner);
    ShowWindow(owner, SW_SHOWNA);
    ShowWindow(owned, SW_SHOWNA);
    ASSERT_TRUE(desktop::WaitViewable(owned, true));
    struct Case {
        HWND window;
        DWORD exStyle;
        bool skips;
    };
    // Without a style, ownership decides: an unowned window has a taskbar entry and an owned one
    // has none. WS_EX_TOOLWINDOW takes the entry away and WS_EX_APPWINDOW gives one, whoever owns
    // the window. Each case replaces the whole extended style left by the case before, so the hint
    // must be both set and taken back on a window that is already shown.
    const Case cases[] = {
        {owner, 0, false}, {owner, WS_EX_TOOLWINDOW, true}, {owner, WS_EX_APPWINDOW, false},
        {owned, 0, true},  {owned, WS_EX_APPWINDOW, false}, {owned, WS_EX_TOOLWINDOW, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exStyle);
        SetWindowLong(c.window, GWL_EXSTYLE, static_cast<LONG>(c.exStyle));
        EXPECT_TRUE(PumpUntil(
            [&] { return desktop::HasState(c.window, "_NET_WM_STATE_SKIP_TASKBAR") == c.skips; }));
    }
}

// The login window over the background window: key-coloured pixels are neither drawn nor hit.
TEST_F(WindowTest, ColourKeyPixelsLetClicksThroughToTheWindowBeneath) {
    TestWindow back(RECT{300, 200, 700, 500});
    TestWindow front(RECT{300, 200, 700, 500}, WS_EX_LAYERED, back);
    // Only LWA_COLORKEY is given, so the alpha argument of 0 is not used and does not make the
    // window invisible.
    SetLayeredWindowAttributes(front, SKIN_COLOR_KEY, 0, LWA_COLORKEY);
    ShowWindow(back, SW_SHOWNA);
    ShowWindow(front, SW_SHOWNA);
    desktop::Paint(back, RGB(255, 0, 0));
    // The whole window gets the key colour except a blue square of 100 x 100 at its corner, which
    // covers 300 to 400 across and 200 to 300 down on the screen. So (350, 250) lies in the
    // square, and (500, 400) lies in the key colour, where the red window shows through.
    desktop::Paint(front, SKIN_COLOR_KEY, [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{0, 0, 100, 100}, RGB(0, 0, 255));
    });
    ASSERT_TRUE(desktop::WaitViewable(front, true));
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(350, 250) == RGB(0, 0, 255); }));
    EXPECT_EQ(desktop::ScreenPixel(500, 400), RGB(255, 0, 0));

    desktop::Log().clear();
    desktop::XDo("mousemove 500 400 click 1");
    // The release is the last message of a click, so once it is in the log the press has been
    // delivered too, and the checks on WM_LBUTTONDOWN need no wait of their own. Both windows
    // start at (300, 200), which makes the click at (500, 400) arrive as client point (200, 200).
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(back, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(front, {WM_LBUTTONDOWN}).empty());
    const auto down = LogOf(back, {WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].lParam, MAKELPARAM(200, 200));

    desktop::Log().clear();
    desktop::XDo("mousemove 350 250 click 1");
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(front, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(back, {WM_LBUTTONDOWN}).empty());

    // Painting the key colour over the blue square opens it too.
    desktop::Paint(front, SKIN_COLOR_KEY);
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(350, 250) == RGB(255, 0, 0); }));
}

TEST_F(WindowTest, PerPixelAlphaPictureShowsWithoutACompositor) {
    TestWindow under(RECT{200, 200, 600, 400});
    desktop::Paint(under, RGB(255, 255, 255));
    ShowWindow(under, SW_SHOWNA);
    // The small starting rectangle does not matter: showing the picture gives the window the
    // picture's place and size, 300 x 200 at (250, 200).
    TestWindow layered(RECT{0, 0, 10, 10}, WS_EX_LAYERED);
    // Left third transparent, middle half-transparent green, right third opaque blue.
    CImage picture;
    ASSERT_TRUE(picture.Create(300, 200, 32, true));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            // A pixel is stored as blue, green, red, alpha. The left third is not written at all
            // and is expected to be transparent as created.
            uint8_t* p = picture.GetPixelAddress(x, y);
            if (x >= 200) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
            } else if (x >= 100) {
                p[0] = 0, p[1] = 128, p[2] = 0, p[3] = 128;  // premultiplied
            }
        }
    }
    ASSERT_TRUE(desktop::ShowPicture(layered, picture, 250, 200));
    ASSERT_TRUE(desktop::WaitForRect(layered, RECT{250, 200, 550, 400}));
    // The picture starts at x = 250, so screen columns 500, 400 and 300 are picture columns 250,
    // 150 and 50, one in each third. The half-transparent green keeps its premultiplied value of
    // 128; blended with the white window beneath, it would have come out far lighter.
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(500, 300) == RGB(0, 0, 255); }));
    EXPECT_EQ(desktop::ScreenPixel(400, 300), RGB(0, 128, 0));      // over black
    EXPECT_EQ(desktop::ScreenPixel(300, 300), RGB(255, 255, 255));  // cut: the window beneath
    // The window's content comes from the picture alone, so its procedure must not be asked to
    // paint.
    EXPECT_TRUE(LogOf(layered, {WM_PAINT}).empty());

    desktop::Log().clear();
    desktop::XDo("mousemove 300 300 click 1");
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(under, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(layered, {WM_LBUTTONDOWN}).empty());
}

TEST_F(WindowTest, ClicksAndDoubleClicksComeInThePlatformsOrder) {
    struct Case {
        const wchar_t* windowClass;
        std::vector<UINT> expected;
    };
    // Two quick clicks differ only in the third message: one window class gets WM_LBUTTONDBLCLK in
    // place of the second press, the other gets a plain WM_LBUTTONDOWN. The release after it comes
    // in both.
    const Case cases[] = {
        {desktop::kClass, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {desktop::kPlainClass, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        TestWindow w(RECT{400, 300, 700, 500}, 0, nullptr, c.windowClass);
        ShowWindow(w, SW_SHOW);
        ASSERT_TRUE(desktop::WaitViewable(w, true));
        // The pointer is put in place and its events are pumped away before the log is cleared, so
        // that the clicks happen without a move between them. With the window at (400, 300), the
        // point (450, 320) is client point (50, 20).
        desktop::XDo("mousemove 450 320");
        Pump(100);
        desktop::Log().clear();
        desktop::XDo("click --repeat 2 --delay 80 1");
        ASSERT_TRUE(PumpUntil([&] { return LogOf(w, {WM_LBUTTONUP}).size() == 2; }));
        const auto log = LogOf(w, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE});
        std::vector<UINT> buttons;
        for (const auto& d : log) {
            if (d.message != WM_MOUSEMOVE) {
                buttons.push_back(d.message);
                EXPECT_EQ(d.lParam, MAKELPARAM(50, 20));
                // The button flag gives the state after the event: set on a press or double click,
                // already cleared on the release.
                EXPECT_EQ(d.wParam & MK_LBUTTON,
                          d.message == WM_LBUTTONUP ? 0u : static_cast<WPARAM>(MK_LBUTTON));
            }
        }
        EXPECT_EQ(buttons, c.expected);
    }
}

TEST_F(WindowTest, HoverComesAfterARestAndLeaveWhenTheMouseGoes) {
    TestWindow w(RECT{400, 300, 700, 500});
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(w, true));
    desktop::XDo("mousemove 500 400");
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_MOUSEMOVE}).empty(); }));
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = w;
    // The rest has to last about this long before WM_MOUSEHOVER comes. The lower bound checked
    // below is 10 ms shorter, so a timer that fires slightly early still passes.
    track.dwHoverTime = 300;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(TrackMouseEvent(track));
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_MOUSEHOVER}).empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(LogOf(w, {WM_MOUSEHOVER}).front().lParam, MAKELPARAM(100, 100));
    EXPECT_TRUE(LogOf(w, {WM_MOUSELEAVE}).empty());

    desktop::XDo("mousemove 900 900");
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_MOUSELEAVE}).empty(); }));
    // One request gives at most one hover and one leave. The extra pumping gives a repeated
    // message time to show up before both are counted.
    Pump(100);
    EXPECT_EQ(LogOf(w, {WM_MOUSEHOVER}).size(), 1u);
    EXPECT_EQ(LogOf(w, {WM_MOUSELEAVE}).size(), 1u);

    // Tracking the leave while the mouse is elsewhere reports it at once.
    desktop::Log().clear();
    // The leave has used up the first request, so a new one is needed. The pointer is still at
    // (900, 900), outside the window.
    track.dwFlags = TME_LEAVE;
    TrackMouseEvent(track);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_MOUSELEAVE}).empty(); }, 500));
}

TEST_F(WindowTest, KeysCarryVirtualKeyCodesAndTranslateToCharacters) {
    TestWindow w(RECT{400, 300, 700, 500});
    ShowWindow(w, SW_SHOW);
    // Synthetic keys go to whichever window has the keyboard focus, so they may be sent only after
    // this one has become the foreground window.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == w.Handle(); }));
    desktop::XDo("key a Return F5 Delete ctrl+c");
    // Five arguments give six keys, as ctrl+c presses two. Waiting for the sixth release makes
    // sure that every press before it is in the log.
    ASSERT_TRUE(PumpUntil([&] { return LogOf(w, {WM_KEYUP}).size() >= 6; }));
    std::vector<WPARAM> downs;
    for (const auto& d : LogOf(w, {WM_KEYDOWN})) {
        downs.push_back(d.wParam);
    }
    // Key codes name the key and not the character, so an unshifted a arrives as 'A'. Among the
    // characters it is 'a' again, Return gives '\r', Ctrl with C gives control character 3, and F5
    // and Delete give none.
    const std::vector<WPARAM> expected{'A', VK_RETURN, VK_F5, VK_DELETE, VK_CONTROL, 'C'};
    EXPECT_EQ(downs, expected);
    std::vector<WPARAM> chars;
    for (const auto& d : LogOf(w, {WM_CHAR})) {
        chars.push_back(d.wParam);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', '\r', 3}));
}

TEST_F(WindowTest, PostedMessagesFromAnotherThreadArriveInOrder) {
    TestWindow w(RECT{0, 0, 100, 100});
    TestWindow gone(RECT{0, 0, 100, 100});
    constexpr int kCount = 200;
    std::atomic<bool> refused{false};
    // The handle is kept as a plain value before the window is destroyed, because the worker needs
    // it to post to a window that no longer exists. Such a post must be refused and nothing may be
    // delivered for it.
    const HWND goneHandle = gone;
    DestroyWindow(gone);
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            PostMessage(w, WM_USER + 1, static_cast<WPARAM>(i), 0);
        }
        refused = !PostMessage(goneHandle, WM_USER + 2, 0, 0);
    });
    // This thread pumps while the worker is still posting, so the queue is filled and emptied at
    // the same time. The number in wParam then shows that none of the 200 messages was lost,
    // doubled or overtaken.
    ASSERT_TRUE(PumpUntil([&] { return LogOf(w, {WM_USER + 1}).size() == kCount; }));
    // The worker writes refused after its last post, which can be later than the moment the 200
    // messages have arrived, so the flag is read only after the join.
    worker.join();
    const auto log = LogOf(w, {WM_USER + 1});
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(log[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(LogOf(goneHandle, {WM_USER + 2}).empty());
}

TEST_F(WindowTest, QuitEndsTheLoopWithItsCodeAfterWhatWasPostedBefore) {
    TestWindow w(RECT{0, 0, 100, 100});
    PostMessage(w, WM_USER + 3, 0, 0);
    // The quit comes from another thread and still has to end the loop of this one. Joining at
    // once places it firmly between the two posted messages.
    std::thread([] { PostQuitMessage(7); }).join();
    PostMessage(w, WM_USER + 4, 0, 0);
    MSG msg;
    std::vector<UINT> got;
    int32_t result;
    // GetMessage returns 0 for WM_QUIT and more for other messages. A negative result would end
    // the loop as well, which is why the result is compared with 0 afterwards. Messages the test
    // did not post may be in the list too, so it is searched and not compared as a whole.
    while ((result = GetMessage(msg, nullptr, 0, 0)) > 0) {
        got.push_back(msg.message);
        DispatchMessage(msg);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_NE(std::find(got.begin(), got.end(), WM_USER + 3), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), WM_USER + 4), got.end());
    Pump(20);  // the message posted after the quit
}

TEST_F(WindowTest, RedrawWindowWithUpdateNowPaintsBeforeItReturns) {
    TestWindow w(RECT{100, 600, 300, 700});
    ShowWindow(w, SW_SHOWNA);
    desktop::Paint(w, RGB(0, 255, 0));
    ASSERT_TRUE(desktop::WaitViewable(w, true));
    desktop::Log().clear();
    const RECT part{10, 10, 50, 50};
    // RDW_UPDATENOW sends WM_PAINT from inside the call, so the log is read with no pumping in
    // between. InvalidateRect below only marks the window and must leave the log empty until
    // UpdateWindow sends the message itself.
    RedrawWindow(w, &part, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
    ASSERT_EQ(LogOf(w, {WM_PAINT}).size(), 1u);
    desktop::Log().clear();
    InvalidateRect(w, nullptr, false);
    EXPECT_TRUE(LogOf(w, {WM_PAINT}).empty());  // later, from the loop
    UpdateWindow(w);
    EXPECT_EQ(LogOf(w, {WM_PAINT}).size(), 1u);
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(150, 650) == RGB(0, 255, 0); }));
}

TEST_F(WindowTest, MessageBoxEnterAnswersTheDefaultButton) {
    TestWindow owner(RECT{200, 200, 600, 500});
    ShowWindow(owner, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(owner, true));
    struct Case {
        UINT type;
        int32_t expected;
    };
    // Enter picks the default button: the second of Yes and No under MB_DEFBUTTON2, otherwise the
    // first.
    const Case cases[] = {
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {MB_YESNO, IDYES},
        {MB_OK, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Enter once the box has the focus; a posted message is dispatched meanwhile.
        PostMessage(owner, WM_USER + 5, 0, 0);
        // MessageBox holds this thread until it is answered, so the key has to come from another
        // one, and only after the box is the active window.
        std::thread answer([] {
            EXPECT_TRUE(desktop::WaitForActiveTitle("提示"));
            desktop::XDo("key Return");
        });
        // The message posted above is still in the queue, as nothing has pumped since, so clearing
        // the log does not lose it. It is recorded when the loop inside MessageBox dispatches it,
        // and the count after the call is taken without pumping again.
        desktop::Log().clear();
        const int32_t got = MessageBox(owner, L"此操作将退出游戏，是否继续？", L"提示", c.type);
        answer.join();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(LogOf(owner, {WM_USER + 5}).size(), 1u);
    }
}

TEST_F(WindowTest, MessageBoxFromAWorkerThreadWaitsForTheAnswer) {
    TestWindow owner(RECT{200, 200, 600, 500});
    ShowWindow(owner, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(owner, true));
    // Zero stands for no answer yet, which works because the button identifiers are not zero.
    std::atomic<int32_t> answer{0};
    std::thread worker(
        [&] { answer = MessageBox(owner, L"question", L"caption", MB_YESNO | MB_DEFBUTTON2); });
    std::thread keys([] {
        EXPECT_TRUE(desktop::WaitForActiveTitle("caption"));
        desktop::XDo("key Return");
    });
    // The worker blocks in its MessageBox while this thread goes on pumping. Both threads are
    // joined before the answer is checked, and it must be No, the second button.
    EXPECT_TRUE(PumpUntil([&] { return answer != 0; }, 5000));
    keys.join();
    worker.join();
    EXPECT_EQ(answer, IDNO);
}

TEST_F(WindowTest, SystemMoveFollowsThePointerUntilTheButtonIsUp) {
    TestWindow w(RECT{300, 300, 600, 500});
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(w, true));
    desktop::XDo("mousemove 350 350 mousedown 1");
    // The press must have reached the window before the drag starts; it is then cleared from the
    // log with the rest, so that the last check sees only what arrives during and after the drag.
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_LBUTTONDOWN}).empty(); }));
    // The system move below does not return before the button is up, so these pointer moves have
    // to run alongside it. Their pauses add up to 0.5 s, which is why the call must take at least
    // 300 ms.
    desktop::XDo("sleep 0.2 mousemove 400 380 sleep 0.1 mousemove 450 400 sleep 0.2 mouseup 1",
                 true);
    desktop::Log().clear();
    const auto start = std::chrono::steady_clock::now();
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE + 2, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The pointer goes from (350, 350) to (450, 400), that is 100 to the right and 50 down, and
    // the window's corner goes the same way from (300, 300) to (400, 350) with its size kept.
    EXPECT_TRUE(desktop::WaitForRect(w, RECT{400, 350, 700, 550}));
    // The window manager's report reaches the window through the loop.
    RECT rect;
    EXPECT_TRUE(PumpUntil([&] {
        return GetWindowRect(w, rect) && rect == RECT{400, 350, 700, 550};
    }));
    EXPECT_FALSE(LogOf(w, {WM_MOVE}).empty());
    EXPECT_EQ(LogOf(w, {WM_MOVE}).back().lParam, MAKELPARAM(400, 350));
    // The mouse of the drag was the window manager's: the window saw none of it, so a window
    // that also follows the mouse by hand cannot move twice.
    Pump(200);
    EXPECT_TRUE(LogOf(w, {WM_MOUSEMOVE, WM_LBUTTONUP}).empty());
}

TEST_F(WindowTest, MinimisingTheOwnerTakesTheOwnedWindowAlong) {
    TestWindow owner(RECT{100, 100, 500, 400}, WS_EX_APPWINDOW);
    TestWindow owned(RECT{150, 150, 450, 350}, 0, owner);
    ShowWindow(owner, SW_SHOW);
    ShowWindow(owned, SW_SHOWNA);
    ASSERT_TRUE(desktop::WaitViewable(owned, true));
    ShowWindow(owner, SW_MINIMIZE);
    // The program's own view changes with the call, before the window manager has answered; the
    // server's view is waited for afterwards. Only the owner is told to minimise or restore, and
    // the owned window has to follow both times.
    EXPECT_TRUE(IsIconic(owner));
    EXPECT_TRUE(PumpUntil(
        [&] { return !desktop::ViewOf(owner).viewable && !desktop::ViewOf(owned).viewable; }));
    ShowWindow(owner, SW_RESTORE);
    EXPECT_FALSE(IsIconic(owner));
    EXPECT_TRUE(PumpUntil(
        [&] { return desktop::ViewOf(owner).viewable && desktop::ViewOf(owned).viewable; }));
    EXPECT_TRUE(desktop::IsAbove(owned, owner));
}

// The login window's road: a background, the login window it owns, the social window that one
// owns. However the background goes down (the program, the window manager as a taskbar does)
// and comes back (the program, _NET_ACTIVE_WINDOW as a panel sends it), all three go and come
// together, each in front of its owner. A window minimised on its own under a minimised owner
// comes back with it.
TEST_F(WindowTest, AChainOfOwnedWindowsGoesDownAndComesBackTogether) {
    TestWindow back(RECT{100, 100, 700, 500}, WS_EX_APPWINDOW);
    TestWindow login(RECT{100, 100, 700, 500}, WS_EX_TOOLWINDOW, back);
    TestWindow social(RECT{200, 200, 500, 400}, 0, login);
    ShowWindow(back, SW_SHOW);
    ShowWindow(login, SW_SHOW);
    ShowWindow(social, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(social, true));
    const auto xid = [](HWND w) { return std::to_string(platform::gtk::XWindowOf(w)); };
    // Builds a condition for PumpUntil that holds when all three windows have the given state, so
    // viewable(false) means that none is shown, not merely that one is missing. The inner lambda
    // outlives the call that makes it and therefore keeps its own copy of the argument.
    const auto viewable = [&](bool all) {
        return [&, all] {
            for (HWND w : {back.Handle(), login.Handle(), social.Handle()}) {
                if (desktop::ViewOf(w).viewable != all) {
                    return false;
                }
            }
            return true;
        };
    };
    struct Case {
        const char* what;
        bool bWindowManagerMinimises;
        bool bSocialMinimisedToo;
        bool bPanelRestores;
    };
    // The two ways down are each paired with the two ways up, and the social window is minimised
    // separately once for each way down. A case starts from the windows that the one before
    // brought back, so a chain restored only in part would also disturb the next case.
    const Case cases[] = {
        {"program down, program up", false, false, false},
        {"program down with the social window, panel up", false, true, true},
        {"window manager down, panel up", true, false, true},
        {"window manager down, program up", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bWindowManagerMinimises) {
            desktop::XDo("windowminimize " + xid(back));
        } else {
            ShowWindow(back, SW_MINIMIZE);
        }
        ASSERT_TRUE(PumpUntil(viewable(false)));
        // When the window manager minimises the window, the program learns of it only through its
        // loop, so the state is polled here and not read once.
        EXPECT_TRUE(PumpUntil([&] { return IsIconic(back); }));
        if (c.bSocialMinimisedToo) {
            // The window is already off the screen because of its owner, so this changes only its
            // own state. Restoring the background must clear that state too, without a call for
            // the social window.
            ShowWindow(social, SW_MINIMIZE);
        }
        // Cleared after the way down, so that the last WM_SIZE found for the social window belongs
        // to the restore.
        desktop::Log().clear();
        if (c.bPanelRestores) {
            desktop::XDo("windowactivate " + xid(back));
        } else {
            ShowWindow(back, SW_RESTORE);
        }
        ASSERT_TRUE(PumpUntil(viewable(true)));
        EXPECT_TRUE(PumpUntil([&] {
            return !IsIconic(back) && !IsIconic(social) && desktop::IsAbove(login, back) &&
                   desktop::IsAbove(social, login);
        }));
        if (c.bSocialMinimisedToo) {
            // Told that it is restored, with its size.
            const auto sized = LogOf(social, {WM_SIZE});
            // The social window spans 200 to 500 and 200 to 400, which gives the client size of
            // 300 x 200.
            ASSERT_FALSE(sized.empty());
            EXPECT_EQ(sized.back().wParam, WPARAM{SIZE_RESTORED});
            EXPECT_EQ(sized.back().lParam, MAKELPARAM(300, 200));
        }
    }
}

// Raising a window without activating it leaves the keyboard where it is, also when the
// active window is one it owns (the login window over its background).
TEST_F(WindowTest, RaisingWithoutActivationKeepsTheActiveWindow) {
    TestWindow back(RECT{100, 100, 700, 500}, WS_EX_APPWINDOW);
    TestWindow login(RECT{150, 150, 650, 450}, WS_EX_TOOLWINDOW, back);
    TestWindow other(RECT{120, 120, 620, 420});
    ShowWindow(back, SW_SHOW);
    ShowWindow(login, SW_SHOW);
    ShowWindow(other, SW_SHOWNA);
    ASSERT_TRUE(desktop::WaitViewable(other, true));
    SetForegroundWindow(login);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == login.Handle(); }));
    // The raise proves something only if the background is covered by the other window beforehand.
    ASSERT_TRUE(PumpUntil([&] { return desktop::IsAbove(other, back); }));
    desktop::Log().clear();
    SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(
        PumpUntil([&] { return desktop::IsAbove(back, other) && desktop::IsAbove(login, back); }));
    // An unwanted activation would arrive through the loop some time after the raise, so the
    // window system gets time for it before the foreground window and the log are checked.
    Pump(300);
    EXPECT_EQ(GetForegroundWindow(), login.Handle());
    EXPECT_TRUE(LogOf(back, {WM_ACTIVATE, WM_SETFOCUS}).empty());
}

TEST_F(WindowTest, CloseFromTheWindowManagerAsksTheWindowProcedure) {
    TestWindow w(RECT{100, 100, 300, 300});
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(desktop::WaitViewable(w, true));
    // The request comes from outside as the window manager's close button sends it, so the window
    // may refuse it in its procedure. Destruction has to be the procedure's answer to WM_CLOSE,
    // which the order of the two messages confirms.
    desktop::AskToClose(w);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_CLOSE}).empty(); }));
    // The test procedure leaves WM_CLOSE to DefWindowProc, which destroys.
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Messages(LogOf(w, {WM_CLOSE, WM_DESTROY})),
              (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}

// A web view in the login window lies over key-coloured pixels and is never cut.
TEST_F(WindowTest, ChildViewsStayWholeOverKeyColourAndARegionLimitsAll) {
    TestWindow w(RECT{800, 200, 1200, 500}, WS_EX_LAYERED);
    SetLayeredWindowAttributes(w, SKIN_COLOR_KEY, 0, LWA_COLORKEY);
    ShowWindow(w, SW_SHOWNA);
    desktop::Paint(w, SKIN_COLOR_KEY);
    // With the window at (800, 200), the view covers 850 to 950 across and 240 to 320 down on the
    // screen, so (900, 280) is its centre. The point (1100, 400) lies outside it in the key
    // colour, which must be cut and not drawn.
    GtkWidget* view = desktop::PutGreenView(w, 50, 40, 100, 80);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(gtkbackend::GetHooks().windowOfWidget(view), w.Handle());
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(900, 280) == RGB(0, 255, 0); }));
    EXPECT_NE(desktop::ScreenPixel(1100, 400), SKIN_COLOR_KEY);

    // A region keeps only its rectangle, children included.
    const RECT region{0, 0, 100, 300};
    SetWindowRgn(w, &region, true);
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(920, 280) != RGB(0, 255, 0); }));
    EXPECT_EQ(desktop::ScreenPixel(880, 280), RGB(0, 255, 0));
    SetWindowRgn(w, nullptr, true);
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(920, 280) == RGB(0, 255, 0); }));
}

// A window under a page view keeps pixels only for the strip above the view, shows them
// exactly, and paints what the view uncovers when it goes.
TEST_F(WindowTest, AWindowUnderAPageKeepsPixelsOnlyForWhatItShows) {
    TestWindow w(RECT{100, 100, 1300, 800});
    ShowWindow(w, SW_SHOWNA);
    desktop::Paint(w, RGB(200, 30, 40), [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{10, 5, 30, 20}, RGB(0, 0, 255));
    });
    // The window is 1200 x 700 and the view covers it from row 27 to the bottom, 27 + 673 = 700,
    // leaving a strip of 27 rows. The kept surface must have exactly the strip's size and not the
    // window's.
    GtkWidget* view = desktop::PutGreenView(w, 0, 27, 1200, 673);
    ASSERT_NE(view, nullptr);
    auto* system = platform::gtk::GtkWindowSystem::Instance();
    ASSERT_TRUE(PumpUntil([&] { return system->Find(w)->backArea == RECT{0, 0, 1200, 27}; }));
    ASSERT_NE(system->Find(w)->back, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(system->Find(w)->back), 1200);
    EXPECT_EQ(cairo_image_surface_get_height(system->Find(w)->back), 27);
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(600, 500) == RGB(0, 255, 0); }));
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(115, 110) == RGB(0, 0, 255); }));
    // These points sit on the edges, where a shift of one pixel would show. The blue mark ends at
    // client x = 30, so screen column 130 is the first one beside it. Row 126 is the last of the
    // strip and row 127 the first of the view, both in the window's last column, 1299.
    EXPECT_EQ(desktop::ScreenPixel(130, 110), RGB(200, 30, 40));
    EXPECT_EQ(desktop::ScreenPixel(1299, 126), RGB(200, 30, 40));
    EXPECT_EQ(desktop::ScreenPixel(1299, 127), RGB(0, 255, 0));

    // A part painted again, as a hover repaints a button.
    desktop::Paint(w, RGB(200, 30, 40), [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{10, 5, 30, 20}, RGB(255, 255, 0));
    });
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(115, 110) == RGB(255, 255, 0); }));

    // Without the view the window shows all of its own painting again.
    gtk_widget_hide(view);
    // With the view gone, the kept area must grow to the full 1200 x 700. The part that was
    // covered has to be painted afresh, as no pixels were held for it, and the mark must show its
    // latest colour, yellow.
    EXPECT_TRUE(PumpUntil([&] { return system->Find(w)->backArea == RECT{0, 0, 1200, 700}; }));
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(600, 500) == RGB(200, 30, 40); }));
    EXPECT_EQ(desktop::ScreenPixel(115, 110), RGB(255, 255, 0));
}

// Hidden windows give their pixels back; shown again, a painted window is painted again and a
// picture comes back as it was.
TEST_F(WindowTest, HiddenWindowsGiveTheirPixelsBackAndShowThemAgain) {
    auto* system = platform::gtk::GtkWindowSystem::Instance();
    TestWindow painted(RECT{100, 100, 500, 400});
    ShowWindow(painted, SW_SHOWNA);
    desktop::Paint(painted, RGB(10, 120, 200));
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(300, 250) == RGB(10, 120, 200); }));

    TestWindow layered(RECT{0, 0, 10, 10}, WS_EX_LAYERED);
    CImage picture;
    ASSERT_TRUE(picture.Create(300, 200, 32, true));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = picture.GetPixelAddress(x, y);
            if (x >= 150) {
                // Gives nearly every pixel its own value, blue from the row and green from the
                // column modulo 256, so a shift or a wrong row length shows up after the picture
                // has been put away and brought back. Screen point (1000, 150) is picture point
                // (200, 50), hence RGB(7, 200, 50). The left half stays unwritten.
                p[0] = static_cast<uint8_t>(y), p[1] = static_cast<uint8_t>(x), p[2] = 7;
                p[3] = 255;
            }
        }
    }
    ASSERT_TRUE(desktop::ShowPicture(layered, picture, 800, 100));
    ASSERT_TRUE(desktop::WaitForRect(layered, RECT{800, 100, 1100, 300}));
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(1000, 150) == RGB(7, 200, 50); }));

    ShowWindow(painted, SW_HIDE);
    ShowWindow(layered, SW_HIDE);
    // Both surfaces must be gone as soon as the window is hidden. A painted window can be asked to
    // paint again, but nobody could redraw the picture, so its content is put aside in stowed
    // first and that store must not be empty.
    EXPECT_EQ(system->Find(painted)->back, nullptr);
    EXPECT_EQ(system->Find(layered)->back, nullptr);
    EXPECT_FALSE(system->Find(layered)->stowed.bytes.empty());
    EXPECT_TRUE(desktop::WaitViewable(layered, false));

    desktop::Log().clear();
    ShowWindow(painted, SW_SHOWNA);
    ShowWindow(layered, SW_SHOWNA);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(painted, {WM_PAINT}).empty(); }));
    EXPECT_TRUE(PumpUntil([] { return desktop::ScreenPixel(300, 250) == RGB(10, 120, 200); }));
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(1000, 150) == RGB(7, 200, 50); }));
    // The window's last pixel, picture point (299, 199): 299 - 256 = 43 for green and 199 for
    // blue. The two points below are neighbours in one row and differ by one in green.
    EXPECT_EQ(desktop::ScreenPixel(1099, 299), RGB(7, 43, 199));  // (299 mod 256, 199)
    EXPECT_EQ(desktop::ScreenPixel(1049, 200), RGB(7, 249, 100));
    EXPECT_EQ(desktop::ScreenPixel(1050, 200), RGB(7, 250, 100));
    EXPECT_TRUE(LogOf(layered, {WM_PAINT}).empty());
    // Still cut where it is transparent: a click there reaches what is beneath.
    EXPECT_TRUE(system->Find(layered)->stowed.bytes.empty());
    EXPECT_TRUE(system->Find(layered)->shaped);
}

// The shared memory segments of this process: the Rss of its System V mappings, in bytes.
size_t SharedImageBytes() {
    FILE* f = fopen("/proc/self/smaps", "r");
    if (!f) {
        return 0;
    }
    size_t total = 0;
    bool shared = false;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char first[128] = {};
        if (sscanf(line, "%127s", first) != 1) {
            continue;
        }
        // A mapping starts with its address range, and the lines about it start with a name ending
        // in a colon, such as "Rss:". The flag set at a mapping's first line therefore holds for
        // the lines after it until the next mapping starts.
        if (first[strlen(first) - 1] != ':') {  // a mapping's first line
            shared = strstr(line, "/SYSV") != nullptr;
            continue;
        }
        unsigned long kb = 0;
        if (shared && sscanf(line, "Rss: %lu kB", &kb) == 1) {
            total += kb * 1024;
        }
    }
    fclose(f);
    return total;
}

// A whole large window goes to the X server without a copy through shared memory.
TEST_F(WindowTest, LargePaintsReachTheServerWithoutSharedMemoryCopies) {
    // Measured before the window exists, because earlier tests may have left segments mapped; only
    // the growth counts. A full copy would take 7,200,000 bytes, well above the 1 MiB allowed at
    // the end.
    const size_t before = SharedImageBytes();
    TestWindow w(RECT{0, 0, 1800, 1000});
    ShowWindow(w, SW_SHOWNA);
    desktop::Paint(w, RGB(90, 60, 30));
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(1700, 900) == RGB(90, 60, 30); }));
    // A second colour, so that the wait after it cannot be satisfied by what the first paint left
    // on the screen.
    desktop::Paint(w, RGB(30, 60, 90));
    ASSERT_TRUE(PumpUntil([] { return desktop::ScreenPixel(1700, 900) == RGB(30, 60, 90); }));
    EXPECT_EQ(desktop::ScreenPixel(0, 0), RGB(30, 60, 90));
    // A full copy would be 1800 x 1000 x 4 bytes.
    EXPECT_LT(SharedImageBytes(), before + 1024 * 1024);
}

TEST_F(WindowTest, LeftButtonStateIsReadFromThePointer) {
    // The test creates no window, so the state must come from the server and not from input
    // messages. A negative value is the high bit of the result, which means held down. The button
    // and the key are released again, as a held one would carry over into later tests.
    desktop::XDo("mousemove 1000 700 mousedown 1");
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    desktop::XDo("mouseup 1");
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    POINT p;
    ASSERT_TRUE(GetCursorPos(p));
    EXPECT_EQ(p, (POINT{1000, 700}));
    desktop::XDo("keydown ctrl");
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
    desktop::XDo("keyup ctrl");
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST_F(WindowTest, ActivationAndWheelBecomeMessages) {
    TestWindow first(RECT{100, 100, 400, 300});
    TestWindow second(RECT{500, 100, 800, 300});
    ShowWindow(first, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first.Handle(); }));
    desktop::Log().clear();
    // The second window is made the foreground window while still hidden and shown right after,
    // and must end up active all the same.
    SetForegroundWindow(second);
    ShowWindow(second, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == second.Handle(); }));
    const auto lost = LogOf(first, {WM_ACTIVATE, WM_KILLFOCUS});
    // Each side gets exactly two messages, the activation before the focus. The low word of the
    // first one's wParam tells losing from gaining the activation.
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(LOWORD(lost[0].wParam), WA_INACTIVE);
    const auto won = LogOf(second, {WM_ACTIVATE, WM_SETFOCUS});
    ASSERT_EQ(won.size(), 2u);
    EXPECT_EQ(LOWORD(won[0].wParam), WA_ACTIVE);

    // Button 5 is the wheel turned down by one notch in X, which becomes a delta of -120. Unlike
    // the button messages, WM_MOUSEWHEEL carries screen coordinates: client coordinates would have
    // given (100, 50).
    desktop::XDo("mousemove 600 150 click 5");
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(second, {WM_MOUSEWHEEL}).empty(); }));
    const auto wheel = LogOf(second, {WM_MOUSEWHEEL}).front();
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel.wParam), -120);
    EXPECT_EQ(wheel.lParam, MAKELPARAM(600, 150));  // on the screen
}

// Input that goes straight to a child view is offered to the loop's filter.
TEST_F(WindowTest, TheLoopsFilterIsOfferedInputOfChildViews) {
    EXPECT_EQ(gtkbackend::GetHooks().preTranslate, nullptr);
    // Static, because the filter below captures nothing and can reach only such a variable. It is
    // cleared first, as it keeps its content when the test is repeated in one process.
    static std::vector<UINT> offered;
    offered.clear();
    SetMessageFilter(
        [](MSG& msg, void*) {
            offered.push_back(msg.message);
            return msg.message == WM_KEYDOWN;
        },
        nullptr);
    ASSERT_NE(gtkbackend::GetHooks().preTranslate, nullptr);
    MSG key;
    key.message = WM_KEYDOWN;
    // The hook must hand back the filter's own answer: true for the key press, which the filter
    // claims, and false for the release. Both are offered to it, in order.
    EXPECT_TRUE(gtkbackend::GetHooks().preTranslate(key));
    key.message = WM_KEYUP;
    EXPECT_FALSE(gtkbackend::GetHooks().preTranslate(key));
    EXPECT_EQ(offered, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    // The filter serves the whole process, so it is removed before the test ends; later tests
    // would otherwise have their key presses claimed by it.
    SetMessageFilter(nullptr, nullptr);
    EXPECT_EQ(gtkbackend::GetHooks().preTranslate, nullptr);
}
}  // namespace

// GoogleTest takes ownership of the registered environment and deletes it, so it is created with
// new and not freed here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Desktop);
    return RUN_ALL_TESTS();
}
