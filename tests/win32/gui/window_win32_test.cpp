// The window system over user32 on a desktop (under Wine on an X display): the messages of
// creation and placement, painting through the back buffer, posting from another thread into
// the loop, and the shapes of layered and limited windows, read back from the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window_backend.h"
#include "screen_pixels.h"

namespace {

// One recorded message. The window is kept with it because a test may have several windows sharing
// the same procedure.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen> g_seen;
HWND g_created = nullptr;           // what CreateWindowEx has returned so far
bool g_createdBeforeCreate = true;  // whether it had returned when WM_CREATE came
// What a WM_PAINT draws, for whichever window gets it. When it is empty, the window shows its
// class colour.
std::function<void(HWND, HDC, const RECT&)> g_paint;
// The area of each WM_PAINT that got a device context, in order, in the coordinates the procedure
// sees.
std::vector<RECT> g_paintAreas;

// Other messages, such as plain mouse moves, are left out, so a test can check the exact number
// and order of those that remain.
bool Interesting(UINT m) {
    return m == WM_CREATE || m == WM_SIZE || m == WM_MOVE || m == WM_DESTROY || m >= WM_USER ||
           m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_MOUSEHOVER || m == WM_MOUSELEAVE;
}

// The procedure of every test window. It records first and then lets DefWindowProc act, except for
// painting and erasing, which it handles itself.
LRESULT Record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (Interesting(m)) {
        g_seen.push_back(Seen{w, m, wp, lp});
    }
    // Make clears g_created before it creates a window, so a null here means that CreateWindowEx
    // has not returned yet.
    if (m == WM_CREATE && g_created == nullptr) {
        g_createdBeforeCreate = false;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, ps);
        if (dc) {
            g_paintAreas.push_back(ps.rcPaint);
            if (g_paint) {
                g_paint(w, dc, ps.rcPaint);
            }
        }
        // EndPaint is called even when BeginPaint gave no device context, so the two stay paired.
        EndPaint(w, ps);
        return 0;
    }
    if (m == WM_ERASEBKGND) {
        return 1;  // the back buffer starts in the class colour
    }
    return DefWindowProc(w, m, wp, lp);
}

// The background belongs to the class, so each colour needs a class of its own, registered at its
// first use and found again later. The names count up: BriselTest0, BriselTest1. Use the returned
// pointer before asking for another colour, since a growing vector may move its strings. A failed
// registration returns null and is not remembered.
const wchar_t* ClassFor(COLORREF background) {
    static std::vector<std::pair<COLORREF, std::wstring>> made;
    for (const auto& [colour, name] : made) {
        if (colour == background) {
            return name.c_str();
        }
    }
    WNDCLASS c;
    // Without CS_DBLCLKS the second press of a double click would arrive as another
    // WM_LBUTTONDOWN.
    c.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    c.lpfnWndProc = &Record;
    c.iconId = 151;  // not in the test program: the class still registers
    c.background = background;
    c.className = L"BriselTest" + std::to_wstring(made.size());
    if (!RegisterClass(c)) {
        return nullptr;
    }
    made.emplace_back(background, c.className);
    return made.back().second.c_str();
}

class Win32Window : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::window::InstallDesktopWindowSystem()); }
    void SetUp() override {
        g_seen.clear();
        g_paintAreas.clear();
        g_paint = nullptr;
        g_created = nullptr;
        g_createdBeforeCreate = true;
    }
    // Some windows are gone by now, destroyed by the test or along with their owner, hence the
    // check.
    void TearDown() override {
        for (HWND w : m_windows) {
            if (IsWindow(w)) {
                DestroyWindow(w);
            }
        }
        g_paint = nullptr;
    }
    // The rectangle gives edges on the screen, and the call gets a width and height made from
    // them. Creation messages arrive inside CreateWindowEx, which is why g_created is cleared
    // before it and set after. A window that was made is destroyed in TearDown; a failure returns
    // null.
    HWND Make(DWORD exStyle, DWORD style, RECT at, COLORREF background, HWND owner = nullptr) {
        const wchar_t* name = ClassFor(background);
        if (!name) {
            return nullptr;
        }
        g_created = nullptr;
        HWND w = CreateWindowEx(exStyle, name, L"测试", style, at.left, at.top, RectWidth(at),
                                RectHeight(at), owner, nullptr);
        g_created = w;
        if (w) {
            m_windows.push_back(w);
        }
        return w;
    }
    // A copy, so messages that come in later do not change what a test is checking.
    std::vector<Seen> Of(HWND w) const {
        std::vector<Seen> out;
        for (const Seen& s : g_seen) {
            if (s.window == w) {
                out.push_back(s);
            }
        }
        return out;
    }
    std::vector<HWND> m_windows;
};

