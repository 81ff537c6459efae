// The pure parts of the window system: virtual-key codes and shapes made from pixels.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/gtk/window_keys.h"
#include "platform/gtk/window_shape.h"

namespace {

using platform::gtk::KeyvalsOfVirtualKey;
using platform::gtk::ShapeMask;
using platform::gtk::ShapeRule;
using platform::gtk::VirtualKeyOfKeyval;

TEST(VirtualKeys, KeyvalsMapToThePlatformsCodes) {
    struct Case {
        uint32_t keyval;
        int32_t key;
    };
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
    for (bool alpha : {false, true}) {
        ShapeMask mask;
        mask.Reset(8, 5);
        const std::vector<uint32_t> pixels = Picture(rows, alpha);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
        EXPECT_TRUE(mask.Update(bytes, 32, 0, 5, alpha ? ShapeRule::kAlpha : ShapeRule::kColourKey,
                                RGB(255, 128, 255)));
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
    EXPECT_FALSE(mask.Update(bytes, 16, 2, 3, ShapeRule::kColourKey, RGB(255, 128, 255)));
    EXPECT_TRUE(mask.Update(bytes, 16, 1, 2, ShapeRule::kColourKey, RGB(255, 128, 255)));
    const std::vector<RECT> expected = {{0, 0, 4, 1}, {0, 1, 1, 2}, {2, 1, 4, 2}, {0, 2, 4, 3}};
    EXPECT_EQ(mask.Rectangles(), expected);
}

}  // namespace
