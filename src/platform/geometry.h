// Rectangles, points and colours as the windows and controls use them: rectangles are
// (left, top, right, bottom) with right and bottom exclusive, colours are 0x00BBGGRR.
//
// The ports that take Win32's names (these, the canvas, image, window, menu, tray and URL
// cache) declare them in namespace port, which the rest of the program uses unqualified; only
// the Windows backend, which also sees the system's own declarations, names them port::X
// (platform/win32/system.h).
#pragma once

#include <cstdint>

namespace port {

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(COLORREF c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(COLORREF c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

// The toolkit's colour key: pixels of exactly this colour are left out.
inline constexpr COLORREF SKIN_COLOR_KEY = RGB(255, 128, 255);

constexpr int32_t RectWidth(const RECT& r) {
    return r.right - r.left;
}
constexpr int32_t RectHeight(const RECT& r) {
    return r.bottom - r.top;
}

constexpr bool PtInRect(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

constexpr bool IsRectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

constexpr void OffsetRect(RECT& r, int32_t dx, int32_t dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Moves the left and right edges out by dx and the top and bottom edges out by dy.
constexpr void InflateRect(RECT& r, int32_t dx, int32_t dy) {
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
}

// The common part of a and b; false (and out empty) when they do not meet.
constexpr bool IntersectRect(RECT& out, const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsRectEmpty(r)) {
        out = RECT{};
        return false;
    }
    out = r;
    return true;
}

}  // namespace port

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
