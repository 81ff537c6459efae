// Where windows stand on the work area, the part of the screen that the panels leave free
// (their struts). Pure geometry, used by the forms when they centre, fill or move themselves.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// The top-left corner that centres a width x height window in the work area. The divisions
// truncate toward zero, as integer division does.
POINT CentreInWorkArea(const RECT& work, int32_t width, int32_t height);

// The window rectangle moved, at its size, just far enough that the player can still grab it:
// grip (in the window's own coordinates, the strip of its title bar that moves it) lies wholly
// inside the work area vertically, and at least minimum pixels of its width lie inside it
// horizontally (all of it when it is narrower). A window already in reach is returned as it is.
RECT KeepGripInWorkArea(const RECT& window, const RECT& work, const RECT& grip, int32_t minimum);
