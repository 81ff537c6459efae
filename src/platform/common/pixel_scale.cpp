#include "platform/common/pixel_scale.h"

#include <algorithm>

namespace platform::pixels {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

int32_t Clamp(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

uint32_t UsableResolution(uint32_t dpi) {
    return dpi == 0 ? kBase : std::clamp(dpi, kLeast, kMost);
}

int32_t ToPhysical(int32_t logical, uint32_t dpi) {
    return Clamp(CeilDiv(int64_t{logical} * UsableResolution(dpi), kBase));
}

int32_t ToLogical(int32_t physical, uint32_t dpi) {
    return Clamp(FloorDiv(int64_t{physical} * kBase, UsableResolution(dpi)));
}

int32_t ToLogicalUp(int32_t physical, uint32_t dpi) {
    return Clamp(CeilDiv(int64_t{physical} * kBase, UsableResolution(dpi)));
}

port::POINT ToPhysical(port::POINT p, uint32_t dpi) {
    return port::POINT{ToPhysical(p.x, dpi), ToPhysical(p.y, dpi)};
}

port::POINT ToLogical(port::POINT p, uint32_t dpi) {
    return port::POINT{ToLogical(p.x, dpi), ToLogical(p.y, dpi)};
}

port::RECT ToPhysical(const port::RECT& r, uint32_t dpi) {
    return port::RECT{ToPhysical(r.left, dpi), ToPhysical(r.top, dpi), ToPhysical(r.right, dpi),
                      ToPhysical(r.bottom, dpi)};
}

// The logical pixel after the one that holds physical pixel physical - 1: the first whose
// physical pixels all lie at or after edge physical.
static int32_t FirstLogicalFrom(int32_t physical, uint32_t dpi) {
    return Clamp(FloorDiv((int64_t{physical} - 1) * kBase, UsableResolution(dpi)) + 1);
}

port::RECT ToLogicalCovering(const port::RECT& r, uint32_t dpi) {
    // From the pixel that holds the first physical pixel to the one after the last's.
    port::RECT out{ToLogical(r.left, dpi), ToLogical(r.top, dpi), FirstLogicalFrom(r.right, dpi),
                   FirstLogicalFrom(r.bottom, dpi)};
    out.right = r.right > r.left ? out.right : out.left;
    out.bottom = r.bottom > r.top ? out.bottom : out.top;
    return out;
}

port::RECT ToLogicalInside(const port::RECT& r, uint32_t dpi) {
    if (UsableResolution(dpi) < kBase) {
        // Every physical edge is the edge of the last logical pixel that starts there.
        return ToLogical(r, dpi);
    }
    port::RECT out{FirstLogicalFrom(r.left, dpi), FirstLogicalFrom(r.top, dpi),
                   ToLogical(r.right, dpi), ToLogical(r.bottom, dpi)};
    out.right = std::max(out.right, out.left);
    out.bottom = std::max(out.bottom, out.top);
    return out;
}

port::RECT ToLogical(const port::RECT& r, uint32_t dpi) {
    return port::RECT{ToLogical(r.left, dpi), ToLogical(r.top, dpi), ToLogical(r.right, dpi),
                      ToLogical(r.bottom, dpi)};
}

port::RECT ToLogicalPlacement(const port::RECT& r, uint32_t dpi) {
    const int32_t left = ToLogical(r.left, dpi);
    const int32_t top = ToLogical(r.top, dpi);
    return port::RECT{left, top, left + ToLogical(r.right - r.left, dpi),
                      top + ToLogical(r.bottom - r.top, dpi)};
}

port::SIZE ToPhysical(port::SIZE s, uint32_t dpi) {
    return port::SIZE{ToPhysical(s.cx, dpi), ToPhysical(s.cy, dpi)};
}

port::SIZE ToLogical(port::SIZE s, uint32_t dpi) {
    return port::SIZE{ToLogical(s.cx, dpi), ToLogical(s.cy, dpi)};
}

int32_t FontHeight(int32_t height, uint32_t dpi) {
    return Clamp(FloorDiv(int64_t{height} * UsableResolution(dpi) * 2 + kBase, 2 * int64_t{kBase}));
}

int32_t ArtScale(uint32_t dpi) {
    return static_cast<int32_t>(CeilDiv(UsableResolution(dpi), kBase));
}

}  // namespace platform::pixels
