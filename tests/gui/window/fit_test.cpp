// The window system with its windows drawn smaller to fit the screen (a fit resolution of 72,
// three quarters, on a 1920 x 1080 X server): the forms keep working in logical pixels while
// the X server shows, cuts and hit-tests three window pixels for every four of theirs. A window
// must show whole at its smaller size, its colour key and transparent pixels must be cut where
// they are drawn, and the mouse must reach it where it shows, at the logical point beneath.
#include <gtest/gtest.h>

#include "desktop.h"
#include "platform/gtk/window_internal.h"

using desktop::LogOf;
using desktop::Pump;
using desktop::PumpUntil;
using desktop::ScreenPixel;
using desktop::TestWindow;

namespace {

constexpr uint32_t kResolution = 72;

class FitDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        std::string reason;
        if (!desktop::Start(reason)) {
            FAIL() << reason;
        }
        // Before the first window, as the program's start does.
        SetFitResolution(kResolution);
    }
    void TearDown() override { desktop::Stop(); }
};

class FitWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::Log().clear();
        desktop::XDo("mousemove 5 5");
        Pump(20);
    }
};

void ClickAt(int x, int y) {
    desktop::XDo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

TEST_F(FitWindowTest, PlacementPointerAndWorkAreaAreInLogicalPixels) {
    RECT work;
    ASSERT_TRUE(GetWorkArea(work));
    // 1920 x 1040 window pixels: the logical pixels whose window pixels lie inside.
    EXPECT_EQ(work, (RECT{0, 0, 2560, 1386}));
    TestWindow w(RECT{100, 150, 500, 450});
    desktop::Paint(w, RGB(0, 160, 0));
    ShowWindow(w, SW_SHOWNA);
    // (100, 150) is window pixel (75, 113) (112.5 rounded up); 400 x 300 are 300 x 225.
    ASSERT_TRUE(desktop::WaitForRect(w, RECT{75, 113, 375, 338}));
    RECT client;
    GetClientRect(w, client);
    EXPECT_EQ(client, (RECT{0, 0, 400, 300}));
    RECT placed;
    GetWindowRect(w, placed);
    EXPECT_EQ(placed, (RECT{100, 150, 500, 450}));
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(374, 337) == RGB(0, 160, 0); }));
    EXPECT_EQ(ScreenPixel(75, 113), RGB(0, 160, 0));
    EXPECT_NE(ScreenPixel(375, 338), RGB(0, 160, 0));

    desktop::Log().clear();
    // Window pixel (226, 88) of the client holds logical (301, 117); screen (301, 201) holds
    // logical (401, 268).
    ClickAt(301, 201);
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_LBUTTONUP}).empty(); }));
    const auto down = LogOf(w, {WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].lParam, MAKELPARAM(301, 117));
    POINT cursor;
    GetCursorPos(cursor);
    EXPECT_EQ(cursor, (POINT{401, 268}));
    POINT inside = cursor;
    ScreenToClient(w, inside);
    EXPECT_EQ(inside, (POINT{301, 118})) << "within a window pixel of the press";

    // Placed again, and the place the window manager confirms is the one the program gave.
    SetWindowPos(w, nullptr, 700, 20, 300, 200, SWP_NOZORDER);
    EXPECT_TRUE(desktop::WaitForRect(w, RECT{525, 15, 750, 165}));
    Pump(200);
    GetWindowRect(w, placed);
    EXPECT_EQ(placed, (RECT{700, 20, 1000, 220}));
}

TEST_F(FitWindowTest, AWindowTheWindowManagerMovesHasTheLogicalPlaceBeneath) {
    TestWindow w(RECT{400, 400, 800, 700});
    desktop::Paint(w, RGB(0, 0, 200));
    ShowWindow(w, SW_SHOWNA);
    ASSERT_TRUE(desktop::WaitForRect(w, RECT{300, 300, 600, 525}));
    // A place the window manager gives within a second of the program's own is asked for once
    // more (KWin keeps a window it resized where it stood); this move comes later.
    Pump(1100);
    // Moved by the window manager to window pixels (301, 250): logical (401, 333), which is
    // shown exactly there.
    desktop::XDo("windowmove " + std::to_string(platform::gtk::XWindowOf(w)) + " 301 250");
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(w, r);
        return r.left != 400;
    }));
    RECT r;
    GetWindowRect(w, r);
    EXPECT_EQ(r, (RECT{401, 333, 801, 633}));
    EXPECT_EQ(desktop::ViewOf(w).rect, (RECT{301, 250, 601, 475}));
}

