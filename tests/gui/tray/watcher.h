// A StatusNotifierWatcher of the tests' own on the private session bus: it takes
// registrations, tells whether a host is there, and lets a test act as the host, calling the
// items' methods and reading their properties. It serves on a thread of its own, so that the
// test's thread, which serves the items, can wait for it.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace guitest {

class TestWatcher {
public:
    explicit TestWatcher(bool hostRegistered = true);
    ~TestWatcher();
    TestWatcher(const TestWatcher&) = delete;
    TestWatcher& operator=(const TestWatcher&) = delete;

    // Whether it owns org.kde.StatusNotifierWatcher.
    bool Serving() const { return m_serving; }

    // The bus names of the items registered so far, in order.
    std::vector<std::string> Registered();
    // Whether the bus name has lost its owner since it registered.
    bool Vanished(const std::string& name);

    // Calls a method of org.kde.StatusNotifierItem on the item while the calling thread's main
    // context turns; false when the call failed.
    bool CallItem(const std::string& name, const char* method, GVariant* arguments);
    // Calls any method of any object of the item, as a host does for the item's menu; the
    // reply, or null when the call failed (then error, when given, holds the error's name).
    // The caller owns the result.
    GVariant* Call(const std::string& name, const char* path, const char* interface,
                   const char* method, GVariant* arguments, std::string* error = nullptr);
    // How many signals of that member the item has sent so far.
    size_t SignalCount(const std::string& member);
    // Reads a property of the item; null when that failed. The caller owns the result.
    GVariant* ItemProperty(const std::string& name, const char* property);

private:
    void Serve();
    static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* member, GVariant*, gpointer self);
    static void OnNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self);

    bool m_hostRegistered;
    bool m_serving = false;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_connection = nullptr;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_registered;
    std::vector<std::string> m_vanished;
    std::vector<std::string> m_signals;
};

}  // namespace guitest
