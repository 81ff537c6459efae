/*
 * Plays the desktop's StatusNotifierWatcher on the private bus and lets a test call the items that
 * register with it. The watcher runs on a thread with its own GLib context, where registrations,
 * signals and lost bus names are noted in lists under m_lock. Calls to an item leave from the
 * test's thread over the same connection; their replies arrive in that thread's context, which
 * WaitUntil keeps turning. The constructor returns once the attempt to take the name is over, so
 * Serving has to be checked, and the destructor gives the name back for the next watcher.
 */
#include "watcher.h"

#include <algorithm>
#include <future>

#include "session.h"

namespace guitest {

namespace {

// GDBus checks incoming calls against this description before the handlers see them, so they can
// rely on the argument types and on the names listed here.
constexpr char kWatcherXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// The outcome of one asynchronous call: value on success, as a reference the waiting method has to
// release or pass on, otherwise null with error filled in.
struct Reply {
    bool done = false;
    GVariant* value = nullptr;
    std::string error;
};

// Runs in the context of the thread that made the call, the same thread that polls done, so Reply
// needs no lock.
void OnReply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    GError* error = nullptr;
    reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error) {
        // An error sent by the other side has a D-Bus name, such as
        // org.freedesktop.DBus.Error.InvalidArgs, which tests can compare. A local failure has
        // none, so its message is used instead.
        gchar* remote = g_dbus_error_get_remote_error(error);
        reply->error = remote ? remote : error->message;
        g_free(remote);
        g_error_free(error);
    }
    reply->done = true;
}

}  // namespace

TestWatcher::TestWatcher(bool hostRegistered) : m_hostRegistered(hostRegistered) {
    std::promise<void> started;
    auto ready = started.get_future();
    m_thread = std::thread([this, &started] {
        m_context = g_main_context_new();
        // Must come before Serve: GDBus delivers method calls and signals to the context that is
        // the thread's default when they are registered.
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        Serve();
        started.set_value();
        g_main_loop_run(m_loop);
        if (m_connection) {
            // Closing the connection makes the bus release the watcher's name and its
            // subscriptions. There is nothing to close if Serve could not connect.
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        // Let the closing finish its work in this context.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    });
    // Waiting here also makes the context, loop and connection set up by the thread visible to the
    // test's thread, which uses them without a lock.
    ready.wait();
}

TestWatcher::~TestWatcher() {
    // The watcher's thread owns the context, so the quit is queued for it and runs inside the
    // loop. Calling g_main_loop_quit directly could come before g_main_loop_run and be lost.
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop);
    // The callbacks use this object, so the thread has to end before the members go.
    m_thread.join();
    // The bus tells everyone that the name is free before the next watcher takes it.
    Pump(std::chrono::milliseconds(50));
}

void TestWatcher::Serve() {
    // A connection of its own, not GLib's shared one, so that closing it takes only the watcher
    // off the bus.
    m_connection = g_dbus_connection_new_for_address_sync(
        BusAddress().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!m_connection) {
        return;
    }
    // Parsed once and kept for the life of the program, as tests create many watchers.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &TestWatcher::OnMethodCall, &TestWatcher::OnGetProperty, nullptr, {}};
    g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    // Every signal an item sends (the bus delivers broadcasts to every connection).
    g_dbus_connection_signal_subscribe(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &TestWatcher::OnSignal, this,
                                       nullptr);
    g_dbus_connection_signal_subscribe(m_connection, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                       "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &TestWatcher::OnNameOwnerChanged,
                                       this, nullptr);
    // The name is requested last: an item may call as soon as it sees the name, and by then the
    // object and the subscriptions are in place. Flag 4 means not to queue, so a name that is
    // already taken gives a reply other than 1 (primary owner) and the watcher does not count as
    // serving.
    GVariant* owned = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (owned) {
        guint32 reply = 0;
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
        m_serving = reply == 1;
    }
}

// Returns a copy, since the watcher's thread may add to the list at any time.
std::vector<std::string> TestWatcher::Registered() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_registered;
}

bool TestWatcher::Vanished(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_vanished.begin(), m_vanished.end(), name) != m_vanished.end();
}

