// The canvas of the Windows backend: the project's own pixel code for fills and pictures over
// memory laid out as a CImage's (4 bytes a pixel, top row first), GDI for text.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/canvas.h"

namespace platform::win32 {

// Pixels a canvas draws into. With alpha the surface keeps a premultiplied alpha channel;
// without it every alpha byte drawn is 255.
struct Surface {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    bool alpha = false;
    // The device pixel of the canvas's coordinates that the surface's first pixel shows (a back
    // buffer of a window's invalid area starts at that area's corner).
    port::POINT origin;
};

// A canvas in window pixels over surface, scale device pixels to a window pixel on each axis.
// The surface must outlive the canvas. Null for an empty surface or a scale below 1.
std::unique_ptr<port::ICanvas> CreateSurfaceCanvas(const Surface& surface, int32_t scale);
// The same at a monitor's resolution: dpi / 96 device pixels to a window pixel (1.5 at 144),
// the edges placed by dpi_scale.h, fonts at the rounded scaled height, the art of the next
// whole scale above scaled down smoothly. Null for a resolution below 96 or above 960.
std::unique_ptr<port::ICanvas> CreateSurfaceCanvasAtDpi(const Surface& surface,
                                                        uint32_t resolution);

}  // namespace platform::win32
