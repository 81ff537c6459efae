// Port: the machine's network watch. The windows that show pages fetch them again by
// themselves when the network comes back; the backend tells when it changes. The Linux backend
// (platform/gtk/http_network.cpp) listens to GIO's GNetworkMonitor; the Windows backend
// (platform/win32/http_network_win32.cpp) to the system's interface and route changes.
#pragma once

#include <functional>

namespace platform::network {

// Called on the user-interface thread whenever the machine's network changes: bAvailable
// tells whether a route to the internet (or the default route) exists now. Changes may come
// in bursts and repeat the same value.
using ChangeHandler = std::function<void(bool bAvailable)>;

// Starts the watch; handler is called for every change from then on, for the life of the
// process. A second call replaces the handler. Call it on the user-interface thread, whose
// loop delivers the changes.
void WatchNetwork(ChangeHandler handler);

}  // namespace platform::network
