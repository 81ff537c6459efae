// A tray icon as a StatusNotifierItem (the freedesktop notifier-item protocol, interface
// org.kde.StatusNotifierItem) on the session bus. Each icon has a connection of its own, so
// that it has its own unique name and the item goes away with the connection; the item owns
// the name org.kde.StatusNotifierItem-<pid>-<n>, serves the object /StatusNotifierItem and
// registers that name with org.kde.StatusNotifierWatcher. The icon travels by name (the one
// the install puts into the hicolor theme) and as pixmaps for hosts that cannot find it. The
// icon's menu is exported over DBusMenu for hosts that draw it themselves; hosts that call
// ContextMenu instead get the window's own menu.
//
// The host's requests become mouse messages: Activate a left click (a second one within the
// double-click time a double click), ContextMenu a right click, SecondaryActivate a middle
// click.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/tray_parts.h"
#include "util/text.h"

namespace gtkbackend::tray {

namespace {

// Shows a tray icon by talking to the desktop's notifier watcher over D-Bus. CreateNotifierItem
// builds a NotifierItem and runs Start, which connects, looks for a watcher, exports the item and
// its menu, takes a bus name and registers it; any failure but the menu's gives null. Afterwards
// hosts pull: Changed only sends signals, and the values are read from the shared IconState when a
// host asks for a property. Method calls go the other way and end as mouse messages to the icon's
// window.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
// The limit for each call, not for the whole start: Start can make four blocking calls in a row,
// so a bus peer that does not answer may hold the calling thread for several times this long.
constexpr int kCallTimeoutMs = 2000;
// The program's icon, and the name under which the install puts it into the hicolor theme.
constexpr HICON kProgramIcon = 151;
constexpr char kThemeIconName[] = "brisel";

// GIO lets through only the properties and methods named here. A property added here without a
// branch in Property gets the empty string at its end, which fits type s alone.
constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// The node is parsed once and never released, because the interface info returned points into it.
// Null, when the XML does not parse, makes Start fail.
GDBusInterfaceInfo* ItemInterfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    return node ? g_dbus_node_info_lookup_interface(node, kItemInterface) : nullptr;
}

// An icon picture as the protocol carries it: width, height and ARGB32 pixels in network byte
// order, not premultiplied.
GVariant* PixmapVariant(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Four bytes a pixel whatever the source has: a 22 x 22 picture takes 1936.
    std::vector<guchar> argb(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    size_t out = 0;
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, as they may be padded: 22 pixels of 3 channels are 66
        // bytes, but the next row may begin at 68.
        const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += channels) {
            // Without alpha there is no fourth channel, and p[3] would be a byte of the next pixel
            // or past the row, so the pixel counts as opaque. Writing single bytes gives network
            // order on every machine: opaque red becomes 255, 255, 0, 0.
            argb[out++] = alpha ? p[3] : 255;
            argb[out++] = p[0];
            argb[out++] = p[1];
            argb[out++] = p[2];
        }
    }
    // GLib copies the bytes, so the vector may go at the end of the function.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guchar));
    return g_variant_new("(ii@ay)", width, height, bytes);
}

// The element type is spelled out because an empty array cannot derive it. The result is floating:
// a container or GIO takes it over, and a caller that keeps it must sink it.
GVariant* EmptyPixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// The desktop's setting in the unit of g_get_monotonic_time, so that Activate can compare
// directly: 400 ms give 400000. That value also stands when there is no display or no settings
// object to ask.
int64_t DoubleClickMicros() {
    gint ms = 400;
    if (gdk_display_get_default()) {
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
        }
    }
    return static_cast<int64_t>(ms) * 1000;
}

// Owns the connection and what hangs on it, but only refers to the state, which must outlive it.
// Its address is given to GIO as callback data, hence no copying. Start may stop at any step, and
// the destructor undoes just the steps that were reached.
class NotifierItem : public IconPresence {
public:
    explicit NotifierItem(const IconState& state) : m_state(state) {}

