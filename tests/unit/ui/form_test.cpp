// The form: creation, the control list, mouse dispatch, hover and leave tracking, message
// dispatch, sizing and placement.
#include <gtest/gtest.h>

#include "fake_window.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"

namespace {

// Counts the mouse events a control receives.
class SpyControl : public CVXBaseControl {
public:
    // Counts and then passes the move on, so the control still behaves like an ordinary one.
    bool OnMouseMove(WPARAM keys, const POINT& point) override {
        ++moves;
        return CVXBaseControl::OnMouseMove(keys, point);
    }
    // Reports the wheel as handled without asking the base class, and keeps the point so that the
    // conversion of coordinates can be checked.
    bool OnMouseWheel(WPARAM, const POINT& point) override {
        ++wheels;
        lastPoint = point;
        return true;
    }
    int moves = 0;
    int wheels = 0;
    POINT lastPoint;
};

// Counts the handler calls. OnLButtonUp still runs the form's own handling, while OnMove and
// OnActivate replace it.
class TestForm : public CVXForm {
public:
    bool OnLButtonUp(WPARAM keys, const POINT& point) override {
        ++ups;
        return CVXForm::OnLButtonUp(keys, point);
    }
    void OnMove() override { ++movesOfWindow; }
    void OnActivate() override { ++activations; }
    int ups = 0;
    int movesOfWindow = 0;
    int activations = 0;
};

// A window procedure is a plain function and receives no object, so it finds the form through this
// pointer. The fixture sets it before the window exists and clears it afterwards.
TestForm* g_form = nullptr;

LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The handle is compared as well, so a message for another window, or one that arrives before
    // the form knows its handle, gets the default handling.
    if (g_form && g_form->GetHwnd() == window) {
        return g_form->WindowProc(window, message, wParam, lParam);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class FormTest : public testing::Test {
protected:
    // The order matters: the class must be registered and g_form set before Create, and the bounds
    // come first because the window takes its size from them. Clearing the calls last lets each
    // test count from zero.
    void SetUp() override {
        WNDCLASS c;
        c.className = L"OrloBrisel";
        c.lpfnWndProc = TestProc;
        fake.RegisterClass(c);
        g_form = &form;
        form.SetRect(RECT{0, 0, 880, 420});
        ASSERT_TRUE(form.Create(L"OrloBrisel", L"OrloUmbrath", nullptr, nullptr));
        fake.ClearCalls();
    }
    // Runs before the members are destroyed, so no message can reach the form through the pointer
    // while it is going away.
    void TearDown() override { g_form = nullptr; }
    HWND Window() { return form.GetHwnd(); }

    // Declared before the form, so it is destroyed after it.
    FakeWindowSystem fake;
    TestForm form;
};

// A second Create succeeds without making another window. The title is "Umbrath", not the name
// passed to Create.
TEST_F(FormTest, CreateMakesOneHiddenPopupOfTheBoundsSizeCalledUmbrath) {
    EXPECT_TRUE(form.Create(L"OrloBrisel", L"other", nullptr, nullptr));
    EXPECT_EQ(fake.Count("CreateWindowEx"), 0u);
    auto* window = fake.Find(Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title, L"Umbrath");
    EXPECT_EQ(window->style, WS_POPUP);
    EXPECT_EQ(window->exStyle, 0u);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(RectWidth(window->rect), 880);
    EXPECT_EQ(RectHeight(window->rect), 420);
}

// The list holds plain pointers and accepts the same control twice. Removing takes the entry
// nearest the front: a, b, a becomes b, a, then b, and a third removal finds nothing and returns
// false.
TEST_F(FormTest, AddControlMakesTheControlTheFormsAndRemoveTakesTheFirstEntry) {
    SpyControl a, b;
    EXPECT_TRUE(form.AddControl(&a));
    EXPECT_EQ(a.m_hOwner, Window());
    EXPECT_EQ(a.m_pParentForm, &form);
    form.AddControl(&b);
    form.AddControl(&a);
    EXPECT_TRUE(form.RemoveControl(&a));
    EXPECT_EQ(form.m_controls, (std::vector<CVXBaseControl*>{&b, &a}));
    EXPECT_TRUE(form.RemoveControl(&a));
    EXPECT_FALSE(form.RemoveControl(&a));
}

// Of the controls under the mouse, just the one added last receives the move. Controls that are
// not under it receive the move too, which is how they learn that the mouse has left them, so b
// counts a second move at (10, 10).
TEST_F(FormTest, OverlapHitsTheLaterControlAndTheCoveredOneHearsNothing) {
    SpyControl a, b;
    a.SetRect(RECT{0, 0, 100, 100});
    b.SetRect(RECT{50, 50, 150, 150});
    form.AddControl(&a);
    form.AddControl(&b);
    EXPECT_EQ(form.FindControlAt(POINT{60, 60}), &b);
    EXPECT_EQ(form.FindControlAt(POINT{10, 10}), &a);
    EXPECT_EQ(form.FindControlAt(POINT{200, 200}), nullptr);

    fake.Mouse(Window(), WM_MOUSEMOVE, 60, 60);
    EXPECT_EQ(a.moves, 0);
    EXPECT_EQ(b.moves, 1);

    fake.Mouse(Window(), WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(a.moves, 1);
    EXPECT_EQ(b.moves, 2) << "b is told the mouse is not over it";
}

TEST_F(FormTest, LeaveReturnsEveryButtonAwayFromTheOriginToNormal) {
    CVXButton first, second, atOrigin;
    for (CVXButton* button : {&first, &second, &atOrigin}) {
        button->m_imgNormal.Create(1, 1, 24, false);
        button->m_imgHover.Create(2, 1, 24, false);
    }
    first.SetRect(RECT{10, 10, 50, 50});
    second.SetRect(RECT{40, 10, 90, 50});
    atOrigin.SetRect(RECT{0, 0, 5, 5});
    form.AddControl(&atOrigin);
    form.AddControl(&first);
    form.AddControl(&second);
    // Hover is set by hand, because at (45, 20) the second button lies on top and the first would
    // not receive the move.
    first.SetState(CVXButton::StateHover, false);
    fake.Mouse(Window(), WM_MOUSEMOVE, 45, 20);
    ASSERT_EQ(second.m_nState, CVXButton::StateHover);
    ASSERT_EQ(first.m_nState, CVXButton::StateHover) << "covered by second, first hears nothing";
    // x = 70 is inside the second button, 40 to 90, but outside the first, 10 to 50. The first is
    // no longer covered at that point, so it receives the move and returns to normal.
    fake.Mouse(Window(), WM_MOUSEMOVE, 70, 20);
    ASSERT_EQ(first.m_nState, CVXButton::StateNormal);
    first.SetState(CVXButton::StateHover, false);

    // The point sent with the leave message lies over both buttons, yet both return to normal: the
    // form treats a leave as a move to (0, 0). A control at that corner therefore changes to
    // hover.
    fake.Mouse(Window(), WM_MOUSELEAVE, 45, 20);
    EXPECT_EQ(first.m_nState, CVXButton::StateNormal);
    EXPECT_EQ(second.m_nState, CVXButton::StateNormal);
    EXPECT_EQ(second.GetImageWidth(), 1);
    EXPECT_EQ(atOrigin.m_nState, CVXButton::StateHover) << "the control at (0, 0) gets a move";
    EXPECT_FALSE(form.m_bTracking);
}

// The first move asks for tracking and later moves do not repeat the request. Hover and leave each
// end it, so the next move has to ask again, which takes the count from 1 to 2 and then to 3.
TEST_F(FormTest, TrackingIsArmedOnceUntilHoverOrLeave) {
    fake.Mouse(Window(), WM_MOUSEMOVE, 5, 5);
    fake.Mouse(Window(), WM_MOUSEMOVE, 6, 5);
    ASSERT_EQ(fake.Count("TrackMouseEvent"), 1u);
    const auto* call = fake.Last("TrackMouseEvent");
    EXPECT_EQ(call->window, Window());
    EXPECT_EQ(call->args, (std::vector<intptr_t>{TME_HOVER | TME_LEAVE, 300}));

    fake.Mouse(Window(), WM_MOUSEHOVER, 6, 5);
    fake.Mouse(Window(), WM_MOUSEMOVE, 7, 5);
    EXPECT_EQ(fake.Count("TrackMouseEvent"), 2u);
    fake.Mouse(Window(), WM_MOUSEMOVE, 8, 5);
    EXPECT_EQ(fake.Count("TrackMouseEvent"), 2u);

    fake.Mouse(Window(), WM_MOUSELEAVE, 0, 0);
    fake.Mouse(Window(), WM_MOUSEMOVE, 9, 5);
    EXPECT_EQ(fake.Count("TrackMouseEvent"), 3u);
}

// The result is the value WindowProc returns: 0 for a handled message and 1 for one that the
// caller still has to deal with.
struct DispatchCase {
    const char* name;
    UINT message;
    LRESULT result;
};

class FormDispatchTable : public FormTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(FormDispatchTable, HandledMessagesReturnZeroOthersOne) {
    const DispatchCase& c = GetParam();
    // WindowProc is called directly, so the result is the form's own and has not passed through
    // the window. Both parameters are 0, and since each row has a fixture of its own, the close
    // row cannot disturb the others.
    EXPECT_EQ(form.WindowProc(Window(), c.message, 0, 0), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormDispatchTable,
    testing::Values(
        DispatchCase{"move", WM_MOVE, 0}, DispatchCase{"size", WM_SIZE, 0},
        DispatchCase{"activate", WM_ACTIVATE, 0}, DispatchCase{"paint", WM_PAINT, 0},
        DispatchCase{"mousemove", WM_MOUSEMOVE, 0}, DispatchCase{"lbuttondown", WM_LBUTTONDOWN, 0},
        DispatchCase{"lbuttonup", WM_LBUTTONUP, 0}, DispatchCase{"dblclk", WM_LBUTTONDBLCLK, 0},
        DispatchCase{"wheel", WM_MOUSEWHEEL, 0}, DispatchCase{"hover", WM_MOUSEHOVER, 0},
        DispatchCase{"leave", WM_MOUSELEAVE, 0}, DispatchCase{"close", WM_CLOSE, 0},
        DispatchCase{"destroy", WM_DESTROY, 1}, DispatchCase{"keydown", WM_KEYDOWN, 1},
        DispatchCase{"rbuttondown", WM_RBUTTONDOWN, 1}, DispatchCase{"user", WM_USER + 200, 1}),
    [](const testing::TestParamInfo<DispatchCase>& row) { return std::string(row.param.name); });

TEST_F(FormTest, HandlersAreReachedThroughTheWindow) {
    fake.Mouse(Window(), WM_LBUTTONUP, 1, 1);
    EXPECT_EQ(form.ups, 1);
    // A deactivation arrives as the same message but must not call OnActivate.
    fake.SendMessage(Window(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(form.activations, 0);
    fake.SendMessage(Window(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(form.activations, 1);
    // SWP_NOSIZE makes the two zeros for the size meaningless, so this is purely a move.
    fake.SetWindowPos(Window(), HWND_TOP, 30, 40, 0, 0, SWP_NOSIZE);
    EXPECT_EQ(form.movesOfWindow, 1);
    // Pressing the button also gives the form's window the keyboard focus.
    fake.Mouse(Window(), WM_LBUTTONDOWN, 1, 1);
    EXPECT_EQ(fake.GetFocus(), Window());
}

// The wheel message carries screen coordinates, unlike the other mouse messages. With the window
// at (100, 50), the point (130, 80) becomes (30, 30) inside the control.
TEST_F(FormTest, WheelPointIsConvertedFromTheScreen) {
    SpyControl control;
    control.SetRect(RECT{20, 20, 40, 40});
    form.AddControl(&control);
    fake.SetWindowPos(Window(), HWND_TOP, 100, 50, 0, 0, SWP_NOSIZE);
    fake.Mouse(Window(), WM_MOUSEWHEEL, 130, 80, MAKEWPARAM(0, 120));
    EXPECT_EQ(control.wheels, 1);
    EXPECT_EQ(control.lastPoint, (POINT{30, 30}));
    // Converted, this point is (-70, -20) and outside the window. If the conversion were left out,
    // it would hit the control.
    fake.Mouse(Window(), WM_MOUSEWHEEL, 30, 30);
    EXPECT_EQ(control.wheels, 1) << "a screen point over nothing reaches no control";
}

// The new width moves the anchored control: 600 - 30 = 570 and 600 - 2 = 598. The region reaches
// one pixel past the size in both directions, 601 and 301.
TEST_F(FormTest, SizeReanchorsTheControlsAndSetsTheRegion) {
    CVXBaseControl anchored;
    anchored.m_strAnchor = L"right";
    form.AddControl(&anchored);
    anchored.SetAnchorMargins(RECT{30, 0, 2, 27});
    fake.SetWindowPos(Window(), HWND_TOP, 0, 0, 600, 300, SWP_NOMOVE);
    EXPECT_EQ(anchored.GetRect(), (RECT{570, 0, 598, 27}));
    const auto* region = fake.Last("SetWindowRgn");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->args, (std::vector<intptr_t>{0, 0, 601, 301, 1}));
}

// The form keeps the old handle after the window is gone, and Create goes by the handle, so a
// closed form reports success without a new window.
TEST_F(FormTest, CloseDestroysTheWindowAndKeepsTheHandle) {
    fake.SendMessage(Window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(fake.IsWindow(Window()));
    EXPECT_NE(form.GetHwnd(), nullptr);
    EXPECT_TRUE(form.Create(L"OrloBrisel", L"", nullptr, nullptr)) << "no second window";
    EXPECT_EQ(fake.Count("CreateWindowEx"), 0u);
}

TEST_F(FormTest, ShowCentredPlacesOnTheWorkArea) {
    // The odd height leaves half a pixel when centring, so the expected position also fixes the
    // direction of rounding.
    fake.workArea = RECT{0, 0, 1920, 1041};
    EXPECT_TRUE(form.ShowCentered(SW_SHOWNORMAL));
    const auto* place = fake.Last("SetWindowPos");
    ASSERT_NE(place, nullptr);
    // (0 + 1920 - 880) / 2 and (0 + 1041 - 420) / 2, truncated.
    EXPECT_EQ(place->args, (std::vector<intptr_t>{0, 520, 310, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE}));
    EXPECT_EQ(fake.Last("ShowWindow")->args, (std::vector<intptr_t>{SW_SHOWNORMAL}));
    EXPECT_EQ(fake.Count("UpdateWindow"), 1u);

    // A form that was never created has no window to place, and the call reports that with false.
    CVXForm windowless;
    EXPECT_FALSE(windowless.ShowCentered(SW_SHOW));
}

TEST_F(FormTest, RestoreAndActivateRestoresAMinimisedWindowFirst) {
    // The window has to be minimised for SW_RESTORE to be expected; the calls of this step are
    // then cleared so that the list below holds those of RestoreAndActivate alone.
    form.Minimize();
    fake.ClearCalls();
    form.RestoreAndActivate();
    std::vector<std::string> names;
    for (const auto& call : fake.calls) {
        names.push_back(call.name);
    }
    // Comparing the whole list fixes the order and rules out further calls: the window is
    // restored, shown and raised before it is brought to the foreground.
    EXPECT_EQ(names, (std::vector<std::string>{"ShowWindow", "ShowWindow", "SetWindowPos",
                                               "SetForegroundWindow"}));
    EXPECT_EQ(fake.calls[0].args[0], SW_RESTORE);
    EXPECT_EQ(fake.calls[1].args[0], SW_SHOW);
    EXPECT_EQ(fake.calls[2].args.back(), SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(fake.GetForegroundWindow(), Window());
}

// The edge is the number added to SC_SIZE. In rows without a hit, the cursor and the edge are not
// looked at.
struct ResizeCase {
    const char* name;
    POINT point;
    bool hit;
    HCURSOR cursor;
    int32_t edge;
};

class ResizeHitTestTable : public FormTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeHitTestTable, FindsTheEdgeAndItsCursor) {
    const ResizeCase& c = GetParam();
    // The title image covers the whole top edge and does not prevent a hit there, while the button
    // in the corner does: (870, 10) is refused.
    CVXButton button;
    button.SetRect(RECT{850, 0, 880, 30});
    CVXImage title;
    title.SetRect(RECT{0, 0, 880, 27});
    form.AddControl(&title);
    form.AddControl(&button);

    // With true as the second argument a hit also starts the sizing, which is why a system command
    // is expected below.
    EXPECT_EQ(form.ResizeHitTest(c.point, true), c.hit);
    // A miss must have no side effect, so neither the cursor nor the sizing message may appear.
    if (!c.hit) {
        EXPECT_EQ(fake.Count("SetCursor"), 0u);
        EXPECT_EQ(fake.Count("SendMessage"), 0u);
        return;
    }
    EXPECT_EQ(fake.cursor, c.cursor);
    const auto* sizing = fake.Last("SendMessage");
    ASSERT_NE(sizing, nullptr);
    EXPECT_EQ(sizing->args[0], WM_SYSCOMMAND);
    EXPECT_EQ(sizing->args[1], static_cast<intptr_t>(SC_SIZE) + c.edge);
}

// A corner reaches further in than an edge: (10, 10) is the top left corner, while (6, 200) is
// already too far from the left edge. Just below the button, (878, 31) counts as the right edge
// and not as the corner. The exact origin is no hit.
INSTANTIATE_TEST_SUITE_P(
    Window880x420, ResizeHitTestTable,
    testing::Values(ResizeCase{"left", {3, 200}, true, IDC_SIZEWE, 1},
                    ResizeCase{"right", {876, 200}, true, IDC_SIZEWE, 2},
                    ResizeCase{"top", {400, 5}, true, IDC_SIZENS, 3},
                    ResizeCase{"top_left", {10, 10}, true, IDC_SIZENWSE, 4},
                    ResizeCase{"top_right", {870, 10}, false, 0, 0},
                    ResizeCase{"bottom", {400, 415}, true, IDC_SIZENS, 6},
                    ResizeCase{"bottom_left", {10, 410}, true, IDC_SIZENESW, 7},
                    ResizeCase{"bottom_right", {875, 415}, true, IDC_SIZENWSE, 8},
                    ResizeCase{"top_right_below_button", {878, 31}, true, IDC_SIZEWE, 2},
                    ResizeCase{"middle", {100, 100}, false, 0, 0},
                    ResizeCase{"origin", {0, 0}, false, 0, 0},
                    ResizeCase{"just_inside_edge", {6, 200}, false, 0, 0}),
    [](const testing::TestParamInfo<ResizeCase>& row) { return std::string(row.param.name); });

// The setting belongs to the whole system, so it is switched off before the sizing message and
// restored when SendMessage returns, after the sizing loop has ended. If it was off to begin with,
// it is not touched, and so not switched on by mistake afterwards.
TEST_F(FormTest, StartSizingSwitchesContentDraggingOffForTheLoopOnly) {
    fake.dragFullWindows = true;
    form.StartSizing(6, nullptr);
    ASSERT_EQ(fake.Count("SetDragFullWindows"), 2u);
    EXPECT_EQ(fake.calls[0].name, "SetDragFullWindows");
    EXPECT_EQ(fake.calls[0].args[0], 0);
    EXPECT_EQ(fake.calls[1].name, "SendMessage");
    EXPECT_EQ(fake.calls[1].window, Window());
    EXPECT_TRUE(fake.dragFullWindows);

    fake.ClearCalls();
    fake.dragFullWindows = false;
    form.StartSizing(1, nullptr);
    EXPECT_EQ(fake.Count("SetDragFullWindows"), 0u);
    EXPECT_FALSE(fake.dragFullWindows);
}

// The left coordinate is the first argument of the repaint and tells the two controls apart: b at
// 20 was added last and comes first, then a at 0.
TEST_F(FormTest, InvalidateControlsRepaintsEachLastToFirst) {
    CVXBaseControl a, b;
    a.SetRect(RECT{0, 0, 10, 10});
    b.SetRect(RECT{20, 0, 30, 10});
    form.AddControl(&a);
    form.AddControl(&b);
    form.InvalidateControls();
    std::vector<intptr_t> lefts;
    for (const auto& call : fake.calls) {
        if (call.name == "RedrawWindow") {
            lefts.push_back(call.args[0]);
        }
    }
    EXPECT_EQ(lefts, (std::vector<intptr_t>{20, 0}));
}

}  // namespace
