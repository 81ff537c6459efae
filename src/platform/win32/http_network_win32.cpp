// The network watch of the Windows build. The system reports changes of interfaces
// (NotifyIpInterfaceChange) and of routes (NotifyRouteChange2) on threads of its own; each
// posts one message to a message-only window of the user-interface thread, unless one is
// already on its way (so a burst of changes is one call), and there the routing table
// (GetIpForwardTable2, each route's interface through GetIfEntry2) decides whether the network
// is available (network_routes.h) before the handler is called. A table that cannot be read
// counts as available: the windows then try their pages, which decide.
#include <winsock2.h>
#include <ws2ipdef.h>
//
#include <iphlpapi.h>
#include <windows.h>
//
#include <netioapi.h>

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "platform/network.h"
#include "platform/win32/network_routes.h"

namespace platform::network {
namespace {

constexpr UINT kChanged = WM_APP + 0x4E;

ChangeHandler& Handler() {
    static ChangeHandler handler;
    return handler;
}

std::atomic<HWND> g_window{nullptr};
std::atomic<bool> g_pending{false};

void Post() {
    const HWND window = g_window.load();
    if (window && !g_pending.exchange(true)) {
        if (!::PostMessageW(window, kChanged, 0, 0)) {
            g_pending = false;
        }
    }
}

void CALLBACK OnInterfaceChange(PVOID /*context*/, PMIB_IPINTERFACE_ROW /*row*/,
                                MIB_NOTIFICATION_TYPE /*type*/) {
    Post();
}

void CALLBACK OnRouteChange(PVOID /*context*/, PMIB_IPFORWARD_ROW2 /*row*/,
                            MIB_NOTIFICATION_TYPE /*type*/) {
    Post();
}

bool Available() {
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    if (::GetIpForwardTable2(AF_UNSPEC, &table) != NO_ERROR || table == nullptr) {
        return true;
    }
    std::vector<platform::win32::RouteInfo> routes;
    std::map<ULONG64, std::pair<bool, bool>> interfaces;  // by LUID: up, loopback
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& row = table->Table[i];
        auto it = interfaces.find(row.InterfaceLuid.Value);
        if (it == interfaces.end()) {
            MIB_IF_ROW2 entry{};
            entry.InterfaceLuid = row.InterfaceLuid;
            const bool known = ::GetIfEntry2(&entry) == NO_ERROR;
            it = interfaces
                     .emplace(row.InterfaceLuid.Value,
                              std::make_pair(known && entry.OperStatus == IfOperStatusUp,
                                             known && entry.Type == IF_TYPE_SOFTWARE_LOOPBACK))
                     .first;
        }
        routes.push_back(platform::win32::RouteInfo{row.DestinationPrefix.PrefixLength,
                                                    it->second.first, it->second.second});
    }
    ::FreeMibTable(table);
    return platform::win32::HasDefaultRoute(routes);
}

LRESULT CALLBACK WatchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kChanged) {
        g_pending = false;
        const bool available = Available();
        if (Handler()) {
            Handler()(available);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void WatchNetwork(ChangeHandler handler) {
    Handler() = std::move(handler);
    if (g_window.load()) {
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WatchProcedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BriselNetworkWatch";
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return;
    }
    const HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, wc.hInstance, nullptr);
    if (!window) {
        return;
    }
    g_window = window;
    // For the life of the process; either one alone still tells of most changes.
    HANDLE interfaces = nullptr;
    HANDLE routes = nullptr;
    ::NotifyIpInterfaceChange(AF_UNSPEC, &OnInterfaceChange, nullptr, FALSE, &interfaces);
    ::NotifyRouteChange2(AF_UNSPEC, &OnRouteChange, nullptr, FALSE, &routes);
}

}  // namespace platform::network