    ~NotifierItem() override {
        // The watch goes first, so that no watcher callback reaches an item that is being taken
        // apart.
        if (m_watch) {
            g_bus_unwatch_name(m_watch);
        }
        // The menu unregisters itself on a connection it merely borrows, so it must be gone before
        // the connection is released below. Left to the member's own destruction, it would come
        // after that.
        m_menu.reset();
        if (m_registration) {
            g_dbus_connection_unregister_object(m_connection, m_registration);
        }
        ClearPixmaps();
        if (m_connection) {
            // Closing drops the item's names: the watcher forgets the item.
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
    }

    NotifierItem(const NotifierItem&) = delete;
    NotifierItem& operator=(const NotifierItem&) = delete;

    // Runs once per item and blocks until the watcher has answered. The order matters: the object
    // is exported before the name is taken and the name before the registration, so a host that
    // hears of the item can read its properties at once. On false the caller just destroys the
    // item.
    bool Start(bool acceptWithoutHost) {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address) {
            return false;
        }
        // A connection made this way is private, unlike the one g_bus_get shares in the process,
        // so the destructor can close it without disturbing other users of the bus. The message
        // bus flag makes GIO say Hello, which gives the connection its unique name.
        m_connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (!m_connection) {
            return false;
        }

        // Kept for OnWatcherAppeared, which by it tells a restarted watcher from the one
        // registered with below.
        m_watcherOwner = NameOwner(kWatcherName);
        if (m_watcherOwner.empty()) {
            return false;
        }
        if (!acceptWithoutHost && !HostRegistered()) {
            return false;
        }

        static const GDBusInterfaceVTable vtable = {
            &NotifierItem::OnMethodCall, &NotifierItem::OnGetProperty, nullptr, {}};
        GDBusInterfaceInfo* info = ItemInterfaceInfo();
        if (!info) {
            return false;
        }
        m_registration = g_dbus_connection_register_object(m_connection, kItemPath, info, &vtable,
                                                           this, nullptr, nullptr);
        if (!m_registration) {
            return false;
        }
        m_menu = std::make_unique<ExportedMenu>(m_connection, m_state);
        // The icon works without an exported menu: the Menu property then gives a bare path, and
        // ContextMenu still reaches the window.
        if (!m_menu->Register()) {
            m_menu.reset();
        }

        static std::atomic<unsigned> counter{0};
        // The counter keeps several icons of one process apart, the pid several processes: in
        // process 4211 the first two names end in -4211-1 and -4211-2. A number is used up even
        // when a later step fails.
        m_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                 std::to_string(++counter);
        GVariant* owned = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", m_name.c_str(), 4u /*do not queue*/),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (!owned) {
            return false;
        }
        guint32 reply = 0;
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
        // With queueing ruled out, any other answer means that the name is not ours, and
        // registering it would point the watcher at another connection.
        if (reply != 1 /*primary owner*/) {
            return false;
        }

        // No reply type is asked for, as only success counts; an error or a timeout gives null.
        GVariant* registered = g_dbus_connection_call_sync(
            m_connection, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
            g_variant_new("(s)", m_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
            nullptr, nullptr);
        if (!registered) {
            return false;
        }
        g_variant_unref(registered);

        // A watcher that starts again (a restarted panel) forgets the items: tell the new one.
        m_watch = g_bus_watch_name_on_connection(
            m_connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            &NotifierItem::OnWatcherAppeared, nullptr, this, nullptr);
        return true;
    }

    // The signals carry no values, they make hosts read the properties again, so the state must be
    // up to date before this call. The cached pictures are dropped before NewIcon for the same
    // reason. The tip feeds both Title and ToolTip and therefore needs two signals.
    void Changed(UINT flags) override {
        if (flags & NIF_ICON) {
            ClearPixmaps();
            Emit("NewIcon");
        }
        if (flags & NIF_TIP) {
            Emit("NewTitle");
            Emit("NewToolTip");
        }
        if ((flags & kMenuChanged) && m_menu) {
            m_menu->Changed();
        }
    }

private:
    // Gives the unique name behind a well-known one, or an empty string when nobody owns it, as
    // the bus then answers with an error and the reply is null. The text points into the reply and
    // is copied before that is released.
    std::string NameOwner(const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (!reply) {
            return {};
        }
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        std::string result = owner ? owner : "";
        g_variant_unref(reply);
        return result;
    }

