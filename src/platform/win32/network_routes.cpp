#include "platform/win32/network_routes.h"

#include <algorithm>

namespace platform::win32 {

bool HasDefaultRoute(std::span<const RouteInfo> routes) {
    return std::any_of(routes.begin(), routes.end(), [](const RouteInfo& r) {
        return r.prefixLength == 0 && r.interfaceUp && !r.loopback;
    });
}

}  // namespace platform::win32
