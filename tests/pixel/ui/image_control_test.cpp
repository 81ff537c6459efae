// The image control: whole, three-slice and nine-slice drawing through the real canvas.
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/canvas.h"
#include "platform/resources.h"
#include "ui/image_control.h"
#include "ui/skin_image.h"

namespace {

// Draws image controls into memory pictures and checks the pixels that come out. A case gives a
// control its picture, insets and bounds, sends a prefilled target through DrawInto, and reads the
// result back with AllPixels or PixelAt. The target's starting colour differs from the colours the
// pictures hold, so an untouched pixel can be told from a painted one. Where the position of a
// slice matters, a grid of nine coloured cells shows which part of the picture landed where.
constexpr COLORREF kBackground = RGB(1, 2, 3);

// Comparing pixels includes alpha, so the background is written with alpha 255; checks against
// Opaque(kBackground) then hold wherever nothing was drawn.
CImage Canvas(int32_t w, int32_t h) {
    CImage image;
    image.Create(w, h, 32, true);
    Fill(image, RECT{0, 0, w, h}, Opaque(kBackground));
    return image;
}

// The canvas lives only for this call, while the target keeps what was drawn. Repeated calls on
// one target therefore paint over each other's results.
void DrawInto(CVXImage& control, CImage& target) {
    auto canvas = CreateImageCanvas(target);
    control.Draw(canvas.get());
}

// Every pixel of rect in target is colour; reports the first that is not.
::testing::AssertionResult AllPixels(const CImage& target, const RECT& rect, Pixel colour) {
    // Right and bottom are exclusive, so an empty rectangle succeeds without reading a pixel.
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            if (!(PixelAt(target, x, y) == colour)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << PixelAt(target, x, y)
                       << ", expected " << colour;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(NineSlice, AKeyColouredPictureFillsTheWholeLoginWindow) {
    CVXImage background;
    background.m_image = Solid(29, 30, SKIN_COLOR_KEY);
    // With keying off, the key colour has to be painted like any other; if it were left out, the
    // target's background would show through and fail the check.
    background.m_bTransparent = false;
    // Insets of 5 + 5 fit into 29 x 30, so the picture is sliced: its 19 x 20 middle is stretched
    // over 1090 x 740.
    background.m_nInsetLeft = background.m_nInsetTop = background.m_nInsetRight =
        background.m_nInsetBottom = 5;
    background.SetRect(RECT{0, 0, 1100, 750});
    CImage target = Canvas(1100, 750);
    DrawInto(background, target);
    EXPECT_TRUE(AllPixels(target, RECT{0, 0, 1100, 750}, Opaque(SKIN_COLOR_KEY)));
}

TEST(NineSlice, Resource183FillsTheWholeLoginWindow) {
    if (!platform::resources::FindPng(183)) {
        GTEST_SKIP() << "skin picture 183 is not in res/png yet";
    }
    CVXImage background;
    background.m_bLoadedFromPng = LoadSkinImage(nullptr, background.m_image, 183);
    background.m_bTransparent = false;
    background.m_nInsetLeft = background.m_nInsetTop = background.m_nInsetRight =
        background.m_nInsetBottom = 5;
    background.SetRect(RECT{0, 0, 1100, 750});
    CImage target = Canvas(1100, 750);
    DrawInto(background, target);
    // Holds only if the loaded picture decodes to exactly the key colour throughout, so this
    // covers the loading as well as the slicing.
    EXPECT_TRUE(AllPixels(target, RECT{0, 0, 1100, 750}, Opaque(SKIN_COLOR_KEY)));
}

// A 30 x 30 picture in a 3 x 3 grid of 10-pixel cells, each its own colour.
Pixel Cell(int col, int row) {
    // The steps give 40, 100 and 160, red by column and green by row, so the colour in a failure
    // message tells which cell was really drawn.
    return Opaque(RGB(uint8_t(40 + col * 60), uint8_t(40 + row * 60), 7));
}

CImage Grid() {
    CImage image;
    image.Create(30, 30, 24, false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Fill(image, RECT{col * 10, row * 10, col * 10 + 10, row * 10 + 10}, Cell(col, row));
        }
    }
    return image;
}

TEST(NineSlice, CornersKeepTheirSizeEdgesStretchOneWayTheMiddleBoth) {
    CVXImage control;
    control.m_image = Grid();
    control.m_bTransparent = false;
    control.m_nInsetLeft = control.m_nInsetTop = control.m_nInsetRight = control.m_nInsetBottom =
        10;
    control.SetRect(RECT{5, 5, 105, 85});
    CImage target = Canvas(110, 90);
    DrawInto(control, target);

    // Cell edges in the target: 5 + 10 = 15 and 105 - 10 = 95 across, 85 - 10 = 75 down. The
    // middle column grows from 10 to 80 pixels and the middle row from 10 to 60.
    const int32_t xs[4] = {5, 15, 95, 105};
    const int32_t ys[4] = {5, 15, 75, 85};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_TRUE(
                AllPixels(target, RECT{xs[col], ys[row], xs[col + 1], ys[row + 1]}, Cell(col, row)))
                << "cell " << col << ", " << row;
        }
    }
    EXPECT_TRUE(AllPixels(target, RECT{0, 0, 110, 5}, Opaque(kBackground)));
    EXPECT_TRUE(AllPixels(target, RECT{105, 0, 110, 90}, Opaque(kBackground)));
}

