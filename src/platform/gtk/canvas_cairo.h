// The cairo canvas, for the window backend: a canvas over a cairo context that the caller
// keeps alive (a widget's draw context, for example).
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/canvas.h"

namespace platform::gtk {

std::unique_ptr<ICanvas> CreateCairoCanvas(cairo_t* cr);

// Adds a rectangle of user coordinates to the path, each edge moved to the first device pixel
// edge at or after it where the target's device scale is not a whole number (a fit scale): fills
// and clips stay sharp, and rectangles that share an edge still meet without gap or overlap.
void AddPixelRectangle(cairo_t* cr, const RECT& rect);

}  // namespace platform::gtk
