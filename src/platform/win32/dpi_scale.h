// Logical and physical pixels of a window on a scaled monitor. The forms work in logical
// pixels (96 to an inch, as at 100 %); a per-monitor aware window lives in the monitor's
// physical pixels, dpi / 96 of them to a logical pixel on each axis. A physical pixel belongs
// to the logical pixel that holds its corner (floored), so logical pixel x covers the
// physical pixels from ceil(x * dpi / 96) up to the next one's: conversions there and back
// give the same logical value, and rectangles of adjacent logical pixels tile the physical
// ones without gaps or overlaps. Pure: no system calls.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace platform::win32::dpi {

// The resolution of a monitor at 100 %, and the window's resolution for the forms' pixels.
inline constexpr uint32_t kBase = 96;

// A resolution the conversions can use: below 96 (or unknown, 0) is 96, above 960 (1000 %) is
// 960, as no monitor scales further and a wrong value must not make huge buffers.
uint32_t Usable(uint32_t dpi);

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
// placed inside it stays inside it).
port::RECT ToLogicalInside(const port::RECT& r, uint32_t dpi);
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

}  // namespace platform::win32::dpi
