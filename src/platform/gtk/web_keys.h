// Keyboard and mouse events of a web view as the queued messages the message loop's filter
// expects (internal to src/platform/gtk).
#pragma once

#include <gdk/gdk.h>

#include "platform/window.h"

namespace gtkbackend::web {

// Windows virtual-key code of an unshifted key symbol; 0 for symbols without one.
uint32_t VirtualKeyOf(guint keyval);

// The key message Windows would queue for a key event: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/
// WM_SYSKEYUP while Alt is held (and for Alt and F10 themselves). keyval is the unshifted
// symbol of the key, keycode the X key code.
struct KeyMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
KeyMessage KeyMessageOf(bool bPress, guint keyval, guint16 keycode, GdkModifierType state);

// The unshifted symbol of the key an event reports (the symbol at level 0 of its group).
guint UnshiftedKeyval(const GdkEventKey& event);

// A key press with which a browser runs one of its own commands rather than editing the page:
// reload, history, home, new window or tab, open, save, print, find, zoom, caret browsing, full
// screen and the other function keys, the keyboard's browser keys, and Alt combinations. A
// key that a window does not offer to the view's accelerator translation still reaches the
// page as an ordinary key press unless it is one of these: typing, Ctrl with A, C, V, X, Y or
// Z, Ctrl or Shift with the keys that move the caret or delete, and the input methods' own
// switches (Ctrl+Space, Super+Space, the modifiers alone) do reach it.
bool IsBrowserCommand(const KeyMessage& key, GdkModifierType state);

// The keys with which a browser reloads its page: F5 (with Ctrl or Shift too) and the
// keyboard's reload key; not with Alt, which makes them system keys.
bool IsReloadKey(const KeyMessage& key);

// MK_* flags of a pointer state.
WPARAM MouseKeysOf(GdkModifierType state);

}  // namespace gtkbackend::web
