// The window system on a scaled screen (GDK_SCALE=2 on a 3840 x 2160 X server): the forms keep
// working in window pixels while the X server shows, cuts and hit-tests device pixels. A window
// must show whole at twice its size, its colour key and transparent pixels must be cut exactly
// where they are drawn, and the mouse must reach it where it shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop.h"
#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/window_internal.h"

using desktop::LogOf;
using desktop::Pump;
using desktop::PumpUntil;
using desktop::ScreenPixel;
using desktop::TestWindow;

namespace {

constexpr int kScale = 2;

class ScaledDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        std::string reason;
        if (!desktop::Start(reason)) {
            FAIL() << reason;
        }
    }
    void TearDown() override { desktop::Stop(); }
};

class ScaledWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(desktop::Scale(), kScale);
        desktop::Log().clear();
        desktop::XDo("mousemove 5 5");
        Pump(20);
    }
};

RECT Device(const RECT& r) {
    return RECT{r.left * kScale, r.top * kScale, r.right * kScale, r.bottom * kScale};
}

// A click at a point of the screen in device pixels.
void ClickAt(int x, int y) {
    desktop::XDo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

TEST_F(ScaledWindowTest, PlacementPointerAndWorkAreaAreInWindowPixels) {
    RECT work;
    ASSERT_TRUE(GetWorkArea(work));
    EXPECT_EQ(work,
              (RECT{0, 0, desktop::kScreenWidth, desktop::kScreenHeight - desktop::kDockHeight}));
    TestWindow w(RECT{100, 150, 500, 450});
    desktop::Paint(w, RGB(0, 160, 0));
    ShowWindow(w, SW_SHOWNA);
    ASSERT_TRUE(desktop::WaitForRect(w, Device(RECT{100, 150, 500, 450})));
    RECT client;
    GetClientRect(w, client);
    EXPECT_EQ(client, (RECT{0, 0, 400, 300}));
    // The whole window is painted, up to its last device pixel.
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(999, 899) == RGB(0, 160, 0); }));
    EXPECT_EQ(ScreenPixel(200, 300), RGB(0, 160, 0));

    desktop::Log().clear();
    // Device pixel (601, 501) lies in window pixel (300, 250) of the screen, (200, 100) of the
    // client.
    ClickAt(601, 501);
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(w, {WM_LBUTTONUP}).empty(); }));
    const auto down = LogOf(w, {WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].lParam, MAKELPARAM(200, 100));
    POINT cursor;
    GetCursorPos(cursor);
    EXPECT_EQ(cursor, (POINT{300, 250}));

    SetWindowPos(w, nullptr, 700, 20, 300, 200, SWP_NOZORDER);
    EXPECT_TRUE(desktop::WaitForRect(w, Device(RECT{700, 20, 1000, 220})));
}

