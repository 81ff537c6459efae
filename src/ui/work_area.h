// Where windows stand on the work area, the part of the screen that the panels leave free
// (their struts). Pure geometry, used by the forms when they centre, fill or move themselves.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// The top-left corner that centres a width x height window in the work area. The divisions
// truncate toward zero, as integer division does.
POINT CentreInWorkArea(const RECT& work, int32_t width, int32_t height);

// The top-left corner for a width x height window on the work area when the player must reach
// the part reach of it (in the window's own coordinates): centred when the window fits; on a
// work area too small for it, each axis as near the centre as keeps reach wholly inside the
// work area; where even reach is larger than the work area, reach's start on the work area's
// start (its top and left, where the window's own buttons and a page begin).
POINT PlaceInWorkArea(const RECT& work, int32_t width, int32_t height, const RECT& reach);

// The window rectangle moved, at its size, just far enough that the player can still grab it:
// grip (in the window's own coordinates, the strip of its title bar that moves it) lies wholly
// inside the work area vertically, and at least minimum pixels of its width lie inside it
// horizontally (all of it when it is narrower). A window already in reach is returned as it is.
RECT KeepGripInWorkArea(const RECT& window, const RECT& work, const RECT& grip, int32_t minimum);

// The resolution (window pixels for every 96 logical ones) at which a pair of windows of size
// pair fits the work area, measured in window pixels: 96 when it fits as it is (or the work area
// is unknown), else the largest that fits, but never below kLeastFitResolution (a half), below
// which nothing on the windows could be read; PlaceInWorkArea then keeps what must be reached
// on the work area.
inline constexpr uint32_t kLeastFitResolution = 48;
uint32_t FitResolution(const RECT& work, SIZE pair);
