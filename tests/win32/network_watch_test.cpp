// The Windows network watch: the availability decision over routing tables, and a change
// reaching the handler through the watch's window on the thread that started it.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/network.h"
#include "platform/win32/network_routes.h"

namespace {

using platform::win32::HasDefaultRoute;
using platform::win32::RouteInfo;

TEST(NetworkRoutes, OnlyADefaultRouteOverAnInterfaceThatIsUpCounts) {
    struct Case {
        const char* name;
        std::vector<RouteInfo> routes;
        bool available;
    };
    const RouteInfo ethernetDefault{0, true, false};
    const Case cases[] = {
        {"no routes at all", {}, false},
        {"the loopback's own", {{8, true, true}, {0, true, true}}, false},
        {"a local network only", {{24, true, false}, {32, true, false}}, false},
        {"a default route over a cable that is unplugged", {{0, false, false}}, false},
        {"a default route over an interface that is up", {ethernetDefault}, true},
        {"among others",
         {{24, true, false}, {0, false, false}, ethernetDefault, {8, true, true}},
         true},
        {"an IPv6 default route alone", {{128, true, false}, {0, true, false}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasDefaultRoute(c.routes), c.available) << c.name;
    }
}

// The message the system's change callbacks post; the handler gets the table's verdict.
TEST(NetworkWatch, AChangeReachesTheHandlerOnTheWatchingThread) {
    std::vector<bool> first;
    std::vector<bool> second;
    const DWORD thread = GetCurrentThreadId();
    DWORD calledOn = 0;
    platform::network::WatchNetwork([&](bool available) { first.push_back(available); });
    platform::network::WatchNetwork([&](bool available) {
        second.push_back(available);
        calledOn = GetCurrentThreadId();
    });
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"BriselNetworkWatch", nullptr);
    ASSERT_TRUE(window) << "the watch's window";
    ASSERT_TRUE(PostMessageW(window, WM_APP + 0x4E, 0, 0));
    MSG msg;
    for (int i = 0; i < 50 && second.empty(); ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    EXPECT_TRUE(first.empty()) << "a second call replaces the handler";
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(calledOn, thread);
}

}  // namespace
