// The pure parts of the window system: virtual-key codes and shapes made from pixels.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/canvas.h"
#include "platform/gtk/window_keys.h"
#include "platform/gtk/window_shape.h"

namespace {

using platform::gtk::KeyvalsOfVirtualKey;
using platform::gtk::ScaleRects;
using platform::gtk::ShapeMask;
using platform::gtk::ShapeRule;
using platform::gtk::UncoveredBounds;
using platform::gtk::VirtualKeyOfKeyval;

TEST(VirtualKeys, KeyvalsMapToThePlatformsCodes) {
    struct Case {
        uint32_t keyval;
        int32_t key;
    };
    // Several keyvals may share one code: both cases of a letter give the capital, Tab and
    // ISO_Left_Tab give 9, Return and KP_Enter give 13. The keypad's 3 keeps its own code, 0x63,
    // apart from '3'. A key without a code, such as dead_acute, gives 0.
    const Case cases[] = {
        {GDK_KEY_a, 'A'},          {GDK_KEY_Z, 'Z'},        {GDK_KEY_0, '0'},
        {GDK_KEY_9, '9'},          {GDK_KEY_Tab, 9},        {GDK_KEY_ISO_Left_Tab, 9},
        {GDK_KEY_Return, 13},      {GDK_KEY_KP_Enter, 13},  {GDK_KEY_Delete, 46},
        {GDK_KEY_F1, 0x70},        {GDK_KEY_F5, 0x74},      {GDK_KEY_F12, 0x7B},
        {GDK_KEY_Left, 0x25},      {GDK_KEY_Up, 0x26},      {GDK_KEY_Right, 0x27},
        {GDK_KEY_Down, 0x28},      {GDK_KEY_Escape, 0x1B},  {GDK_KEY_space, 0x20},
        {GDK_KEY_BackSpace, 8},    {GDK_KEY_Shift_R, 0x10}, {GDK_KEY_Control_L, 0x11},
        {GDK_KEY_Alt_L, 0x12},     {GDK_KEY_KP_3, 0x63},    {GDK_KEY_comma, 0xBC},
        {GDK_KEY_Page_Down, 0x22}, {GDK_KEY_dead_acute, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyOfKeyval(c.keyval), c.key) << std::hex << c.keyval;
    }
}

TEST(VirtualKeys, EveryKeyOfACodeMapsBackToIt) {
    for (int32_t key : std::vector<int32_t>{0x10, 0x11, 0x12, 'C', '7', 0x74, 0x2E, 0x0D, 0x60}) {
        const std::vector<uint32_t> keyvals = KeyvalsOfVirtualKey(key);
        // Without this check an empty list would pass, as the loop below would have nothing to
        // compare.
        ASSERT_FALSE(keyvals.empty()) << key;
        for (uint32_t keyval : keyvals) {
            EXPECT_EQ(VirtualKeyOfKeyval(keyval), key) << std::hex << keyval;
        }
    }
    EXPECT_EQ(KeyvalsOfVirtualKey(0x10).size(), 2u);  // both Shift keys
}

// A picture from rows of characters: '.' key colour (or transparent), '#' anything else.
std::vector<uint32_t> Picture(const std::vector<const char*>& rows, bool alpha) {
    std::vector<uint32_t> pixels;
    for (const char* row : rows) {
        for (const char* c = row; *c; ++c) {
            const bool shown = *c == '#';
            if (alpha) {
                // Pixels are 0xAARRGGBB. The shown one has alpha 0x80, so a half-transparent pixel
                // must count as shown; only the other, with alpha 0, is cut.
                pixels.push_back(shown ? 0x80102030u : 0x00000000u);
            } else {
                pixels.push_back(shown ? 0xFF0000FFu : 0xFFFF80FFu);  // blue; the skin key
            }
        }
    }
    return pixels;
}

TEST(Shapes, RunsOfShownPixelsBecomeBandedRectangles) {
    const std::vector<const char*> rows = {
        "..##..##", "..##..##", "........", "########", "#......#",
    };
    // The same rows go through both rules and must give the same rectangles, since '.' is cut
    // either way.
    for (bool alpha : {false, true}) {
        ShapeMask mask;
        mask.Reset(8, 5);
        const std::vector<uint32_t> pixels = Picture(rows, alpha);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
        // The pitch is 8 pixels of 4 bytes, 32. The result tells whether the shape changed since
        // the last update; after Reset the first shown pixels are a change.
        EXPECT_TRUE(mask.Update(bytes, 32, 0, 5, alpha ? ShapeRule::kAlpha : ShapeRule::kColourKey,
                                RGB(255, 128, 255)));
        // Neighbouring rows with equal runs join into one band: rows 0 and 1 both show columns 2-4
        // and 6-8, so their rectangles span 0 to 2. Row 2 shows nothing and gives none. Rows 3 and
        // 4 touch but differ, so they stay apart.
        const std::vector<RECT> expected = {
            {2, 0, 4, 2}, {6, 0, 8, 2}, {0, 3, 8, 4}, {0, 4, 1, 5}, {7, 4, 8, 5},
        };
        EXPECT_EQ(mask.Rectangles(), expected) << alpha;
        // Nothing changed: no new shape is needed.
        EXPECT_FALSE(mask.Update(bytes, 32, 0, 5, alpha ? ShapeRule::kAlpha : ShapeRule::kColourKey,
                                 RGB(255, 128, 255)));
    }
}

TEST(Shapes, OnlyTheRowsAskedForAreRecomputed) {
    ShapeMask mask;
    mask.Reset(4, 3);
    std::vector<uint32_t> pixels = Picture({"####", "####", "####"}, false);
    auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
    mask.Update(bytes, 16, 0, 3, ShapeRule::kColourKey, RGB(255, 128, 255));
    pixels[4 + 1] = 0xFFFF80FFu;  // row 1, column 1 becomes the key colour
    // The row range is half-open: 2 to 3 looks at row 2 alone, so the change in row 1 goes
    // unnoticed until the next call asks for 1 to 2.
    EXPECT_FALSE(mask.Update(bytes, 16, 2, 3, ShapeRule::kColourKey, RGB(255, 128, 255)));
    EXPECT_TRUE(mask.Update(bytes, 16, 1, 2, ShapeRule::kColourKey, RGB(255, 128, 255)));
    // Row 1 splits around column 1, and rows 0 and 2, though alike, can't join across it.
    const std::vector<RECT> expected = {{0, 0, 4, 1}, {0, 1, 1, 2}, {2, 1, 4, 2}, {0, 2, 4, 3}};
    EXPECT_EQ(mask.Rectangles(), expected);
}

TEST(Shapes, RectanglesScaleToDevicePixels) {
    const std::vector<RECT> rects = {{0, 0, 10, 5}, {-3, 7, 4, 9}};
    EXPECT_EQ(ScaleRects(rects, 1), rects);
    EXPECT_EQ(ScaleRects(rects, 2), (std::vector<RECT>{{0, 0, 20, 10}, {-6, 14, 8, 18}}));
    EXPECT_EQ(ScaleRects(rects, 0), rects) << "a scale below 1 counts as 1";
    EXPECT_TRUE(ScaleRects({}, 2).empty());
}

// A skinned, colour-keyed window drawn at scale 1 and at scale 2: the key-colour background
// stretched over it, an opaque picture blended at 254 (a button), a keyed picture with holes
// (a title bar), a fill and text. The shape at scale 2 is the shape at scale 1 in device
// pixels, so the window shows and takes clicks exactly where it does unscaled.
TEST(Shapes, AWindowDrawnAtTwiceTheScaleHasTwiceTheShape) {
    const COLORREF key = RGB(255, 128, 255);
    CImage background;
    background.Create(29, 30, 24, false);
    CImage button;
    button.Create(21, 18, 24, false);
    CImage keyed;
    keyed.Create(40, 9, 24, false);
    // The loops cover the largest width and height of the three pictures. GetPixelAddress gives
    // null outside a picture, and the checks skip those points.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (uint8_t* p = background.GetPixelAddress(x, y)) {
                p[0] = 255, p[1] = 128, p[2] = 255;
            }
            if (uint8_t* p = button.GetPixelAddress(x, y)) {
                p[0] = uint8_t(x * 10), p[1] = uint8_t(y * 12), p[2] = 90;
            }
            if (uint8_t* p = keyed.GetPixelAddress(x, y)) {
                // Holes are cells of 5 x 3 pixels on a diagonal pattern: x 0-4, y 0-2 is a hole,
                // and so is x 10-14, y 3-5, where 2 + 1 = 3.
                const bool hole = (x / 5 + y / 3) % 3 == 0;
                p[0] = hole ? 255 : 20, p[1] = hole ? 128 : 60, p[2] = hole ? 255 : 200;
            }
        }
    }
    std::vector<RECT> shapes[2];
    for (int scale : {1, 2}) {
        CImage window;
        ASSERT_TRUE(window.Create(120 * scale, 80 * scale, 32, true));
        auto canvas = CreateImageCanvas(window, scale);
        ASSERT_TRUE(canvas);
        HDC dc = canvas.get();
        // Drawing coordinates are the same at both scales; only the canvas scale and the picture's
        // size differ. The stretched background must stay exactly the key colour, because a pixel
        // even slightly off it would count as shown.
        background.StretchBlt(dc, 0, 0, 120, 80, 0, 0, 29, 30);
        button.AlphaBlend(dc, 90, 4, 21, 18, 0, 0, 21, 18, 254);
        keyed.TransparentBlt(dc, 10, 40, 40, 9, 0, 0, 40, 9, key);
        // One pixel wide, this fill must cover exactly two device columns at scale 2: {60, 50, 61,
        // 75} becomes {120, 100, 122, 150}.
        FillSolidRect(dc, RECT{60, 50, 61, 75}, RGB(0, 0, 0));
        HFONT font = CreateFont(12, FW_BOLD, false, false, L"宋体");
        SelectFont(dc, font);
        // With an opaque background the text sits on its own dark box, so the soft edges of the
        // letters blend with that and not with the key colour.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(1, 2, 3));
        RECT text{8, 8, 80, 30};
        DrawText(dc, L"Umbrath", text, DT_LEFT);
        // The canvas goes before the font it has selected is deleted and before the picture's
        // pixels are read.
        canvas.reset();
        DeleteObject(font);

        ShapeMask mask;
        mask.Reset(window.GetWidth(), window.GetHeight());
        mask.Update(window.GetBits(), window.GetPitch(), 0, window.GetHeight(),
                    ShapeRule::kColourKey, key);
        shapes[scale - 1] = mask.Rectangles();
    }
    // Two empty shapes would compare equal below and prove nothing.
    ASSERT_FALSE(shapes[0].empty());
    // The same region; compared as covered device pixels, since bands may merge differently.
    auto area = [](const std::vector<RECT>& rects) {
        // The grid is the window at scale 2, 80 * 2 rows by 120 * 2 columns. It has no bounds
        // checks, so a larger window needs a larger grid.
        std::vector<std::vector<bool>> covered(160, std::vector<bool>(240, false));
        for (const RECT& r : rects) {
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) {
                    covered[y][x] = true;
                }
            }
        }
        return covered;
    };
    EXPECT_TRUE(area(shapes[1]) == area(ScaleRects(shapes[0], 2)));
}