// A COLORREF has red in its lowest byte, the pixels read back have it in the third. RGB(10, 20,
// 30) is 0x1E140A as a COLORREF and 0x0A141E here.
uint32_t Rgb(COLORREF c) {
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

TEST_F(Win32Window, CreationSendsCreateSizeAndMoveBeforeItReturns) {
    HWND w = Make(0, WS_POPUP, RECT{120, 130, 320, 230}, RGB(255, 255, 255));
    ASSERT_TRUE(w);
    EXPECT_FALSE(g_createdBeforeCreate) << "WM_CREATE came before CreateWindowEx returned";
    const std::vector<Seen> seen = Of(w);
    // Exactly three: the window is created hidden, and the messages outside the recorded kinds do
    // not count.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, WM_CREATE);
    EXPECT_EQ(seen[1].message, WM_SIZE);
    EXPECT_EQ(seen[1].lParam, MAKELPARAM(200, 100)) << "client width and height";
    EXPECT_EQ(seen[2].message, WM_MOVE);
    EXPECT_EQ(seen[2].lParam, MAKELPARAM(120, 130)) << "client origin on the screen";

    g_seen.clear();
    ASSERT_TRUE(MoveWindow(w, -40, 300, 220, 90, false));
    bool moved = false;
    bool sized = false;
    for (const Seen& s : Of(w)) {
        // -40 travels as 0xFFD8 in the low word, and reading it unsigned would give 65496. All
        // messages are searched because the test does not fix the order of move and size.
        moved |=
            s.message == WM_MOVE && GET_X_LPARAM(s.lParam) == -40 && GET_Y_LPARAM(s.lParam) == 300;
        sized |= s.message == WM_SIZE && s.lParam == MAKELPARAM(220, 90);
    }
    EXPECT_TRUE(moved) << "a negative coordinate keeps its sign in the signed words";
    EXPECT_TRUE(sized);
    RECT client;
    ASSERT_TRUE(GetClientRect(w, client));
    EXPECT_EQ(client, (RECT{0, 0, 220, 90}));
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(w, origin));
    // A popup without a border has its client area at the window's own corner, so both origins
    // agree.
    EXPECT_EQ(origin, (POINT{-40, 300}));
    EXPECT_EQ(GetWindowText(w), L"测试");
}

