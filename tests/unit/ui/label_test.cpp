// Labels: font rules, measuring, auto width, shortening, centring and hover effects. Text is
// measured by the recording canvas at 8 pixels a character and 16 a line.
#include <gtest/gtest.h>

#include "fake_window.h"
#include "recording_canvas.h"
#include "ui/label.h"

namespace {

// Checks how a label chooses its font, fits its text and reacts to the mouse, by calling setters
// and then reading either its fields or what the canvas recorded. Font setters only mark the font
// as outdated; a later Draw makes it, settles the rectangle or shortens the text, and leaves an
// entry in canvas.drawn. Where repaints or device contexts matter, a FakeWindowSystem counts the
// calls by name, and it is declared before the label so that it outlives it. The font size rules
// run as a table, the rest as separate tests.
struct FontSizeCase {
    const wchar_t* face;
    int32_t size;
    int32_t height;
    int32_t expected;
};

class FontSizeTable : public testing::TestWithParam<FontSizeCase> {};

// A height above zero is taken as it is, so 16 with height 20 gives 20. With height 0 or -3 the
// size counts, and the face decides the result: 16 becomes 11 for one face and stays 16 for the
// other.
TEST_P(FontSizeTable, HeightWinsThenTheFaceRule) {
    const FontSizeCase& c = GetParam();
    CVXLabel label;
    label.SetFontFace(c.face, false);
    label.SetFontSize(c.size, c.height, false);
    EXPECT_EQ(label.m_nFontHeight, c.expected);
    EXPECT_TRUE(label.m_bFontOutdated);
}

INSTANTIATE_TEST_SUITE_P(Cases, FontSizeTable,
                         testing::Values(FontSizeCase{L"微软雅黑", 16, 0, 11},
                                         FontSizeCase{L"宋体", 16, 0, 16},
                                         FontSizeCase{L"微软雅黑", 16, 20, 20},
                                         FontSizeCase{L"宋体", 16, 20, 20},
                                         FontSizeCase{L"微软雅黑", 16, -3, 11}));

TEST(LabelDraw, AutoWidthShrinksToTheTextAndCentresVertically) {
    RecordingCanvas canvas;
    CVXLabel label;
    label.SetRect(RECT{10, 0, 200, 30});
    label.SetText(L"abc", false);
    label.Draw(&canvas);

    // Three characters of 8 pixels are 24, so the right edge moves from 200 to 10 + 24 = 34. Only
    // the width shrinks; the label keeps its height of 30.
    EXPECT_EQ(label.GetRect(), (RECT{10, 0, 34, 30}));
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].text, L"abc");
    // (30 - 16) / 2 = 7 off the top and the bottom.
    EXPECT_EQ(canvas.drawn[0].rect, (RECT{10, 7, 34, 23}));
    EXPECT_EQ(canvas.drawn[0].format, 0u);
    EXPECT_EQ(canvas.drawn[0].mode, TRANSPARENT);
    EXPECT_EQ(canvas.depth, 0) << "the canvas state is restored";
}

TEST(LabelDraw, MaximumWidthStopsTheWidthAndShortensWithEllipsis) {
    RecordingCanvas canvas;
    CVXLabel label;
    label.SetRect(RECT{10, 0, 200, 20});
    // The limit is a width, not a coordinate: the text needs 80 pixels, is held to 40, and the
    // right edge lands on 10 + 40 = 50.
    label.SetAutoWidth(true, 40);
    label.SetText(L"abcdefghij", false);
    label.Draw(&canvas);

    EXPECT_EQ(label.GetRect().right, 50);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    // "..." reaches 34 + 16 = 50, not past 50; "a..." reaches 42 + 16 = 58 and is taken.
    EXPECT_EQ(canvas.drawn[0].text, L"a...");
    // The whole text is measured first, then each candidate from the shortest up, and the search
    // ends at the first one taken. A change in the order or number of measurements fails here even
    // if the drawn text is the same.
    EXPECT_EQ(canvas.measured, (std::vector<std::wstring>{L"abcdefghij", L"...", L"a..."}));
}

TEST(LabelDraw, FixedWidthTextThatFitsIsDrawnWhole) {
    RecordingCanvas canvas;
    CVXLabel label;
    // Setting a format turns auto width off, which is why the rectangle below stays 100 wide
    // although the text needs only 4 * 8 = 32.
    label.SetFormat(DT_CENTER);
    EXPECT_FALSE(label.m_bAutoWidth);
    label.SetRect(RECT{0, 0, 100, 20});
    label.SetText(L"abcd", false);
    label.Draw(&canvas);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].text, L"abcd");
    EXPECT_EQ(canvas.drawn[0].format, DT_CENTER);
    EXPECT_EQ(label.GetRect(), (RECT{0, 0, 100, 20}));
}

TEST(LabelDraw, ShortenedTextIsTheFirstCandidateThatReachesWithin16PixelsOfTheEdge) {
    RecordingCanvas canvas;
    canvas.charWidth = 1;
    CVXLabel label;
    label.SetFormat(DT_LEFT | DT_SINGLELINE);
    label.SetRect(RECT{0, 0, 100, 20});
    // At one pixel a character, 101 characters are just one pixel too wide for the rectangle of
    // 100, so shortening has to start.
    label.SetText(std::wstring(101, L'x'), false);
    label.Draw(&canvas);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    // Every candidate stays within 100 - 16 until the prefix of 82: 82 + 3 + 16 > 100.
    EXPECT_EQ(canvas.drawn[0].text, std::wstring(82, L'x') + L"...");
}

