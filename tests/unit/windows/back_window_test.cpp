// The background window: its picture, how it is shown, and how it carries the login window.
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/resources.h"
#include "window_fixture.h"

namespace {

// Start runs in the constructor, so each test body finds the background window already there and
// reaches it through Back().
class BackWindowTest : public ClientTest {
protected:
    BackWindowTest() { Start(); }
};

// A pixel of the picture whose rounded premultiplication differs from the truncated one.
bool FindRoundingPixel(const CImage& picture, int32_t& x, int32_t& y) {
    // The output parameters are the loop counters themselves, so an early return leaves them on
    // the pixel found. They mean nothing when the result is false.
    for (y = 0; y < picture.GetHeight(); ++y) {
        for (x = 0; x < picture.GetWidth(); ++x) {
            const uint8_t* p = picture.GetPixelAddress(x, y);
            const unsigned alpha = p[3];
            // Colour 100 with alpha 127 gives 12700 / 255 = 49 truncated but 50 with 127 added
            // first. Alpha 0 and 255 give the same result both ways and could not tell the two
            // methods apart.
            if (alpha > 0 && alpha < 255 && (p[2] * alpha + 127) / 255 != p[2] * alpha / 255) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(BackWindowTest, ThePictureIsPremultipliedWithRounding) {
    const auto* window = windows.Find(Back());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->layeredUpdates, 1);
    EXPECT_EQ(windows.Last("UpdateLayeredWindow")->args[0], intptr_t{ULW_ALPHA});
    ASSERT_EQ(window->surface.GetWidth(), 1100);
    ASSERT_EQ(window->surface.GetHeight(), 750);

    // The same picture is decoded again as the reference, with colours not yet multiplied by
    // alpha. A pixel is compared at equal coordinates in both.
    const auto png = platform::resources::FindPng(170);
    ASSERT_TRUE(png);
    CImage picture;
    ASSERT_TRUE(platform::image::DecodePng(*png, picture));
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(FindRoundingPixel(picture, x, y));
    const uint8_t* source = picture.GetPixelAddress(x, y);
    const uint8_t* shown = window->surface.GetPixelAddress(x, y);
    const unsigned alpha = source[3];
    EXPECT_EQ(shown[3], alpha);
    // Only the three colour channels are scaled; alpha was checked above as copied unchanged.
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(shown[channel], (source[channel] * alpha + 127) / 255) << channel;
    }
}

// The picture is rendered beside the login window's start and given to the window late: the
// window must stay off-screen for that, get the picture once, and never show without it.
class LatePictureTest : public WindowTest {};

TEST_F(LatePictureTest, TheWindowKeepsItsPlaceAndIsPaintedOnceBeforeItShows) {
    CFormBack back(host);
    back.SetRect(RECT{0, 0, 1100, 750});
    back.Init();
    host.backWindow = back.GetHwnd();
    // Init creates the window but gives it no picture yet.
    EXPECT_EQ(windows.Find(back.GetHwnd())->layeredUpdates, 0);
    back.ShowOffscreen();
    back.PaintLayered();
    // A repeated paint must do nothing, which the count of one below proves.
    back.PaintLayered();
    EXPECT_EQ(windows.Find(back.GetHwnd())->layeredUpdates, 1);
    // Painting leaves the window at its off-screen place: -2000 + 1100 = -900 and -2000 + 750 =
    // -1250.
    EXPECT_EQ(WindowRect(back.GetHwnd()), (RECT{-2000, -2000, -900, -1250}));
    back.ShowOnWorkArea(false);
    EXPECT_EQ(windows.Find(back.GetHwnd())->layeredUpdates, 1);

    // Shown without an explicit paint, it is painted first; bounds changed after Init give a
    // picture of the new size.
    CFormBack other(host);
    other.SetRect(RECT{0, 0, 1100, 750});
    other.Init();
    other.SetRect(RECT{0, 0, 600, 400});
    // Forgets the calls made during creation, so the order collected below comes from
    // ShowOnWorkArea alone.
    windows.ClearCalls();
    other.ShowOnWorkArea(false);
    const auto* window = windows.Find(other.GetHwnd());
    EXPECT_EQ(window->layeredUpdates, 1);
    EXPECT_EQ(window->surface.GetWidth(), 600);
    // The picture comes before the window is placed and shown on the work area.
    std::vector<std::string> order;
    for (const auto& call : windows.calls) {
        if (call.window == other.GetHwnd() &&
            (call.name == "UpdateLayeredWindow" || call.name == "SetWindowPos")) {
            order.push_back(call.name);
        }
    }
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // recorded.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "UpdateLayeredWindow");
    EXPECT_TRUE(windows.IsWindowVisible(other.GetHwnd()));
}

TEST_F(BackWindowTest, ShowOnWorkAreaCentresOrKeepsThePosition) {
    SetWindowPos(Back(), HWND_TOP, 7, 9, 0, 0, SWP_NOSIZE);
    // With true the corner stays at 7, 9 and only the visibility changes; with false the window is
    // centred. In a 1920 by 1040 area that gives (1920 - 1100) / 2 = 410 and (1040 - 750) / 2 =
    // 145.
    back.ShowOnWorkArea(true);
    EXPECT_EQ(WindowRect(Back()), (RECT{7, 9, 1107, 759}));
    EXPECT_TRUE(windows.IsWindowVisible(Back()));
    back.ShowOnWorkArea(false);
    EXPECT_EQ(WindowRect(Back()), (RECT{410, 145, 1510, 895}));
    // Index 5 holds the flags. The move and the showing happen in one call, and SWP_NOSIZE keeps
    // the window's size.
    EXPECT_EQ(CallsOn("SetWindowPos", Back()).back().args[5],
              intptr_t{SWP_NOSIZE | SWP_NOREDRAW | SWP_SHOWWINDOW});
}

TEST_F(BackWindowTest, MovingItCarriesTheLoginWindowAlong) {
    CommitLoginPage();
    SetWindowPos(Back(), HWND_TOP, 510, 145, 0, 0, SWP_NOSIZE);  // 100 to the right
    EXPECT_EQ(WindowRect(Login()), (RECT{510, 145, 1610, 895}));
    const auto& follow = *windows.Last("SetWindowPos");
    EXPECT_EQ(follow.window, Login());
    // SWP_NOACTIVATE keeps the following window from taking the activation while the background is
    // being moved.
    EXPECT_EQ(follow.args[5], intptr_t{SWP_NOSIZE | SWP_NOACTIVATE});
}

TEST_F(BackWindowTest, ActivationGoesOnToTheWindowInFrontOfThePicture) {
    CommitLoginPage();
    // A window owned by the login window stands for the social login window.
    const HWND social =
        ::CreateWindowEx(0, kTestClass, L"", WS_POPUP, 520, 310, 880, 420, Login(), nullptr);
    host.socialWindow = social;
    struct Case {
        const char* what;
        int32_t socialShow;
        bool bLoginShown;
        HWND expected;
    };
    // The social window comes first if it is open, then the login window, then nothing. Windows
    // still counts a minimised window as visible, so visibility alone would not settle the third
    // case.
    const std::vector<Case> cases = {
        {"social window open", SW_SHOWNORMAL, true, social},
        {"social window hidden", SW_HIDE, true, Login()},
        {"social window minimised", SW_MINIMIZE, true, Login()},
        {"in the game: nothing shown", SW_HIDE, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::ShowWindow(social, SW_RESTORE);
        ::ShowWindow(social, c.socialShow);
        ::ShowWindow(Login(), c.bLoginShown ? SW_SHOWNA : SW_HIDE);
        // The setup above may record calls of its own; clearing them leaves only what the
        // activation causes.
        windows.ClearCalls();
        ::SendMessage(Back(), WM_ACTIVATE, WA_ACTIVE, 0);
        const auto* handed = windows.Last("SetForegroundWindow");
        EXPECT_EQ(handed ? handed->window : nullptr, c.expected);
        // Deactivation hands nothing on.
        windows.ClearCalls();
        ::SendMessage(Back(), WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(windows.Count("SetForegroundWindow"), 0u);
    }
}

TEST_F(BackWindowTest, ShowOnWorkAreaCentresInTheWorkAreaThatAPanelLeaves) {
    // The area's own corner counts too: 30 + (1050 - 750) / 2 = 180. With a left panel, x is 64 +
    // (1856 - 1100) / 2 = 442.
    windows.workArea = RECT{0, 30, 1920, 1080};
    back.ShowOnWorkArea(false);
    EXPECT_EQ(WindowRect(Back()), (RECT{410, 180, 1510, 930}));
    windows.workArea = RECT{64, 0, 1920, 1080};
    back.ShowOnWorkArea(false);
    EXPECT_EQ(WindowRect(Back()), (RECT{442, 165, 1542, 915}));
}

TEST_F(BackWindowTest, APressStartsTheCaptionDrag) {
    windows.ClearCalls();
    windows.Mouse(Back(), WM_LBUTTONDOWN, 40, 40, MK_LBUTTON);
    const auto* send = windows.Last("SendMessage");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->args[0], intptr_t{WM_SYSCOMMAND});
    // The 2 in the low bits equals HTCAPTION, which makes Windows run its own move loop as if a
    // title bar had been pressed.
    EXPECT_EQ(send->args[1], intptr_t{SC_MOVE + 2});
}

}  // namespace
