// A stand-in for a desktop panel, for end-to-end tests of the real client: a
// StatusNotifierWatcher with a host on the session bus of DBUS_SESSION_BUS_ADDRESS. It prints
// "ready" once it serves, "registered NAME" for each item that registers and "vanished NAME"
// when an item's name goes; each line on its input, "activate", "context" or "secondary", calls
// that on the newest item still there and prints "ok" or "failed". It ends at the end of its
// input.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "session.h"
#include "watcher.h"

namespace {

const char* MethodFor(const std::string& command) {
    if (command == "activate") {
        return "Activate";
    }
    if (command == "context") {
        return "ContextMenu";
    }
    if (command == "secondary") {
        return "SecondaryActivate";
    }
    return nullptr;
}

}  // namespace

int main() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        std::fprintf(stderr, "DBUS_SESSION_BUS_ADDRESS is not set\n");
        return 2;
    }
    guitest::SetBusAddress(address);
    guitest::TestWatcher watcher;
    if (!watcher.Serving()) {
        std::fprintf(stderr, "org.kde.StatusNotifierWatcher is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    size_t reported = 0;
    std::set<std::string> gone;
    std::string pending;
    for (;;) {
        const std::vector<std::string> items = watcher.Registered();
        for (; reported < items.size(); ++reported) {
            std::printf("registered %s\n", items[reported].c_str());
        }
        for (const std::string& item : items) {
            if (!gone.count(item) && watcher.Vanished(item)) {
                gone.insert(item);
                std::printf("vanished %s\n", item.c_str());
            }
        }
        std::fflush(stdout);

        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) > 0) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                return 0;
            }
            pending.append(buffer, static_cast<size_t>(n));
        }
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            const char* method = MethodFor(command);
            std::string target;
            for (const std::string& item : items) {
                if (!gone.count(item) && !watcher.Vanished(item)) {
                    target = item;
                }
            }
            const bool done = method && !target.empty() &&
                              watcher.CallItem(target, method, g_variant_new("(ii)", 0, 0));
            std::printf("%s\n", done ? "ok" : "failed");
            std::fflush(stdout);
        }
        guitest::Pump(std::chrono::milliseconds(20));
    }
}
