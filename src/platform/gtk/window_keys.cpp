// The table of keys that have virtual-key codes. Letters and digits map to their upper-case
// character codes and function keys to F1 = 0x70 onwards, as the key messages expect.
#include "platform/gtk/window_keys.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <iterator>

namespace platform::gtk {

namespace {

// Translates between GDK keyvals and virtual-key codes in both directions. Letters, digits, keypad
// digits and function keys run consecutively on both sides, so they are converted by offset
// arithmetic; other keys are looked up in one table that both directions scan. Several keyvals can
// share a code, so the way back gives a list. Which keys count as extended is decided from the
// keyval, because the code alone no longer tells such keys apart. All data is constant, so calls
// may come in any order.
struct KeyPair {
    uint32_t keyval;
    int32_t virtualKey;
};

// A keyval stands in one row only, but a code may recur; row order is then the order in which the
// reverse lookup lists the keys. No code here falls in the ranges handled by arithmetic, which
// keeps that list free of duplicates.
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, 0x08},
    {GDK_KEY_Tab, 0x09},
    {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},
    {GDK_KEY_Return, 0x0D},
    {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},
    {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},
    {GDK_KEY_Alt_L, 0x12},
    {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_ISO_Level3_Shift, 0x12},
    {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},
    {GDK_KEY_KP_Space, 0x20},
    {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_KP_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},
    {GDK_KEY_KP_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},
    {GDK_KEY_KP_End, 0x23},
    {GDK_KEY_Home, 0x24},
    {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_Left, 0x25},
    {GDK_KEY_KP_Left, 0x25},
    {GDK_KEY_Up, 0x26},
    {GDK_KEY_KP_Up, 0x26},
    {GDK_KEY_Right, 0x27},
    {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_Down, 0x28},
    {GDK_KEY_KP_Down, 0x28},
    {GDK_KEY_Print, 0x2C},
    {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_KP_Delete, 0x2E},
    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},
    {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Separator, 0x6C},
    {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},
    {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},
    {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_equal, 0xBB},
    {GDK_KEY_comma, 0xBC},
    {GDK_KEY_minus, 0xBD},
    {GDK_KEY_period, 0xBE},
    {GDK_KEY_slash, 0xBF},
    {GDK_KEY_grave, 0xC0},
    {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE},
};

// Navigation keys are listed without their keypad twins: Home and KP_Home both give 0x24, and only
// the former is extended. For Enter it is the keypad key that is listed.
constexpr uint32_t kExtended[] = {
    GDK_KEY_KP_Enter, GDK_KEY_Control_R, GDK_KEY_Alt_R,  GDK_KEY_Page_Up,   GDK_KEY_Page_Down,
    GDK_KEY_End,      GDK_KEY_Home,      GDK_KEY_Left,   GDK_KEY_Up,        GDK_KEY_Right,
    GDK_KEY_Down,     GDK_KEY_Insert,    GDK_KEY_Delete, GDK_KEY_KP_Divide, GDK_KEY_Super_L,
    GDK_KEY_Super_R,  GDK_KEY_Menu,      GDK_KEY_Print,  GDK_KEY_Num_Lock,
};

constexpr int32_t kFirstFunctionKey = 0x70;
// The codes run from 0x70 to 0x87, short of Num Lock at 0x90.
constexpr int32_t kFunctionKeys = 24;
constexpr int32_t kFirstKeypadDigit = 0x60;

}  // namespace

int32_t VirtualKeyOfKeyval(uint32_t keyval) {
    // Both letter cases give one code: c and C are each 'A' + 2 = 0x43.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) {
        return static_cast<int32_t>('A' + (keyval - GDK_KEY_a));
    }
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) {
        return static_cast<int32_t>('A' + (keyval - GDK_KEY_A));
    }
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) {
        return static_cast<int32_t>('0' + (keyval - GDK_KEY_0));
    }
    // Keypad digits stay distinct from the top row: KP_7 gives 0x67, 7 gives 0x37.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return kFirstKeypadDigit + static_cast<int32_t>(keyval - GDK_KEY_KP_0);
    }
    if (keyval >= GDK_KEY_F1 && keyval < GDK_KEY_F1 + kFunctionKeys) {
        return kFirstFunctionKey + static_cast<int32_t>(keyval - GDK_KEY_F1);
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.keyval == keyval) {
            return pair.virtualKey;
        }
    }
    return 0;
}

std::vector<uint32_t> KeyvalsOfVirtualKey(int32_t virtualKey) {
    std::vector<uint32_t> keyvals;
    // Only the lower-case keyval is returned, so a round trip from C ends at c.
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        keyvals.push_back(GDK_KEY_a + static_cast<uint32_t>(virtualKey - 'A'));
    } else if (virtualKey >= '0' && virtualKey <= '9') {
        keyvals.push_back(GDK_KEY_0 + static_cast<uint32_t>(virtualKey - '0'));
    } else if (virtualKey >= kFirstKeypadDigit && virtualKey < kFirstKeypadDigit + 10) {
        keyvals.push_back(GDK_KEY_KP_0 + static_cast<uint32_t>(virtualKey - kFirstKeypadDigit));
    } else if (virtualKey >= kFirstFunctionKey && virtualKey < kFirstFunctionKey + kFunctionKeys) {
        keyvals.push_back(GDK_KEY_F1 + static_cast<uint32_t>(virtualKey - kFirstFunctionKey));
    }
    // Runs after a range match too, but then adds nothing. 0x0D collects Return and KP_Enter; an
    // unknown or negative code leaves the list empty.
    for (const KeyPair& pair : kKeys) {
        if (pair.virtualKey == virtualKey) {
            keyvals.push_back(pair.keyval);
        }
    }
    return keyvals;
}

bool IsExtendedKeyval(uint32_t keyval) {
    return std::find(std::begin(kExtended), std::end(kExtended), keyval) != std::end(kExtended);
}

}  // namespace platform::gtk
