// Keyboard translation between X keysyms (GDK keyvals) and the virtual-key codes that the
// key messages carry. Pure functions; the keyvals are those of the keyboard's first group
// without modifiers, so Ctrl+C and Shift+C both give the key 'C'.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::gtk {

// The virtual-key code of a keyval; 0 for keys without one.
int32_t VirtualKeyOfKeyval(uint32_t keyval);

// The keyvals whose keys make a virtual key (both Shift keys for VK_SHIFT, for example); empty
// for a code without keys.
std::vector<uint32_t> KeyvalsOfVirtualKey(int32_t virtualKey);

// Whether a key is one of the extended keys (bit 24 of a key message's lParam).
bool IsExtendedKeyval(uint32_t keyval);

}  // namespace platform::gtk
