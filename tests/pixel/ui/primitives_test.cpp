// The three drawing primitives through the real canvas: blend with a constant alpha, the
// colour-key blit and the stretching copy.
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/canvas.h"

namespace {

// A 32-bit target filled with one opaque colour, and a canvas over it.
struct Target {
    explicit Target(int32_t w, int32_t h, COLORREF background) {
        image.Create(w, h, 32, true);
        Fill(image, RECT{0, 0, w, h}, Opaque(background));
        canvas = CreateImageCanvas(image);
    }
    // Declared before the canvas so that it is destroyed after it; the canvas draws into this
    // picture and must not outlive it.
    CImage image;
    std::unique_ptr<ICanvas> canvas;
};

struct BlendCase {
    const char* name;
    uint8_t alpha;
    uint8_t source;
    uint8_t destination;
};

class ConstantAlphaBlend : public testing::TestWithParam<BlendCase> {};

TEST_P(ConstantAlphaBlend, MixesSourceAndDestinationByTheConstant) {
    const BlendCase& c = GetParam();
    Target target(4, 4, RGB(c.destination, c.destination, c.destination));
    // A 24-bit source has no alpha of its own, so the constant alone decides the mix.
    const CImage source = Solid(4, 4, RGB(c.source, c.source, c.source));
    ASSERT_TRUE(source.AlphaBlend(target.canvas.get(), 0, 0, 4, 4, 0, 0, 4, 4, c.alpha));
    // Adding 127 before dividing by 255 rounds to the nearest value. For the half case: (200 * 128
    // + 100 * 127 + 127) / 255 = 38427 / 255, which gives 150.
    const int expected = (c.source * c.alpha + c.destination * (255 - c.alpha) + 127) / 255;
    const Pixel got = PixelAt(target.image, 2, 2);
    EXPECT_TRUE(Near(got, Pixel{uint8_t(expected), uint8_t(expected), uint8_t(expected), 255}))
        << got << " expected " << expected;
    // The comparison above tolerates one step of rounding; at 255 nothing needs rounding, so the
    // copy has to be exact.
    if (c.alpha == 255) {
        EXPECT_EQ(got.r, c.source) << "an opaque constant copies exactly";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantAlphaBlend,
                         testing::Values(BlendCase{"opaque_white_on_black", 255, 255, 0},
                                         BlendCase{"opaque_grey_on_white", 255, 77, 255},
                                         BlendCase{"button_white_on_black", 254, 255, 0},
                                         BlendCase{"button_black_on_white", 254, 0, 255},
                                         BlendCase{"half", 128, 200, 100}),
                         [](const testing::TestParamInfo<BlendCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(ConstantAlphaBlend, At254AWhitePictureOnBlackIsOneShortOfWhite) {
    Target target(2, 2, RGB(0, 0, 0));
    const CImage source = Solid(2, 2, RGB(255, 255, 255));
    source.AlphaBlend(target.canvas.get(), 0, 0, 2, 2, 0, 0, 2, 2, 254);
    // 255 * 254 / 255 is 254 in each colour. This check is exact, where the parameterised one
    // would also accept 253 or 255. Alpha stays 255 because the target was opaque.
    EXPECT_EQ(PixelAt(target.image, 0, 0), (Pixel{254, 254, 254, 255}));
}

TEST(PerPixelBlend, PremultipliedSourceOverUsesItsAlpha) {
    Target target(2, 1, RGB(0, 0, 255));
    CImage source;
    source.Create(2, 1, 32, true);
    SetPixel(source, 0, 0, Pixel{128, 0, 0, 128});  // premultiplied red at half alpha
    SetPixel(source, 1, 0, Pixel{0, 0, 0, 0});      // transparent
    source.AlphaBlend(target.canvas.get(), 0, 0, 2, 1, 0, 0, 2, 1, 255);
    // Premultiplied colour is added as it is, and only the destination is scaled by 255 - 128 =
    // 127. Red becomes 128 + 0, blue 0 + 255 * 127 / 255 = 127, and alpha 128 + 127 = 255.
    EXPECT_TRUE(Near(PixelAt(target.image, 0, 0), Pixel{128, 0, 127, 255}))
        << PixelAt(target.image, 0, 0);
    EXPECT_EQ(PixelAt(target.image, 1, 0), (Pixel{0, 0, 255, 255}));
}

TEST(PerPixelBlend, OntoATransparentTargetLeavesThePremultipliedPixels) {
    CImage layer;
    // The layer is not filled, so the test relies on a new picture starting fully transparent.
    layer.Create(1, 1, 32, true);
    auto canvas = CreateImageCanvas(layer);
    CImage source;
    source.Create(1, 1, 32, true);
    SetPixel(source, 0, 0, Pixel{100, 50, 25, 128});
    source.AlphaBlend(canvas.get(), 0, 0, 1, 1, 0, 0, 1, 1, 255);
    // With nothing beneath, source-over adds zero: the colours must not be multiplied by alpha a
    // second time, and alpha must stay 128 and not be forced to 255.
    EXPECT_EQ(PixelAt(layer, 0, 0), (Pixel{100, 50, 25, 128}));
}

TEST(PerPixelBlend, APictureWithoutAlphaIgnoresItsAlphaBytes) {
    Target target(1, 1, RGB(0, 0, 0));
    CImage source;
    source.Create(1, 1, 32, false);  // 32 bits, no alpha channel
    // If the zero alpha byte were honoured, the pixel would not show as an opaque colour. The
    // expected result keeps the colour and gets alpha 255.
    SetPixel(source, 0, 0, Pixel{10, 20, 30, 0});
    source.AlphaBlend(target.canvas.get(), 0, 0, 1, 1, 0, 0, 1, 1, 255);
    EXPECT_EQ(PixelAt(target.image, 0, 0), (Pixel{10, 20, 30, 255}));
}

TEST(ColourKey, ExactlyTheKeyIsLeftOutAndNeighboursAreDrawn) {
    Target target(4, 1, RGB(0, 0, 200));
    CImage source;
    source.Create(4, 1, 24, false);
    // The key is (255, 128, 255). Each of the three neighbours differs from it by one step in a
    // single channel, so a match with any tolerance would drop them and fail the test.
    SetPixel(source, 0, 0, Opaque(SKIN_COLOR_KEY));
    SetPixel(source, 1, 0, Opaque(RGB(255, 128, 254)));
    SetPixel(source, 2, 0, Opaque(RGB(254, 128, 255)));
    SetPixel(source, 3, 0, Opaque(RGB(255, 129, 255)));
    ASSERT_TRUE(source.TransparentBlt(target.canvas.get(), 0, 0, 4, 1, 0, 0, 4, 1, SKIN_COLOR_KEY));
    EXPECT_EQ(PixelAt(target.image, 0, 0), Opaque(RGB(0, 0, 200)));
    EXPECT_EQ(PixelAt(target.image, 1, 0), Opaque(RGB(255, 128, 254)));
    EXPECT_EQ(PixelAt(target.image, 2, 0), Opaque(RGB(254, 128, 255)));
    EXPECT_EQ(PixelAt(target.image, 3, 0), Opaque(RGB(255, 129, 255)));
}

TEST(ColourKey, StretchedKeyPixelsStayLeftOut) {
    Target target(4, 4, RGB(9, 9, 9));
    CImage source;
    source.Create(2, 2, 24, false);
    Fill(source, RECT{0, 0, 2, 2}, Opaque(SKIN_COLOR_KEY));
    // Only the bottom right source pixel is not the key. Doubled, it covers x and y from 2 to 3,
    // and the other twelve target pixels keep the background with no mixed colours along the
    // border.
    SetPixel(source, 1, 1, Opaque(RGB(1, 2, 3)));
    source.TransparentBlt(target.canvas.get(), 0, 0, 4, 4, 0, 0, 2, 2, SKIN_COLOR_KEY);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Pixel expected = x >= 2 && y >= 2 ? Opaque(RGB(1, 2, 3)) : Opaque(RGB(9, 9, 9));
            EXPECT_EQ(PixelAt(target.image, x, y), expected) << x << "," << y;
        }
    }
}

TEST(Stretch, NearestPixelBlocksFromASourceRectangle) {
    Target target(6, 4, RGB(0, 0, 0));
    CImage source;
    source.Create(3, 2, 24, false);
    const COLORREF colours[2][3] = {{RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0)},
                                    {RGB(40, 0, 0), RGB(50, 0, 0), RGB(60, 0, 0)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            SetPixel(source, x, y, Opaque(colours[y][x]));
        }
    }
    // The right two columns, doubled into (2, 0)-(6, 4).
    ASSERT_TRUE(source.StretchBlt(target.canvas.get(), 2, 0, 4, 4, 1, 0, 2, 2));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const Pixel expected =
                x < 2 ? Opaque(RGB(0, 0, 0)) : Opaque(colours[y / 2][1 + (x - 2) / 2]);
            EXPECT_EQ(PixelAt(target.image, x, y), expected) << x << "," << y;
        }
    }
}

