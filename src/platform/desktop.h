// Port: the desktop as a whole.
#pragma once

namespace platform::desktop {

// Shows the desktop when windows are shown, and the windows again when the desktop is shown
// (EWMH _NET_SHOWING_DESKTOP on X11). False when there is no display or no window manager
// that supports it; nothing is toggled then.
bool ToggleDesktop();

}  // namespace platform::desktop
