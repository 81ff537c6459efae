// Buttons: the state machine and its pictures, enabling, drawing and the ellipsis tail.
#include <gtest/gtest.h>

#include "fake_window.h"
#include "recording_canvas.h"
#include "ui/button.h"

namespace {

// A button in a window of the fake, with one-pixel pictures of distinct sizes so that each
// can be told apart by its width.
class ButtonTest : public testing::Test {
protected:
    // The bounds matter to later tests: (20, 20) lies inside them and (200, 20) outside, and the
    // drawing test expects them as the target of the picture.
    void SetUp() override {
        window = fake.CreateWindowEx(0, L"none", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr);
        button.m_hOwner = window;
        button.SetRect(RECT{10, 10, 60, 40});
    }
    // The width serves as the identity of a picture, so tests compare GetImageWidth with the
    // number given here.
    static void Picture(CImage& image, int32_t width) { image.Create(width, 1, 24, false); }
    // Counts from the start of the test or from the last ClearCalls, so a test with earlier
    // repaints has to remember the count before its step.
    size_t Repaints() const { return fake.Count("RedrawWindow"); }

    // Declared before the button, so it is destroyed after it and is there for the button's whole
    // life.
    FakeWindowSystem fake;
    HWND window = nullptr;
    CVXButton button;
};

// The current picture is a pointer into the button's own members and is set from the start, even
// though no picture is loaded yet and the width is 0.
TEST_F(ButtonTest, StartsAsACentredFixedWidthButton) {
    EXPECT_EQ(button.GetClassName(), L"CVXButton");
    EXPECT_EQ(button.m_uFormat, DT_CENTER);
    EXPECT_FALSE(button.m_bAutoWidth);
    EXPECT_EQ(button.m_pCurrentImage, &button.m_imgNormal);
    EXPECT_EQ(button.GetImageWidth(), 0);
}

// A state equal to the stored one is dropped before any picture is chosen or repaint asked for,
// even with the repaint flag set.
TEST_F(ButtonTest, SameStateTwiceDoesNothingTheSecondTime) {
    Picture(button.m_imgNormal, 1);
    Picture(button.m_imgHover, 2);
    button.SetState(CVXButton::StateHover, true);
    EXPECT_EQ(button.m_pCurrentImage, &button.m_imgHover);
    EXPECT_EQ(Repaints(), 1u);
    button.SetState(CVXButton::StateHover, true);
    EXPECT_EQ(Repaints(), 1u);
}

// StateReapply is a request and not a state: it escapes the check for an unchanged state, so both
// calls repaint, and m_nState stays at StateNormal.
TEST_F(ButtonTest, ReapplyAlwaysRepaints) {
    Picture(button.m_imgNormal, 1);
    button.SetState(CVXButton::StateReapply, true);
    button.SetState(CVXButton::StateReapply, true);
    EXPECT_EQ(Repaints(), 2u);
    EXPECT_EQ(button.m_nState, CVXButton::StateNormal) << "the reapply value is not stored";
}

// Hover without a hover picture leaves the pressed picture standing, and the requested repaint is
// left out since nothing visible changed. A reapply then falls back to the normal picture and
// repaints once.
TEST_F(ButtonTest, MissingHoverPictureKeepsThePictureWithoutRepaintUntilReapplied) {
    Picture(button.m_imgNormal, 1);
    Picture(button.m_imgPressed, 3);
    button.SetState(CVXButton::StatePressed, true);
    ASSERT_EQ(button.m_pCurrentImage, &button.m_imgPressed);
    const size_t before = Repaints();

    button.SetState(CVXButton::StateHover, true);
    EXPECT_EQ(button.m_pCurrentImage, &button.m_imgPressed);
    EXPECT_EQ(Repaints(), before);

    button.SetState(CVXButton::StateReapply, true);
    EXPECT_EQ(button.m_pCurrentImage, &button.m_imgNormal);
    EXPECT_EQ(Repaints(), before + 1);
}

// A row names the selection and the state to enter; the expected width is the number given to
// Picture, with 10 added for the selected set.
struct StateCase {
    const char* name;
    bool selected;
    int32_t state;
    int32_t expectedWidth;  // of the current picture
};

// Joins the ready fixture with a parameter, so table tests can use the button, the window and
// GetParam together.
class ButtonStateTable : public ButtonTest, public testing::WithParamInterface<StateCase> {};

TEST_P(ButtonStateTable, PicksThePictureOfTheStateAndSelection) {
    const StateCase& c = GetParam();
    Picture(button.m_imgNormal, 1);
    Picture(button.m_imgHover, 2);
    Picture(button.m_imgPressed, 3);
    Picture(button.m_imgSelectedNormal, 11);
    Picture(button.m_imgSelectedHover, 12);
    Picture(button.m_imgSelectedPressed, 13);
    button.m_bSelected = c.selected;
    // A new button already is in StateNormal, and setting the same state again does nothing.
    // Without the detour through hover, the row "selected_normal" would still show width 1 instead
    // of 11.
    if (c.state == CVXButton::StateNormal) {
        button.SetState(CVXButton::StateHover, false);
    }
    button.SetState(c.state, false);
    EXPECT_EQ(button.GetImageWidth(), c.expectedWidth);
}

// Released shares the hover picture, 2 or 12, because the mouse is still over the button when it
// goes up. The row name becomes part of the test name, so it must be unique and use just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonStateTable,
    testing::Values(StateCase{"normal", false, CVXButton::StateNormal, 1},
                    StateCase{"hover", false, CVXButton::StateHover, 2},
                    StateCase{"pressed", false, CVXButton::StatePressed, 3},
                    StateCase{"released", false, CVXButton::StateReleased, 2},
                    StateCase{"selected_normal", true, CVXButton::StateNormal, 11},
                    StateCase{"selected_hover", true, CVXButton::StateHover, 12},
                    StateCase{"selected_pressed", true, CVXButton::StatePressed, 13},
                    StateCase{"selected_released", true, CVXButton::StateReleased, 12},
                    StateCase{"selected_reapply", true, CVXButton::StateReapply, 11}),
    [](const testing::TestParamInfo<StateCase>& row) { return std::string(row.param.name); });