TEST(Stretch, ShrinkingAndBlendStretchingKeepWholeColours) {
    Target target(3, 1, RGB(0, 0, 0));
    CImage source;
    source.Create(6, 1, 24, false);
    for (int x = 0; x < 6; ++x) {
        SetPixel(source, x, 0, Opaque(RGB(uint8_t(x * 40), 0, 0)));
    }
    source.StretchBlt(target.canvas.get(), 0, 0, 3, 1, 0, 0, 6, 1);
    for (int x = 0; x < 3; ++x) {
        const uint8_t r = PixelAt(target.image, x, 0).r;
        // Target pixel x covers source pixels 2x and 2x + 1, whose reds are 80x and 80x + 40.
        // Either one is accepted, but their average, 80x + 20, is not.
        EXPECT_TRUE(r == x * 80 || r == x * 80 + 40) << "nearest, not averaged: " << int(r);
    }
    Target blended(4, 1, RGB(0, 0, 0));
    const CImage red = Solid(1, 1, RGB(255, 0, 0));
    // One source pixel is stretched over x = 1 and 2. Both must be pure red and the pixels on
    // either side black, so nothing bleeds past the rectangle.
    red.AlphaBlend(blended.canvas.get(), 1, 0, 2, 1, 0, 0, 1, 1, 255);
    EXPECT_EQ(PixelAt(blended.image, 0, 0), Opaque(RGB(0, 0, 0)));
    EXPECT_EQ(PixelAt(blended.image, 1, 0), Opaque(RGB(255, 0, 0)));
    EXPECT_EQ(PixelAt(blended.image, 2, 0), Opaque(RGB(255, 0, 0)));
    EXPECT_EQ(PixelAt(blended.image, 3, 0), Opaque(RGB(0, 0, 0)));
}

