// The tray icon's menu for hosts that draw a notifier item's menu themselves: the DBusMenu
// interface (com.canonical.dbusmenu) that the item's Menu property names. The menu is flat:
// the root item 0 and one standard item per command. Only "clicked" events act; the host shows
// and hides the menu on its own, so AboutToShow never asks for an update.
#include <string>

#include "platform/gtk/tray_parts.h"
#include "util/text.h"

namespace gtkbackend::tray {

namespace {

// Serves an icon's command list as a D-Bus object and turns clicks on its entries into WM_COMMAND
// messages. Register puts the object on the connection; from then on GIO calls OnMethodCall, which
// unpacks the arguments, checks ids with Known and builds replies through Layout and Properties.
// The list is not copied: each request reads the shared IconState, so its owner updates the menu
// first and calls Changed afterwards, which makes hosts fetch the layout again. An id is a
// position in that list plus one, worked out anew for each request.
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// GIO checks incoming calls against this description before OnMethodCall runs, so the
// g_variant_get formats there can rely on the argument types. A signature changed here must be
// changed in the matching branch too, since a format that does not fit its variant is a
// programming error in GLib.
constexpr char kMenuXml[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* MenuInterfaceInfo() {
    // Parsed on the first call and kept for the life of the process, because the interface
    // returned is a pointer into this node and not a reference of its own.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
    return node ? g_dbus_node_info_lookup_interface(node, kMenuInterface) : nullptr;
}

// Labels mark a mnemonic with '_'; a literal one is doubled.
std::string MenuLabel(const std::wstring& text) {
    std::string label;
    // Going byte by byte is fine in UTF-8, where '_' never occurs inside a multi-byte character.
    // The text save_as becomes save__as.
    for (char ch : WideToUtf8(text)) {
        label += ch;
        if (ch == '_') {
            label += '_';
        }
    }
    return label;
}

// Whether the host asked for this property (no names: every one).
bool Wanted(const gchar* const* names, const char* name) {
    if (!names || !names[0]) {
        return true;
    }
    for (; *names; ++names) {
        if (g_str_equal(*names, name)) {
            return true;
        }
    }
    return false;
}

// This answers the invocation and uses it up, so a caller must return without answering again.
void ReturnUnknownItem(GDBusMethodInvocation* invocation, int32_t id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item %d", id);
}

}  // namespace

// Both the connection and the state are borrowed: no reference is taken on the connection, so it
// and the state must outlive this object.
ExportedMenu::ExportedMenu(GDBusConnection* connection, const IconState& state)
    : m_connection(connection), m_state(state) {}

ExportedMenu::~ExportedMenu() {
    // Zero means Register was not called or failed. Otherwise the object has to go from the
    // connection here, as GIO holds a plain pointer to it for the callbacks.
    if (m_registration) {
        g_dbus_connection_unregister_object(m_connection, m_registration);
    }
}

// Passes this as the callbacks' user data, so the object must stay at its address while
// registered. GIO runs the callbacks in the thread-default main context of the thread that calls
// Register, and they read the state without a lock.
bool ExportedMenu::Register() {
    static const GDBusInterfaceVTable vtable = {
        &ExportedMenu::OnMethodCall, &ExportedMenu::OnGetProperty, nullptr, {}};
    GDBusInterfaceInfo* info = MenuInterfaceInfo();
    if (!info) {
        return false;
    }
    m_registration = g_dbus_connection_register_object(m_connection, kMenuPath, info, &vtable, this,
                                                       nullptr, nullptr);
    return m_registration != 0;
}

// The revision goes up before the signal, so that the number announced is the one GetLayout then
// returns: the first change announces 2. Parent 0 says that everything below the root may differ,
// and the null destination sends the signal to all listeners.
void ExportedMenu::Changed() {
    ++m_revision;
    g_dbus_connection_emit_signal(m_connection, nullptr, kMenuPath, kMenuInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", m_revision, 0), nullptr);
}

// The root counts as known, so the upper bound is inclusive: with three commands 0 to 3 pass,
// while -1 and 4 do not. The sign is tested first because a negative id would turn huge in the
// cast.
bool ExportedMenu::Known(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) <= m_state.menu.size();
}

// The id must have passed Known, since it indexes the menu unchecked: id 1 is entry 0. The result
// is a floating reference that the container it is put into takes over.
GVariant* ExportedMenu::Properties(int32_t id, const gchar* const* names) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
        if (Wanted(names, "children-display")) {
            g_variant_builder_add(&props, "{sv}", "children-display",
                                  g_variant_new_string("submenu"));
        }
        return g_variant_builder_end(&props);
    }
    const TrayMenuItem& item = m_state.menu[static_cast<size_t>(id) - 1];
    if (Wanted(names, "label")) {
        g_variant_builder_add(&props, "{sv}", "label",
                              g_variant_new_string(MenuLabel(item.text).c_str()));
    }
    if (Wanted(names, "enabled")) {
        g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    }
    if (Wanted(names, "visible")) {
        g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
}

// Builds the tuple of id, properties and children. The root calls this again for each command with
// depth 0, which ends the recursion there; a command asked for directly gets an empty child list
// at whatever depth. As in Properties, the id must be a known one.
GVariant* ExportedMenu::Layout(int32_t id, int32_t depth, const gchar* const* names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth -1 is everything, 0 the item alone; the menu is only one level deep.
    if (id == 0 && depth != 0) {
        for (size_t i = 0; i < m_state.menu.size(); ++i) {
            g_variant_builder_add(&children, "v", Layout(static_cast<int32_t>(i + 1), 0, names));
        }
    }
    return g_variant_new("(i@a{sv}av)", id, Properties(id, names), &children);
}

// Returns whether the id exists, not whether something happened: other events, and a click on the
// root, are accepted without effect. Callers turn false into a D-Bus error or an entry in an error
// list.
bool ExportedMenu::Event(int32_t id, const gchar* event) {
    if (!Known(id)) {
        return false;
    }
    if (id != 0 && g_str_equal(event, "clicked")) {
        const UINT command = m_state.menu[static_cast<size_t>(id) - 1].command;
        ::PostMessage(m_state.window, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(command), 0), 0);
    }
    return true;
}

