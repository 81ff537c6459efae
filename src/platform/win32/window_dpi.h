// The resolution windows are drawn at, for the backends that place windows (window, menu,
// web host). A per-monitor aware process gets the monitor's (GetDpiForWindow, Windows 10
// 1607 and later); a system aware one, or Windows before that, the system's (the screen's
// LOGPIXELSY); a process without awareness always 96, which the system then stretches. Include
// after platform/win32/system.h.
#pragma once

#include <cstdint>

namespace platform::win32 {

// The resolution of window, or the system's for none. Always one dpi_scale.h can use.
uint32_t WindowDpi(::HWND window);
// The system's resolution: that of the primary monitor, whose work area the forms get.
uint32_t SystemDpi();

}  // namespace platform::win32
