// Internal to the tray backend (tray_*.cpp): what a shown icon knows, and the two ways of
// showing one, a StatusNotifierItem on the session bus and an XEmbed icon in the X tray.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace gtkbackend::tray {

// The fields of an icon's record as the last NIM_ADD or NIM_MODIFY left them.
struct IconState {
    HWND window = nullptr;
    UINT id = 0;
    bool notifies = false;  // NIF_MESSAGE was given
    UINT callback = 0;
    HICON icon = 0;
    std::wstring tip;
};

// Posts a mouse message on the icon to its window, when the icon has a callback message.
void PostMouse(const IconState& state, UINT mouseMessage);

// The icon's picture of the size nearest to edge (the smallest one at least that large, else
// the largest); null without a picture. The caller owns the reference.
GdkPixbuf* LoadIconPixbuf(HICON icon, int edge);
// Every size of the icon, smallest first; the caller owns the references.
std::vector<GdkPixbuf*> LoadIconPixbufs(HICON icon);

// One icon on the desktop. The state outlives it and may change; Changed tells which fields
// did (NIF_* flags).
class IconPresence {
public:
    virtual ~IconPresence() = default;
    virtual void Changed(UINT flags) = 0;
};

// A StatusNotifierItem registered with the StatusNotifierWatcher of the session bus; null when
// no watcher runs, or when one runs without a host (nothing that shows the items) and
// acceptWithoutHost is false, or when registering fails.
std::unique_ptr<IconPresence> CreateNotifierItem(const IconState& state, bool acceptWithoutHost);

// Whether an X system tray (a _NET_SYSTEM_TRAY_S<screen> selection owner) is there.
bool XTrayPresent();
// An icon that docks into the X system tray; null without one.
std::unique_ptr<IconPresence> CreateXEmbedIcon(const IconState& state);

}  // namespace gtkbackend::tray
