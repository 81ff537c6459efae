// Logical and physical pixels of a scaled window. The forms work in logical pixels (96 to an
// inch, as at 100 %); the window lives in physical pixels, dpi / 96 of them to a logical pixel
// on each axis: a per-monitor aware window on Windows at the monitor's resolution, above 96;
// a window of the Linux backend below 96 when its logical size must be shrunk to fit the
// screen. A physical pixel belongs to the logical pixel that holds its corner (floored), so
// logical pixel x covers the physical pixels from ceil(x * dpi / 96) up to the next one's.
// From 96 up, conversions there and back give the same logical value, and rectangles of
// adjacent logical pixels tile the physical ones without gaps or overlaps; below 96 some
// logical pixels cover no physical pixel of their own, and conversions from physical pixels
// there and back give the same physical value. Pure: no system calls.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace platform::pixels {

// The resolution of a monitor at 100 %, and the window's resolution for the forms' pixels.
inline constexpr uint32_t kBase = 96;

// The least resolution the conversions take (a half of the logical size) and the most (1000 %).
inline constexpr uint32_t kLeast = 48;
inline constexpr uint32_t kMost = 960;

// A resolution the conversions can use: unknown (0) is 96, others are held to [48, 960], as no
// screen scales further and a wrong value must not make huge buffers. Every conversion below
// takes its resolution through it.
uint32_t UsableResolution(uint32_t dpi);

// The first physical pixel of logical pixel (or edge) logical.
int32_t ToPhysical(int32_t logical, uint32_t dpi);
// The logical pixel that holds physical pixel physical.
int32_t ToLogical(int32_t physical, uint32_t dpi);
// The first logical edge at or after physical edge physical.
int32_t ToLogicalUp(int32_t physical, uint32_t dpi);

port::POINT ToPhysical(port::POINT p, uint32_t dpi);
port::POINT ToLogical(port::POINT p, uint32_t dpi);
// Every edge converted: the physical pixels of exactly the rectangle's logical pixels.
port::RECT ToPhysical(const port::RECT& r, uint32_t dpi);
// The logical pixels that hold any of the rectangle's physical pixels (an invalid area).
port::RECT ToLogicalCovering(const port::RECT& r, uint32_t dpi);
// The logical pixels whose physical pixels all lie inside the rectangle (a work area: a window
// placed inside it stays inside it). Below 96 its edges are exactly the rectangle's.
port::RECT ToLogicalInside(const port::RECT& r, uint32_t dpi);
// Every edge converted (below 96: the last logical edge at each physical one).
port::RECT ToLogical(const port::RECT& r, uint32_t dpi);
// A window's or client area's physical rectangle in logical pixels: the corner converted, the
// size converted on its own, so that a size given in logical pixels comes back unchanged
// wherever the window stands.
port::RECT ToLogicalPlacement(const port::RECT& r, uint32_t dpi);
// A logical size in physical pixels (a window of width w covers its pixels' physical ones).
port::SIZE ToPhysical(port::SIZE s, uint32_t dpi);
// A physical size (of a client area whose corner is at a logical edge) in logical pixels.
port::SIZE ToLogical(port::SIZE s, uint32_t dpi);

// The pixel height of a font of height logical pixels, rounded to the nearest pixel.
int32_t FontHeight(int32_t height, uint32_t dpi);

// The scale of the art to prefer at dpi: 1 at 100 %, otherwise the next whole scale above
// (2 from 101 % to 200 %), whose art is scaled down smoothly rather than the smaller art up.
int32_t ArtScale(uint32_t dpi);

}  // namespace platform::pixels
