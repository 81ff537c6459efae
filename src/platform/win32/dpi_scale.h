// Logical and physical pixels of a window on a scaled monitor: the conversions of
// platform/common/pixel_scale.h at the monitor's resolution, which on Windows is never below
// 100 %. Pure: no system calls.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/common/pixel_scale.h"

namespace platform::win32::dpi {

using namespace platform::pixels;

// A monitor's resolution the conversions can use: below 96 (or unknown, 0) is 96, above 960
// (1000 %) is 960, as no monitor scales further and a wrong value must not make huge buffers.
inline uint32_t Usable(uint32_t dpi) {
    return std::max(UsableResolution(dpi), kBase);
}

}  // namespace platform::win32::dpi
