/*
 * Lets a test look at the screen and act on it through user32 and GDI directly, so that results do
 * not pass through the code under test. Windows travel as void pointers and rectangles as four
 * integers, which keeps the system's types out of the interface. The thread's DPI awareness
 * decides which pixels the coordinates and the resolution are in, so PerMonitorAware comes before
 * the calls that depend on it. The awareness it replaces is kept in one variable for the way back.
 */
#include "screen_pixels.h"

#include <windows.h>

namespace screen {

bool Read(void* window, int32_t x, int32_t y, int32_t width, int32_t height,
          std::vector<uint32_t>& out) {
    HWND hwnd = static_cast<HWND>(window);
    HDC source = GetDC(hwnd);
    if (!source) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so the pixel at (x, y) is out[y *
    // width + x]. At 32 bits a pixel the rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != FALSE;
        // GDI may still hold the copy in its batch; the bits can be read through the pointer once
        // it is flushed.
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        out.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height));
        // The fourth byte carries no colour in this format. Clearing it lets callers compare with
        // plain 0x00RRGGBB values.
        for (uint32_t& v : out) {
            v &= 0x00FFFFFF;
        }
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(hwnd, source);
    return ok;
}

bool SystemDragFullWindows() {
    BOOL on = FALSE;
    SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
    return on != FALSE;
}

void MoveCursor(int32_t x, int32_t y) {
    SetCursorPos(x, y);
}

// The events carry no position, so the click lands where MoveCursor left the pointer. Each press
// and release goes in one SendInput call, which keeps other input from coming between them.
void Click(int32_t clicks) {
    for (int32_t i = 0; i < clicks; ++i) {
        INPUT input[2] = {};
        input[0].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].type = INPUT_MOUSE;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, input, sizeof(INPUT));
    }
}

namespace {

// Null until a switch has succeeded. Awareness belongs to a thread, so the thread that switched
// must also switch back.
DPI_AWARENESS_CONTEXT g_before = nullptr;

}  // namespace

bool PerMonitorAware(bool on) {
    using Set = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const FARPROC address =
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext");
    const auto set = reinterpret_cast<Set>(reinterpret_cast<void*>(address));
    if (!set) {
        return false;
    }
    if (on) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, else (Wine 8) PER_MONITOR_AWARE.
        DPI_AWARENESS_CONTEXT before = set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(-4));
        // The call returns the thread's previous context, or null when the system refuses the new
        // one; then the older kind is tried.
        if (!before) {
            before = set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(-3));
        }
        if (!before) {
            return false;
        }
        g_before = before;
        return true;
    }
    return g_before && set(g_before) != nullptr;
}

uint32_t Resolution() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<uint32_t>(dpi);
}

bool WindowRect(void* window, int32_t out[4]) {
    RECT r{};
    if (!GetWindowRect(static_cast<HWND>(window), &r)) {
        return false;
    }
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
    return true;
}

bool WorkArea(int32_t out[4]) {
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
        return false;
    }
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
    return true;
}

intptr_t Send(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SendMessageW(static_cast<HWND>(window), message, wParam, lParam);
}

void Pump() {
    MSG msg;
    // Twenty rounds with 10 ms between them also catch messages that arrive late, at the cost of
    // at least 200 ms a call.
    for (int round = 0; round < 20; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

}  // namespace screen
