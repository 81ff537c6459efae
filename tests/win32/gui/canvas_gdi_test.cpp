// The Windows canvas: text through GDI into image canvases (measuring and drawing agree, the
// ink has an alpha channel on targets with one, the clip and the background mode hold), and
// the back buffer's offset surface that window painting uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/canvas.h"
#include "platform/win32/canvas_gdi.h"

namespace {

// The bounds of the pixels that differ from the background; empty when none do.
RECT InkBounds(const CImage& image, COLORREF background) {
    RECT ink{image.GetWidth(), image.GetHeight(), 0, 0};
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            const uint8_t* p = image.GetPixelAddress(x, y);
            if (p[0] != GetBValue(background) || p[1] != GetGValue(background) ||
                p[2] != GetRValue(background)) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
        }
    }
    return IsRectEmpty(ink) ? RECT{} : ink;
}

void FillImage(CImage& image, COLORREF c, uint8_t alpha) {
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            uint8_t* p = image.GetPixelAddress(x, y);
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            p[3] = alpha;
        }
    }
}

struct TextCase {
    const char* name;
    const wchar_t* face;
    int32_t height;
    int32_t weight;
    const wchar_t* text;
};

class CanvasText : public testing::TestWithParam<TextCase> {};

// What DT_CALCRECT reports holds what drawing the same text then inks: a label sized by
// measuring must not cut its text, and the text must show at all (a face that did not resolve
// to a CJK one would draw boxes or nothing).
TEST_P(CanvasText, InkLiesInTheMeasuredRectangle) {
    const TextCase& c = GetParam();
    CImage image;
    ASSERT_TRUE(image.Create(200, 60, 24, false));
    FillImage(image, RGB(255, 255, 255), 255);
    auto canvas = CreateImageCanvas(image);
    ASSERT_TRUE(canvas);
    HFONT font = CreateFont(c.height, c.weight, false, false, c.face);
    canvas->SelectFont(font);
    canvas->SetBkMode(TRANSPARENT);
    canvas->SetTextColor(RGB(0, 0, 0));

    RECT measured{10, 8, 190, 52};
    const int32_t height = canvas->DrawText(c.text, measured, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(height, 0);
    EXPECT_GT(RectWidth(measured), 0);
    EXPECT_EQ(measured.left, 10);
    EXPECT_EQ(measured.top, 8);
    EXPECT_GE(RectHeight(measured), c.height) << "a line is at least the character height";

    RECT box = measured;
    EXPECT_EQ(canvas->DrawText(c.text, box, DT_SINGLELINE | DT_NOCLIP), height);
    const RECT ink = InkBounds(image, RGB(255, 255, 255));
    ASSERT_FALSE(IsRectEmpty(ink)) << "nothing was drawn";
    EXPECT_GE(ink.left, measured.left);
    EXPECT_GE(ink.top, measured.top);
    EXPECT_LE(ink.right, measured.right);
    EXPECT_LE(ink.bottom, measured.bottom);
    // Most of the measured width is used: the measurement is not a loose guess.
    EXPECT_GE(RectWidth(ink) * 10, RectWidth(measured) * 6);
    canvas.reset();
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, CanvasText,
    testing::Values(TextCase{"song_chinese", L"宋体", 12, FW_NORMAL, L"登录游戏"},
                    TextCase{"yahei_bold_mixed", L"微软雅黑", 16, FW_BOLD, L"账号 Orlo 123"},
                    TextCase{"unknown_face_chinese", L"No Such Face", 14, FW_NORMAL, L"服务器"},
                    TextCase{"default_font_latin", L"", 0, FW_DONTCARE, L"Login"}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

// Whatever face a font names, Chinese text comes out in a face that has the characters: a face
// without them draws the same box for every character, so "一" (one flat stroke) would be as
// tall as "口".
TEST(CanvasText, ChineseCharactersGetAFaceThatHasThem) {
    for (const wchar_t* face : {L"宋体", L"微软雅黑", L"Tahoma", L"No Such Face", L""}) {
        SCOPED_TRACE(testing::Message() << "face " << face);
        int32_t heights[2] = {};
        const wchar_t* characters[2] = {L"一", L"口"};
        for (int i = 0; i < 2; ++i) {
            CImage image;
            ASSERT_TRUE(image.Create(40, 40, 24, false));
            FillImage(image, RGB(255, 255, 255), 255);
            auto canvas = CreateImageCanvas(image);
            ASSERT_TRUE(canvas);
            HFONT font = CreateFont(24, FW_NORMAL, false, false, face);
            canvas->SelectFont(font);
            canvas->SetBkMode(TRANSPARENT);
            RECT box{4, 4, 36, 36};
            canvas->DrawText(characters[i], box, DT_SINGLELINE);
            heights[i] = RectHeight(InkBounds(image, RGB(255, 255, 255)));
            canvas.reset();
            DeleteObject(font);
        }
        EXPECT_GT(heights[1], 10) << "口 is drawn";
        EXPECT_LT(heights[0] * 3, heights[1]) << "一 is a stroke, not a box";
    }
}

// Labels measure their text before they size themselves, empty ones too.
TEST(CanvasText, EmptyTextMeasuresOneLineWithoutWidthAndDrawsNothing) {
    CImage image;
    ASSERT_TRUE(image.Create(60, 30, 24, false));
    FillImage(image, RGB(255, 255, 255), 255);
    auto canvas = CreateImageCanvas(image);
    ASSERT_TRUE(canvas);
    RECT line{5, 5, 55, 25};
    const int32_t height = canvas->DrawText(L"X", line, DT_CALCRECT | DT_SINGLELINE);
    RECT empty{5, 5, 55, 25};
    EXPECT_EQ(canvas->DrawText(L"", empty, DT_CALCRECT | DT_SINGLELINE), height);
    EXPECT_EQ(empty, (RECT{5, 5, 5, 5 + RectHeight(line)}));
    canvas->SetBkColor(RGB(0, 0, 0));  // OPAQUE, the default: still no cell to fill
    RECT box{5, 5, 55, 25};
    EXPECT_EQ(canvas->DrawText(L"", box, DT_SINGLELINE), height);
    EXPECT_TRUE(IsRectEmpty(InkBounds(image, RGB(255, 255, 255))));
}

// Text that overflows its rectangle: clipped to it, or drawn whole with DT_NOCLIP.
TEST(CanvasText, OverflowingTextIsCutAtItsRectangleUnlessNotClipped) {
    CImage image;
    ASSERT_TRUE(image.Create(200, 40, 24, false));
    auto canvas = CreateImageCanvas(image);
    ASSERT_TRUE(canvas);
    canvas->SetBkMode(TRANSPARENT);
    canvas->SetTextColor(RGB(0, 0, 0));
    for (const uint32_t noClip : {0u, static_cast<uint32_t>(DT_NOCLIP)}) {
        SCOPED_TRACE(noClip ? "not clipped" : "clipped");
        FillImage(image, RGB(255, 255, 255), 255);
        RECT narrow{80, 10, 100, 30};
        ASSERT_GT(canvas->DrawText(L"服务器列表服务器", narrow, DT_SINGLELINE | DT_CENTER | noClip),
                  0);
        const RECT ink = InkBounds(image, RGB(255, 255, 255));
        ASSERT_FALSE(IsRectEmpty(ink));
        if (noClip) {
            EXPECT_LT(ink.left, 70) << "centred text spills out on both sides";
            EXPECT_GT(ink.right, 110);
        } else {
            EXPECT_GE(ink.left, 80);
            EXPECT_LE(ink.right, 100);
        }
    }
}

TEST(CanvasText, InkOnATransparentTargetIsOpaqueAndPremultiplied) {
    CImage image;
    ASSERT_TRUE(image.Create(80, 30, 32, true));  // every byte zero: transparent
    auto canvas = CreateImageCanvas(image);
    ASSERT_TRUE(canvas);
    canvas->SetBkMode(TRANSPARENT);
    canvas->SetTextColor(RGB(255, 200, 0));
    RECT box{0, 0, 80, 30};
    ASSERT_GT(canvas->DrawText(L"游戏", box, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 0);
    int solid = 0;
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 80; ++x) {
            const uint8_t* p = image.GetPixelAddress(x, y);
            ASSERT_LE(p[0], p[3]) << "at " << x << "," << y;
            ASSERT_LE(p[1], p[3]) << "at " << x << "," << y;
            ASSERT_LE(p[2], p[3]) << "at " << x << "," << y;
            solid += p[3] == 255 && p[2] == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(solid, 0) << "the strokes' cores are the text colour at full alpha";
}

TEST(CanvasText, ClipAndModeDecideWhatChanges) {
    CImage image;
    ASSERT_TRUE(image.Create(120, 40, 24, false));
    FillImage(image, RGB(255, 255, 255), 255);
    auto canvas = CreateImageCanvas(image);
    ASSERT_TRUE(canvas);
    canvas->SetTextColor(RGB(0, 0, 0));

    // OPAQUE: the text's cells take the background colour, the rest stays.
    canvas->SetBkMode(OPAQUE);
    canvas->SetBkColor(RGB(0, 0, 255));
    RECT box{0, 0, 120, 40};
    ASSERT_GT(canvas->DrawText(L"确定", box, DT_SINGLELINE), 0);
    const uint8_t* corner = image.GetPixelAddress(1, 1);
    EXPECT_EQ(corner[2], 0) << "the first cell's corner is the background colour";
    EXPECT_EQ(corner[0], 255);
    const uint8_t* outside = image.GetPixelAddress(110, 35);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(outside[2], 255);

    // TRANSPARENT and clipped to a band: nothing changes outside the band.
    FillImage(image, RGB(255, 255, 255), 255);
    canvas->SetBkMode(TRANSPARENT);
    const int32_t level = canvas->SaveDC();
    canvas->IntersectClipRect(RECT{0, 0, 120, 5});
    ASSERT_GT(canvas->DrawText(L"确定确定", box, DT_SINGLELINE | DT_VCENTER), 0);
    EXPECT_TRUE(IsRectEmpty(InkBounds(image, RGB(255, 255, 255))))
        << "vertically centred text lies below a five-pixel band";
    ASSERT_TRUE(canvas->RestoreDC(level));
    ASSERT_GT(canvas->DrawText(L"确定确定", box, DT_SINGLELINE | DT_VCENTER), 0);
    EXPECT_FALSE(IsRectEmpty(InkBounds(image, RGB(255, 255, 255))))
        << "restoring the state lifts the clip";
}

TEST(CanvasText, AScaledCanvasMeasuresInWindowPixelsAndDrawsAtFullResolution) {
    CImage one;
    CImage two;
    ASSERT_TRUE(one.Create(100, 30, 24, false));
    ASSERT_TRUE(two.Create(200, 60, 24, false));
    FillImage(one, RGB(255, 255, 255), 255);
    FillImage(two, RGB(255, 255, 255), 255);
    auto single = CreateImageCanvas(one, 1);
    auto doubled = CreateImageCanvas(two, 2);
    ASSERT_TRUE(single && doubled);
    EXPECT_FALSE(CreateImageCanvas(one, 3)) << "the size is not a multiple of the scale";
    RECT a{0, 0, 100, 30};
    RECT b{0, 0, 100, 30};
    single->DrawText(L"登录游戏", a, DT_CALCRECT | DT_SINGLELINE);
    doubled->DrawText(L"登录游戏", b, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_NEAR(RectWidth(a), RectWidth(b), 2);
    EXPECT_NEAR(RectHeight(a), RectHeight(b), 2);

    doubled->SetBkMode(TRANSPARENT);
    doubled->SetTextColor(RGB(0, 0, 0));
    RECT box{0, 0, 100, 30};
    doubled->DrawText(L"登录游戏", box, DT_SINGLELINE);
    const RECT ink = InkBounds(two, RGB(255, 255, 255));
    EXPECT_GT(RectHeight(ink), RectHeight(a)) << "the ink covers device pixels, twice as many";
    EXPECT_LE(ink.right, RectWidth(b) * 2);
}

// At 150 % (144 dpi) a window pixel is one and a half device pixels: fills of adjacent window
// pixels tile the device pixels, pictures are scaled smoothly, text is measured in window
// pixels and drawn at the scaled height.
TEST(SurfaceCanvas, DrawsAtAFractionalResolution) {
    uint8_t pixels[6 * 6 * 4] = {};
    platform::win32::Surface surface;
    surface.bits = pixels;
    surface.width = 6;
    surface.height = 6;
    surface.pitch = 24;
    auto canvas = platform::win32::CreateSurfaceCanvasAtDpi(surface, 144);
    ASSERT_TRUE(canvas);
    canvas->FillSolidRect(RECT{1, 1, 3, 3}, RGB(255, 0, 0));
    canvas->FillSolidRect(RECT{3, 3, 4, 4}, RGB(0, 0, 255));
    const auto red = [&](int x, int y) { return pixels[(y * 6 + x) * 4 + 2]; };
    const auto blue = [&](int x, int y) { return pixels[(y * 6 + x) * 4 + 0]; };
    EXPECT_EQ(red(1, 1), 0) << "window pixel 1 begins at device pixel 2";
    EXPECT_EQ(red(2, 2), 255);
    EXPECT_EQ(red(4, 4), 255) << "window pixel 2 ends before device pixel 5";
    EXPECT_EQ(red(5, 5), 0);
    EXPECT_EQ(blue(5, 5), 255) << "the next window pixel takes device pixel 5, no gap";
    EXPECT_EQ(blue(4, 4), 0) << "and no overlap";

    // Black beside white, two window pixels over three device pixels: the middle one mixes.
    uint8_t row[3 * 4] = {};
    platform::win32::Surface line;
    line.bits = row;
    line.width = 3;
    line.height = 1;
    line.pitch = 12;
    auto smooth = platform::win32::CreateSurfaceCanvasAtDpi(line, 144);
    ASSERT_TRUE(smooth);
    CImage picture;
    ASSERT_TRUE(picture.Create(2, 1, 24, false));
    FillImage(picture, RGB(255, 255, 255), 255);
    picture.GetPixelAddress(0, 0)[0] = picture.GetPixelAddress(0, 0)[1] =
        picture.GetPixelAddress(0, 0)[2] = 0;
    ASSERT_TRUE(smooth->StretchBlt(RECT{0, 0, 2, 1}, picture, RECT{0, 0, 2, 1}));
    EXPECT_LT(row[0], 64);
    EXPECT_GT(row[4], 64);
    EXPECT_LT(row[4], 192);
    EXPECT_GT(row[8], 192);

    EXPECT_FALSE(platform::win32::CreateSurfaceCanvasAtDpi(surface, 72)) << "below 100 %";
    EXPECT_FALSE(platform::win32::CreateSurfaceCanvasAtDpi(surface, 5000));
}

TEST(CanvasText, AFractionalResolutionMeasuresInWindowPixelsAndDrawsLarger) {
    CImage one;
    CImage scaled;
    ASSERT_TRUE(one.Create(100, 30, 24, false));
    ASSERT_TRUE(scaled.Create(150, 45, 24, false));
    FillImage(one, RGB(255, 255, 255), 255);
    FillImage(scaled, RGB(255, 255, 255), 255);
    auto single = CreateImageCanvas(one, 1);
    platform::win32::Surface surface;
    surface.bits = scaled.GetBits();
    surface.width = 150;
    surface.height = 45;
    surface.pitch = scaled.GetPitch();
    auto at150 = platform::win32::CreateSurfaceCanvasAtDpi(surface, 144);
    ASSERT_TRUE(single && at150);
    RECT a{0, 0, 100, 30};
    RECT b{0, 0, 100, 30};
    single->DrawText(L"登录游戏", a, DT_CALCRECT | DT_SINGLELINE);
    at150->DrawText(L"登录游戏", b, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_NEAR(RectWidth(a), RectWidth(b), 2) << "the layout does not move";
    EXPECT_NEAR(RectHeight(a), RectHeight(b), 2);
    single->SetBkMode(TRANSPARENT);
    at150->SetBkMode(TRANSPARENT);
    single->SetTextColor(RGB(0, 0, 0));
    at150->SetTextColor(RGB(0, 0, 0));
    RECT box{0, 0, 100, 30};
    single->DrawText(L"登录游戏", box, DT_SINGLELINE);
    box = RECT{0, 0, 100, 30};
    at150->DrawText(L"登录游戏", box, DT_SINGLELINE);
    const RECT small = InkBounds(one, RGB(255, 255, 255));
    const RECT large = InkBounds(scaled, RGB(255, 255, 255));
    EXPECT_NEAR(RectHeight(large), RectHeight(small) * 1.5, 3) << "the glyphs at 18 pixels";
    EXPECT_NEAR(RectWidth(large), RectWidth(small) * 1.5, 4);
}

// A window's back buffer covers only the invalid area; the canvas still takes client
// coordinates and clips to the buffer.
TEST(SurfaceCanvas, DrawsInClientCoordinatesAtTheBuffersOrigin) {
    uint8_t pixels[4 * 4 * 4] = {};
    platform::win32::Surface surface;
    surface.bits = pixels;
    surface.width = 4;
    surface.height = 4;
    surface.pitch = 16;
    surface.origin = POINT{10, 20};
    auto canvas = platform::win32::CreateSurfaceCanvas(surface, 1);
    ASSERT_TRUE(canvas);
    canvas->FillSolidRect(RECT{0, 0, 11, 21}, RGB(255, 0, 0));    // reaches the buffer's (0, 0)
    canvas->FillSolidRect(RECT{13, 23, 40, 40}, RGB(0, 0, 255));  // its (3, 3) and beyond
    EXPECT_EQ(pixels[2], 255) << "client (10, 20) is the buffer's first pixel";
    EXPECT_EQ(pixels[3], 255) << "a surface without alpha keeps alpha bytes 255";
    EXPECT_EQ(pixels[4 + 2], 0) << "client (11, 20) was not filled";
    EXPECT_EQ(pixels[15 * 4 + 0], 255) << "client (13, 23) is the buffer's last pixel";
    EXPECT_EQ(pixels[14 * 4 + 0], 0);

    CImage picture;
    ASSERT_TRUE(picture.Create(2, 2, 24, false));
    FillImage(picture, RGB(0, 255, 0), 255);
    EXPECT_TRUE(canvas->StretchBlt(RECT{11, 21, 13, 23}, picture, RECT{0, 0, 2, 2}));
    EXPECT_EQ(pixels[(1 * 4 + 1) * 4 + 1], 255);
    EXPECT_EQ(pixels[(2 * 4 + 2) * 4 + 1], 255);
    EXPECT_EQ(pixels[(3 * 4 + 3) * 4 + 1], 0);

    platform::win32::Surface none;
    EXPECT_FALSE(platform::win32::CreateSurfaceCanvas(none, 1));
    EXPECT_FALSE(platform::win32::CreateSurfaceCanvas(surface, 0));
}

}  // namespace