// The skin's case: a key-coloured window over another, with shown squares near its origin and
// far from it. Each square shows and takes clicks exactly over its device pixels; the key colour
// shows the window beneath and lets its clicks through.
TEST_F(ScaledWindowTest, ColourKeyIsCutAtDevicePixelsAndClicksFollowTheShape) {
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
    // Window pixel (300, 200) of the client is device (600 + 600, 400 + 400).
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(1399, 999) == RGB(0, 0, 255); }));
    struct Case {
        int x, y;
        COLORREF colour;
    };
    const Case cases[] = {
        {600, 400, RGB(0, 0, 255)},  {799, 599, RGB(0, 0, 255)},  {800, 600, RGB(255, 0, 0)},
        {1200, 800, RGB(0, 0, 255)}, {1199, 800, RGB(255, 0, 0)}, {1200, 799, RGB(255, 0, 0)},
        {1000, 700, RGB(255, 0, 0)}, {1300, 900, RGB(0, 0, 255)}, {1000, 500, RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenPixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    }

    desktop::Log().clear();
    ClickAt(1300, 900);
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(front, {WM_LBUTTONUP}).empty(); }));
    ASSERT_EQ(LogOf(front, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(LogOf(front, {WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(350, 250));
    EXPECT_TRUE(LogOf(back, {WM_LBUTTONDOWN}).empty());

    desktop::Log().clear();
    ClickAt(1000, 700);
    ASSERT_TRUE(PumpUntil([&] { return !LogOf(back, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(front, {WM_LBUTTONDOWN}).empty());
    ASSERT_EQ(LogOf(back, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(LogOf(back, {WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(200, 150));

    // A paint of part of the window recomputes the shape of that part at device pixels.
    desktop::Paint(front, SKIN_COLOR_KEY, [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{0, 0, 1, 1}, 0);
    });
    EXPECT_TRUE(PumpUntil([] { return ScreenPixel(1300, 900) == RGB(255, 0, 0); }));
    EXPECT_EQ(ScreenPixel(601, 401), 0u);
    EXPECT_EQ(ScreenPixel(602, 402), RGB(255, 0, 0));
}

// The background window's case: a picture with per-pixel alpha shows whole at twice its size,
// its transparent part cut, its opaque part smoothly scaled with unchanged colours.
TEST_F(ScaledWindowTest, PerPixelAlphaPictureShowsWholeAtTwiceItsSize) {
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
    ASSERT_TRUE(desktop::WaitForRect(layered, Device(RECT{250, 200, 550, 400})));
    // The bottom-right corner of the picture, far outside a quarter of it.
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(1099, 799) == RGB(0, 0, 255); }));
    EXPECT_EQ(ScreenPixel(902, 600), RGB(0, 0, 255));
    EXPECT_EQ(ScreenPixel(700, 600), RGB(255, 255, 255));  // cut: the window beneath
    EXPECT_EQ(ScreenPixel(600, 798), RGB(255, 255, 255));

    // The opaque part takes the click first (a click on the window beneath would raise it).
    desktop::Log().clear();
    ClickAt(1000, 700);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(layered, {WM_LBUTTONUP}).empty(); }));
    ASSERT_EQ(LogOf(layered, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(LogOf(layered, {WM_LBUTTONDOWN})[0].lParam, MAKELPARAM(250, 150));
    desktop::Log().clear();
    ClickAt(700, 600);
    EXPECT_TRUE(PumpUntil([&] { return !LogOf(under, {WM_LBUTTONUP}).empty(); }));
    EXPECT_TRUE(LogOf(layered, {WM_LBUTTONDOWN}).empty());
}

// A page view over the key colour stays whole, and a window region limits it, in device pixels.
TEST_F(ScaledWindowTest, ChildViewsAndRegionsScaleWithTheWindow) {
    TestWindow w(RECT{800, 200, 1200, 500}, WS_EX_LAYERED);
    SetLayeredWindowAttributes(w, SKIN_COLOR_KEY, 0, LWA_COLORKEY);
    ShowWindow(w, SW_SHOWNA);
    desktop::Paint(w, SKIN_COLOR_KEY);
    GtkWidget* view = desktop::PutGreenView(w, 50, 40, 100, 80);
    ASSERT_NE(view, nullptr);
    // The view covers window pixels (850, 240) to (950, 320): device (1700, 480) to (1900, 640).
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(1899, 639) == RGB(0, 255, 0); }));
    EXPECT_EQ(ScreenPixel(1700, 480), RGB(0, 255, 0));
    EXPECT_NE(ScreenPixel(1901, 641), RGB(0, 255, 0));
    EXPECT_NE(ScreenPixel(2200, 800), SKIN_COLOR_KEY);

    const RECT region{0, 0, 100, 300};
    SetWindowRgn(w, &region, true);
    EXPECT_TRUE(PumpUntil([] { return ScreenPixel(1801, 560) != RGB(0, 255, 0); }));
    EXPECT_EQ(ScreenPixel(1799, 560), RGB(0, 255, 0));
}

// A window whose view covers its left part keeps device pixels only for the rest, and shows
// them where they belong, to the device pixel; shown again after hiding, it is painted again.
TEST_F(ScaledWindowTest, APartialBufferShowsItsDevicePixelsInPlace) {
    TestWindow w(RECT{100, 100, 500, 400});
    ShowWindow(w, SW_SHOWNA);
    GtkWidget* view = desktop::PutGreenView(w, 0, 0, 250, 300);
    ASSERT_NE(view, nullptr);
    auto* system = platform::gtk::GtkWindowSystem::Instance();
    ASSERT_TRUE(PumpUntil([&] { return system->Find(w)->backArea == RECT{250, 0, 400, 300}; }));
    EXPECT_EQ(cairo_image_surface_get_width(system->Find(w)->back), 300);
    EXPECT_EQ(cairo_image_surface_get_height(system->Find(w)->back), 600);
    // A one-pixel frame at window (260, 10) to (270, 20): device (720, 220) to (740, 240) on
    // the screen; and the window's last corner, device (980, 780) to (1000, 800).
    desktop::Paint(w, RGB(200, 30, 40), [](HDC dc, const RECT&) {
        FillSolidRect(dc, RECT{260, 10, 270, 20}, RGB(0, 0, 255));
        FillSolidRect(dc, RECT{261, 11, 269, 19}, RGB(255, 255, 0));
        FillSolidRect(dc, RECT{390, 290, 400, 300}, RGB(0, 0, 255));  // the last corner
    });
    auto framed = [] {
        return ScreenPixel(720, 220) == RGB(0, 0, 255) && ScreenPixel(739, 239) == RGB(0, 0, 255) &&
               ScreenPixel(722, 222) == RGB(255, 255, 0) &&
               ScreenPixel(737, 237) == RGB(255, 255, 0) &&
               ScreenPixel(719, 220) == RGB(200, 30, 40) &&
               ScreenPixel(740, 240) == RGB(200, 30, 40) &&
               ScreenPixel(699, 400) == RGB(0, 255, 0) &&
               ScreenPixel(700, 400) == RGB(200, 30, 40) &&
               ScreenPixel(980, 780) == RGB(0, 0, 255) && ScreenPixel(999, 799) == RGB(0, 0, 255);
    };
    EXPECT_TRUE(PumpUntil(framed));

    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(system->Find(w)->back, nullptr);
    ShowWindow(w, SW_SHOWNA);
    EXPECT_TRUE(PumpUntil(framed));
}

}  // namespace

int main(int argc, char** argv) {
    // The screen is scaled before GTK starts; GDK reads this once.
    setenv("GDK_SCALE", std::to_string(kScale).c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ScaledDesktop);
    return RUN_ALL_TESTS();
}