struct SliceCase {
    const char* name;
    int32_t inset;        // left and right, top and bottom stay 0
    int32_t boundsWidth;  // of a 30-pixel-high control
    // Applied to both sides, so the sum compared with the picture and the bounds is twice this
    // value.
    int32_t leftColumnEnd;
    // Both column positions are target x coordinates: the first pixel after the left column and
    // the first pixel of the right one.
    int32_t rightColumnStart;
};

class ThreeSlice : public testing::TestWithParam<SliceCase> {};

TEST_P(ThreeSlice, InsetsThatDoNotFitSwitchSlicingOff) {
    const SliceCase& c = GetParam();
    CVXImage control;
    control.m_image = Grid();
    control.m_bTransparent = true;  // keyed: a non-PNG picture
    control.m_nInsetLeft = control.m_nInsetRight = c.inset;
    control.SetRect(RECT{0, 0, c.boundsWidth, 30});
    CImage target = Canvas(c.boundsWidth, 30);
    DrawInto(control, target);
    // Each boundary is probed on both sides, so a shift by a single pixel fails. Row 0 lies in the
    // grid's top row, hence row 0 in each expected cell.
    EXPECT_EQ(PixelAt(target, c.leftColumnEnd - 1, 0), Cell(0, 0));
    EXPECT_EQ(PixelAt(target, c.leftColumnEnd, 0), Cell(1, 0));
    EXPECT_EQ(PixelAt(target, c.rightColumnStart - 1, 0), Cell(1, 0));
    EXPECT_EQ(PixelAt(target, c.rightColumnStart, 0), Cell(2, 0));
}

// For 30 pixels squeezed into 20, a target pixel covers 1.5 source pixels. Sampled at its centre,
// pixel 6 reads 9.75 (left column) and pixel 7 reads 11.25 (middle), while 12 reads 18.75 and 13
// reads 20.25, which gives the boundaries 7 and 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreeSlice,
    testing::Values(
        // Sliced: the outer columns keep their 10 pixels.
        SliceCase{"sliced", 10, 90, 10, 80},
        // Insets adding up to the picture width: the whole picture is stretched threefold.
        SliceCase{"insets_equal_picture", 15, 90, 30, 60},
        // Insets adding up to the bounds width: stretched whole as well.
        SliceCase{"insets_equal_bounds", 10, 20, 7, 13}, SliceCase{"no_insets", 0, 60, 20, 40}),
    [](const testing::TestParamInfo<SliceCase>& row) { return std::string(row.param.name); });

TEST(ImageControl, VerticalSlicingKeepsTheTopAndBottomRows) {
    CVXImage control;
    control.m_image = Grid();
    control.m_bTransparent = false;
    // Left and right insets keep their defaults. The control is as wide as the picture, so columns
    // stay 10 pixels wide and checking the leftmost one is enough to see the middle row grow from
    // 10 to 80.
    control.m_nInsetTop = control.m_nInsetBottom = 10;
    control.SetRect(RECT{0, 0, 30, 100});
    CImage target = Canvas(30, 100);
    DrawInto(control, target);
    EXPECT_TRUE(AllPixels(target, RECT{0, 0, 10, 10}, Cell(0, 0)));
    EXPECT_TRUE(AllPixels(target, RECT{0, 10, 10, 90}, Cell(0, 1)));
    EXPECT_TRUE(AllPixels(target, RECT{0, 90, 10, 100}, Cell(0, 2)));
}

TEST(ImageControl, HiddenEmptyOrKeyedPicturesLeaveWhatIsBeneath) {
    // All three controls draw on this one target and it is checked once at the end, so paint from
    // any of them fails the test.
    CImage target = Canvas(20, 20);
    CVXImage hidden;
    hidden.m_image = Solid(4, 4, RGB(200, 0, 0));
    hidden.SetRect(RECT{0, 0, 20, 20});
    hidden.m_bVisible = false;
    DrawInto(hidden, target);
    CVXImage empty;
    empty.SetRect(RECT{0, 0, 20, 20});
    DrawInto(empty, target);
    EXPECT_EQ(empty.GetImageWidth(), 0);
    EXPECT_EQ(empty.GetImageHeight(), 0);
    CVXImage keyed;
    keyed.m_image = Solid(4, 4, SKIN_COLOR_KEY);
    keyed.SetRect(RECT{0, 0, 20, 20});
    DrawInto(keyed, target);
    EXPECT_TRUE(AllPixels(target, RECT{0, 0, 20, 20}, Opaque(kBackground)));
}

TEST(ImageControl, APngInTransparentModeIsBlendedOpaque) {
    CImage target = Canvas(10, 10);
    CVXImage title;
    // The 24-bit picture carries no alpha of its own, so blending has to give full coverage over
    // the stretched 10 x 5 area.
    title.m_image = Solid(2, 2, RGB(90, 80, 70));
    title.m_bLoadedFromPng = true;
    title.SetRect(RECT{0, 0, 10, 5});
    DrawInto(title, target);
    EXPECT_TRUE(AllPixels(target, RECT{0, 0, 10, 5}, Opaque(RGB(90, 80, 70))));
    EXPECT_TRUE(AllPixels(target, RECT{0, 5, 10, 10}, Opaque(kBackground)));
}

}  // namespace
