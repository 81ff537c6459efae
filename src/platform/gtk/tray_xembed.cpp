// A tray icon docked into the X system tray (the freedesktop system-tray protocol over
// XEmbed), for desktops without a StatusNotifierWatcher. GtkStatusIcon is GTK 3's own
// implementation of that protocol; it is deprecated in favour of notifier items, which is why
// this is only the fallback.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/tray_parts.h"
#include "util/text.h"

// GtkStatusIcon is deprecated; it is still the XEmbed tray icon that GTK 3 ships.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace gtkbackend::tray {

namespace {

class XEmbedIcon : public IconPresence {
public:
    explicit XEmbedIcon(const IconState& state) : m_state(state) {
        m_icon = gtk_status_icon_new();
        g_signal_connect(m_icon, "button-press-event", G_CALLBACK(&XEmbedIcon::OnPress), this);
        g_signal_connect(m_icon, "button-release-event", G_CALLBACK(&XEmbedIcon::OnRelease), this);
        g_signal_connect(m_icon, "size-changed", G_CALLBACK(&XEmbedIcon::OnSizeChanged), this);
        SetPicture(gtk_status_icon_get_size(m_icon));
        SetTip();
        gtk_status_icon_set_visible(m_icon, TRUE);
    }

    ~XEmbedIcon() override {
        g_signal_handlers_disconnect_by_data(m_icon, this);
        gtk_status_icon_set_visible(m_icon, FALSE);
        g_object_unref(m_icon);
    }

    XEmbedIcon(const XEmbedIcon&) = delete;
    XEmbedIcon& operator=(const XEmbedIcon&) = delete;

    void Changed(UINT flags) override {
        if (flags & NIF_ICON) {
            SetPicture(gtk_status_icon_get_size(m_icon));
        }
        if (flags & NIF_TIP) {
            SetTip();
        }
    }

private:
    void SetPicture(int edge) {
        // Before the tray tells its size the icon has none; take the common panel size.
        GdkPixbuf* pixbuf = LoadIconPixbuf(m_state.icon, edge > 0 ? edge : 24);
        gtk_status_icon_set_from_pixbuf(m_icon, pixbuf);
        if (pixbuf) {
            g_object_unref(pixbuf);
        }
    }

    void SetTip() {
        const std::string tip = WideToUtf8(m_state.tip);
        gtk_status_icon_set_tooltip_text(m_icon, tip.empty() ? nullptr : tip.c_str());
        gtk_status_icon_set_title(m_icon, tip.c_str());
    }

    // Presses are taken here so that GtkStatusIcon raises no activate or popup-menu of its own;
    // the second press of a double click is the double click.
    static gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
            PostMouse(static_cast<XEmbedIcon*>(self)->m_state, WM_LBUTTONDBLCLK);
        }
        return TRUE;
    }

    static gboolean OnRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        const IconState& state = static_cast<XEmbedIcon*>(self)->m_state;
        switch (event->button) {
            case 1:
                PostMouse(state, WM_LBUTTONUP);
                break;
            case 2:
                PostMouse(state, WM_MBUTTONUP);
                break;
            case 3:
                PostMouse(state, WM_RBUTTONUP);
                break;
            default:
                break;
        }
        return TRUE;
    }

    static gboolean OnSizeChanged(GtkStatusIcon*, gint size, gpointer self) {
        static_cast<XEmbedIcon*>(self)->SetPicture(size);
        return TRUE;
    }

    const IconState& m_state;
    GtkStatusIcon* m_icon = nullptr;
};

}  // namespace

bool XTrayPresent() {
    if (!gtkbackend::EnsureDisplay()) {
        return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(x));
    const Atom atom = XInternAtom(x, selection.c_str(), False);
    return XGetSelectionOwner(x, atom) != None;
}

std::unique_ptr<IconPresence> CreateXEmbedIcon(const IconState& state) {
    if (!XTrayPresent()) {
        return nullptr;
    }
    return std::make_unique<XEmbedIcon>(state);
}

}  // namespace gtkbackend::tray

#pragma GCC diagnostic pop
