// The shown part of a window computed from its pixels: per row, the runs of pixels that are
// shown (not of the key colour, or not fully transparent); rows whose runs repeat are merged
// into taller rectangles. The result is sorted by top edge, then by left edge, and rectangles of
// one band share their top and bottom, which is the order the X Shape extension takes fastest.
// Pure code over a cairo ARGB32 pixel buffer (blue, green, red, alpha bytes).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace platform::gtk {

enum class ShapeRule {
    kColourKey,  // pixels of exactly the key colour are cut
    kAlpha,      // fully transparent pixels are cut
};

class ShapeMask {
public:
    // Forgets every row and takes the new size; every row then counts as changed.
    void Reset(int32_t width, int32_t height);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // Recomputes rows top to bottom (clipped to the mask) from pixels laid out like the
    // mask's size, rows stride bytes apart. True when any row's runs changed.
    bool Update(const uint8_t* pixels, int32_t stride, int32_t top, int32_t bottom, ShapeRule rule,
                COLORREF key);

    // The shown pixels as rectangles (see the top of the file).
    std::vector<RECT> Rectangles() const;

private:
    using Run = std::pair<int32_t, int32_t>;  // [first, last) columns
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<std::vector<Run>> m_rows;
};

// The smallest rectangle of the client area that holds every pixel the child rectangles leave
// uncovered: all that a window shows of its own painting. Empty when the children cover it all.
RECT UncoveredBounds(const RECT& client, const std::vector<RECT>& children);

// Rectangles in window pixels as device pixels, scale of them to a window pixel (at least 1).
std::vector<RECT> ScaleRects(const std::vector<RECT>& rects, int32_t scale);

}  // namespace platform::gtk
