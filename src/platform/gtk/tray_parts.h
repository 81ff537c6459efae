// Internal to the tray backend (tray_*.cpp): what a shown icon knows, and the two ways of
// showing one, a StatusNotifierItem on the session bus and an XEmbed icon in the X tray.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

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
    // The commands of the menu a desktop may draw for the icon (SetIconMenu).
    std::vector<TrayMenuItem> menu;
};

// Passed to IconPresence::Changed, beside the NIF_* flags, when the menu changed.
inline constexpr UINT kMenuChanged = 0x80000000;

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

// The icon's menu on a notifier item's connection, as DBusMenu (com.canonical.dbusmenu) at
// kMenuPath: the root (id 0) holds one item per command, ids 1, 2, ... in order. A host's
// "clicked" event on an item posts WM_COMMAND with its command to the icon's window.
class ExportedMenu {
public:
    static constexpr char kMenuPath[] = "/MenuBar";

    ExportedMenu(GDBusConnection* connection, const IconState& state);
    ~ExportedMenu();
    ExportedMenu(const ExportedMenu&) = delete;
    ExportedMenu& operator=(const ExportedMenu&) = delete;

    // Serves the object; false when the connection refuses it.
    bool Register();
    // The state's menu changed: a new revision, announced with LayoutUpdated.
    void Changed();

private:
    GVariant* Layout(int32_t id, int32_t depth, const gchar* const* names) const;
    GVariant* Properties(int32_t id, const gchar* const* names) const;
    bool Known(int32_t id) const;
    bool Event(int32_t id, const gchar* event);
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);

    GDBusConnection* m_connection;
    const IconState& m_state;
    guint m_registration = 0;
    guint32 m_revision = 1;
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