TEST_F(Win32Window, DestroyingAWindowDestroysTheWindowsItOwnsFirst) {
    HWND owner = Make(0, WS_POPUP, RECT{0, 0, 50, 50}, RGB(255, 255, 255));
    HWND owned = Make(0, WS_POPUP, RECT{10, 10, 40, 40}, RGB(255, 255, 255), owner);
    ASSERT_TRUE(owner && owned);
    EXPECT_EQ(GetParent(owned), owner);
    EXPECT_EQ(GetParent(owner), nullptr);
    g_seen.clear();
    // Only the owner is destroyed by name; the owned window must go with it, and its WM_DESTROY
    // must come first.
    ASSERT_TRUE(DestroyWindow(owner));
    std::vector<HWND> destroyed;
    for (const Seen& s : g_seen) {
        if (s.message == WM_DESTROY) {
            destroyed.push_back(s.window);
        }
    }
    EXPECT_EQ(destroyed, (std::vector<HWND>{owned, owner}));
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(Win32Window, PaintingShowsTheBackBufferAndAPartialPaintKeepsTheRest) {
    CImage picture;
    // Two pixels of three bytes each, blue first, so byte 1 is green and byte 0 is blue.
    ASSERT_TRUE(picture.Create(2, 1, 24, false));
    picture.GetPixelAddress(0, 0)[1] = 255;  // green, then blue
    picture.GetPixelAddress(1, 0)[0] = 255;
    COLORREF fill = RGB(255, 0, 0);
    // The fill colour is captured by reference, so changing the variable later changes what the
    // next paint draws. The fill takes columns 0 to 39. The picture's two pixels are stretched to
    // 20 columns each, green 40 to 59 and blue 60 to 79, and the columns from 80 on stay undrawn.
    g_paint = [&](HWND, HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{0, 0, 40, 40}, fill);
        picture.StretchBlt(dc, 40, 0, 40, 40, 0, 0, 2, 1);
    };
    HWND w = Make(WS_EX_TOPMOST, WS_POPUP, RECT{200, 200, 300, 240}, RGB(10, 20, 30));
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNA);
    ASSERT_TRUE(UpdateWindow(w));
    screen::Pump();
    std::vector<uint32_t> px;
    ASSERT_TRUE(screen::Read(w, 0, 0, 100, 40, px));
    // Pixels are found at row * 100 + column, since the area read is 100 wide.
    EXPECT_EQ(px[5 * 100 + 5], 0xFF0000u) << "filled";
    EXPECT_EQ(px[5 * 100 + 45], 0x00FF00u) << "the picture's left half";
    EXPECT_EQ(px[5 * 100 + 75], 0x0000FFu) << "the picture's right half";
    EXPECT_EQ(px[5 * 100 + 90], Rgb(RGB(10, 20, 30))) << "unpainted: the class colour";

    // A small invalid area across the fill's edge: only it is painted again, and what the
    // procedure draws there lands at its place in the window.
    g_paintAreas.clear();
    fill = RGB(255, 255, 0);
    // The right and bottom edges are exclusive: columns 35 to 44 and rows 12 to 17, five columns
    // on each side of the fill's edge at 40.
    const RECT small{35, 12, 45, 18};
    ASSERT_TRUE(InvalidateRect(w, &small, false));
    ASSERT_TRUE(UpdateWindow(w));
    ASSERT_EQ(g_paintAreas.size(), 1u);
    EXPECT_EQ(g_paintAreas[0], small);
    ASSERT_TRUE(screen::Read(w, 0, 0, 100, 40, px));
    EXPECT_EQ(px[12 * 100 + 35], 0xFFFF00u) << "the invalid area's first pixel, filled anew";
    EXPECT_EQ(px[17 * 100 + 39], 0xFFFF00u) << "the fill's last column in it";
    EXPECT_EQ(px[17 * 100 + 44], 0x00FF00u) << "the picture's first columns in it";
    // The procedure fills the whole square yellow again, so red just outside the area shows that
    // the drawing was clipped to it.
    EXPECT_EQ(px[11 * 100 + 35], 0xFF0000u) << "above it the first paint stays";
    EXPECT_EQ(px[12 * 100 + 34], 0xFF0000u) << "beside it too";
}

