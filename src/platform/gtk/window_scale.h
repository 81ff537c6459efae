// The fit scale of the GTK backend (internal to src/platform/gtk): when the program's windows
// do not fit the screen, they are drawn smaller by resolution / 96. The forms keep working in
// their logical pixels; the window and web backends convert at their border to GDK's window
// pixels (the X pixels, or fewer under GDK's own integer scale, which combines with this one)
// by the arithmetic of platform/common/pixel_scale.h. At 96 every conversion is the identity.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/common/pixel_scale.h"
#include "platform/gtk/gtk_hosts.h"

namespace platform::gtk::fit {

inline uint32_t Resolution() {
    return pixels::UsableResolution(gtkbackend::GetHooks().resolution);
}
inline bool Scaled() {
    return Resolution() != pixels::kBase;
}
// Window pixels to a logical pixel.
inline double Factor() {
    return static_cast<double>(Resolution()) / pixels::kBase;
}

// Logical points as window pixels, and back (the logical pixel holding them).
inline POINT Out(POINT p) {
    return pixels::ToPhysical(p, Resolution());
}
inline POINT In(POINT p) {
    return pixels::ToLogical(p, Resolution());
}
// A logical size in window pixels.
inline SIZE OutSize(int32_t width, int32_t height) {
    return pixels::ToPhysical(SIZE{width, height}, Resolution());
}
// A window's logical rectangle as the one it has in window pixels: its corner, and its size
// converted on its own (so the size does not depend on where the window stands).
inline RECT OutPlacement(const RECT& r) {
    const POINT corner = Out(POINT{r.left, r.top});
    const SIZE size = OutSize(RectWidth(r), RectHeight(r));
    return RECT{corner.x, corner.y, corner.x + size.cx, corner.y + size.cy};
}
// A rectangle in window pixels as the window's logical one (OutPlacement's inverse for every
// rectangle that window pixels can give).
inline RECT InPlacement(const RECT& r) {
    return pixels::ToLogicalPlacement(r, Resolution());
}
// Every edge converted: the window pixels of a child at logical bounds.
inline RECT OutEdges(const RECT& r) {
    return pixels::ToPhysical(r, Resolution());
}
// The window pixels that drawing into a logical rectangle may touch.
inline RECT OutCovering(const RECT& r) {
    if (!Scaled()) {
        return r;
    }
    const RECT edges = OutEdges(r);
    return RECT{edges.left - 1, edges.top - 1, edges.right + 1, edges.bottom + 1};
}
// The logical pixels whose window pixels all lie inside a rectangle (a work area).
inline RECT InInside(const RECT& r) {
    return pixels::ToLogicalInside(r, Resolution());
}
// The logical pixels that window pixels of a rectangle cover.
inline RECT InCovering(const RECT& r) {
    return pixels::ToLogicalCovering(r, Resolution());
}
// A point of an event (window pixels, fractional) as a logical point.
inline POINT InPoint(double x, double y) {
    return In(POINT{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))});
}

}  // namespace platform::gtk::fit
