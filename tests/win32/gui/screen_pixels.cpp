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
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        out.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height));
        for (uint32_t& v : out) {
            v &= 0x00FFFFFF;
        }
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

void Pump() {
    MSG msg;
    for (int round = 0; round < 20; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

}  // namespace screen
