// A form in the recording window system, painted through the real canvas: the button's
// picture follows the mouse, and hiding a control shows what lies beneath at once.
#include <gtest/gtest.h>

#include "fake_window.h"
#include "pixels.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"

namespace {

constexpr COLORREF kNormal = RGB(200, 0, 0);
constexpr COLORREF kHover = RGB(0, 200, 0);
constexpr COLORREF kPressed = RGB(0, 0, 200);
constexpr COLORREF kSelected = RGB(200, 200, 0);
constexpr COLORREF kDisabled = RGB(90, 90, 90);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Proc is a free function with no object of its own, so it reaches the form through this pointer.
// It is null outside a running test.
CVXForm* g_form = nullptr;

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages for a window that is not the form's, or that come before GetHwnd returns the
    // handle, take the default path.
    if (g_form && g_form->GetHwnd() == window) {
        return g_form->WindowProc(window, message, wParam, lParam);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class ButtonPixels : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASS c;
        c.className = L"OrloBrisel";
        c.lpfnWndProc = Proc;
        fake.RegisterClass(c);
        // Set before Create, so Proc can already hand messages to the form as soon as the form
        // knows its handle.
        g_form = &form;
        form.SetRect(RECT{0, 0, 120, 60});
        ASSERT_TRUE(form.Create(L"OrloBrisel", L"", nullptr, nullptr));

        background.m_image = Solid(4, 4, kWhite);
        background.m_bTransparent = false;
        background.SetRect(RECT{0, 0, 120, 60});
        button.m_imgNormal = Solid(10, 10, kNormal);
        button.m_imgHover = Solid(10, 10, kHover);
        button.m_imgPressed = Solid(10, 10, kPressed);
        button.m_imgDisabled = Solid(10, 10, kDisabled);
        button.m_imgSelectedNormal = Solid(10, 10, kSelected);
        button.m_bNormalIsPng = true;
        button.SetRect(RECT{20, 10, 60, 40});
        // The background goes in first and the button second, so the button is painted over it.
        // The tests rely on this order to find white wherever the button draws nothing.
        form.AddControl(&background);
        form.AddControl(&button);
        fake.RedrawWindow(form.GetHwnd(), nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    // The fixture's members are destroyed after this runs, so a late message finds null here and
    // not a form being torn down.
    void TearDown() override { g_form = nullptr; }

    Pixel At(int32_t x, int32_t y) { return PixelAt(fake.Find(form.GetHwnd())->surface, x, y); }
    // A picture blended at 254 over white.
    static Pixel OverWhite(COLORREF c) {
        // Adding 127 rounds to the nearest value. A channel of 200 gives 51182 / 255 = 200 and a
        // channel of 0 gives 382 / 255 = 1, so kNormal is expected as (200, 1, 1).
        auto mix = [](uint8_t v) { return uint8_t((v * 254 + 255 * 1 + 127) / 255); };
        return Pixel{mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)), 255};
    }
    // The bounds 20,10 to 60,40 leave out their right and bottom edges: 59,39 is still button,
    // while x = 60 and x = 19 must be background.
    void ExpectButton(COLORREF c) {
        EXPECT_TRUE(Near(At(40, 25), OverWhite(c))) << At(40, 25) << " expected " << OverWhite(c);
        EXPECT_TRUE(Near(At(20, 10), OverWhite(c))) << "the picture stretches to the bounds";
        EXPECT_TRUE(Near(At(59, 39), OverWhite(c)));
        EXPECT_EQ(At(60, 25), Opaque(kWhite));
        EXPECT_EQ(At(19, 25), Opaque(kWhite));
    }

    // Declared first, so it is built before the form and controls and outlives them.
    FakeWindowSystem fake;
    CVXForm form;
    CVXImage background;
    CVXButton button;
};

TEST_F(ButtonPixels, PicturesFollowTheMouse) {
    ExpectButton(kNormal);
    fake.Mouse(form.GetHwnd(), WM_MOUSEMOVE, 30, 20);
    ExpectButton(kHover);
    fake.Mouse(form.GetHwnd(), WM_LBUTTONDOWN, 30, 20, MK_LBUTTON);
    button.OnLButtonDown(MK_LBUTTON, POINT{30, 20});  // the form itself does not forward presses
    ExpectButton(kPressed);
    button.OnLButtonUp(0, POINT{30, 20});
    // The release is at 30,20, still inside the button, so it returns to hover and not to normal.
    ExpectButton(kHover);
    fake.Mouse(form.GetHwnd(), WM_MOUSEMOVE, 100, 50);
    ExpectButton(kNormal);
    fake.Mouse(form.GetHwnd(), WM_MOUSEMOVE, 30, 20);
    // The leave message carries no useful position; it alone must end the hover, with no move
    // outside the button before it.
    fake.Mouse(form.GetHwnd(), WM_MOUSELEAVE, 0, 0);
    ExpectButton(kNormal);
}

TEST_F(ButtonPixels, SelectionAndDisablingShowTheirPictures) {
    button.m_bSelected = true;
    // Writing m_bSelected is a plain assignment that paints nothing; reapplying the state makes
    // the picture follow it.
    button.SetState(CVXButton::StateReapply, true);
    ExpectButton(kSelected);
    button.m_bSelected = false;
    button.SetState(CVXButton::StateReapply, true);
    button.SetEnabled(false, true);
    ExpectButton(kDisabled);
    fake.Mouse(form.GetHwnd(), WM_MOUSEMOVE, 30, 20);
    ExpectButton(kDisabled);
}

TEST_F(ButtonPixels, HidingRepaintsAtOnceAndShowsWhatIsBeneath) {
    button.SetVisible(false, true);
    EXPECT_EQ(At(40, 25), Opaque(kWhite));
    button.SetVisible(true, false);
    EXPECT_EQ(At(40, 25), Opaque(kWhite)) << "no repaint without redraw";
    button.Invalidate();
    ExpectButton(kNormal);
}

TEST_F(ButtonPixels, AKeyedPictureLetsTheBackgroundThrough) {
    button.m_imgNormal = Solid(10, 10, SKIN_COLOR_KEY);
    // The 10x10 picture is stretched over 40x30, so each of its pixels covers 4x3. Pixel 5,5 lands
    // on x 40 to 43 and y 25 to 27, with 41,26 inside it, while 22,12 falls in the keyed pixel
    // 0,0.
    SetPixel(button.m_imgNormal, 5, 5, Opaque(RGB(0, 0, 0)));
    button.m_bNormalIsPng = false;
    button.Invalidate();
    EXPECT_EQ(At(22, 12), Opaque(kWhite));
    EXPECT_EQ(At(41, 26), Opaque(RGB(0, 0, 0)));
}

}  // namespace