TEST_F(Win32Window, PostedMessagesFromAnotherThreadPassTheLoopsFilter) {
    HWND w = Make(0, WS_POPUP, RECT{0, 0, 20, 20}, RGB(0, 0, 0));
    ASSERT_TRUE(w);
    g_seen.clear();
    struct Filter {
        std::vector<UINT> offered;
        // Counts the application's messages as they pass and stops WM_USER + 2. Returning true
        // means that the message is not dispatched.
        static bool Offer(MSG& m, void* context) {
            auto* self = static_cast<Filter*>(context);
            if (m.message >= WM_USER) {
                self->offered.push_back(m.message);
            }
            return m.message == WM_USER + 2;  // handled: goes no further
        }
    } filter;
    std::thread poster([w] {
        PostMessage(w, WM_USER + 1, 11, -5);
        PostMessage(w, WM_USER + 2, 0, 0);
        PostMessage(nullptr, WM_USER + 3, 0, 0);  // for the loop, no window
        PostMessage(w, WM_USER + 4, 0, 0);
        // The quit is posted from the other thread as well and must end this thread's loop, after
        // the messages posted before it.
        PostQuitMessage(7);
    });
    // The program's loop: the filter first, then translation and dispatch.
    SetMessageFilter(&Filter::Offer, &filter);
    MSG msg;
    std::vector<HWND> targets;
    int32_t got = 0;
    // GetMessage returns 0 for WM_QUIT, which ends the loop with msg still holding that message
    // and its exit code.
    while ((got = GetMessage(msg, nullptr, 0, 0)) > 0) {
        if (msg.message >= WM_USER) {
            targets.push_back(msg.hwnd);
        }
        if (!Filter::Offer(msg, &filter)) {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
    }
    // The filter is a local object, so its address must not stay installed after the test.
    SetMessageFilter(nullptr, nullptr);
    poster.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(msg.wParam, 7u) << "the exit code rides on WM_QUIT";
    // Each message is offered once, by the loop's own call: GetMessage does not pass it through
    // the installed filter as well.
    EXPECT_EQ(filter.offered,
              (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
    EXPECT_EQ(targets, (std::vector<HWND>{w, w, nullptr, w}));
    const std::vector<Seen> seen = Of(w);
    // WM_USER + 2 was stopped by the filter and WM_USER + 3 had no window, so two of the four
    // arrive.
    ASSERT_EQ(seen.size(), 2u) << "the handled message did not reach the window";
    EXPECT_EQ(seen[0].message, WM_USER + 1);
    EXPECT_EQ(seen[0].wParam, 11u);
    EXPECT_EQ(seen[0].lParam, -5);
    EXPECT_EQ(seen[1].message, WM_USER + 4);
}

// A green window with a second one over it whose left half is the key colour (a layered
// window) or outside its region: there the green one shows.
TEST_F(Win32Window, TheColourKeyAndTheRegionLetTheWindowBelowShow) {
    const RECT place{400, 100, 500, 140};
    HWND below = Make(WS_EX_TOPMOST, WS_POPUP, place, RGB(0, 255, 0));
    ASSERT_TRUE(below);
    ShowWindow(below, SW_SHOWNA);
    UpdateWindow(below);
    // Set after the lower window has been painted, so that one shows its green class colour.
    g_paint = [](HWND, HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{0, 0, 50, 40}, SKIN_COLOR_KEY);
        FillSolidRect(dc, RECT{50, 0, 100, 40}, RGB(255, 0, 0));
    };
    struct Case {
        const char* name;
        DWORD exStyle;
    };
    // The same picture is tried twice. In the layered window the key colour is see-through; in the
    // other the region cuts off the left half, key colour and all.
    for (const Case& c : {Case{"colour key", WS_EX_LAYERED}, Case{"region", 0}}) {
        SCOPED_TRACE(c.name);
        HWND over = Make(WS_EX_TOPMOST | c.exStyle, WS_POPUP, place, RGB(0, 0, 0));
        ASSERT_TRUE(over);
        if (c.exStyle & WS_EX_LAYERED) {
            ASSERT_TRUE(SetLayeredWindowAttributes(over, SKIN_COLOR_KEY, 255, LWA_COLORKEY));
        } else {
            const RECT right{50, 0, 100, 40};
            ASSERT_TRUE(SetWindowRgn(over, &right, false));
        }
        ShowWindow(over, SW_SHOWNA);
        UpdateWindow(over);
        screen::Pump();
        std::vector<uint32_t> px;
        // Read from the screen and not from the window, because the question is what shows once
        // both windows are combined.
        ASSERT_TRUE(screen::Read(nullptr, place.left, place.top, 100, 40, px));
        EXPECT_EQ(px[20 * 100 + 10], 0x00FF00u) << "left half: the window below";
        EXPECT_EQ(px[20 * 100 + 90], 0xFF0000u) << "right half: the window over it";
        // Removed before the next case, which puts its window at the same place.
        DestroyWindow(over);
        screen::Pump();
    }
}

// The first screen of the client: both windows shown off-screen, the owned one placed on the
// screen without a redraw, then its owner after it. The owned window is above its owner and
// painted, as Windows keeps it; under Wine, an X window is mapped only when it comes on screen,
// so the owner is mapped last, and a window shown without a redraw has no picture of its own.
TEST_F(Win32Window, AnOwnedWindowShownBeforeItsOwnerIsAboveItAndPainted) {
    const RECT offscreen{-2000, -2000, -1900, -1960};
    // The owner has a taskbar button, as the background window has: a window manager's window.
    HWND owner = Make(WS_EX_APPWINDOW, WS_POPUP, offscreen, RGB(0, 255, 0));
    ASSERT_TRUE(owner);
    HWND owned = Make(0, WS_POPUP, offscreen, RGB(0, 0, 0), owner);
    ASSERT_TRUE(owned);
    // Just the owned window draws. Its class colour is black and the owner's is green, so one
    // pixel tells the outcomes apart: red is right, black is unpainted, green means that the owner
    // lies on top.
    g_paint = [owned](HWND w, HDC dc, const RECT&) {
        if (w == owned) {
            FillSolidRect(dc, RECT{0, 0, 100, 40}, RGB(255, 0, 0));
        }
    };
    for (HWND w : {owner, owned}) {
        SetWindowPos(w, HWND_TOP, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        ShowWindow(w, SW_SHOWNORMAL);
        UpdateWindow(w);
    }
    screen::Pump();
    const UINT flags = SWP_NOSIZE | SWP_NOREDRAW | SWP_SHOWWINDOW;
    ShowWindow(owned, SW_HIDE);
    ASSERT_TRUE(SetWindowPos(owned, HWND_TOP, 600, 300, 0, 0, flags));
    ShowWindow(owned, SW_SHOWNORMAL);
    // HWND_TOP is asked for the owner after the owned window, and still the owner must not end up
    // above it.
    ASSERT_TRUE(SetWindowPos(owner, HWND_TOP, 600, 300, 0, 0, flags));
    ShowWindow(owner, SW_SHOWNORMAL);
    // Showing the windows involves the window manager, which answers in its own time. The five
    // rounds take at least a second and a half, since each Pump lasts 200 ms or more.
    for (int i = 0; i < 5; ++i) {
        screen::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<uint32_t> px;
    ASSERT_TRUE(screen::Read(nullptr, 600, 300, 100, 40, px));
    EXPECT_EQ(px[20 * 100 + 50], 0xFF0000u)
        << "the owned window, painted, over its owner (green) and not left unpainted";
}

TEST_F(Win32Window, ALayeredPictureSetsTheWindowsPlaceAndSize) {
    HWND w = Make(WS_EX_LAYERED | WS_EX_TOPMOST, WS_POPUP, RECT{0, 0, 10, 10}, RGB(0, 0, 0));
    ASSERT_TRUE(w);
    CImage picture;
    ASSERT_TRUE(picture.Create(60, 30, 32, true));
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            // Blue, green, red, alpha is the byte order, so bytes 2 and 3 make an opaque red.
            uint8_t* p = picture.GetPixelAddress(x, y);
            p[2] = 255;  // opaque red
            p[3] = 255;
        }
    }
    ShowWindow(w, SW_SHOWNA);
    const POINT at{600, 300};
    const POINT source{0, 0};
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    // With no size given, the window takes that of the picture: 10 x 10 at the origin becomes 60 x
    // 30 at (600, 300), so its edges end at 660 and 330.
    ASSERT_TRUE(UpdateLayeredWindow(w, &at, nullptr, &picture, &source, 0, &blend, ULW_ALPHA));
    RECT placed;
    ASSERT_TRUE(GetWindowRect(w, placed));
    EXPECT_EQ(placed, (RECT{600, 300, 660, 330}));
    screen::Pump();
    std::vector<uint32_t> px;
    ASSERT_TRUE(screen::Read(nullptr, 600, 300, 60, 30, px));
    EXPECT_EQ(px[15 * 60 + 30], 0xFF0000u);
    EXPECT_FALSE(
        UpdateLayeredWindow(nullptr, &at, nullptr, &picture, &source, 0, &blend, ULW_ALPHA));
}

// Runs the program's loop until the window has seen message or a second has passed.
bool LoopUntil(HWND w, UINT message) {
    std::atomic<bool> done{false};
    // GetMessage waits without a limit, so this thread posts a message to wake the loop after
    // about a second. It posts when the loop has ended early too, which is why the loop's end has
    // more to collect.
    std::thread guard([w, &done] {
        for (int i = 0; i < 100 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        PostMessage(w, WM_USER + 99, 0, 0);
    });
    bool seen = false;
    MSG msg;
    while (!seen && GetMessage(msg, nullptr, 0, 0) > 0) {
        TranslateMessage(msg);
        DispatchMessage(msg);
        // The whole record is searched, so a message from before the call counts as well. Clear
        // g_seen first when an earlier one could match.
        for (const Seen& s : g_seen) {
            seen |= s.window == w && s.message == message;
        }
        if (msg.message == WM_USER + 99) {
            break;
        }
    }
    // Ends the guard's wait at its next step. The join must come before the return, because the
    // guard refers to the local flag.
    done = true;
    guard.join();
    screen::Pump();  // the guard's message, when it came after
    return seen;
}

TEST_F(Win32Window, MouseInputAndTrackingReachTheWindowAsMessages) {
    HWND w = Make(WS_EX_TOPMOST, WS_POPUP, RECT{700, 500, 800, 560}, RGB(0, 0, 0));
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNA);
    UpdateWindow(w);
    // The window's corner is at (700, 500), so the pointer stands at (30, 10) in its client area.
    // The pump lets the move's own messages pass before the record is cleared.
    screen::MoveCursor(730, 510);
    screen::Pump();
    g_seen.clear();
    screen::Click(2);
    ASSERT_TRUE(LoopUntil(w, WM_LBUTTONDBLCLK));
    std::vector<Seen> clicks;
    for (const Seen& s : Of(w)) {
        if (s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONDBLCLK) {
            clicks.push_back(s);
        }
    }
    // The double click replaces the second press and is not an extra message, so two presses give
    // two entries.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(clicks[1].message, WM_LBUTTONDBLCLK) << "the class has CS_DBLCLKS";
    EXPECT_EQ(clicks[0].lParam, MAKELPARAM(30, 10)) << "the client point";
    EXPECT_TRUE(clicks[0].wParam & MK_LBUTTON);

    TRACKMOUSEEVENT track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = w;
    track.dwHoverTime = 50;
    ASSERT_TRUE(TrackMouseEvent(track));
    EXPECT_TRUE(LoopUntil(w, WM_MOUSEHOVER)) << "the pointer rests in the window";
    // Asked for again because a tracking request is used up once its message has come.
    ASSERT_TRUE(TrackMouseEvent(track));
    screen::MoveCursor(10, 10);
    EXPECT_TRUE(LoopUntil(w, WM_MOUSELEAVE)) << "the pointer left the window";
}

// At a scaled resolution (ctest win32_window_144 runs this in a prefix at 144 dpi) a per-monitor
// aware window lives in physical pixels while the port speaks in logical ones.
TEST_F(Win32Window, AtAScaledResolutionTheFormsWorkInLogicalPixels) {
    if (!screen::PerMonitorAware(true)) {
        GTEST_SKIP() << "the system has no per-monitor awareness";
    }
    struct Restore {
        // The destructor puts the awareness back however the test ends, including by a skip or a
        // failed ASSERT, so the tests after it run as before.
        ~Restore() { screen::PerMonitorAware(false); }
    } restore;
    const uint32_t dpi = screen::Resolution();
    // At 96 dpi logical and physical pixels are the same, and the checks below would prove
    // nothing.
    if (dpi == 96) {
        GTEST_SKIP() << "the screen is at 96 dpi (win32_window_144 runs this case at 144)";
    }
    // The expected physical edge, worked out here apart from the port: rounded up, for zero and
    // positive values. At 144 dpi 5 is 7.5 and gives (720 + 95) / 96 = 8. The 64-bit product
    // cannot overflow.
    const auto phys = [dpi](int32_t v) {
        return static_cast<int32_t>((int64_t{v} * dpi + 95) / 96);
    };
    g_paint = [](HWND, HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{0, 0, 200, 100}, RGB(255, 0, 0));
        FillSolidRect(dc, RECT{10, 10, 20, 20}, RGB(0, 0, 255));
    };
    HWND w = Make(WS_EX_TOPMOST, WS_POPUP, RECT{100, 60, 300, 160}, RGB(0, 0, 0));
    ASSERT_TRUE(w);
    std::vector<LPARAM> sizes;
    for (const Seen& seen : Of(w)) {
        if (seen.message == WM_SIZE) {
            sizes.push_back(seen.lParam);
        }
    }
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), MAKELPARAM(200, 100)) << "WM_SIZE in logical pixels";

    int32_t r[4];
    ASSERT_TRUE(screen::WindowRect(w, r));
    // At 144 dpi the window stands at (150, 90) and is 300 x 150 for the system, while the port's
    // calls below still report 200 x 100 at (100, 60).
    EXPECT_EQ(r[0], phys(100));
    EXPECT_EQ(r[1], phys(60));
    EXPECT_EQ(r[2] - r[0], phys(200));
    EXPECT_EQ(r[3] - r[1], phys(100));
    RECT client;
    ASSERT_TRUE(GetClientRect(w, client));
    EXPECT_EQ(client, (RECT{0, 0, 200, 100}));
    RECT placed;
    ASSERT_TRUE(GetWindowRect(w, placed));
    EXPECT_EQ(placed, (RECT{100, 60, 300, 160}));
    POINT p{10, 10};
    ASSERT_TRUE(ClientToScreen(w, p));
    EXPECT_EQ(p, (POINT{110, 70}));
    ASSERT_TRUE(ScreenToClient(w, p));
    EXPECT_EQ(p, (POINT{10, 10}));
    RECT work;
    int32_t area[4];
    ASSERT_TRUE(GetWorkArea(work) && screen::WorkArea(area));
    // The left edge is rounded up into the work area, which can pass the physical edge by a pixel:
    // 61 at 144 dpi becomes logical 41, which begins at 62.
    EXPECT_LE(phys(work.left), area[0] + 1);
    EXPECT_LE(phys(work.right), area[2]) << "a window in the logical work area stays inside";
    EXPECT_GT(phys(work.right + 1), area[2]) << "and the work area is not smaller than it need be";

    // Drawn at the resolution: the blue square's edges at the physical edges of its pixels.
    ShowWindow(w, SW_SHOWNA);
    ASSERT_TRUE(UpdateWindow(w));
    screen::Pump();
    std::vector<uint32_t> px;
    const int32_t width = phys(200);
    ASSERT_TRUE(screen::Read(w, 0, 0, width, phys(100), px));
    const auto at = [&](int32_t x, int32_t y) { return px[static_cast<size_t>(y * width + x)]; };
    // At 144 dpi the square covers physical 15 to 29 both ways, so these four points are its first
    // and last pixels and their red neighbours at 14 and 30. An unscaled or blurred drawing would
    // fail here.
    EXPECT_EQ(at(phys(10), phys(10)), 0x0000FFu);
    EXPECT_EQ(at(phys(20) - 1, phys(20) - 1), 0x0000FFu);
    EXPECT_EQ(at(phys(10) - 1, phys(10)), 0xFF0000u);
    EXPECT_EQ(at(phys(20), phys(20) - 1), 0xFF0000u);
    EXPECT_EQ(at(width - 1, phys(100) - 1), 0xFF0000u) << "the whole client area is drawn";

    // The system's physical mouse point reaches the form as the logical pixel that holds it; a
    // port message in logical pixels arrives as it was sent.
    g_seen.clear();
    // At 144 dpi logical 30 covers physical 45 and 46, so the extra pixel must still give 30.
    screen::Send(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(phys(30) + 1, phys(20)));
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 9));
    std::vector<LPARAM> clicks;
    for (const Seen& seen : Of(w)) {
        if (seen.message == WM_LBUTTONDOWN) {
            clicks.push_back(seen.lParam);
        }
    }
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], MAKELPARAM(30, 20));
    EXPECT_EQ(clicks[1], MAKELPARAM(7, 9));

    // A logical invalid area is painted as it was given.
    g_paintAreas.clear();
    const RECT small{35, 12, 45, 18};
    ASSERT_TRUE(InvalidateRect(w, &small, false));
    ASSERT_TRUE(UpdateWindow(w));
    ASSERT_EQ(g_paintAreas.size(), 1u);
    // The area went through physical pixels and back: at 144 dpi columns 35 to 45 become 53 to 68,
    // and the logical pixels covering those are 35 to 45 again.
    EXPECT_EQ(g_paintAreas[0], small);

    // A move to a monitor of another resolution: the suggested rectangle is taken, and the
    // window is painted anew.
    g_paintAreas.clear();
    // Already in physical pixels, and 200 x 100 because at 96 dpi, the new resolution, the two
    // kinds are equal. The message carries a pointer to it, which works because Send returns after
    // the window has handled the message.
    RECT suggested{r[0] + 40, r[1] + 30, r[0] + 40 + 200, r[1] + 30 + 100};
    constexpr uint32_t kDpiChanged = 0x02E0;  // the system's WM_DPICHANGED
    screen::Send(w, kDpiChanged, MAKEWPARAM(96, 96), reinterpret_cast<intptr_t>(&suggested));
    ASSERT_TRUE(screen::WindowRect(w, r));
    EXPECT_EQ(r[0], suggested.left);
    EXPECT_EQ(r[1], suggested.top);
    EXPECT_EQ(r[2], suggested.right);
    EXPECT_EQ(r[3], suggested.bottom);
    screen::Pump();
    EXPECT_FALSE(g_paintAreas.empty()) << "repainted";

    // A layered picture is drawn at the resolution: its physical size.
    HWND layered = Make(WS_EX_LAYERED | WS_EX_TOPMOST, WS_POPUP, RECT{0, 0, 10, 10}, 0);
    ASSERT_TRUE(layered);
    CImage picture;
    ASSERT_TRUE(picture.Create(60, 30, 32, true));
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            uint8_t* q = picture.GetPixelAddress(x, y);
            q[2] = 255;
            q[3] = 255;
        }
    }
    ShowWindow(layered, SW_SHOWNA);
    const POINT corner{300, 200};  // on the 1280 x 1024 screen at 200 % as well
    const POINT source{0, 0};
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    ASSERT_TRUE(
        UpdateLayeredWindow(layered, &corner, nullptr, &picture, &source, 0, &blend, ULW_ALPHA));
    // At 144 dpi the window must be 90 x 45 with its left edge at 450, though the picture itself
    // has 60 x 30 pixels.
    ASSERT_TRUE(screen::WindowRect(layered, r));
    EXPECT_EQ(r[0], phys(300));
    EXPECT_EQ(r[2] - r[0], phys(60));
    EXPECT_EQ(r[3] - r[1], phys(30));
    screen::Pump();
    ASSERT_TRUE(screen::Read(nullptr, r[0], r[1], r[2] - r[0], r[3] - r[1], px));
    // The bottom right corner is the first place to miss its colour if the picture were drawn
    // without scaling.
    EXPECT_EQ(px.back(), 0xFF0000u) << "its last physical pixel is the picture's";
}

TEST_F(Win32Window, DesktopSettingsAreTheProcesssOwn) {
    RECT work;
    ASSERT_TRUE(GetWorkArea(work));
    EXPECT_FALSE(IsRectEmpty(work));
    const bool system = screen::SystemDragFullWindows();
    EXPECT_EQ(GetDragFullWindows(), system) << "the process starts with the session's setting";
    // The opposite of the session's setting, so a value that leaked into the session would show.
    // It is put back below, because it would otherwise last for the rest of the process.
    SetDragFullWindows(!system);
    EXPECT_EQ(GetDragFullWindows(), !system);
    EXPECT_EQ(screen::SystemDragFullWindows(), system) << "the session's setting is untouched";
    SetDragFullWindows(system);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0) << "no button is held";
    HDC measure = GetDC(nullptr);
    ASSERT_TRUE(measure);
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and widens the empty rectangle to fit the text, so a width above
    // zero shows that a font was there to measure with.
    EXPECT_GT(DrawText(measure, L"登录", r, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_GT(RectWidth(r), 0);
    EXPECT_TRUE(ReleaseDC(nullptr, measure));
    EXPECT_FALSE(ReleaseDC(nullptr, measure)) << "released once";
}

}  // namespace
