// A 32-bit top-down DIB section selected into a memory device context of its own: the pixels
// in the CImage layout (blue, green, red, alpha; rows of width * 4 bytes) where GDI can draw and
// blit.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win32/system.h"

namespace platform::win32 {

class DibSection {
public:
    DibSection(int32_t width, int32_t height) {
        ::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = ::CreateCompatibleDC(nullptr);
        if (m_dc) {
            m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        }
        if (m_bitmap) {
            m_previous = ::SelectObject(m_dc, m_bitmap);
            m_width = width;
            m_height = height;
        }
    }
    ~DibSection() {
        if (m_previous) {
            ::SelectObject(m_dc, m_previous);
        }
        if (m_bitmap) {
            ::DeleteObject(m_bitmap);
        }
        if (m_dc) {
            ::DeleteDC(m_dc);
        }
    }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    bool Ok() const { return m_bits != nullptr; }
    ::HDC Dc() const { return m_dc; }
    uint8_t* Bits() const { return static_cast<uint8_t*>(m_bits); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Every byte zero, once GDI has finished drawing into it.
    void Clear() {
        if (m_bits) {
            ::GdiFlush();
            std::memset(m_bits, 0,
                        static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
        }
    }

private:
    ::HDC m_dc = nullptr;
    ::HBITMAP m_bitmap = nullptr;
    ::HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

}  // namespace platform::win32
