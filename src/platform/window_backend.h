// Installs the desktop's window system (GTK 3 on X11 on Linux, user32 on Windows) as the
// process's window system.
#pragma once

namespace platform::window {

// Call once, on the thread that runs the message loop, before any window is made. Returns
// whether a display was available; without one the system still serves windows that only
// receive messages (the silent run modes), and message boxes answer with their default button.
bool InstallDesktopWindowSystem();

// The same system without a display even when one is there: windows only receive messages and
// the toolkit is never started. For runs that show nothing.
void InstallMessageWindowSystem();

}  // namespace platform::window
