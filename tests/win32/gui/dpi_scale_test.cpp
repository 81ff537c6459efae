// Logical and physical pixels at a monitor's resolution: edges there and back, rectangles of
// work areas and invalid areas, font heights and the art chosen.
#include <gtest/gtest.h>

#include <climits>

#include "platform/win32/dpi_scale.h"

namespace {

namespace dpi = platform::win32::dpi;

// Scales from 100 % (96) to 300 %. The fractional ones matter most, because there an edge can fall
// between two physical pixels.
constexpr uint32_t kResolutions[] = {96, 120, 144, 168, 192, 240, 288};

// ToPhysical rounds an edge up and ToLogical rounds down. At 144 dpi logical 1 begins at 1.5, so
// at pixel 2, and pixel 2 goes back as 1.33, so to 1. With the same rounding both ways, some edges
// would come back one off.
TEST(DpiScale, LogicalEdgesComeBackAndTheirPixelsTileThePhysicalOnes) {
    for (const uint32_t d : kResolutions) {
        for (int32_t x = -400; x <= 400; ++x) {
            ASSERT_EQ(dpi::ToLogical(dpi::ToPhysical(x, d), d), x) << d << " dpi, " << x;
            ASSERT_LT(dpi::ToPhysical(x, d), dpi::ToPhysical(x + 1, d))
                << "no logical pixel is empty";
        }
        for (int32_t p = -600; p <= 600; ++p) {
            // Every physical pixel belongs to exactly the logical pixel whose span holds it.
            const int32_t x = dpi::ToLogical(p, d);
            ASSERT_LE(dpi::ToPhysical(x, d), p) << d << " dpi, " << p;
            ASSERT_GT(dpi::ToPhysical(x + 1, d), p) << d << " dpi, " << p;
            // ToLogicalUp gives the first logical edge at or after p: x itself when p is where x
            // begins, otherwise x + 1.
            ASSERT_GE(dpi::ToLogicalUp(p, d), x);
            ASSERT_LE(dpi::ToLogicalUp(p, d), x + 1);
        }
    }
}

TEST(DpiScale, EdgesAtCommonScales) {
    struct Case {
        uint32_t dpi;
        int32_t logical;
        int32_t physical;
    };
    // Negative edges round towards plus infinity too: at 144 dpi -1 is -1.5 and gives -1, while at
    // 120 dpi 5 is 6.25 and gives 7.
    const Case cases[] = {
        {96, 7, 7},    {120, 4, 5},   {120, 5, 7},       {144, 1, 2},      {144, 2, 3},
        {144, -1, -1}, {144, -2, -3}, {144, 1100, 1650}, {144, 750, 1125}, {168, 4, 7},
        {192, 3, 6},   {192, -3, -6}, {240, 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpi::ToPhysical(c.logical, c.dpi), c.physical) << c.dpi << " dpi, " << c.logical;
    }
}

// A resolution is held between 96 and 960 before it is used, so 0 acts as 96 and leaves 10
// unchanged.
TEST(DpiScale, ResolutionsOutsideWhatMonitorsUseAreBounded) {
    EXPECT_EQ(dpi::Usable(0), 96u) << "unknown";
    EXPECT_EQ(dpi::Usable(72), 96u) << "below 100 % the forms are not made smaller";
    EXPECT_EQ(dpi::Usable(144), 144u);
    EXPECT_EQ(dpi::Usable(100000), 960u);
    EXPECT_EQ(dpi::ToPhysical(10, 0), 10);
    EXPECT_EQ(dpi::ToPhysical(INT32_MAX, 960), INT32_MAX) << "clamped, not wrapped";
    EXPECT_EQ(dpi::ToPhysical(INT32_MIN, 960), INT32_MIN);
    EXPECT_EQ(dpi::ToLogical(INT32_MIN, 96), INT32_MIN);
}

// ToLogicalInside rounds left and top up, right and bottom down. At 144 dpi a left edge of 61
// becomes 41, which begins at 62, because 40 begins at 60, outside the area. At 192 dpi 5 to 6
// becomes 3 to 3: empty, not reversed.
TEST(DpiScale, AWorkAreaKeepsOnlyWholeLogicalPixels) {
    struct Case {
        const char* name;
        uint32_t dpi;
        RECT physical;
        RECT logical;
    };
    const Case cases[] = {
        {"1080p at 150 %, taskbar below", 144, {0, 0, 1920, 1040}, {0, 0, 1280, 693}},
        {"1080p at 125 %", 120, {0, 0, 1920, 1040}, {0, 0, 1536, 832}},
        {"an edge inside a logical pixel's span", 120, {2, 2, 9, 9}, {1, 1, 7, 7}},
        {"taskbar on the left, odd edge", 144, {61, 0, 1920, 1080}, {41, 0, 1280, 720}},
        {"a monitor left of the primary", 144, {-1921, -1, -1, 1079}, {-1281, -1, -1, 719}},
        {"thinner than a logical pixel", 192, {5, 5, 6, 6}, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        const RECT got = dpi::ToLogicalInside(c.physical, c.dpi);
        EXPECT_EQ(got, c.logical) << c.name;
        // Placed inside the logical area, a window stays inside the physical one.
        const RECT back = dpi::ToPhysical(got, c.dpi);
        if (!IsRectEmpty(got)) {
            EXPECT_GE(back.left, c.physical.left) << c.name;
            EXPECT_GE(back.top, c.physical.top) << c.name;
            EXPECT_LE(back.right, c.physical.right) << c.name;
            EXPECT_LE(back.bottom, c.physical.bottom) << c.name;
        }
    }
}

TEST(DpiScale, AnInvalidAreaIsCoveredByWholeLogicalPixels) {
    for (const uint32_t d : kResolutions) {
        for (int32_t a = 0; a < 12; ++a) {
            for (int32_t b = a + 1; b < 14; ++b) {
                // The offsets give the two axes different edges. At 144 dpi {1, 2, 2, 4} is
                // covered by logical {0, 1, 1, 3}, which is {0, 2, 2, 5} in physical pixels.
                const RECT physical{a, a + 1, b, b + 2};
                const RECT logical = dpi::ToLogicalCovering(physical, d);
                const RECT back = dpi::ToPhysical(logical, d);
                ASSERT_LE(back.left, physical.left) << d;
                ASSERT_LE(back.top, physical.top) << d;
                ASSERT_GE(back.right, physical.right) << d;
                ASSERT_GE(back.bottom, physical.bottom) << d;
                // And no more than that: one logical pixel less would leave a pixel out.
                ASSERT_GT(dpi::ToPhysical(logical.left + 1, d), physical.left) << d;
                ASSERT_EQ(logical.left, dpi::ToLogical(physical.left, d));
                ASSERT_LT(dpi::ToPhysical(logical.right - 1, d), physical.right) << d;
            }
        }
    }
}

// The size is converted by itself, not as the difference of two converted edges. At 120 dpi a
// height of 750 is 938 physical pixels; from top -3 to bottom 935 the edges alone would give -3
// and 748, a height of 751.
TEST(DpiScale, AWindowsLogicalSizeDoesNotDependOnWhereItStands) {
    for (const uint32_t d : kResolutions) {
        const int32_t width = dpi::ToPhysical(1100, d);
        const int32_t height = dpi::ToPhysical(750, d);
        for (const int32_t left : {-7, 0, 1, 2, 3, 301, 1919}) {
            const RECT logical =
                dpi::ToLogicalPlacement(RECT{left, left / 2, left + width, left / 2 + height}, d);
            EXPECT_EQ(RectWidth(logical), 1100) << d << " dpi at " << left;
            EXPECT_EQ(RectHeight(logical), 750) << d << " dpi at " << left;
            EXPECT_EQ(logical.left, dpi::ToLogical(left, d));
        }
        EXPECT_EQ(dpi::ToLogical(dpi::ToPhysical(SIZE{664, 420}, d), d), (SIZE{664, 420}));
    }
}

// Font heights round to the nearest pixel, unlike edges: 12 at 97 dpi is 12.125 and stays 12, 13
// at 144 dpi is 19.5 and gives 20. The art scale is the next whole multiple of 96, so 97 dpi
// already takes 2 and 240 dpi takes 3.
TEST(DpiScale, FontsAndArtForTheScale) {
    struct Case {
        uint32_t dpi;
        int32_t height;
        int32_t font;
        int32_t art;
    };
    const Case cases[] = {
        {96, 12, 12, 1},  {97, 12, 12, 2}, {120, 12, 15, 2}, {144, 12, 18, 2},
        {144, 13, 20, 2}, {168, 9, 16, 2}, {192, 12, 24, 2}, {240, 12, 30, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpi::FontHeight(c.height, c.dpi), c.font) << c.dpi << " dpi";
        EXPECT_EQ(dpi::ArtScale(c.dpi), c.art) << c.dpi << " dpi";
    }
}

}  // namespace
