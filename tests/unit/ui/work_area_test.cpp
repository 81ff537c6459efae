// Centring on the work area that the panels leave, and keeping a window's grip in reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/common/pixel_scale.h"
#include "ui/work_area.h"

namespace {

TEST(WorkArea, WindowsAreCentredInTheFreePartOfTheScreen) {
    struct Case {
        const char* what;
        RECT work;
        int32_t width;
        int32_t height;
        POINT expected;
    };
    const std::vector<Case> cases = {
        {"whole screen", {0, 0, 1920, 1080}, 1100, 750, {410, 165}},
        {"taskbar below", {0, 0, 1920, 1040}, 1250, 700, {335, 170}},
        {"panel on top", {0, 30, 1920, 1080}, 1100, 750, {410, 180}},
        {"panel on the left", {48, 0, 1920, 1080}, 880, 420, {544, 330}},
        {"odd leftover rounds toward zero", {0, 27, 1921, 1080}, 880, 421, {520, 343}},
        {"window larger than the work area", {0, 30, 1024, 768}, 1250, 800, {-113, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CentreInWorkArea(c.work, c.width, c.height), c.expected);
    }
}

TEST(WorkArea, AWindowTooLargeKeepsWhatThePlayerMustReachOnTheScreen) {
    // The login pair: 1100 x 750, its buttons and page over (335, 181)-(999, 679).
    constexpr RECT kReach{335, 181, 999, 679};
    struct Case {
        const char* what;
        RECT work;
        POINT expected;
    };
    const std::vector<Case> cases = {
        {"fits: centred", {0, 0, 1920, 1080}, {410, 165}},
        {"fits below a panel: centred", {0, 30, 1920, 1080}, {410, 180}},
        {"exactly as large", {0, 0, 1100, 750}, {0, 0}},
        // Too low by 12 pixels: still centred, the picture's rims are what goes.
        {"1366 x 768, panel of 30", {0, 30, 1366, 768}, {133, 24}},
        {"1280 x 720, panel of 30", {0, 30, 1280, 720}, {90, 0}},
        {"1280 x 720, panel of 30 below", {0, 0, 1280, 690}, {90, -30}},
        // Scale 2 on a 1920 x 1080 output: the page's bottom edge on the work area's.
        {"960 x 540", {0, 0, 960, 540}, {-70, -139}},
        {"960 x 540, panel on the left", {48, 0, 1008, 540}, {-22, -139}},
        {"1024 x 600 netbook", {0, 0, 1024, 600}, {-38, -79}},
        // Smaller than the part to reach: its top-left corner stays on the screen.
        {"800 x 480: wide enough, too low", {0, 0, 800, 480}, {-199, -181}},
        {"600 x 400", {0, 0, 600, 400}, {-335, -181}},
        {"no work area: centred", {0, 0, 0, 0}, {-550, -375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const POINT at = PlaceInWorkArea(c.work, 1100, 750, kReach);
        EXPECT_EQ(at, c.expected);
        RECT reach = kReach;
        OffsetRect(reach, at.x, at.y);
        if (RectWidth(kReach) <= RectWidth(c.work) && RectHeight(kReach) <= RectHeight(c.work)) {
            RECT common;
            EXPECT_TRUE(IntersectRect(common, reach, c.work) && common == reach);
        }
    }
}

TEST(WorkArea, APairTooLargeForTheWorkAreaIsDrawnJustSmallEnoughToFit) {
    constexpr SIZE kPair{1100, 750};
    struct Case {
        const char* what;
        RECT work;  // in window pixels
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"fits", {0, 0, 1920, 1080}, 96},
        {"exactly as large", {0, 0, 1100, 750}, 96},
        {"a pixel too narrow", {0, 0, 1099, 750}, 95},
        {"a pixel too low", {0, 0, 1100, 749}, 95},
        {"1366 x 768, panel of 30", {0, 30, 1366, 768}, 94},
        {"1280 x 720, panel of 30", {0, 30, 1280, 720}, 88},
        {"sway at scale 2 on 1920 x 1080", {0, 0, 960, 540}, 69},
        {"the same, panel on the left", {48, 0, 960, 540}, 69},
        {"narrow before low", {0, 0, 700, 1000}, 61},
        {"1024 x 600 netbook", {0, 0, 1024, 600}, 76},
        {"800 x 480", {0, 0, 800, 480}, 61},
        {"600 x 400", {0, 0, 600, 400}, 51},
        {"smaller than half: the least", {0, 0, 500, 300}, kLeastFitResolution},
        {"no work area", {0, 0, 0, 0}, 96},
        {"a work area turned over", {100, 100, 0, 0}, 96},
        {"a screen beyond what 32 bits multiply", {0, 0, INT32_MAX, INT32_MAX}, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t r = FitResolution(c.work, kPair);
        EXPECT_EQ(r, c.expected);
        if (r == kLeastFitResolution || IsRectEmpty(c.work)) {
            continue;
        }
        // The pair fits in the window pixels it gets, and one step larger would not.
        const SIZE shown = platform::pixels::ToPhysical(kPair, r);
        EXPECT_LE(shown.cx, RectWidth(c.work));
        EXPECT_LE(shown.cy, RectHeight(c.work));
        if (r < 96) {
            const SIZE larger = platform::pixels::ToPhysical(kPair, r + 1);
            EXPECT_TRUE(larger.cx > RectWidth(c.work) || larger.cy > RectHeight(c.work));
        }
        // In the logical pixels the forms then get, the pair is centred wholly on the work
        // area, and stands there in window pixels too.
        const RECT logical = platform::pixels::ToLogicalInside(c.work, r);
        const POINT at = PlaceInWorkArea(logical, kPair.cx, kPair.cy, RECT{335, 181, 999, 679});
        EXPECT_EQ(at, CentreInWorkArea(logical, kPair.cx, kPair.cy));
        const RECT window{at.x, at.y, at.x + kPair.cx, at.y + kPair.cy};
        RECT common;
        EXPECT_TRUE(IntersectRect(common, window, logical) && common == window);
        const POINT corner = platform::pixels::ToPhysical(POINT{at.x, at.y}, r);
        EXPECT_GE(corner.x, c.work.left);
        EXPECT_GE(corner.y, c.work.top);
        EXPECT_LE(corner.x + shown.cx, c.work.right);
        EXPECT_LE(corner.y + shown.cy, c.work.bottom);
    }
    EXPECT_EQ(FitResolution(RECT{0, 0, 960, 540}, SIZE{0, 750}), 96u) << "no pair";
}

TEST(WorkArea, TheGripStaysWhereThePlayerCanTakeIt) {
    // A 1250 x 700 window whose title bar moves it over its left 910 pixels, 27 high; a panel
    // of 30 pixels on top of a 1920 x 1080 screen.
    constexpr RECT kWork{0, 30, 1920, 1080};
    constexpr RECT kGrip{0, 0, 910, 27};
    constexpr int32_t kMinimum = 120;
    struct Case {
        const char* what;
        RECT window;
        POINT expected;
    };
    const std::vector<Case> cases = {
        {"in the middle", {335, 205, 1585, 905}, {335, 205}},
        {"just below the panel", {335, 30, 1585, 730}, {335, 30}},
        {"under the panel", {335, 10, 1585, 710}, {335, 30}},
        {"above the screen", {-165, -300, 1085, 400}, {-165, 30}},
        {"title bar at the bottom edge", {100, 1053, 1350, 1753}, {100, 1053}},
        {"below the bottom edge", {100, 1060, 1350, 1760}, {100, 1053}},
        {"most of it off to the left", {-700, 200, 550, 900}, {-700, 200}},
        {"grip off to the left", {-900, 200, 350, 900}, {-790, 200}},
        {"off to the right", {1850, 200, 3100, 900}, {1800, 200}},
        {"far off in both", {-5000, 5000, -3750, 5700}, {-790, 1053}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT moved = KeepGripInWorkArea(c.window, kWork, kGrip, kMinimum);
        EXPECT_EQ((POINT{moved.left, moved.top}), c.expected);
        EXPECT_EQ(RectWidth(moved), RectWidth(c.window));
        EXPECT_EQ(RectHeight(moved), RectHeight(c.window));
    }
}

TEST(WorkArea, SmallGripsAndSmallWorkAreasAreKeptWhole) {
    struct Case {
        const char* what;
        RECT window;
        RECT work;
        RECT grip;
        POINT expected;
    };
    const std::vector<Case> cases = {
        // A grip narrower than the minimum stays on the work area all of it.
        {"narrow grip", {-200, 100, 100, 300}, {0, 0, 1000, 800}, {20, 0, 80, 20}, {-20, 100}},
        // A work area lower than the grip: its top is what counts.
        {"low work area", {10, 50, 510, 350}, {0, 0, 1000, 15}, {0, 0, 400, 27}, {10, 0}},
        // Nothing to keep: no work area, or no grip.
        {"no work area", {-900, -900, -400, -400}, {}, {0, 0, 400, 27}, {-900, -900}},
        {"no grip", {-900, -900, -400, -400}, {0, 0, 1000, 800}, {}, {-900, -900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT moved = KeepGripInWorkArea(c.window, c.work, c.grip, 120);
        EXPECT_EQ((POINT{moved.left, moved.top}), c.expected);
    }
}

}  // namespace
