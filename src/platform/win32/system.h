// The Windows backend's way to the system's own headers beside the ports.
//
// The ports are shaped after Win32 and use its names (RECT, HWND, MSG, WM_CREATE,
// CreateWindowEx, MessageBox, LoadString...) in namespace port. A backend file names the port's
// types and calls as port::X and the system's as ::X. Include this header instead of
// <windows.h>; it
// - includes the ports that carry Win32 names first, so that the SDK's constant macros
//   (WM_CREATE, MB_OK...), which have the same values, do not clash with their declarations;
// - includes <windows.h> and the shell and common headers the backend uses;
// - removes the SDK's macros that would rename port functions (LoadString, MessageBox,
//   CreateWindowEx...): the backend calls the system's wide functions by their W names.
// The backend's targets are compiled with BRISEL_PORT_QUALIFIED, so the port's names are not
// brought into the global namespace there.
#pragma once

#ifndef BRISEL_PORT_QUALIFIED
#error "a Windows backend file is compiled with BRISEL_PORT_QUALIFIED"
#endif

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/tray.h"
#include "platform/url_cache.h"
#include "platform/window.h"

#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

// Function macros of the SDK whose names the ports use for functions of their own.
#undef AppendMenu
#undef CreateFont
#undef CreateWindowEx
#undef DefWindowProc
#undef DeleteUrlCacheEntry
#undef DispatchMessage
#undef DrawText
#undef FindFirstUrlCacheEntry
#undef FindNextUrlCacheEntry
#undef GetClassName
#undef GetMessage
#undef GetWindowLong
#undef GetWindowText
#undef LoadCursor
#undef LoadIcon
#undef LoadMenu
#undef LoadString
#undef MessageBox
#undef PostMessage
#undef RegisterClass
#undef SendMessage
#undef SetWindowLong
#undef SetWindowText
#undef Shell_NotifyIcon
// Undefined before the OLE headers are read, so that their interfaces' TranslateAccelerator
// keeps its name beside the web engine's (and user32's is ::TranslateAcceleratorW).
#undef TranslateAccelerator

namespace platform::win32 {

// A port window handle is the system's handle, so the backends of the window, tray, menu and
// web ports hand windows to each other without a table.
inline ::HWND ToSystem(port::HWND window) {
    return reinterpret_cast<::HWND>(window);
}
inline port::HWND ToPort(::HWND window) {
    return reinterpret_cast<port::HWND>(window);
}

inline ::RECT ToSystem(const port::RECT& r) {
    return ::RECT{r.left, r.top, r.right, r.bottom};
}
inline port::RECT ToPort(const ::RECT& r) {
    return port::RECT{r.left, r.top, r.right, r.bottom};
}
inline ::POINT ToSystem(port::POINT p) {
    return ::POINT{p.x, p.y};
}
inline port::POINT ToPort(::POINT p) {
    return port::POINT{p.x, p.y};
}

inline ::MSG ToSystem(const port::MSG& m) {
    ::MSG out{};
    out.hwnd = ToSystem(m.hwnd);
    out.message = m.message;
    out.wParam = m.wParam;
    out.lParam = m.lParam;
    out.time = m.time;
    out.pt = ToSystem(m.pt);
    return out;
}
inline port::MSG ToPort(const ::MSG& m) {
    port::MSG out;
    out.hwnd = ToPort(m.hwnd);
    out.message = m.message;
    out.wParam = m.wParam;
    out.lParam = m.lParam;
    out.time = m.time;
    out.pt = ToPort(m.pt);
    return out;
}

}  // namespace platform::win32
