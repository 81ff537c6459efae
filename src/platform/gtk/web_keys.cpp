#include "platform/gtk/web_keys.h"

#include <gdk/gdkkeysyms.h>

namespace gtkbackend::web {
namespace {

struct KeyPair {
    guint keyval;
    uint32_t vk;
};

// Several symbols may share one virtual key, but each symbol appears once, so the order of entries
// does not matter. Keypad keys without Num Lock arrive as movement symbols such as KP_Home and map
// to 0x24, the same as Home. Punctuation is listed unshifted: semicolon gives 0xBA, while colon
// has no entry.
constexpr KeyPair kNamedKeys[] = {
    {GDK_KEY_BackSpace, 0x08},   {GDK_KEY_Tab, 0x09},          {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_KP_Tab, 0x09},      {GDK_KEY_Clear, 0x0C},        {GDK_KEY_KP_Begin, 0x0C},
    {GDK_KEY_Return, 0x0D},      {GDK_KEY_KP_Enter, 0x0D},     {GDK_KEY_ISO_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},     {GDK_KEY_Shift_R, 0x10},      {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},   {GDK_KEY_Alt_L, 0x12},        {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Meta_L, 0x12},      {GDK_KEY_Meta_R, 0x12},       {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},   {GDK_KEY_Escape, 0x1B},       {GDK_KEY_space, 0x20},
    {GDK_KEY_KP_Space, 0x20},    {GDK_KEY_Page_Up, 0x21},      {GDK_KEY_KP_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},   {GDK_KEY_KP_Page_Down, 0x22}, {GDK_KEY_End, 0x23},
    {GDK_KEY_KP_End, 0x23},      {GDK_KEY_Home, 0x24},         {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_Left, 0x25},        {GDK_KEY_KP_Left, 0x25},      {GDK_KEY_Up, 0x26},
    {GDK_KEY_KP_Up, 0x26},       {GDK_KEY_Right, 0x27},        {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_Down, 0x28},        {GDK_KEY_KP_Down, 0x28},      {GDK_KEY_Select, 0x29},
    {GDK_KEY_Print, 0x2C},       {GDK_KEY_Insert, 0x2D},       {GDK_KEY_KP_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},      {GDK_KEY_KP_Delete, 0x2E},    {GDK_KEY_Help, 0x2F},
    {GDK_KEY_Super_L, 0x5B},     {GDK_KEY_Super_R, 0x5C},      {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B},       {GDK_KEY_KP_Separator, 0x6C},
    {GDK_KEY_KP_Subtract, 0x6D}, {GDK_KEY_KP_Decimal, 0x6E},   {GDK_KEY_KP_Divide, 0x6F},
    {GDK_KEY_Num_Lock, 0x90},    {GDK_KEY_Scroll_Lock, 0x91},  {GDK_KEY_Back, 0xA6},
    {GDK_KEY_Forward, 0xA7},     {GDK_KEY_Refresh, 0xA8},      {GDK_KEY_Reload, 0xA8},
    {GDK_KEY_Stop, 0xA9},        {GDK_KEY_Search, 0xAA},       {GDK_KEY_Favorites, 0xAB},
    {GDK_KEY_HomePage, 0xAC},    {GDK_KEY_semicolon, 0xBA},    {GDK_KEY_equal, 0xBB},
    {GDK_KEY_comma, 0xBC},       {GDK_KEY_minus, 0xBD},        {GDK_KEY_period, 0xBE},
    {GDK_KEY_slash, 0xBF},       {GDK_KEY_grave, 0xC0},        {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},   {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_apostrophe, 0xDE},
    {GDK_KEY_less, 0xE2},
};

// Set-1 scan codes of the keys that Windows marks as extended, by Linux key code.
struct ScanPair {
    guint16 linuxCode;
    uint8_t scan;
};
// An extended key can share its scan code with another key: keypad divide is Linux code 98 with
// scan 0x35, and the main slash is code 53, also 0x35. Only the extended bit tells them apart.
constexpr ScanPair kExtendedScans[] = {
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {100, 0x38}, {102, 0x47}, {103, 0x48},
    {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51},
    {110, 0x52}, {111, 0x53}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
};

constexpr WPARAM kBrowserBack = 0xA6;
constexpr WPARAM kBrowserRefresh = 0xA8;
constexpr WPARAM kBrowserHome = 0xAC;

}  // namespace

uint32_t VirtualKeyOf(guint keyval) {
    // Folding case lets a and A both give 0x41. An accented letter stays outside A to Z and falls
    // through to the later checks.
    const guint upper = gdk_keyval_to_upper(keyval);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) {
        return 0x41 + (upper - GDK_KEY_A);
    }
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) {
        return 0x30 + (keyval - GDK_KEY_0);
    }
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return 0x60 + (keyval - GDK_KEY_KP_0);
    }
    // Relies on the F-key symbols being consecutive: F10 gives 0x70 + 9 = 0x79, the value
    // KeyMessageOf tests for.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) {
        return 0x70 + (keyval - GDK_KEY_F1);
    }
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.keyval == keyval) {
            return pair.vk;
        }
    }
    return 0;
}