// A selected button without selected pictures takes the hover picture and the hover colour of the
// unselected set. Once a selected normal picture exists, a reapply switches to it and to the third
// colour.
TEST_F(ButtonTest, SelectedWithoutSelectedPicturesActsUnselectedAndEndsWithItsColour) {
    Picture(button.m_imgNormal, 1);
    Picture(button.m_imgHover, 2);
    button.SetStateColors(RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), false);
    button.m_bSelected = true;
    button.SetState(CVXButton::StateHover, false);
    EXPECT_EQ(button.m_pCurrentImage, &button.m_imgHover);
    EXPECT_EQ(button.m_crText, RGB(2, 0, 0)) << "the unselected rule decides last";

    Picture(button.m_imgSelectedNormal, 11);
    button.SetState(CVXButton::StateReapply, false);
    EXPECT_EQ(button.m_pCurrentImage, &button.m_imgSelectedNormal);
    EXPECT_EQ(button.m_crText, RGB(3, 0, 0));
}

// The two flags say which disabled pictures are loaded, and enable is the value passed to the call
// under test.
struct EnableCase {
    const char* name;
    bool selected;
    bool haveDisabled;
    bool haveSelectedDisabled;
    bool enable;
    int32_t expectedWidth;
};

class ButtonEnableTable : public ButtonTest, public testing::WithParamInterface<EnableCase> {};

TEST_P(ButtonEnableTable, ChoosesThePictureForTheEnabledState) {
    const EnableCase& c = GetParam();
    Picture(button.m_imgNormal, 1);
    Picture(button.m_imgHover, 2);
    Picture(button.m_imgSelectedNormal, 11);
    if (c.haveDisabled) {
        Picture(button.m_imgDisabled, 4);
    }
    if (c.haveSelectedDisabled) {
        Picture(button.m_imgSelectedDisabled, 14);
    }
    button.m_bSelected = c.selected;
    // Starting from hover makes the return visible: an unselected button that is disabled without
    // a disabled picture has to go from width 2 back to 1.
    button.SetState(CVXButton::StateHover, false);
    // Rows that enable need a disabled button first, so that the call under test is a real change.
    if (c.enable) {
        button.SetEnabled(false, false);
    }
    // Forgets the calls made while preparing, so the single repaint counted below belongs to the
    // last SetEnabled.
    fake.ClearCalls();
    button.SetEnabled(c.enable, true);
    EXPECT_EQ(button.GetImageWidth(), c.expectedWidth);
    EXPECT_EQ(Repaints(), 1u);
}

// A missing disabled picture is replaced by the normal one of the same selection. In
// "disable_selected_fallback" the unselected disabled picture is loaded, yet the result is 11 and
// not 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonEnableTable,
    testing::Values(EnableCase{"disable_with_picture", false, true, false, false, 4},
                    EnableCase{"disable_without_picture", false, false, false, false, 1},
                    EnableCase{"disable_selected", true, true, true, false, 14},
                    EnableCase{"disable_selected_fallback", true, true, false, false, 11},
                    EnableCase{"enable", false, true, false, true, 1},
                    EnableCase{"enable_selected", true, false, false, true, 11}),
    [](const testing::TestParamInfo<EnableCase>& row) { return std::string(row.param.name); });

