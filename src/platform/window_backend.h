// Installs the desktop's window system (GTK 3 on X11 on Linux, user32 on Windows) as the
// process's window system.
#pragma once

namespace platform::window {

// Call once, on the thread that runs the message loop, before any window is made. Returns
// whether a display was available; without one nothing is installed (the program ends; the
// silent runs use the message-only system below).
bool InstallDesktopWindowSystem();

// The line (with its newline) that a start writes to standard error when
// InstallDesktopWindowSystem fails: what is missing on this system.
const wchar_t* NoDesktopWindowsLine();

// The same system without a display even when one is there: windows only receive messages and
// the toolkit is never started. For runs that show nothing.
void InstallMessageWindowSystem();

}  // namespace platform::window
