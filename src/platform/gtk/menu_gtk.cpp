// Popup menus as GtkMenus. A menu is built for each showing and popped up at a 1 x 1 rectangle
// of the root window at the point, so it needs no window of the program's (the game window may
// be hidden in the tray). It grabs pointer and keyboard: a click elsewhere or Escape dismisses
// it. The call waits in a nested main loop until an item was chosen or the menu went away.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/window_scale.h"
#include "platform/menu.h"
#include "util/text.h"

namespace {

struct Showing {
    GMainLoop* loop = nullptr;
    UINT chosen = 0;
};

void OnItemActivate(GtkMenuItem* item, gpointer data) {
    auto* showing = static_cast<Showing*>(data);
    showing->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "brisel-command"));
}

// The menu shell deactivates before the chosen item activates, in the same dispatch; the loop
// ends once that dispatch is over, so the choice is known by then.
void OnDeactivate(GtkMenuShell*, gpointer data) {
    g_main_loop_quit(static_cast<Showing*>(data)->loop);
}

GtkWidget* BuildMenu(const MenuObject& popup, Showing& showing) {
    GtkWidget* menu = gtk_menu_new();
    for (const MenuObject::Item& entry : popup.items) {
        GtkWidget* item = nullptr;
        if (entry.popup) {
            item = gtk_menu_item_new_with_label(WideToUtf8(entry.text).c_str());
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildMenu(*entry.popup, showing));
        } else if (entry.command == 0 && entry.text.empty()) {
            item = gtk_separator_menu_item_new();
        } else {
            item = gtk_menu_item_new_with_label(WideToUtf8(entry.text).c_str());
            g_object_set_data(G_OBJECT(item), "brisel-command", GUINT_TO_POINTER(entry.command));
            g_signal_connect(item, "activate", G_CALLBACK(OnItemActivate), &showing);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    return menu;
}

// Which corner of the menu lies at the point.
GdkGravity MenuAnchor(UINT flags) {
    const int column = (flags & TPM_RIGHTALIGN) ? 2 : (flags & TPM_CENTERALIGN) ? 1 : 0;
    const int row = (flags & TPM_BOTTOMALIGN) ? 2 : (flags & TPM_VCENTERALIGN) ? 1 : 0;
    static const GdkGravity anchors[3][3] = {
        {GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH, GDK_GRAVITY_NORTH_EAST},
        {GDK_GRAVITY_WEST, GDK_GRAVITY_CENTER, GDK_GRAVITY_EAST},
        {GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_SOUTH, GDK_GRAVITY_SOUTH_EAST}};
    return anchors[row][column];
}

// GTK wants the event that made the menu come up; there is none when the request arrives as a
// posted message. A button release without a button stands for it: any button then chooses.
GdkEvent* TriggerEvent(GdkWindow* root) {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
    event->button.window = GDK_WINDOW(g_object_ref(root));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 0;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root));
    gdk_event_set_device(event, seat ? gdk_seat_get_pointer(seat) : nullptr);
    return event;
}

// Another client may hold the pointer for a moment (a panel that has just reported a click);
// GTK does not show a menu whose grab fails, so try again a few times before giving up.
constexpr int kShowAttempts = 20;
constexpr guint kRetryMs = 50;

gboolean StopWaiting(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

class DesktopMenus : public IMenuSystem {
public:
    UINT TrackPopup(const MenuObject& popup, UINT flags, POINT point, HWND /*owner*/) override {
        if (popup.items.empty() || !gtkbackend::EnsureDisplay()) {
            return 0;
        }
        GdkScreen* screen = gdk_screen_get_default();
        GdkWindow* root = screen ? gdk_screen_get_root_window(screen) : nullptr;
        if (!root) {
            return 0;
        }

        Showing showing;
        showing.loop = g_main_loop_new(nullptr, FALSE);
        GtkWidget* menu = BuildMenu(popup, showing);
        g_object_ref_sink(menu);
        g_signal_connect(menu, "deactivate", G_CALLBACK(OnDeactivate), &showing);

        // The point is logical, like the windows' coordinates.
        const POINT out = platform::gtk::fit::Out(point);
        const GdkRectangle at{out.x, out.y, 1, 1};
        GdkEvent* trigger = TriggerEvent(root);
        bool shown = false;
        for (int attempt = 0; attempt < kShowAttempts && !shown; ++attempt) {
            if (attempt > 0) {
                GMainLoop* pause = g_main_loop_new(nullptr, FALSE);
                g_timeout_add(kRetryMs, StopWaiting, pause);
                g_main_loop_run(pause);
                g_main_loop_unref(pause);
            }
            gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST,
                                   MenuAnchor(flags), trigger);
            shown = gtk_widget_get_visible(menu);
        }
        gdk_event_free(trigger);

        if (shown) {
            g_main_loop_run(showing.loop);
        }
        g_signal_handlers_disconnect_by_data(menu, &showing);
        gtk_widget_destroy(menu);
        g_object_unref(menu);
        g_main_loop_unref(showing.loop);
        return shown ? showing.chosen : 0;
    }
};

}  // namespace

namespace platform::menu {

IMenuSystem& DesktopMenuSystem() {
    static auto* menus = new DesktopMenus;
    return *menus;
}

}  // namespace platform::menu
