// The cairo canvas, for the window backend: a canvas over a cairo context that the caller
// keeps alive (a widget's draw context, for example).
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/canvas.h"

namespace platform::gtk {

std::unique_ptr<ICanvas> CreateCairoCanvas(cairo_t* cr);

}  // namespace platform::gtk
