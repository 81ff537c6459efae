// A stand-in for a desktop panel, for end-to-end tests of the real client: a
// StatusNotifierWatcher with a host on the session bus of DBUS_SESSION_BUS_ADDRESS. It prints
// "ready" once it serves, "registered NAME" for each item that registers and "vanished NAME"
// when an item's name goes; each line on its input, "activate", "context" or "secondary", calls
// that on the newest item still there and prints "ok" or "failed". As a panel that draws the
// item's menu itself, "menu" reads the menu that the item's Menu property names and prints
// "menu ID=LABEL ..." and "icon NAME" (its IconName), and "click ID" sends that menu item's
// "clicked" event; each then prints "ok" or "failed" as well. It ends at the end of its input.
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

std::string StringProperty(guitest::TestWatcher& watcher, const std::string& item,
                           const char* name) {
    GVariant* value = watcher.ItemProperty(item, name);
    std::string text;
    if (value && (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))) {
        text = g_variant_get_string(value, nullptr);
    }
    if (value) {
        g_variant_unref(value);
    }
    return text;
}

// Reads the item's menu as "ID=LABEL ..." into out; false when it cannot be read.
bool ReadMenu(guitest::TestWatcher& watcher, const std::string& item, std::string& out) {
    const std::string path = StringProperty(watcher, item, "Menu");
    if (path.empty() || path == "/") {
        return false;
    }
    const gchar* names[] = {nullptr};
    GVariant* reply = watcher.Call(item, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                   g_variant_new("(ii^as)", 0, -1, names));
    if (!reply) {
        return false;
    }
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
        gint32 id = 0;
        g_variant_get_child(child, 0, "i", &id);
        GVariant* props = g_variant_get_child_value(child, 1);
        const gchar* label = "";
        g_variant_lookup(props, "label", "&s", &label);
        out += (out.empty() ? "" : " ") + std::to_string(id) + "=" + label;
        g_variant_unref(props);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return true;
}

bool ClickMenuItem(guitest::TestWatcher& watcher, const std::string& item, int id) {
    const std::string path = StringProperty(watcher, item, "Menu");
    if (path.empty() || path == "/") {
        return false;
    }
    GVariant* reply =
        watcher.Call(item, path.c_str(), "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (!reply) {
        return false;
    }
    g_variant_unref(reply);
    return true;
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
            bool done = false;
            if (target.empty()) {
            } else if (command == "menu") {
                std::string menu;
                done = ReadMenu(watcher, target, menu);
                if (done) {
                    std::printf("menu %s\nicon %s\n", menu.c_str(),
                                StringProperty(watcher, target, "IconName").c_str());
                }
            } else if (command.rfind("click ", 0) == 0) {
                done = ClickMenuItem(watcher, target, std::atoi(command.c_str() + 6));
            } else if (method) {
                done = watcher.CallItem(target, method, g_variant_new("(ii)", 0, 0));
            }
            std::printf("%s\n", done ? "ok" : "failed");
            std::fflush(stdout);
        }
        guitest::Pump(std::chrono::milliseconds(20));
    }
}
