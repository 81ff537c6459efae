// What the window manager is told about a window so that tiling window managers (which tile
// every normal window) let the skinned windows keep their own size and stacking: its type and
// whether its size is fixed; and what the window system does with the window manager's answers
// to its placements. Pure code.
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

// A configure event that tells where the window stands, soon after the program placed it.
struct PlacementReply {
    bool tellsPosition = false;   // synthetic, or of a window that is not reparented
    bool askedSize = false;       // the size is the one the program gave
    bool askedPosition = false;   // the position is the one the program gave
    bool earlierRequest = false;  // the place and size of an earlier request, on its way
    bool askedAgain = false;      // the placement was asked once more already
    bool recent = false;          // within a moment of the program's placement
    bool dragged = false;         // in a move or size of the window manager's (or after one)
};

enum class PlacementAnswer {
    kTake,      // the window stands where the event says
    kAskAgain,  // ask for the program's place once more
};

// A window manager may give the size asked for and keep a place of its own: KWin, taking a
// frameless window that covered the screen out of its full-screen state, puts it back where
// it was before. Asked again, it moves the window. Only once, and never in or after the player's
// drag.
PlacementAnswer AnswerPlacement(const PlacementReply& reply);

// A minimise the program asked of the window manager, looked at again when the window manager
// has had its time to answer.
struct MinimiseFacts {
    bool stands = false;            // the program's window is still minimised
    bool managerMinimised = false;  // the window manager reported it minimised since
    bool shown = false;             // the server still shows the window
};

enum class MinimiseAnswer {
    kDone,       // minimised, or nothing left to do
    kBringBack,  // the window manager keeps the window up: so do its owned windows
};

// Window managers without a minimised state (i3, sway) leave a window up that asked to be
// minimised, while the windows it owns have left the screen with it (the background without its
// login window). The window then counts as restored and its owned windows come back, so the
// pair always stands together.
MinimiseAnswer AnswerMinimise(const MinimiseFacts& facts);

}  // namespace platform::gtk