struct RejectCase {
    const char* name;
    // Both rectangles are turned into a position plus width and height for the calls, so a left
    // greater than right becomes a negative width.
    RECT dst;
    RECT src;
};

class RejectedRectangles : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectedRectangles, DrawNothingAndFail) {
    const RejectCase& c = GetParam();
    Target target(4, 4, RGB(5, 5, 5));
    const CImage source = Solid(2, 2, RGB(200, 0, 0));
    const RECT& d = c.dst;
    const RECT& s = c.src;
    ICanvas* dc = target.canvas.get();
    // The three calls share one target, and its pixels are checked after the last one, so a call
    // that fails but still paints is caught too.
    EXPECT_FALSE(source.AlphaBlend(dc, d.left, d.top, RectWidth(d), RectHeight(d), s.left, s.top,
                                   RectWidth(s), RectHeight(s), 255));
    EXPECT_FALSE(source.StretchBlt(dc, d.left, d.top, RectWidth(d), RectHeight(d), s.left, s.top,
                                   RectWidth(s), RectHeight(s)));
    EXPECT_FALSE(source.TransparentBlt(dc, d.left, d.top, RectWidth(d), RectHeight(d), s.left,
                                       s.top, RectWidth(s), RectHeight(s), SKIN_COLOR_KEY));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(PixelAt(target.image, x, y), Opaque(RGB(5, 5, 5)));
        }
    }
}

// The source is 2 x 2, so {1, 1, 3, 3} overlaps it only in part; such a rectangle is refused whole
// and not clipped. The mirrored destination has the width 0 - 4 = -4, which is refused and not
// drawn flipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedRectangles,
    testing::Values(RejectCase{"source_outside", {0, 0, 4, 4}, {1, 1, 3, 3}},
                    RejectCase{"negative_source", {0, 0, 4, 4}, {-1, 0, 1, 2}},
                    RejectCase{"empty_source", {0, 0, 4, 4}, {0, 0, 0, 2}},
                    RejectCase{"empty_destination", {2, 2, 2, 4}, {0, 0, 2, 2}},
                    RejectCase{"mirrored_destination", {4, 0, 0, 4}, {0, 0, 2, 2}}),
    [](const testing::TestParamInfo<RejectCase>& row) { return std::string(row.param.name); });

TEST(CanvasState, RestoreReturnsToTheSavedLevel) {
    CImage image;
    image.Create(1, 1, 32, true);
    auto canvas = CreateImageCanvas(image);
    canvas->SetTextColor(RGB(1, 1, 1));
    const int32_t first = canvas->SaveDC();
    canvas->SetTextColor(RGB(2, 2, 2));
    canvas->SaveDC();
    canvas->SetTextColor(RGB(3, 3, 3));
    // Restoring by the first level also discards the second save made after it, which leaves no
    // saved state behind.
    EXPECT_TRUE(canvas->RestoreDC(first));
    // SetTextColor returns the colour it replaces, which is how the restored state is read here.
    EXPECT_EQ(canvas->SetTextColor(0), RGB(1, 1, 1));
    // A negative level counts back from the newest save, so -1 needs at least one saved state.
    EXPECT_FALSE(canvas->RestoreDC(-1)) << "nothing left to restore";
    EXPECT_FALSE(canvas->RestoreDC(5));
}

}  // namespace