// Releasing leads to StateReleased and not straight back to hover. The button returns to normal by
// receiving a move that lies outside its bounds, so the moves must reach it even when the mouse is
// elsewhere.
TEST_F(ButtonTest, MouseHandlersWalkThroughTheStates) {
    button.m_hCursor = IDC_HAND;
    button.OnMouseMove(0, POINT{20, 20});
    EXPECT_EQ(button.m_nState, CVXButton::StateHover);
    EXPECT_EQ(fake.cursor, IDC_HAND);
    button.OnLButtonDown(0, POINT{20, 20});
    EXPECT_EQ(button.m_nState, CVXButton::StatePressed);
    button.OnLButtonUp(0, POINT{20, 20});
    EXPECT_EQ(button.m_nState, CVXButton::StateReleased);
    button.OnMouseMove(0, POINT{200, 20});
    EXPECT_EQ(button.m_nState, CVXButton::StateNormal);
}

// The flag for the normal picture decides how it is drawn: blended with alpha 254 when set, drawn
// with a transparent colour when not. In the checked blend the whole 5 by 1 picture is stretched
// over the 50 by 30 bounds.
TEST_F(ButtonTest, DrawBlendsAPngAt254AndKeysAnythingElse) {
    Picture(button.m_imgNormal, 5);
    RecordingCanvas canvas;
    button.m_bNormalIsPng = true;
    button.Draw(&canvas);
    button.m_bNormalIsPng = false;
    button.Draw(&canvas);
    ASSERT_EQ(canvas.blits.size(), 2u);
    EXPECT_EQ(canvas.blits[0].kind, "AlphaBlend");
    EXPECT_EQ(canvas.blits[0].alpha, 254);
    EXPECT_EQ(canvas.blits[0].dst, (RECT{10, 10, 60, 40}));
    EXPECT_EQ(canvas.blits[0].src, (RECT{0, 0, 5, 1}));
    EXPECT_EQ(canvas.blits[1].kind, "TransparentBlt");
    EXPECT_TRUE(canvas.drawn.empty()) << "no text, no text drawing";
}

// The tail is the number of characters to keep after the dots, and shown is the exact text that
// must reach the canvas.
struct TailCase {
    const char* name;
    const wchar_t* text;
    int32_t tail;
    const wchar_t* shown;
};

class ButtonTailTable : public ButtonTest, public testing::WithParamInterface<TailCase> {};

// Twelve letters take 96 pixels and fit into 100; sixteen take 128 and do not. With a tail of 4,
// "ABCD...MNOP" has 11 characters and 88 pixels, past the limit of 84, while one character less
// would reach just 80. A negative tail acts like 0, and a tail as long as the text leaves it
// whole.
TEST_P(ButtonTailTable, ShortensKeepingTheTail) {
    const TailCase& c = GetParam();
    RecordingCanvas canvas;
    button.SetRect(RECT{0, 0, 100, 30});
    button.SetText(c.text, false);
    button.SetEllipsisTail(c.tail);
    button.Draw(&canvas);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].text, c.shown);
    EXPECT_EQ(canvas.drawn[0].mode, TRANSPARENT);
    // Shortening changes the drawn text and not the bounds, as m_bAutoWidth is off by default.
    EXPECT_EQ(button.GetRect(), (RECT{0, 0, 100, 30})) << "a button keeps its width";
}

// 8 pixels a character in 100: a candidate is taken once it reaches past 100 - 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonTailTable,
    testing::Values(TailCase{"fits", L"ABCDEFGHIJKL", 4, L"ABCDEFGHIJKL"},
                    TailCase{"tail_four", L"ABCDEFGHIJKLMNOP", 4, L"ABCD...MNOP"},
                    TailCase{"no_tail", L"ABCDEFGHIJKLMNOP", 0, L"ABCDEFGH..."},
                    TailCase{"tail_whole_text", L"ABCDEFGHIJKLMNOP", 16, L"ABCDEFGHIJKLMNOP"},
                    TailCase{"negative_tail", L"ABCDEFGHIJKLMNOP", -2, L"ABCDEFGH..."}),
    [](const testing::TestParamInfo<TailCase>& row) { return std::string(row.param.name); });

}  // namespace
