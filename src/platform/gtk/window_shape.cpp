/*
 * Turns a pixel buffer into rectangles in two steps: Update stores the runs of shown columns of
 * each row and reports whether a row differs from before, and Rectangles merges equal neighbouring
 * rows into bands. Reset has to give the size first, because a new mask has no rows and Update
 * clips to the rows there are. The two functions after the class work on rectangle lists alone and
 * share no state with the mask.
 */
#include "platform/gtk/window_shape.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform::gtk {

void ShapeMask::Reset(int32_t width, int32_t height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_rows.assign(static_cast<size_t>(m_height), {});
}

bool ShapeMask::Update(const uint8_t* pixels, int32_t stride, int32_t top, int32_t bottom,
                       ShapeRule rule, COLORREF key) {
    top = std::max(top, 0);
    // Clipping does not move the buffer: pixels must point at row 0 of the window even when top is
    // larger, because each row's address is counted from y.
    bottom = std::min(bottom, m_height);
    // The key as a pixel word without its alpha byte (little-endian B, G, R, A).
    const uint32_t keyWord = static_cast<uint32_t>(GetBValue(key)) |
                             (static_cast<uint32_t>(GetGValue(key)) << 8) |
                             (static_cast<uint32_t>(GetRValue(key)) << 16);
    bool changed = false;
    std::vector<Run> runs;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        runs.clear();
        // The first column of the open run, or -1 while no run is open.
        int32_t start = -1;
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t word;
            std::memcpy(&word, row + static_cast<ptrdiff_t>(x) * 4, sizeof word);
            const bool shown = rule == ShapeRule::kColourKey ? (word & 0x00FFFFFFu) != keyWord
                                                             : (word & 0xFF000000u) != 0;
            if (shown && start < 0) {
                start = x;
            } else if (!shown && start >= 0) {
                // The end is exclusive: with columns 2, 3 and 4 shown and 5 cut, the run is (2,
                // 5).
                runs.emplace_back(start, x);
                start = -1;
            }
        }
        if (start >= 0) {
            runs.emplace_back(start, m_width);
        }
        std::vector<Run>& stored = m_rows[static_cast<size_t>(y)];
        if (stored != runs) {
            stored = runs;
            changed = true;
        }
    }
    return changed;
}

std::vector<RECT> ShapeMask::Rectangles() const {
    std::vector<RECT> rects;
    int32_t y = 0;
    while (y < m_height) {
        const std::vector<Run>& runs = m_rows[static_cast<size_t>(y)];
        int32_t end = y + 1;
        // Rows 0 to 2 that all hold the run (2, 5) become the one rectangle {2, 0, 5, 3}. Rows
        // without runs form bands too, but add no rectangle.
        while (end < m_height && m_rows[static_cast<size_t>(end)] == runs) {
            ++end;
        }
        for (const Run& run : runs) {
            rects.push_back(RECT{run.first, y, run.second, end});
        }
        y = end;
    }
    return rects;
}

RECT UncoveredBounds(const RECT& client, const std::vector<RECT>& children) {
    RECT area = client;
    // A child that spans the area from one side to the other and touches one of its ends
    // cuts that end off; each cut may let another child reach an end, so cut until none does.
    for (bool cut = true; cut && !IsRectEmpty(area);) {
        cut = false;
        // For a client of {0, 0, 100, 80}, the child {0, 0, 100, 20} moves the top to 20. Only
        // then does {0, 20, 30, 80} span the height that is left, and it moves the left edge to
        // 30. Listed the other way round, the second cut needs another pass. Each cut shrinks the
        // area, so the passes end.
        for (const RECT& child : children) {
            RECT c;
            if (!IntersectRect(c, child, area)) {
                continue;
            }
            const bool across = c.left == area.left && c.right == area.right;
            const bool down = c.top == area.top && c.bottom == area.bottom;
            RECT next = area;
            if (across && c.top == area.top) {
                next.top = c.bottom;
            } else if (across && c.bottom == area.bottom) {
                next.bottom = c.top;
            } else if (down && c.left == area.left) {
                next.left = c.right;
            } else if (down && c.right == area.right) {
                next.right = c.left;
            }
            if (next != area) {
                area = next;
                cut = true;
            }
        }
    }
    return IsRectEmpty(area) ? RECT{} : area;
}

std::vector<RECT> ScaleRects(const std::vector<RECT>& rects, int32_t scale) {
    scale = std::max(scale, 1);
    std::vector<RECT> out;
    out.reserve(rects.size());
    for (const RECT& r : rects) {
        out.push_back(RECT{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale});
    }
    return out;
}

}  // namespace platform::gtk
