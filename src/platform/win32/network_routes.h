// Whether the machine can reach the internet, from its routing table: the decision of the
// Windows network watch, kept apart from the system's tables. Pure.
#pragma once

#include <cstdint>
#include <span>

namespace platform::win32 {

// One row of the routing table with what the decision needs of its interface.
struct RouteInfo {
    uint8_t prefixLength = 0;  // 0 for a default route (0.0.0.0/0, ::/0)
    bool interfaceUp = false;  // the interface's operational status is up
    bool loopback = false;     // the software loopback
};

// True when some default route leads over an interface that is up and is not the loopback,
// as the Linux backend's monitor decides from the kernel's routes.
bool HasDefaultRoute(std::span<const RouteInfo> routes);

}  // namespace platform::win32
