// Logical and physical pixels below 96: windows drawn smaller to fit a screen. Every physical
// pixel belongs to one logical pixel and comes back from it; a window's place and size given
// in physical pixels come back unchanged; a work area's edges come back exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/common/pixel_scale.h"

namespace {

namespace px = platform::pixels;

constexpr uint32_t kSmaller[] = {48, 51, 61, 69, 72, 76, 88, 94, 95};

TEST(PixelScale, BelowFullSizeEveryPhysicalPixelComesBackFromItsLogicalOne) {
    for (const uint32_t r : kSmaller) {
        for (int32_t p = -600; p <= 600; ++p) {
            const int32_t x = px::ToLogical(p, r);
            ASSERT_EQ(px::ToPhysical(x, r), p) << r << " dpi, " << p;
            ASSERT_LT(x, px::ToLogical(p + 1, r)) << "one logical pixel to a physical one";
        }
        for (int32_t x = -400; x <= 400; ++x) {
            // Logical pixels may share a physical one, but never go backwards.
            ASSERT_LE(px::ToPhysical(x, r), px::ToPhysical(x + 1, r)) << r << " dpi, " << x;
            ASSERT_LE(px::ToPhysical(x + 1, r) - px::ToPhysical(x, r), 1);
        }
    }
}

TEST(PixelScale, TheLoginPairAtTheResolutionsThatFitIt) {
    struct Case {
        uint32_t dpi;
        SIZE logical;
        SIZE physical;
    };
    const Case cases[] = {
        {69, {1100, 750}, {791, 540}},   // 960 x 540 (sway at scale 2)
        {88, {1100, 750}, {1009, 688}},  // 1280 x 690
        {94, {1100, 750}, {1078, 735}},  // 1366 x 738
        {48, {1100, 750}, {550, 375}},  {72, {1, 1}, {1, 1}}, {72, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(px::ToPhysical(c.logical, c.dpi), c.physical) << c.dpi;
    }
}

TEST(PixelScale, APlaceInPhysicalPixelsComesBackAsItWas) {
    // What a window manager reports (a configure event, a press) becomes the logical place
    // that is shown at exactly that place again.
    const RECT places[] = {
        {0, 0, 791, 540}, {85, 0, 876, 540}, {-13, -7, 300, 200}, {1, 1, 2, 2}, {5, 5, 5, 5},
    };
    for (const uint32_t r : kSmaller) {
        for (const RECT& p : places) {
            const RECT l = px::ToLogicalPlacement(p, r);
            const POINT corner = px::ToPhysical(POINT{l.left, l.top}, r);
            const SIZE size = px::ToPhysical(SIZE{RectWidth(l), RectHeight(l)}, r);
            EXPECT_EQ((RECT{corner.x, corner.y, corner.x + size.cx, corner.y + size.cy}), p) << r;
        }
    }
}

TEST(PixelScale, AWorkAreaBelowFullSizeKeepsWhatLiesInside) {
    for (const uint32_t r : kSmaller) {
        for (const RECT& work : {RECT{0, 0, 960, 540}, RECT{48, 30, 1366, 768},
                                 RECT{-1366, 0, 0, 738}, RECT{7, 7, 9, 9}}) {
            const RECT l = px::ToLogicalInside(work, r);
            EXPECT_EQ(px::ToPhysical(l, r), work) << r;
            // Nothing more fits: one more logical pixel would reach past the work area.
            EXPECT_GT(px::ToPhysical(l.right + 1, r), work.right) << r;
            EXPECT_GT(px::ToPhysical(l.bottom + 1, r), work.bottom) << r;
        }
    }
}

TEST(PixelScale, ResolutionsAreHeldToWhatTheConversionsTake) {
    EXPECT_EQ(px::UsableResolution(0), 96u) << "unknown";
    EXPECT_EQ(px::UsableResolution(1), 48u);
    EXPECT_EQ(px::UsableResolution(47), 48u);
    EXPECT_EQ(px::UsableResolution(72), 72u);
    EXPECT_EQ(px::UsableResolution(144), 144u);
    EXPECT_EQ(px::UsableResolution(UINT32_MAX), 960u);
    EXPECT_EQ(px::ToPhysical(100, 1), 50) << "held to a half";
    EXPECT_EQ(px::ToLogical(INT32_MAX, 48), INT32_MAX) << "clamped, not wrapped";
    EXPECT_EQ(px::ToLogical(INT32_MIN, 48), INT32_MIN);
    EXPECT_EQ(px::ToPhysical(INT32_MIN, 48), INT32_MIN / 2);
}

}  // namespace
