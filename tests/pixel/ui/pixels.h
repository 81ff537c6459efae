// Small helpers for reading and making pictures in pixel tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "platform/geometry.h"
#include "platform/image.h"

// Lets pixel tests build pictures and compare them as red, green, blue and alpha values, whatever
// the byte order in memory. SetPixel and PixelAt convert to and from the blue, green, red, alpha
// bytes, and Fill and Solid build on SetPixel. Equality includes alpha.
struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Pixel& p) {
        return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a)
                  << ")";
    }
};

inline Pixel PixelAt(const CImage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.GetPixelAddress(x, y);
    // A null address gives all zeros, alpha included, which can never equal an opaque colour.
    return p ? Pixel{p[2], p[1], p[0], p[3]} : Pixel{};
}

inline void SetPixel(CImage& image, int32_t x, int32_t y, Pixel colour) {
    if (uint8_t* p = image.GetPixelAddress(x, y)) {
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
        p[3] = colour.a;
    }
}

inline void Fill(CImage& image, const RECT& rect, Pixel colour) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            SetPixel(image, x, y, colour);
        }
    }
}

inline Pixel Opaque(COLORREF c) {
    return Pixel{GetRValue(c), GetGValue(c), GetBValue(c), 255};
}

// A 24-bit picture of one colour.
inline CImage Solid(int32_t w, int32_t h, COLORREF c) {
    CImage image;
    image.Create(w, h, 24, false);
    Fill(image, RECT{0, 0, w, h}, Opaque(c));
    return image;
}

inline bool Near(const Pixel& a, const Pixel& b, int tolerance = 1) {
    // The bytes widen to int before the subtraction, so 0 - 1 is -1 and does not wrap to 255.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}