// Waits by turning the main context instead of making a blocking call, so whatever the test
// program serves from that context can go on meanwhile. An error reply gives false, as does a name
// without an owner.
bool TestWatcher::CallItem(const std::string& name, const char* method, GVariant* arguments) {
    Reply reply;
    g_dbus_connection_call(m_connection, name.c_str(), "/StatusNotifierItem",
                           "org.kde.StatusNotifierItem", method, arguments, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &OnReply, &reply);
    WaitUntil([&] { return reply.done; });
    if (!reply.value) {
        return false;
    }
    g_variant_unref(reply.value);
    return true;
}

GVariant* TestWatcher::Call(const std::string& name, const char* path, const char* interface,
                            const char* method, GVariant* arguments, std::string* error) {
    Reply reply;
    g_dbus_connection_call(m_connection, name.c_str(), path, interface, method, arguments, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &OnReply, &reply);
    WaitUntil([&] { return reply.done; });
    // Empty after a successful call. The value returned below belongs to the caller, null on
    // failure.
    if (error) {
        *error = reply.error;
    }
    return reply.value;
}

// Counts since the watcher started; nothing resets it between calls.
size_t TestWatcher::SignalCount(const std::string& member) {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<size_t>(std::count(m_signals.begin(), m_signals.end(), member));
}

void TestWatcher::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* member, GVariant*, gpointer self) {
    auto* watcher = static_cast<TestWatcher*>(self);
    std::lock_guard<std::mutex> lock(watcher->m_lock);
    watcher->m_signals.emplace_back(member);
}

// Asking for "(v)" turns a reply of another shape into an error, and so into null.
GVariant* TestWatcher::ItemProperty(const std::string& name, const char* property) {
    Reply reply;
    g_dbus_connection_call(
        m_connection, name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &OnReply, &reply);
    WaitUntil([&] { return reply.done; });
    if (!reply.value) {
        return nullptr;
    }
    GVariant* value = nullptr;
    // Unwraps the value into a reference of its own, which outlives the reply and which the caller
    // has to release.
    g_variant_get(reply.value, "(v)", &value);
    g_variant_unref(reply.value);
    return value;
}

void TestWatcher::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
    auto* watcher = static_cast<TestWatcher*>(self);
    // The service text is stored just as the item sent it, and a repeated registration adds
    // another entry. A host's registration is answered but not noted.
    if (g_str_equal(method, "RegisterStatusNotifierItem")) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        std::lock_guard<std::mutex> lock(watcher->m_lock);
        watcher->m_registered.emplace_back(service);
    }
    // Sent after the entry is stored, so an item that has its answer is already in the list. Null
    // stands for an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* TestWatcher::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError**, gpointer self) {
    auto* watcher = static_cast<TestWatcher*>(self);
    if (g_str_equal(property, "IsStatusNotifierHostRegistered")) {
        return g_variant_new_boolean(watcher->m_hostRegistered);
    }
    if (g_str_equal(property, "ProtocolVersion")) {
        return g_variant_new_int32(0);
    }
    // Held until the reply is built, because names only points into the strings of m_registered.
    // The length is passed along since the array has no closing null.
    std::lock_guard<std::mutex> lock(watcher->m_lock);
    std::vector<const gchar*> names;
    for (const std::string& name : watcher->m_registered) {
        names.push_back(name.c_str());
    }
    return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
}

void TestWatcher::OnNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* parameters, gpointer self) {
    auto* watcher = static_cast<TestWatcher*>(self);
    const gchar* name = nullptr;
    const gchar* before = nullptr;
    const gchar* after = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
    // An empty new owner means that the name has left the bus: (name, ":1.7", "") is noted, while
    // a name that appears or changes hands is not.
    if (after[0] == '\0') {
        std::lock_guard<std::mutex> lock(watcher->m_lock);
        watcher->m_vanished.emplace_back(name);
    }
}

}  // namespace guitest
