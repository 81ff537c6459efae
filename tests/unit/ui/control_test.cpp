// The control model: hit testing, the cursor, invalidation and re-anchoring.
#include <gtest/gtest.h>

#include "fake_window.h"
#include "ui/base_control.h"

namespace {

// The bounds, the point and the two flags are independent inputs, so a row can switch off one
// condition and leave the others fulfilled.
struct HitCase {
    const char* name;
    POINT point;
    bool visible;
    bool enabled;
    RECT bounds;
    bool hit;
};

class HitTestTable : public testing::TestWithParam<HitCase> {};

TEST_P(HitTestTable, MatchesTheBoundsVisibilityAndEnabledState) {
    const HitCase& c = GetParam();
    CVXBaseControl control;
    control.SetRect(c.bounds);
    control.m_bVisible = c.visible;
    control.m_bEnabled = c.enabled;
    EXPECT_EQ(control.HitTest(c.point), c.hit);
}

// The left and top edges belong to the control, the right and bottom ones do not: with bounds from
// 10 to 20 the last hit pixel is 19. Empty bounds therefore contain no point, not even their own
// corner.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestTable,
    testing::Values(HitCase{"inside", {15, 15}, true, true, {10, 10, 20, 20}, true},
                    HitCase{"top_left_corner", {10, 10}, true, true, {10, 10, 20, 20}, true},
                    HitCase{"right_edge", {20, 15}, true, true, {10, 10, 20, 20}, false},
                    HitCase{"bottom_edge", {15, 20}, true, true, {10, 10, 20, 20}, false},
                    HitCase{"last_pixel", {19, 19}, true, true, {10, 10, 20, 20}, true},
                    HitCase{"hidden", {15, 15}, false, true, {10, 10, 20, 20}, false},
                    HitCase{"disabled", {15, 15}, true, false, {10, 10, 20, 20}, false},
                    HitCase{"empty_bounds", {0, 0}, true, true, {0, 0, 0, 0}, false}),
    [](const testing::TestParamInfo<HitCase>& row) { return std::string(row.param.name); });

TEST(ControlCursor, MouseMoveSetsTheCursorOnlyOverAVisibleEnabledControl) {
    FakeWindowSystem fake;
    CVXBaseControl control;
    control.SetRect(RECT{0, 0, 50, 50});
    control.m_hCursor = IDC_HAND;

    // The handler returns false even though it has set the cursor, so the result says nothing
    // about a hit.
    EXPECT_FALSE(control.OnMouseMove(0, POINT{10, 10}));
    ASSERT_EQ(fake.Count("SetCursor"), 1u);
    EXPECT_EQ(fake.cursor, IDC_HAND);

    // Of the next three moves, the first is outside, the second meets a disabled control and the
    // third a hidden one. The enabled flag is restored before hiding, so each move is stopped by
    // one condition alone.
    fake.ClearCalls();
    control.OnMouseMove(0, POINT{60, 10});
    control.m_bEnabled = false;
    control.OnMouseMove(0, POINT{10, 10});
    control.m_bEnabled = true;
    control.m_bVisible = false;
    control.OnMouseMove(0, POINT{10, 10});
    EXPECT_EQ(fake.Count("SetCursor"), 0u);
}

TEST(ControlInvalidation, SetVisibleRepaintsTheBoundsOnceAndOnlyOnChange) {
    FakeWindowSystem fake;
    HWND window = fake.CreateWindowEx(0, L"none", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr);
    CVXBaseControl control;
    control.m_hOwner = window;
    control.SetRect(RECT{5, 6, 50, 60});
    // Drops the calls made by the setup, so the counts below start at SetVisible.
    fake.ClearCalls();

    control.SetVisible(false, true);
    ASSERT_EQ(fake.Count("RedrawWindow"), 1u);
    const auto* call = fake.Last("RedrawWindow");
    EXPECT_EQ(call->window, window);
    // The repaint goes to the owner window, limited to the control's bounds, and RDW_UPDATENOW
    // asks for it at once.
    EXPECT_EQ(call->args,
              (std::vector<intptr_t>{5, 6, 50, 60, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW}));

    // Neither call changes anything: the control is already hidden, and it has been enabled since
    // its construction.
    control.SetVisible(false, true);
    control.SetEnabled(true, true);
    EXPECT_EQ(fake.Count("RedrawWindow"), 1u);

    // With false as the second argument the flag changes without a repaint, which leaves the
    // repainting to the caller.
    control.SetVisible(true, false);
    EXPECT_EQ(fake.Count("RedrawWindow"), 1u);
    EXPECT_TRUE(control.m_bVisible);
}

TEST(ControlAnchor, RightAnchorMeasuresFromTheRightEdgeAndOffsetMoves) {
    FakeWindowSystem fake;
    HWND window = fake.CreateWindowEx(0, L"none", L"", WS_POPUP, 0, 0, 500, 300, nullptr, nullptr);
    CVXBaseControl control;
    control.m_hOwner = window;
    control.m_strAnchor = L"right";
    // With a right anchor, left and right are distances from the window's right edge: 500 - 100 =
    // 400 and 500 - 60 = 440. Top and bottom are taken as they stand.
    control.SetAnchorMargins(RECT{100, 10, 60, 40});
    EXPECT_EQ(control.GetRect(), (RECT{400, 10, 440, 40}));

    const POINT offset{3, -2};
    // The offset is added to the anchored bounds, giving 400 + 3, 10 - 2, 440 + 3 and 40 - 2.
    control.ReAnchor(&offset);
    EXPECT_EQ(control.GetRect(), (RECT{403, 8, 443, 38}));
}

TEST(ControlAnchor, WithoutAnchorTheBoundsStayAndOnlyTheOffsetApplies) {
    FakeWindowSystem fake;
    CVXBaseControl control;
    control.SetRect(RECT{1, 2, 3, 4});
    // Without an anchor name the margins must not touch the bounds; the offset below is added to
    // the bounds as they are, so 1 + 10 = 11 and 2 + 20 = 22.
    control.SetAnchorMargins(RECT{100, 10, 60, 40});
    control.ReAnchor(nullptr);
    EXPECT_EQ(control.GetRect(), (RECT{1, 2, 3, 4}));
    const POINT offset{10, 20};
    control.ReAnchor(&offset);
    EXPECT_EQ(control.GetRect(), (RECT{11, 22, 13, 24}));
}

}  // namespace
