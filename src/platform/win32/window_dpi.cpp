/*
 * Looks up the newer user32 calls at run time and falls back in steps, from the window's
 * resolution to the system's to the screen's LOGPIXELSY, passing each result through dpi::Usable.
 */
#include <algorithm>

#include "platform/win32/dpi_scale.h"
#include "platform/win32/system.h"
#include "platform/win32/window_dpi.h"

namespace platform::win32 {

namespace {

// A function of user32 that older systems lack (the program runs on Windows 7 as well).
template <typename Fn>
Fn User32Function(const char* name) {
    const ::HMODULE handle = ::GetModuleHandleW(L"user32.dll");
    const ::FARPROC address = handle ? ::GetProcAddress(handle, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

}  // namespace

uint32_t SystemDpi() {
    using ForSystem = ::UINT(WINAPI*)();
    // Looked up on the first call only; a null result is kept too.
    static const ForSystem forSystem = User32Function<ForSystem>("GetDpiForSystem");
    if (forSystem) {
        return dpi::Usable(forSystem());
    }
    ::HDC screen = ::GetDC(nullptr);
    const int resolution = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) {
        ::ReleaseDC(nullptr, screen);
    }
    // Without a screen DC this is 0; the clamp stops a negative value wrapping, as -1 would to
    // 4294967295.
    return dpi::Usable(static_cast<uint32_t>(std::max(resolution, 0)));
}

uint32_t WindowDpi(::HWND window) {
    using ForWindow = ::UINT(WINAPI*)(::HWND);
    static const ForWindow forWindow = User32Function<ForWindow>("GetDpiForWindow");
    if (window && forWindow) {
        // GetDpiForWindow gives 0 for an invalid handle, so a destroyed window gets the system's
        // resolution.
        if (const ::UINT resolution = forWindow(window); resolution != 0) {
            return dpi::Usable(resolution);
        }
    }
    return SystemDpi();
}

}  // namespace platform::win32