TEST(LabelDraw, FontIsMadeLazilyAndAgainAfterAChange) {
    RecordingCanvas canvas;
    CVXLabel label;
    label.SetRect(RECT{0, 0, 100, 20});
    label.SetText(L"t", false);
    label.SetBold(true, false);
    label.SetUnderline(1, false);
    label.Draw(&canvas);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].font.face, L"宋体");
    EXPECT_EQ(canvas.drawn[0].font.height, 12);
    EXPECT_EQ(canvas.drawn[0].font.weight, FW_BOLD);
    EXPECT_TRUE(canvas.drawn[0].font.underline);
    // No setter runs between this draw and the next, so the handle must stay the same; making a
    // font on each draw would be caught here.
    const HFONT first = label.m_hFont;

    label.Draw(&canvas);
    EXPECT_EQ(label.m_hFont, first) << "an up-to-date font is kept";

    label.SetBold(false, false);
    label.Draw(&canvas);
    // The canvas keeps the entries of earlier draws, so the latest is read with back(). Its weight
    // of 0 shows that clearing bold led to a new font.
    EXPECT_EQ(canvas.drawn.back().font.weight, 0);
}

TEST(LabelDraw, DisabledLabelUsesTheDisabledColourAndOpaqueBackground) {
    FakeWindowSystem fake;
    RecordingCanvas canvas;
    CVXLabel label;
    label.SetRect(RECT{0, 0, 100, 20});
    label.SetText(L"t", false);
    label.SetTextColor(RGB(1, 2, 3), false);
    label.SetBackColor(RGB(9, 9, 9), true);
    // Set directly on the field, so nothing but Draw can react to it. The colour 1, 2, 3 stays set
    // on the label but is passed over for the grey.
    label.m_bEnabled = false;
    label.Draw(&canvas);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].colour, RGB(170, 170, 170));
    EXPECT_EQ(canvas.drawn[0].mode, OPAQUE);
    EXPECT_EQ(canvas.TextColour(), 0u) << "the text colour is restored";
}

TEST(LabelSetters, SetBackColorWithTheSameColourChangesNothing) {
    FakeWindowSystem fake;
    CVXLabel label;
    // Black is the colour a new label starts with, so this call returns before it turns the
    // background opaque or repaints. The next call differs by one in blue and does both, once.
    label.SetBackColor(RGB(0, 0, 0), true);
    EXPECT_FALSE(label.m_bOpaqueBack);
    EXPECT_EQ(fake.Count("RedrawWindow"), 0u);
    label.SetBackColor(RGB(0, 0, 1), true);
    EXPECT_TRUE(label.m_bOpaqueBack);
    EXPECT_EQ(fake.Count("RedrawWindow"), 1u);
}

TEST(LabelSetters, TextAndFontChangesWidenAnAutoWidthLabel) {
    CVXLabel label;
    label.SetRect(RECT{20, 0, 30, 10});
    label.SetText(L"x", false);
    // A text change puts the right edge 800 pixels past the left, 20 + 800 = 820, giving the text
    // room until a draw shrinks the label to fit. With auto width off, the second label keeps its
    // edge at 30.
    EXPECT_EQ(label.GetRect().right, 820);
    CVXLabel fixed;
    fixed.SetAutoWidth(false, 0);
    fixed.SetRect(RECT{20, 0, 30, 10});
    fixed.SetFontFace(L"微软雅黑", false);
    EXPECT_EQ(fixed.GetRect().right, 30);
}

TEST(LabelMeasure, TextWidthIsCachedUntilSetTextAndLimitedByTheMaximum) {
    FakeWindowSystem fake;
    CVXLabel label;
    label.SetRect(RECT{0, 0, 100, 20});
    label.SetText(L"Umbrath", false);
    const int32_t width = label.GetTextWidth();
    // This width comes from a device context, not the recording canvas, so no exact value is
    // expected. Being above 20 is enough to prove that the 10 at the end comes from the maximum.
    EXPECT_GT(width, 20);
    EXPECT_EQ(fake.Count("GetDC"), 1u);
    EXPECT_EQ(fake.Count("ReleaseDC"), 1u);
    EXPECT_EQ(label.GetTextWidth(), width);
    EXPECT_EQ(fake.Count("GetDC"), 1u);

    label.SetAutoWidth(true, 10);
    EXPECT_EQ(label.GetTextWidth(), width) << "only SetText forgets the cached width";
    // The same text again still clears the cache, so the next call measures afresh and applies the
    // limit of 10.
    label.SetText(L"Umbrath", false);
    EXPECT_EQ(label.GetTextWidth(), 10);
}

TEST(LabelHover, MovingInAndOutSwitchesColourAndUnderline) {
    FakeWindowSystem fake;
    CVXLabel label;
    label.SetRect(RECT{0, 0, 50, 20});
    label.SetHoverColors(RGB(1, 1, 1), RGB(2, 2, 2), false);
    label.SetHoverUnderline(0, 1, false);

    label.OnMouseMove(0, POINT{5, 5});
    EXPECT_TRUE(label.m_bHovered);
    EXPECT_EQ(label.m_crText, RGB(2, 2, 2));
    EXPECT_EQ(label.m_dwUnderline, 1u);
    // Colour and underline change together but cost one repaint. The setters above passed false
    // and added none to the count.
    EXPECT_EQ(fake.Count("RedrawWindow"), 1u);

    label.OnMouseMove(0, POINT{5, 5});
    EXPECT_EQ(fake.Count("RedrawWindow"), 1u) << "no repaint while the mouse stays";

    // x = 60 lies beyond the right edge of 50, so this move counts as leaving and brings back the
    // normal pair given first to the hover setters.
    label.OnMouseMove(0, POINT{60, 5});
    EXPECT_FALSE(label.m_bHovered);
    EXPECT_EQ(label.m_crText, RGB(1, 1, 1));
    EXPECT_EQ(label.m_dwUnderline, 0u);
}

}  // namespace