KeyMessage KeyMessageOf(bool bPress, guint keyval, guint16 keycode, GdkModifierType state) {
    const uint32_t vk = VirtualKeyOf(keyval);
    const bool bAlt = (state & GDK_MOD1_MASK) != 0;
    // GDK reports the modifiers from before the event, so pressing Alt does not yet show Mod1 and
    // needs the test on vk. Ctrl together with Alt makes an ordinary message, except for Alt and
    // F10 themselves.
    const bool bSystem = (bAlt && (state & GDK_CONTROL_MASK) == 0) || vk == 0x12 || vk == 0x79;
    KeyMessage result;
    if (bPress) {
        result.message = bSystem ? WM_SYSKEYDOWN : WM_KEYDOWN;
    } else {
        result.message = bSystem ? WM_SYSKEYUP : WM_KEYUP;
    }
    result.wParam = vk;

    // Repeat count 1, the scan code, the extended-key bit, Alt as the context bit and, for a
    // release, the previous-state and transition bits.
    const guint16 linuxCode = keycode >= 8 ? static_cast<guint16>(keycode - 8) : 0;
    // X key codes are Linux codes plus 8, and Linux codes up to 0x58 match the set-1 scan codes.
    // Higher ones get 0 unless the table below supplies a scan.
    uint32_t scan = linuxCode < 0x59 ? linuxCode : 0;
    bool bExtended = false;
    for (const ScanPair& pair : kExtendedScans) {
        if (pair.linuxCode == linuxCode) {
            scan = pair.scan;
            bExtended = true;
        }
    }
    // Example: Left has keycode 113, so Linux code 105, scan 0x4B and the extended bit. A press
    // without Alt gives 0x014B0001 and its release 0xC14B0001.
    uint32_t bits = 1u | (scan << 16);
    if (bExtended) {
        bits |= 1u << 24;
    }
    if (bAlt) {
        bits |= 1u << 29;
    }
    if (!bPress) {
        bits |= (1u << 30) | (1u << 31);
    }
    // Going through int32_t sign-extends bit 31, so a release gives a negative lParam even where
    // LPARAM is 64 bits wide.
    result.lParam = static_cast<LPARAM>(static_cast<int32_t>(bits));
    return result;
}

// Translates the hardware key again without Shift or Caps Lock but in the event's own layout
// group. On a US layout Shift+1 reports exclam, for which VirtualKeyOf returns 0; here it becomes
// 1 and so 0x31. If there is no keymap or the translation fails, the event's own symbol is
// returned.
guint UnshiftedKeyval(const GdkEventKey& event) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(
        event.window ? gdk_window_get_display(event.window) : gdk_display_get_default());
    guint keyval = 0;
    // Num Lock stays: it chooses between the digits and the movement keys of the keypad.
    const GdkModifierType state = static_cast<GdkModifierType>(event.state & GDK_MOD2_MASK);
    if (keymap &&
        gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, state, event.group,
                                            &keyval, nullptr, nullptr, nullptr)) {
        return keyval;
    }
    return event.keyval;
}

bool IsBrowserCommand(const KeyMessage& key, GdkModifierType state) {
    if (key.message == WM_KEYUP || key.message == WM_SYSKEYUP) {
        return false;
    }
    const WPARAM vk = key.wParam;
    switch (vk) {
        case 0x10:  // Shift, Ctrl and Alt themselves
        case 0x11:
        case 0x12:
            return false;
        default:
            break;
    }
    if (key.message == WM_SYSKEYDOWN) {
        return true;  // Alt+Left, Alt+Right, Alt+Home, F10 and the like
    }
    if (vk >= 0x70 && vk <= 0x87) {
        return true;  // F1 to F24: help, find next, reload, caret browsing, full screen
    }
    if (vk >= kBrowserBack && vk <= kBrowserHome) {
        return true;
    }
    if ((state & GDK_CONTROL_MASK) == 0) {
        return false;  // typing, Escape, Page Up and the caret keys
    }
    switch (vk) {
        case 'A':  // select all
        case 'C':  // copy, cut, paste
        case 'X':
        case 'V':
        case 'Y':  // redo, undo
        case 'Z':
        case 0x08:  // word deletes
        case 0x2E:
        case 0x25:  // word moves, with Shift to select
        case 0x27:
        case 0x26:
        case 0x28:
        case 0x24:  // to the start or end of the text
        case 0x23:
        case 0x21:  // Page Up, Page Down
        case 0x22:
        case 0x2D:  // Ctrl+Insert copies
        case 0x09:  // Tab and Enter
        case 0x0D:
        case 0x20:  // Space, which input methods take
            return false;
        default:
            // Any other letter (reload, new window, print, find, open, save, history), the
            // digits and the zoom keys.
            return true;
    }
}

WPARAM MouseKeysOf(GdkModifierType state) {
    WPARAM keys = 0;
    if (state & GDK_BUTTON1_MASK) {
        keys |= MK_LBUTTON;
    }
    // GDK numbers the right button 3 and the middle button 2.
    if (state & GDK_BUTTON3_MASK) {
        keys |= MK_RBUTTON;
    }
    if (state & GDK_SHIFT_MASK) {
        keys |= MK_SHIFT;
    }
    if (state & GDK_CONTROL_MASK) {
        keys |= MK_CONTROL;
    }
    if (state & GDK_BUTTON2_MASK) {
        keys |= 0x0010;  // MK_MBUTTON
    }
    return keys;
}

bool IsReloadKey(const KeyMessage& key) {
    // F5 is 0x70 + 4 = 0x74 from VirtualKeyOf, which is VK_F5. Releases do not match.
    return key.message == WM_KEYDOWN && (key.wParam == VK_F5 || key.wParam == kBrowserRefresh);
}

}  // namespace gtkbackend::web
