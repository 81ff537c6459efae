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

// Plain typing: no Ctrl, Alt or Super held, and a key that types a character, deletes one
// backwards, moves the caret (arrows, Home, End) or is a modifier such as Shift.
bool IsPlainTyping(guint keyval, GdkModifierType state);

// The keys with which a browser reloads its page: F5 (with Ctrl or Shift too) and the
// keyboard's reload key; not with Alt, which makes them system keys.
bool IsReloadKey(const KeyMessage& key);

// MK_* flags of a pointer state.
WPARAM MouseKeysOf(GdkModifierType state);

}  // namespace gtkbackend::web
