// The network watch over GIO's default GNetworkMonitor (netlink routes on Linux): its
// "network-changed" signal comes on the main context of the thread that first asked for it,
// the user-interface thread.
#include <gio/gio.h>

#include <utility>

#include "platform/network.h"

namespace platform::network {
namespace {

ChangeHandler& Handler() {
    static ChangeHandler handler;
    return handler;
}

void OnNetworkChanged(GNetworkMonitor* /*monitor*/, gboolean available, gpointer /*data*/) {
    if (Handler()) {
        Handler()(available != FALSE);
    }
}

}  // namespace

void WatchNetwork(ChangeHandler handler) {
    Handler() = std::move(handler);
    static bool connected = false;
    if (connected) {
        return;
    }
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (monitor == nullptr) {
        return;
    }
    connected = true;
    g_signal_connect(monitor, "network-changed", G_CALLBACK(OnNetworkChanged), nullptr);
}

}  // namespace platform::network