// The skin's case at three quarters: a key-coloured window over another, with shown squares
// near its origin and far from it. Each square shows and takes clicks over its window pixels;
// the key colour shows the window beneath and lets its clicks through.
TEST_F(FitWindowTest, ColourKeyIsCutWhereItIsDrawnAndClicksFollowTheShape) {
    TestWindow back(RECT{300, 200, 700, 500});
    TestWindow front(RECT{300, 200, 700, 500}, WS_EX_LAYERED, back);
    SetLayeredWindowAttributes(front, SKIN_COLOR_KEY, 0, LWA_COLORKEY);
    ShowWindow(back, SW_SHOWNA);
    ShowWindow(front, SW_SHOWNA);
    desktop::Paint(back, RGB(255, 0, 0));
    desktop::Paint(front, SKIN_COLOR_KEY, [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{0, 0, 100, 100}, RGB(0, 0, 255));
        FillSolidRect(dc, RECT{300, 200, 400, 300}, RGB(0, 0, 255));
    });
    ASSERT_TRUE(desktop::WaitViewable(front, true));
    ASSERT_TRUE(desktop::WaitForRect(front, RECT{225, 150, 525, 375}));
    // Logical (300, 200) of the client is window pixel (225, 150) of it: (450, 300) on the
    // screen.
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(524, 374) == RGB(0, 0, 255); }));
    struct Case {
        int x, y;
        COLORREF colour;
    };
    const Case cases[] = {
        {225, 150, RGB(0, 0, 255)}, {299, 224, RGB(0, 0, 255)}, {300, 225, RGB(255, 0, 0)},
        {450, 300, RGB(0, 0, 255)}, {449, 300, RGB(255, 0, 0)}, {450, 299, RGB(255, 0, 0)},
        {375, 262, RGB(255, 0, 0)}, {500, 350, RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenPixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    }

    desktop::Log().clear();
    ClickAt(480, 330);
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(front, {WM_LBUTTONUP}).empty(); }));
    ASSERT_EQ(LogOf(front, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(LogOf(front, {WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(340, 240));
    EXPECT_TRUE(LogOf(back, {WM_LBUTTONDOWN}).empty());

    desktop::Log().clear();
    ClickAt(375, 262);
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(back, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(front, {WM_LBUTTONDOWN}).empty());
    ASSERT_EQ(LogOf(back, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(LogOf(back, {WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(200, 149));
}

// The background window's case: a picture with per-pixel alpha shows whole at three quarters
// of its size, smoothly scaled, its transparent part cut.
TEST_F(FitWindowTest, PerPixelAlphaPictureShowsWholeAtItsSmallerSize) {
    TestWindow under(RECT{200, 200, 600, 400});
    desktop::Paint(under, RGB(255, 255, 255));
    ShowWindow(under, SW_SHOWNA);
    TestWindow layered(RECT{0, 0, 10, 10}, WS_EX_LAYERED);
    CImage picture;
    ASSERT_TRUE(picture.Create(300, 200, 32, true));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = picture.GetPixelAddress(x, y);
            if (x >= 200) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
            }
        }
    }
    ASSERT_TRUE(desktop::ShowPicture(layered, picture, 250, 200));
    // (250, 200) is window pixel (188, 150); 300 x 200 are 225 x 150.
    ASSERT_TRUE(desktop::WaitForRect(layered, RECT{188, 150, 413, 300}));
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(412, 299) == RGB(0, 0, 255); }));
    EXPECT_EQ(ScreenPixel(340, 200), RGB(0, 0, 255));
    EXPECT_EQ(ScreenPixel(250, 200), RGB(255, 255, 255));  // cut: the window beneath

    desktop::Log().clear();
    ClickAt(380, 250);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(layered, {WM_LBUTTONUP}).empty(); }));
    ASSERT_EQ(LogOf(layered, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(LogOf(layered, {WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(256, 133));
    desktop::Log().clear();
    ClickAt(250, 250);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(under, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(layered, {WM_LBUTTONDOWN}).empty());
}

// Text and fills drawn at a fractional scale stay on whole device pixels: a fill's edge is
// sharp, and two fills that meet leave no seam of the colour beneath.
TEST_F(FitWindowTest, FillsMeetOnWholeWindowPixels) {
    TestWindow w(RECT{1000, 100, 1400, 400});
    ShowWindow(w, SW_SHOWNA);
    desktop::Paint(w, RGB(255, 255, 255), [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{10, 10, 111, 50}, RGB(0, 0, 0));
        FillSolidRect(dc, RECT{111, 10, 211, 50}, RGB(0, 0, 0));
    });
    ASSERT_TRUE(desktop::WaitForRect(w, RECT{750, 75, 1050, 300}));
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(800, 90) == RGB(0, 0, 0); }));
    for (int x = 750; x < 1050; ++x) {
        const COLORREF c = ScreenPixel(x, 90);
        EXPECT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255)) << x << ": " << c;
        if (x >= 760 && x < 907) {
            EXPECT_EQ(c, RGB(0, 0, 0)) << x;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new FitDesktop);
    return RUN_ALL_TESTS();
}
