// Labels through the real canvas and fonts: the Chinese faces resolve to installed faces,
// text stays inside its bounds, and a shortened label really is narrower.
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/canvas.h"
#include "ui/button.h"
#include "ui/label.h"

namespace {

// Draws text controls on an opaque black picture and judges them by their ink, the pixels that are
// no longer black. InkOf reduces a picture to a pixel count and a bounding box, which the tests
// hold against the control's rectangle or a separately measured width. Draw does this for labels,
// while the button test runs the same steps by hand.
constexpr COLORREF kBackground = RGB(0, 0, 0);

struct Ink {
    // The box starts inverted so that the first ink pixel sets all four sides. Right and bottom
    // are exclusive, like those of a RECT. Without ink the box stays inverted.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    int32_t pixels = 0;
};

Ink InkOf(const CImage& image) {
    Ink ink;
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            // Any difference from opaque black counts, so faint pixels at a glyph's edge widen the
            // box too.
            if (!(PixelAt(image, x, y) == Opaque(kBackground))) {
                ++ink.pixels;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
        }
    }
    return ink;
}

CImage Blank(int32_t w, int32_t h) {
    CImage image;
    image.Create(w, h, 32, true);
    Fill(image, RECT{0, 0, w, h}, Opaque(kBackground));
    return image;
}

Ink Draw(CVXLabel& label, int32_t w = 400, int32_t h = 60) {
    CImage image = Blank(w, h);
    auto canvas = CreateImageCanvas(image);
    label.Draw(canvas.get());
    return InkOf(image);
}

TEST(LabelPixels, ChineseTextDrawsInsideTheBounds) {
    for (const wchar_t* face : {L"宋体", L"微软雅黑"}) {
        CVXLabel label;
        label.SetFontFace(face, false);
        label.SetFontSize(20, 0, false);
        label.SetTextColor(RGB(255, 255, 0), false);
        label.SetRect(RECT{10, 10, 300, 40});
        label.SetText(L"检测到您的网络异常", false);
        const Ink ink = Draw(label);
        // Must come before the box checks: with no ink, left is INT32_MAX and right INT32_MIN, and
        // the checks below would all pass.
        ASSERT_GT(ink.pixels, 50) << "no ink for face " << ink.pixels;
        EXPECT_GE(ink.left, 10);
        // Compared with the label's current rectangle, not the 300 set above, because the label
        // fits its right edge to the text.
        EXPECT_LE(ink.right, label.GetRect().right);
        EXPECT_GE(ink.top, 10);
        EXPECT_LE(ink.bottom, 40);
        // Nine characters of about a full em each.
        EXPECT_GT(RectWidth(label.GetRect()), 9 * (label.m_nFontHeight - 2));
    }
}

TEST(LabelPixels, DrawingAndMeasuringAgree) {
    // One pixel is enough, since DT_CALCRECT only measures and draws nothing.
    CImage measureTarget = Blank(1, 1);
    auto measure = CreateImageCanvas(measureTarget);
    CVXLabel label;
    label.SetTextColor(RGB(255, 255, 255), false);
    label.SetRect(RECT{0, 0, 400, 30});
    label.SetText(L"Umbrath 无尽之城", false);
    const Ink ink = Draw(label);
    RECT measured{0, 0, 400, 30};
    // The label above sets no font, so this size and face have to match its defaults or the widths
    // will differ.
    HFONT font = CreateFont(12, 0, false, false, L"宋体");
    measure->SelectFont(font);
    measure->DrawText(L"Umbrath 无尽之城", measured, DT_CALCRECT);
    DeleteObject(font);
    EXPECT_EQ(label.GetRect().right, measured.right) << "auto width is the measured width";
    EXPECT_LE(ink.right, measured.right + 1);
    EXPECT_GT(ink.right, measured.right - 4);
}

TEST(LabelPixels, AShortenedLabelEndsNearItsMaximumWidth) {
    CVXLabel label;
    label.SetTextColor(RGB(255, 255, 255), false);
    label.SetRect(RECT{0, 0, 400, 30});
    label.SetAutoWidth(true, 80);
    // Twenty full-width characters need far more than 80 pixels, so the label has to shorten them.
    label.SetText(L"一二三四五六七八九十一二三四五六七八九十", false);
    const Ink ink = Draw(label);
    EXPECT_EQ(label.GetRect().right, 80);
    EXPECT_LE(ink.right, 80) << "text is clipped to the bounds";
    // The ink has to reach past 52, so a label cut much too short fails as well.
    EXPECT_GT(ink.right, 80 - 16 - 12);
}

TEST(LabelPixels, ButtonCaptionIsCentred) {
    CVXButton button;
    button.SetRect(RECT{0, 0, 200, 30});
    button.SetTextColor(RGB(255, 255, 255), false);
    button.SetText(L"Umbrath", false);
    CImage image = Blank(200, 30);
    auto canvas = CreateImageCanvas(image);
    button.Draw(canvas.get());
    const Ink ink = InkOf(image);
    ASSERT_GT(ink.pixels, 10);
    const int32_t leftGap = ink.left;
    const int32_t rightGap = 200 - ink.right;
    EXPECT_LE(std::abs(leftGap - rightGap), 3) << leftGap << " vs " << rightGap;
    const int32_t topGap = ink.top;
    const int32_t bottomGap = 30 - ink.bottom;
    // The word has no letters below the baseline, so its ink does not fill the line evenly; the
    // vertical tolerance is wider than the horizontal one.
    EXPECT_LE(std::abs(topGap - bottomGap), 6) << topGap << " vs " << bottomGap;
}

}  // namespace
