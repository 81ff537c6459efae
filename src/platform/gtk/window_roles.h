// What the window manager is told about a window so that tiling window managers (which tile
// every normal window) let the skinned windows keep their own size and stacking: its type and
// whether its size is fixed. Pure code over the window's styles.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform::gtk {

enum class ManagedType {
    kNormal,  // an application window: it may be tiled
    kDialog,  // a window that belongs to another one: window managers float it
};

struct ManagerHints {
    ManagedType type = ManagedType::kNormal;
    // The smallest and largest size are the window's size: a window manager neither tiles
    // nor maximises it, and a tiling one floats it at that size.
    bool fixedSize = false;

    bool operator==(const ManagerHints&) const = default;
};

// owned: the window has an owner window. Layered windows (a picture cut to its shape, or a
// colour-keyed surface over one) are never sized by the player and only make sense at the size
// of their picture; an owned window stands over its owner, as dialogs do.
ManagerHints ManagerHintsFor(bool owned, DWORD exStyle);

}  // namespace platform::gtk
