#include "ui/work_area.h"

#include <algorithm>

POINT CentreInWorkArea(const RECT& work, int32_t width, int32_t height) {
    return POINT{work.left + (RectWidth(work) - width) / 2,
                 work.top + (RectHeight(work) - height) / 2};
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