// What a window must keep pixels for: the client area less what its child views hide.
TEST(Shapes, ThePaintedAreaLeavesOutWhatChildViewsCoverFromAnEdge) {
    struct Case {
        const char* what;
        RECT client;
        std::vector<RECT> children;
        RECT painted;
    };
    const RECT screen{0, 0, 1920, 1053};
    // The result is a single rectangle, so a view shortens it only when it spans a whole side:
    // from 27 down at full width it leaves the top 27 rows, but at width 1919 one column stays
    // bare and nothing is cut. A band in the middle can't be cut out either. In the case with two
    // views, the second cuts the bottom to 50 first; only then does the first span the full height
    // and move the left edge to 30, so one pass in list order is not enough.
    const Case cases[] = {
        {"no view", screen, {}, screen},
        {"a view below a title bar", screen, {{0, 27, 1920, 1053}}, {0, 0, 1920, 27}},
        {"a view reaching past the window", screen, {{-5, 27, 4000, 3000}}, {0, 0, 1920, 27}},
        {"a view over everything", screen, {{0, 0, 1920, 1053}}, {}},
        {"a view framed by the skin", {0, 0, 1100, 750}, {{250, 120, 850, 650}}, {0, 0, 1100, 750}},
        {"a band across the middle", screen, {{0, 400, 1920, 500}}, screen},
        {"a view not as wide as the window", screen, {{0, 27, 1919, 1053}}, screen},
        {"a view at the right edge", {0, 0, 800, 600}, {{500, 0, 800, 600}}, {0, 0, 500, 600}},
        {"a cut that lets another view reach an edge",
         {0, 0, 100, 100},
         {{0, 0, 30, 50}, {0, 50, 100, 100}},
         {30, 0, 100, 50}},
        {"an empty view", screen, {{0, 27, 1920, 27}}, screen},
        {"views on both ends",
         screen,
         {{0, 0, 1920, 10}, {0, 1000, 1920, 1053}},
         {0, 10, 1920, 1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UncoveredBounds(c.client, c.children), c.painted) << c.what;
    }
}

}  // namespace