    // A failed read counts as no host. The property comes wrapped in a variant whose content the
    // watcher chooses, so its type is tested before it is read as a boolean.
    bool HostRegistered() {
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (!reply) {
            return false;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const bool registered =
            g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return registered;
    }

    void Emit(const char* signal) {
        g_dbus_connection_emit_signal(m_connection, nullptr, kItemPath, kItemInterface, signal,
                                      nullptr, nullptr);
    }

    // Drops only the cache's own reference; a reply that still holds the pictures keeps them
    // alive. The next Pixmaps call loads them again.
    void ClearPixmaps() {
        if (m_pixmaps) {
            g_variant_unref(m_pixmaps);
            m_pixmaps = nullptr;
        }
    }

    // The icon's pictures, made once per icon.
    GVariant* Pixmaps() {
        if (!m_pixmaps) {
            std::vector<GdkPixbuf*> pixbufs = LoadIconPixbufs(m_state.icon);
            if (pixbufs.empty()) {
                // An empty result is cached too, so an icon without pictures is not loaded anew at
                // each request. Sinking turns the floating reference into one the cache owns.
                m_pixmaps = g_variant_ref_sink(EmptyPixmaps());
            } else {
                GVariantBuilder builder;
                g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
                for (GdkPixbuf* pixbuf : pixbufs) {
                    // The builder takes over the floating variant, whose bytes are a copy, so the
                    // picture can be released right after.
                    g_variant_builder_add_value(&builder, PixmapVariant(pixbuf));
                    g_object_unref(pixbuf);
                }
                m_pixmaps = g_variant_ref_sink(g_variant_builder_end(&builder));
            }
        }
        return m_pixmaps;
    }

    // Returns a reference that GIO takes over, be it floating or full. The names are those of
    // kItemXml, and the tip and the icon are read from the state at each call.
    GVariant* Property(const gchar* name) {
        const std::string property = name;
        if (property == "Category") {
            return g_variant_new_string("ApplicationStatus");
        }
        if (property == "Id") {
            return g_variant_new_string("brisel");
        }
        if (property == "Title") {
            return g_variant_new_string(WideToUtf8(m_state.tip).c_str());
        }
        if (property == "Status") {
            return g_variant_new_string("Active");
        }
        if (property == "WindowId") {
            return g_variant_new_int32(0);
        }
        if (property == "IconPixmap") {
            // The extra reference is for GIO, which drops it after sending; without it the cached
            // array would be freed under m_pixmaps.
            return g_variant_ref(Pixmaps());
        }
        if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
            return EmptyPixmaps();
        }
        if (property == "ToolTip") {
            // The tip goes into the title field of the tooltip; the icon name, the pictures and
            // the longer description stay empty.
            return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(),
                                 WideToUtf8(m_state.tip).c_str(), "");
        }
        if (property == "ItemIsMenu") {
            return g_variant_new_boolean(FALSE);
        }
        if (property == "Menu") {
            // A D-Bus object path may not be empty, so "/" stands for having no menu.
            return g_variant_new_object_path(m_menu ? ExportedMenu::kMenuPath : "/");
        }
        if (property == "IconName") {
            // Other icons have no theme name, so the empty one leaves hosts with the pixmaps.
            return g_variant_new_string(m_state.icon == kProgramIcon ? kThemeIconName : "");
        }
        // OverlayIconName, AttentionIconName, AttentionMovieName, IconThemePath.
        return g_variant_new_string("");
    }

    // A time of 0 means that no click is waiting for a second one. With a limit of 400 ms, clicks
    // at 0, 300 and 500 ms give: button up; double click and button up; button up. The second
    // click resets the time, so the third starts a new pair instead of making another double
    // click.
    void Activate() {
        const int64_t now = g_get_monotonic_time();
        if (m_lastActivate != 0 && now - m_lastActivate <= DoubleClickMicros()) {
            m_lastActivate = 0;
            PostMouse(m_state, WM_LBUTTONDBLCLK);
        } else {
            m_lastActivate = now;
        }
        PostMouse(m_state, WM_LBUTTONUP);
    }

    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer self) {
        auto* item = static_cast<NotifierItem*>(self);
        const std::string name = method;
        if (name == "Activate") {
            item->Activate();
        } else if (name == "ContextMenu") {
            // Another button in between ends a pending pair: left, right, left is not a double
            // click.
            item->m_lastActivate = 0;
            PostMouse(item->m_state, WM_RBUTTONUP);
        } else if (name == "SecondaryActivate") {
            item->m_lastActivate = 0;
            PostMouse(item->m_state, WM_MBUTTONUP);
        }
        // One empty reply serves all the methods. Scroll has no branch above, so it succeeds
        // without any message.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self) {
        return static_cast<NotifierItem*>(self)->Property(property);
    }

    // GIO also calls this soon after the watch is set up, with the watcher that Start has just
    // registered with; the comparison keeps that from registering twice. A restarted watcher has a
    // new unique name, as the bus does not reuse them, and so passes on.
    static void OnWatcherAppeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                  gpointer self) {
        auto* item = static_cast<NotifierItem*>(self);
        if (item->m_watcherOwner == owner) {
            return;
        }
        item->m_watcherOwner = owner;
        // Only the registration is repeated, as the connection still owns the item's name. The
        // call does not wait and its result is dropped, so a slow watcher cannot hold up the main
        // loop this runs in.
        g_dbus_connection_call(connection, kWatcherName, kWatcherPath, kWatcherName,
                               "RegisterStatusNotifierItem",
                               g_variant_new("(s)", item->m_name.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
    }

    const IconState& m_state;
    GDBusConnection* m_connection = nullptr;
    guint m_registration = 0;
    guint m_watch = 0;
    std::string m_name;
    std::string m_watcherOwner;
    // Null until a host first asks, and again after the icon changed; otherwise a full reference
    // owned here.
    GVariant* m_pixmaps = nullptr;
    // Monotonic time in microseconds, so that changes of the system clock do not matter.
    int64_t m_lastActivate = 0;
    std::unique_ptr<ExportedMenu> m_menu;
};

}  // namespace

// When Start fails, the item is destroyed on return, which closes its connection and takes back
// whatever was exported or named so far.
std::unique_ptr<IconPresence> CreateNotifierItem(const IconState& state, bool acceptWithoutHost) {
    auto item = std::make_unique<NotifierItem>(state);
    if (!item->Start(acceptWithoutHost)) {
        return nullptr;
    }
    return item;
}

}  // namespace gtkbackend::tray