// Each branch must answer the invocation exactly once on every path, as the return functions take
// it over and the host waits for the reply. Branches that fail early therefore answer and return
// at once.
void ExportedMenu::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
    auto* menu = static_cast<ExportedMenu*>(self);
    const std::string name = method;
    if (name == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = -1;
        const gchar** names = nullptr;
        // This format allocates just the array; the strings in it still belong to parameters. So
        // g_free on the array is enough, and it must wait until Layout has used the names.
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
        if (!menu->Known(parent)) {
            g_free(names);
            ReturnUnknownItem(invocation, parent);
            return;
        }
        GVariant* layout = menu->Layout(parent, depth, names);
        g_free(names);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", menu->m_revision, layout));
    } else if (name == "GetGroupProperties") {
        GVariant* ids = nullptr;
        const gchar** names = nullptr;
        g_variant_get(parameters, "(@ai^a&s)", &ids, &names);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        gsize count = 0;
        const auto* list =
            static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        // No ids: every item.
        const gsize all = menu->m_state.menu.size() + 1;
        // With three commands and an empty request this walks ids 0 to 3, the root included.
        // Unknown ids in a request are left out of the reply without an error. The list points
        // into ids, which is why ids is released only after the loop.
        for (gsize i = 0; i < (count ? count : all); ++i) {
            const int32_t id = count ? list[i] : static_cast<int32_t>(i);
            if (menu->Known(id)) {
                g_variant_builder_add(&result, "(i@a{sv})", id, menu->Properties(id, names));
            }
        }
        g_variant_unref(ids);
        g_free(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        if (!menu->Known(id)) {
            ReturnUnknownItem(invocation, id);
            return;
        }
        const gchar* names[] = {property, nullptr};
        // The one-name filter makes Properties build at most the wanted entry. Its floating result
        // is sunk here because no container takes it over; the lookup returns a reference of its
        // own, so the dictionary can go before the value is used.
        GVariant* props = g_variant_ref_sink(menu->Properties(id, names));
        GVariant* value = g_variant_lookup_value(props, property, nullptr);
        g_variant_unref(props);
        if (!value) {
            g_dbus_method_invocation_return_error(
                invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
            return;
        }
        // The value is no longer floating, so the reply takes its own reference and ours is
        // dropped below.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (name == "Event") {
        gint32 id = 0;
        const gchar* event = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        g_variant_get(parameters, "(i&s@vu)", &id, &event, &data, &timestamp);
        const bool known = menu->Event(id, event);
        g_variant_unref(data);
        if (!known) {
            ReturnUnknownItem(invocation, id);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        // The loop call frees the previous data variant on each round and at the end, so nothing
        // is released by hand. That holds only while the loop runs to its end without a break. An
        // unknown id is noted and the events after it still run.
        while (g_variant_iter_loop(events, "(i&svu)", &id, &event, &data, &timestamp)) {
            if (!menu->Event(id, event)) {
                g_variant_builder_add(&errors, "i", id);
            }
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    } else if (name == "AboutToShow") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
        // An empty array has no child to take its type from, so the element type is given
        // explicitly.
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                          g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "%s", method);
    }
}

// The answers do not depend on the icon, so the user data is not used. Each is returned floating
// and GIO takes it over.
GVariant* ExportedMenu::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* property, GError**, gpointer) {
    const std::string name = property;
    if (name == "Version") {
        return g_variant_new_uint32(3);
    }
    if (name == "TextDirection") {
        return g_variant_new_string("ltr");
    }
    if (name == "Status") {
        return g_variant_new_string("normal");
    }
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace gtkbackend::tray
