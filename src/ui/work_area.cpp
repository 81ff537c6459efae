#include "ui/work_area.h"

#include <algorithm>

POINT CentreInWorkArea(const RECT& work, int32_t width, int32_t height) {
    return POINT{work.left + (RectWidth(work) - width) / 2,
                 work.top + (RectHeight(work) - height) / 2};
}

namespace {

// One axis of PlaceInWorkArea: the window's start from the work area's [low, high), the
// window's length and the part [first, last) of it to keep inside.
int32_t PlaceOnAxis(int32_t low, int32_t high, int32_t length, int32_t first, int32_t last) {
    const int32_t centred = low + ((high - low) - length) / 2;
    if (length <= high - low) {
        return centred;
    }
    const int32_t least = low - first;
    const int32_t most = high - last;
    return most < least ? least : std::clamp(centred, least, most);
}

}  // namespace

POINT PlaceInWorkArea(const RECT& work, int32_t width, int32_t height, const RECT& reach) {
    if (IsRectEmpty(work) || IsRectEmpty(reach)) {
        return CentreInWorkArea(work, width, height);
    }
    return POINT{PlaceOnAxis(work.left, work.right, width, reach.left, reach.right),
                 PlaceOnAxis(work.top, work.bottom, height, reach.top, reach.bottom)};
}

RECT KeepGripInWorkArea(const RECT& window, const RECT& work, const RECT& grip, int32_t minimum) {
    if (IsRectEmpty(work) || IsRectEmpty(grip)) {
        return window;
    }
    const int32_t reach = std::min({minimum, RectWidth(grip), RectWidth(work)});
    // The window's left edge keeps reach pixels of the grip on the work area, its top edge the
    // grip's whole height; the top wins when the work area is lower than the grip.
    const int32_t minLeft = work.left + reach - grip.right;
    const int32_t maxLeft = std::max(minLeft, work.right - reach - grip.left);
    const int32_t minTop = work.top - grip.top;
    const int32_t maxTop = std::max(minTop, work.bottom - grip.bottom);
    const int32_t left = std::clamp(window.left, minLeft, maxLeft);
    const int32_t top = std::clamp(window.top, minTop, maxTop);
    RECT moved = window;
    OffsetRect(moved, left - window.left, top - window.top);
    return moved;
}

uint32_t FitResolution(const RECT& work, SIZE pair) {
    constexpr int64_t kBase = 96;
    if (IsRectEmpty(work) || pair.cx <= 0 || pair.cy <= 0) {
        return kBase;
    }
    // The window of length n takes ceil(n * r / 96) pixels, which stays within the work area's
    // length m while r <= m * 96 / n.
    const int64_t across = int64_t{RectWidth(work)} * kBase / pair.cx;
    const int64_t down = int64_t{RectHeight(work)} * kBase / pair.cy;
    return static_cast<uint32_t>(
        std::clamp<int64_t>(std::min(across, down), kLeastFitResolution, kBase));
}
