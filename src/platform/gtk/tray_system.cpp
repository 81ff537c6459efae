// The tray port on the Linux desktop. An icon becomes a StatusNotifierItem where a
// StatusNotifierWatcher runs on the session bus (today's panels); where none runs, or one runs
// that nothing shows and an X system tray is there, it docks into that tray over XEmbed.
#include <map>
#include <memory>
#include <utility>

#include "platform/gtk/tray_parts.h"
#include "platform/resources.h"

namespace gtkbackend::tray {

void PostMouse(const IconState& state, UINT mouseMessage) {
    if (state.notifies) {
        ::PostMessage(state.window, state.callback, state.id, static_cast<LPARAM>(mouseMessage));
    }
}

namespace {

GdkPixbuf* Decode(const platform::resources::Bytes& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) {
            g_object_ref(pixbuf);
        }
    }
    g_object_unref(loader);
    return pixbuf;
}

// Sizes of the icon's pictures up to this edge are offered to notifier hosts.
constexpr int32_t kLargestOffered = 128;

}  // namespace

GdkPixbuf* LoadIconPixbuf(HICON icon, int edge) {
    if (icon == 0) {
        return nullptr;
    }
    int32_t chosen = 0;
    for (int32_t size : platform::resources::IconSizes(icon)) {
        chosen = size;
        if (size >= edge) {
            break;
        }
    }
    if (chosen != 0 && chosen < edge) {
        chosen = 0;  // the main picture is the largest
    }
    auto bytes = platform::resources::FindIcon(icon, chosen);
    return bytes ? Decode(*bytes) : nullptr;
}

std::vector<GdkPixbuf*> LoadIconPixbufs(HICON icon) {
    std::vector<GdkPixbuf*> pixbufs;
    if (icon == 0) {
        return pixbufs;
    }
    for (int32_t size : platform::resources::IconSizes(icon)) {
        if (size > kLargestOffered) {
            continue;
        }
        if (auto bytes = platform::resources::FindIcon(icon, size)) {
            if (GdkPixbuf* pixbuf = Decode(*bytes)) {
                pixbufs.push_back(pixbuf);
            }
        }
    }
    if (pixbufs.empty()) {
        if (auto bytes = platform::resources::FindIcon(icon, 0)) {
            if (GdkPixbuf* pixbuf = Decode(*bytes)) {
                pixbufs.push_back(pixbuf);
            }
        }
    }
    return pixbufs;
}

namespace {

class DesktopTray : public ITraySystem {
public:
    bool NotifyIcon(DWORD message, const NOTIFYICONDATAW& data) override {
        const Key key{data.hWnd, data.uID};
        auto found = m_icons.find(key);
        switch (message) {
            case NIM_ADD:
                return found == m_icons.end() && data.hWnd != nullptr && Add(key, data);
            case NIM_MODIFY:
                if (found == m_icons.end()) {
                    return false;
                }
                Apply(found->second->state, data);
                found->second->presence->Changed(data.uFlags);
                return true;
            case NIM_DELETE:
                if (found == m_icons.end()) {
                    return false;
                }
                m_icons.erase(found);
                return true;
            default:
                return false;
        }
    }

    bool SetIconMenu(HWND window, UINT id, const std::vector<TrayMenuItem>& items) override {
        auto found = m_icons.find(Key{window, id});
        if (found == m_icons.end()) {
            return false;
        }
        found->second->state.menu = items;
        found->second->presence->Changed(kMenuChanged);
        return true;
    }

private:
    using Key = std::pair<HWND, UINT>;
    struct Entry {
        IconState state;
        std::unique_ptr<IconPresence> presence;
    };

    static void Apply(IconState& state, const NOTIFYICONDATAW& data) {
        if (data.uFlags & NIF_MESSAGE) {
            state.notifies = true;
            state.callback = data.uCallbackMessage;
        }
        if (data.uFlags & NIF_ICON) {
            state.icon = data.hIcon;
        }
        if (data.uFlags & NIF_TIP) {
            state.tip = data.szTip;
        }
    }

    bool Add(const Key& key, const NOTIFYICONDATAW& data) {
        auto entry = std::make_unique<Entry>();
        entry->state.window = data.hWnd;
        entry->state.id = data.uID;
        Apply(entry->state, data);

        // A watcher that nothing shows yet still takes the item when there is no X tray: a
        // panel may come later and ask the watcher for it.
        entry->presence = CreateNotifierItem(entry->state, !XTrayPresent());
        if (!entry->presence) {
            entry->presence = CreateXEmbedIcon(entry->state);
        }
        if (!entry->presence) {
            return false;
        }
        m_icons.emplace(key, std::move(entry));
        return true;
    }

    std::map<Key, std::unique_ptr<Entry>> m_icons;
};

}  // namespace

}  // namespace gtkbackend::tray

namespace platform::tray {

ITraySystem& DesktopTraySystem() {
    // Never destroyed: icons still shown at exit go with the process's connections.
    static auto* tray = new gtkbackend::tray::DesktopTray;
    return *tray;
}

}  // namespace platform::tray
