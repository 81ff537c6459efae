// The widgets of a window and what the window manager does with them: mapping, stacking,
// activation, the keep-above and taskbar hints, the system move and resize, and the changes
// the window manager reports back (configure, state, focus and close requests).
#include <gdk/gdkx.h>

#include <algorithm>
#include <map>

#include "platform/gtk/window_internal.h"
#include "platform/gtk/window_roles.h"
#include "platform/gtk/window_scale.h"
#include "platform/resources.h"
#include "util/text.h"

// The client area: a GtkFixed with a GDK window of its own that asks for no size, so the
// window's size is what the window system sets, whatever its children ask for.
extern "C" {
// GObject casts between an instance and its base by pointer, so the parent has to stay the first
// member.
struct BriselClientArea {
    GtkFixed parent;
};
// The same layout rule holds for the class structure: the parent class comes first, and its
// virtual functions are replaced in brisel_client_area_class_init.
struct BriselClientAreaClass {
    GtkFixedClass parentClass;
};
}

// Generates brisel_client_area_get_type, which CreateWidgets calls, and ties in the class_init and
// init functions below by their names, so those names have to match the prefix given here.
G_DEFINE_TYPE(BriselClientArea, brisel_client_area, GTK_TYPE_FIXED)

namespace {

// Serves as both the width and the height request. GtkFixed would otherwise ask for the extent of
// its children, and the window could then not be made smaller than they are.
void PreferOneCell(GtkWidget* /*widget*/, gint* minimum, gint* natural) {
    *minimum = 1;
    *natural = 1;
}

}  // namespace

static void brisel_client_area_class_init(BriselClientAreaClass* klass) {
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->get_preferred_width = PreferOneCell;
    widgetClass->get_preferred_height = PreferOneCell;
}

static void brisel_client_area_init(BriselClientArea* self) {
    // GtkFixed has no GDK window by default. Without one, gtk_widget_get_window would give the
    // top-level's window, and child allocations would not be counted from the client area's own
    // corner.
    gtk_widget_set_has_window(GTK_WIDGET(self), TRUE);
    // SetFocus grabs the focus for this widget, which GTK ignores for a widget that cannot take
    // it.
    gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
}

namespace platform::gtk {

namespace {

// The key under which CreateWidgets stores the window handle on the widgets. FindByWidget reads it
// back from the top-level.
constexpr const char* kHandleKey = "brisel-window";

// The signal handlers carry the handle, not a pointer to the record, and look the record up on
// each call. A signal that arrives when the window system or the record is gone finds null and
// does nothing.
WindowRecord* RecordOf(gpointer data) {
    GtkWindowSystem* system = GtkWindowSystem::Instance();
    return system ? system->Find(static_cast<HWND>(data)) : nullptr;
}

gboolean OnConfigureEvent(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnConfigure(*w, *event);
    }
    // FALSE lets GtkWindow's own handler run as well; it keeps track of the window's size and
    // would miss the change if TRUE stopped the signal here.
    return FALSE;
}

gboolean OnWindowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnWindowState(*w, *event);
    }
    return FALSE;
}

// Asks for the window at a logical place and size.
void MoveAndResize(GtkWindow* top, const RECT& rect) {
    const RECT out = fit::OutPlacement(rect);
    gtk_window_move(top, out.left, out.top);
    gtk_window_resize(top, std::max(RectWidth(out), 1), std::max(RectHeight(out), 1));
}

gboolean OnMapEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnServerMapped(*w, event->type == GDK_MAP);
    }
    return FALSE;
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnDelete(*w);
    }
    // TRUE also when no record is found: on FALSE, GTK would destroy the window by itself.
    return TRUE;  // the window procedure decides
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnFocus(*w, true);
    }
    // GTK's own focus handling has to follow, as it tells the focused widget inside the window.
    return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnFocus(*w, false);
    }
    return FALSE;
}

gboolean OnKeyEvent(GtkWidget*, GdkEventKey* event, gpointer data) {
    WindowRecord* w = RecordOf(data);
    // TRUE from OnKey ends the event here. FALSE, also given when there is no record, passes the
    // key on to GTK, which offers it to the focused widget.
    return w && GtkWindowSystem::Instance()->OnKey(*w, *event);
}

void OnScaleFactor(GObject*, GParamSpec*, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnScaleChanged(*w);
    }
}

void OnRealize(GtkWidget*, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnRealized(*w);
    }
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->DrawClient(*w, cr);
    }
    return FALSE;  // the children draw over it
}

gboolean OnButtonEvent(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnButton(*w, *event);
    }
    // The event ends at the client area, so it does not travel on to the top-level.
    return TRUE;
}

gboolean OnMotionEvent(GtkWidget*, GdkEventMotion* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnMotion(*w, *event);
    }
    return TRUE;
}

gboolean OnScrollEvent(GtkWidget*, GdkEventScroll* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnScroll(*w, *event);
    }
    return TRUE;
}

gboolean OnCrossingEvent(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnCrossing(*w, *event);
    }
    return FALSE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer data) {
    if (WindowRecord* w = RecordOf(data)) {
        GtkWindowSystem::Instance()->OnClientAllocated(*w);
    }
}

// Maps the platform's cursor handles to the CSS cursor names that GDK looks up in the theme. Any
// handle not listed, null included, gets the plain arrow.
const char* CursorName(HCURSOR cursor) {
    switch (cursor) {
        case IDC_IBEAM:
            return "text";
        case IDC_WAIT:
            return "wait";
        case IDC_SIZENWSE:
            return "nwse-resize";
        case IDC_SIZENESW:
            return "nesw-resize";
        case IDC_SIZEWE:
            return "ew-resize";
        case IDC_SIZENS:
            return "ns-resize";
        case IDC_SIZEALL:
            return "move";
        case IDC_HAND:
            return "pointer";
        case IDC_ARROW:
        default:
            return "default";
    }
}

GdkCursor* CursorOf(HCURSOR cursor) {
    // Cursors are made once for each handle and kept for the life of the process, so callers do
    // not unref them. A theme without the name gives a null cursor, which is kept too and makes
    // the GDK window use its parent's cursor.
    static std::map<HCURSOR, GdkCursor*> cursors;
    auto it = cursors.find(cursor);
    if (it == cursors.end()) {
        it = cursors
                 .emplace(cursor,
                          gdk_cursor_new_from_name(gdk_display_get_default(), CursorName(cursor)))
                 .first;
    }
    return it->second;
}

// Takes the platform's edge numbers, 1 to 8, which run left, right, top, top left, top right,
// bottom, bottom left, bottom right; 5, for instance, is the north-east corner. The default stands
// for 8, since StartSystemDrag turns away numbers outside the range before it calls this.
GdkWindowEdge EdgeOf(int32_t edge) {
    switch (edge) {
        case 1:
            return GDK_WINDOW_EDGE_WEST;
        case 2:
            return GDK_WINDOW_EDGE_EAST;
        case 3:
            return GDK_WINDOW_EDGE_NORTH;
        case 4:
            return GDK_WINDOW_EDGE_NORTH_WEST;
        case 5:
            return GDK_WINDOW_EDGE_NORTH_EAST;
        case 6:
            return GDK_WINDOW_EDGE_SOUTH;
        case 7:
            return GDK_WINDOW_EDGE_SOUTH_WEST;
        default:
            return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
}

// The pictures of an icon resource, every size it has, for the window manager and taskbar.
GList* IconList(uint32_t id) {
    // The lists belong to this cache and are handed out again for the same id, so a caller must
    // not free them. An id without usable pictures is stored as a null list, which saves decoding
    // it again.
    static std::map<uint32_t, GList*> lists;
    if (const auto it = lists.find(id); it != lists.end()) {
        return it->second;
    }
    GList* list = nullptr;
    std::vector<int32_t> sizes = platform::resources::IconSizes(id);
    // Size 0 is looked up after the listed sizes, so there is one attempt even when IconSizes
    // returns nothing.
    sizes.push_back(0);
    for (const int32_t size : sizes) {
        const auto bytes = platform::resources::FindIcon(id, size);
        if (!bytes) {
            continue;
        }
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader)) {
                // The loader owns its picture and drops it when it is released below; the extra
                // reference keeps the picture alive in the list.
                list = g_list_append(list, g_object_ref(picture));
            }
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    lists[id] = list;
    return list;
}

// Together with SamePosition this splits the comparison of two rectangles, so that OnConfigure can
// judge a move and a resize separately.
bool SameSize(const RECT& a, const RECT& b) {
    return RectWidth(a) == RectWidth(b) && RectHeight(a) == RectHeight(b);
}

bool SamePosition(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top;
}

}  // namespace

void GtkWindowSystem::CreateWidgets(WindowRecord& w) {
    const gpointer data = w.handle;
    w.top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(w.top);
    GtkWindow* top = GTK_WINDOW(w.top);
    gtk_window_set_decorated(top, FALSE);
    gtk_widget_set_app_paintable(w.top, TRUE);
    gtk_window_set_title(top, WideToUtf8(w.text).c_str());
    gtk_window_set_resizable(top, TRUE);
    if (w.windowClass.iconId != 0) {
        if (GList* icons = IconList(w.windowClass.iconId)) {
            gtk_window_set_icon_list(top, icons);
        }
    }
    g_object_set_data(G_OBJECT(w.top), kHandleKey, data);

    w.client = GTK_WIDGET(g_object_new(brisel_client_area_get_type(), nullptr));
    g_object_set_data(G_OBJECT(w.client), kHandleKey, data);
    gtk_widget_add_events(w.client, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(w.top), w.client);
    gtk_widget_show(w.client);

    if (WindowRecord* owner = Find(w.owner); owner && owner->top) {
        gtk_window_set_transient_for(top, GTK_WINDOW(owner->top));
    }
    MoveAndResize(top, w.rect);
    ApplyTaskbarHints(w);
    ApplyManagerHints(w);
    gtk_window_set_keep_above(top, (w.exStyle & WS_EX_TOPMOST) != 0);
    gtk_window_set_accept_focus(top, (w.exStyle & WS_EX_NOACTIVATE) == 0);

    g_signal_connect(w.top, "configure-event", G_CALLBACK(OnConfigureEvent), data);
    g_signal_connect(w.top, "window-state-event", G_CALLBACK(OnWindowStateEvent), data);
    g_signal_connect(w.top, "delete-event", G_CALLBACK(OnDeleteEvent), data);
    g_signal_connect(w.top, "map-event", G_CALLBACK(OnMapEvent), data);
    g_signal_connect(w.top, "unmap-event", G_CALLBACK(OnMapEvent), data);
    g_signal_connect(w.top, "focus-in-event", G_CALLBACK(OnFocusIn), data);
    g_signal_connect(w.top, "focus-out-event", G_CALLBACK(OnFocusOut), data);
    g_signal_connect(w.top, "key-press-event", G_CALLBACK(OnKeyEvent), data);
    g_signal_connect(w.top, "key-release-event", G_CALLBACK(OnKeyEvent), data);
    g_signal_connect_after(w.top, "realize", G_CALLBACK(OnRealize), data);
    g_signal_connect(w.top, "notify::scale-factor", G_CALLBACK(OnScaleFactor), data);
    g_signal_connect(w.client, "draw", G_CALLBACK(OnDraw), data);
    g_signal_connect(w.client, "button-press-event", G_CALLBACK(OnButtonEvent), data);
    g_signal_connect(w.client, "button-release-event", G_CALLBACK(OnButtonEvent), data);
    g_signal_connect(w.client, "motion-notify-event", G_CALLBACK(OnMotionEvent), data);
    g_signal_connect(w.client, "scroll-event", G_CALLBACK(OnScrollEvent), data);
    g_signal_connect(w.client, "enter-notify-event", G_CALLBACK(OnCrossingEvent), data);
    g_signal_connect(w.client, "leave-notify-event", G_CALLBACK(OnCrossingEvent), data);
    g_signal_connect_after(w.client, "size-allocate", G_CALLBACK(OnSizeAllocate), data);
}

void GtkWindowSystem::DestroyRecord(WindowRecord& w) {
    if (w.hoverSource) {
        g_source_remove(w.hoverSource);
        w.hoverSource = 0;
    }
    if (w.iconifySource) {
        g_source_remove(w.iconifySource);
        w.iconifySource = 0;
    }
    w.paintCanvas.reset();
    if (w.paintContext) {
        cairo_destroy(w.paintContext);
        w.paintContext = nullptr;
    }
    if (w.top) {
        // The web views inside go with the window.
        gtk_widget_destroy(w.top);
        g_object_unref(w.top);
        w.top = nullptr;
        w.client = nullptr;
    }
    if (w.back) {
        cairo_surface_destroy(w.back);
        w.back = nullptr;
    }
}

// Finds the record for any widget inside a window, however deep, by way of its top-level. A widget
// in a top-level that carries no handle leads to a lookup of null.
WindowRecord* GtkWindowSystem::FindByWidget(GtkWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!top) {
        return nullptr;
    }
    return Find(static_cast<HWND>(g_object_get_data(G_OBJECT(top), kHandleKey)));
}

bool GtkWindowSystem::OnScreen(const RECT& rect) const {
    GdkDisplay* display = gdk_display_get_default();
    const int monitors = gdk_display_get_n_monitors(display);
    const RECT out = fit::OutPlacement(rect);
    for (int i = 0; i < monitors; ++i) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
        RECT common;
        if (IntersectRect(common, out, RECT{g.x, g.y, g.x + g.width, g.y + g.height})) {
            return true;
        }
    }
    return false;
}

void GtkWindowSystem::SyncMapped(WindowRecord& w, bool activate) {
    if (!w.top) {
        return;
    }
    // Window managers keep windows on the screen, so a window placed wholly outside it (to
    // render unseen) is left unmapped instead; for the program it is shown all the same. So is
    // a window whose owner is minimised.
    const bool want = w.visible && OnScreen(w.rect) && !OwnerIconic(w);
    GtkWindow* top = GTK_WINDOW(w.top);
    if (want && !w.mapped && OwnerAboutToMap(w)) {
        // Mapped after its owner, so that window managers which stack (and focus) windows in
        // the order they appear, and ignore the owner relation (sway), keep it above.
        w.activateWhenMapped = w.activateWhenMapped || activate;
        return;
    }
    if (want && !w.mapped) {
        if (!gtk_widget_get_realized(w.top)) {
            // A colour-keyed window gets an alpha channel too where a compositing manager
            // shows one: the key colour is then painted transparent, as a compositor under
            // Xwayland ignores the shape that cuts it without one.
            GdkScreen* screen = gtk_widget_get_screen(w.top);
            w.composited = gdk_screen_is_composited(screen);
            const bool alpha =
                w.picture || ((w.exStyle & WS_EX_LAYERED) && (!w.colourKeyed || w.composited));
            GdkVisual* visual = alpha ? gdk_screen_get_rgba_visual(screen) : nullptr;
            if (visual) {
                gtk_widget_set_visual(w.top, visual);
                w.rgbaVisual = true;
            }
        }
        ApplyManagerHints(w);
        MoveAndResize(top, w.rect);
        RememberRequest(w);
        // Mapped again, the window is placed anew (i3 puts a floating window back elsewhere).
        w.MarkPlaced();
        gtk_window_set_focus_on_map(top, activate && !(w.exStyle & WS_EX_NOACTIVATE));
        w.mapped = true;
        gtk_widget_show(w.top);
        if (activate) {
            Activate(w);
        }
    } else if (!want && w.mapped) {
        w.mapped = false;
        gtk_widget_hide(w.top);
    } else if (want && activate) {
        Activate(w);
    }
}

bool GtkWindowSystem::OwnerAboutToMap(const WindowRecord& w) const {
    const WindowRecord* owner = w.owner ? FindConst(w.owner) : nullptr;
    // Shown off the screen, the owner is on its way too: a window placed there renders unseen
    // until the program brings it in. Mapped, it is on its way until the server has mapped it.
    return owner && owner->top && !owner->serverMapped && owner->visible && !owner->iconic &&
           !OwnerIconic(*owner);
}

void GtkWindowSystem::MapOwnedAfter(HWND owner) {
    std::vector<HWND> owned;
    for (const auto& [handle, record] : m_windows) {
        if (record->owner == owner && handle != owner && record->visible && !record->mapped) {
            owned.push_back(handle);
        }
    }
    for (const HWND handle : owned) {
        if (WindowRecord* o = Find(handle)) {
            const bool activate = o->activateWhenMapped;
            o->activateWhenMapped = false;
            SyncMapped(*o, activate);
        }
    }
}

bool GtkWindowSystem::OwnerIconic(const WindowRecord& w) const {
    // Owners form a chain (background, login, social login); a cycle cannot be made, as a
    // window's owner exists before it, but the walk is bounded all the same.
    const WindowRecord* owner = w.owner ? FindConst(w.owner) : nullptr;
    for (size_t depth = 0; owner && depth < m_windows.size(); ++depth) {
        if (owner->iconic) {
            return true;
        }
        owner = owner->owner ? FindConst(owner->owner) : nullptr;
    }
    return false;
}

void GtkWindowSystem::FollowOwner(HWND window) {
    // As on the platform, minimising a window takes the windows it owns off the screen with
    // it, and restoring it brings them back, each in front of its owner. A window minimised
    // on its own meanwhile (the window manager may do that to transient windows) is restored
    // with them. Messages to the owned windows are queued: this may run inside an event.
    WindowRecord* w = Find(window);
    if (!w) {
        return;
    }
    const bool down = w->iconic;
    std::vector<HWND> owned;
    for (const auto& [handle, record] : m_windows) {
        if (record->owner == window && handle != window) {
            owned.push_back(handle);
        }
    }
    for (const HWND handle : owned) {
        WindowRecord* o = Find(handle);
        if (!o) {
            continue;
        }
        if (!down && o->iconic) {
            o->iconic = false;
            if (o->top) {
                gtk_window_deiconify(GTK_WINDOW(o->top));
            }
            MSG msg;
            msg.hwnd = handle;
            msg.message = WM_SIZE;
            msg.wParam = SIZE_RESTORED;
            msg.lParam = MAKELPARAM(RectWidth(o->rect), RectHeight(o->rect));
            FillMessageInfo(msg);
            Enqueue(msg, true);
        }
        SyncMapped(*o, false);
        FollowOwner(handle);
    }
    if (!down && (w = Find(window)) != nullptr && !OwnerIconic(*w)) {
        Raise(*w, HWND_TOP);
    }
}

// Window managers compare this time with the user's latest action and may refuse focus to a
// request that looks old. Off X11, or when GDK has no time yet, the time of the last event seen
// here is used.
uint32_t GtkWindowSystem::UserTime() const {
    GdkDisplay* display = gdk_display_get_default();
    const uint32_t time = GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : 0;
    return time ? time : m_lastEventTime;
}

void GtkWindowSystem::Activate(WindowRecord& w) {
    if (!w.top || !w.mapped || w.iconic || (w.exStyle & WS_EX_NOACTIVATE)) {
        return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(w.top);
    if (gdkWindow) {
        // Handing the focus from one of this program's windows to another steals nothing, but
        // the last input this program saw may be old (Alt+Tab and taskbar clicks go to the
        // window manager): a window manager that prevents focus stealing (xfwm4) would refuse
        // it. The server's current time is then given.
        const bool withinProgram = m_active && m_active != w.handle && Find(m_active);
        gdk_window_focus(gdkWindow,
                         withinProgram ? gdk_x11_get_server_time(gdkWindow) : UserTime());
    }
    // The window manager raises what it activates; owned windows stay above their owner.
    for (auto& [handle, record] : m_windows) {
        if (record && record->owner == w.handle && handle != w.handle) {
            Raise(*record, HWND_TOP);
        }
    }
}

void GtkWindowSystem::Raise(WindowRecord& w, HWND insertAfter, bool activate) {
    constexpr gint64 kQuietRaiseWindow = G_USEC_PER_SEC;
    if (!w.top || !w.mapped) {
        return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(w.top);
    if (!gdkWindow) {
        return;
    }
    if (insertAfter == HWND_BOTTOM) {
        gdk_window_lower(gdkWindow);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
               insertAfter == HWND_NOTOPMOST) {
        if (!activate && m_active && m_active != w.handle) {
            // Some window managers (xfwm4) focus a window that is raised, which would take the
            // keyboard from the window the player is typing into: the focus is handed back.
            m_raisedQuietly =
                RaisedQuietly{w.handle, m_active, g_get_monotonic_time() + kQuietRaiseWindow};
        }
        gdk_window_raise(gdkWindow);
        // Owned windows always stand above their owner, so they come up with it.
        for (auto& [handle, record] : m_windows) {
            if (record && record->owner == w.handle && handle != w.handle) {
                Raise(*record, HWND_TOP);
            }
        }
    } else if (WindowRecord* above = Find(insertAfter); above && above->top && above->mapped) {
        if (GdkWindow* sibling = gtk_widget_get_window(above->top)) {
            gdk_window_restack(gdkWindow, sibling, FALSE);
        }
    }
}

void GtkWindowSystem::ApplyKeepAbove(WindowRecord& w, bool above) {
    if (w.top) {
        gtk_window_set_keep_above(GTK_WINDOW(w.top), above);
    }
}

void GtkWindowSystem::ApplyManagerHints(WindowRecord& w) {
    if (!w.top) {
        return;
    }
    GtkWindow* top = GTK_WINDOW(w.top);
    const ManagerHints hints = ManagerHintsFor(w.owner != nullptr, w.exStyle);
    const GdkWindowTypeHint type = hints.type == ManagedType::kDialog ? GDK_WINDOW_TYPE_HINT_DIALOG
                                                                      : GDK_WINDOW_TYPE_HINT_NORMAL;
    if (gtk_window_get_type_hint(top) != type) {
        gtk_window_set_type_hint(top, type);
    }
    GdkGeometry size{};
    if (hints.fixedSize) {
        const SIZE out = fit::OutSize(RectWidth(w.rect), RectHeight(w.rect));
        size.min_width = size.max_width = std::max(out.cx, 1);
        size.min_height = size.max_height = std::max(out.cy, 1);
    }
    gtk_window_set_geometry_hints(
        top, nullptr, &size,
        hints.fixedSize ? static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE)
                        : static_cast<GdkWindowHints>(0));
}

void GtkWindowSystem::ApplyTaskbarHints(WindowRecord& w) {
    if (!w.top) {
        return;
    }
    // As on the platform: tool windows never have a taskbar entry, owned windows only when
    // they ask for one.
    const bool skip = (w.exStyle & WS_EX_TOOLWINDOW) || (w.owner && !(w.exStyle & WS_EX_APPWINDOW));
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w.top), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w.top), skip);
}

void GtkWindowSystem::StartSystemDrag(WindowRecord& w, int32_t edge, bool move) {
    if (!w.top || !w.mapped) {
        return;
    }
    const HWND window = w.handle;
    const guint button = m_press.window == window ? m_press.button : 0;
    const int32_t buttonKey = button == 1   ? VK_LBUTTON
                              : button == 3 ? VK_RBUTTON
                              : button == 2 ? 0x04
                                            : 0;
    if (buttonKey == 0 || GetAsyncKeyState(buttonKey) >= 0) {
        return;  // the button is up again: nothing to drag with
    }
    // The drag starts where the button went down: the pointer may have moved on since, and
    // the window follows it from there, not from where the command found it.
    const POINT at{static_cast<int32_t>(m_press.rootX), static_cast<int32_t>(m_press.rootY)};
    if (move && w.managerSized &&
        (w.askedSize.cx != RectWidth(w.rect) || w.askedSize.cy != RectHeight(w.rect))) {
        // A window in a tile is not moved: asked to, i3 starts a drag of its own that waits
        // for a release which already went to the window.
        return;
    }
    w.askedWhen = 0;  // the player places the window from here on
    if (move) {
        gtk_window_begin_move_drag(GTK_WINDOW(w.top), static_cast<gint>(button), at.x, at.y,
                                   m_press.time);
    } else {
        if (edge < 1 || edge > 8) {
            return;
        }
        gtk_window_begin_resize_drag(GTK_WINDOW(w.top), EdgeOf(edge), static_cast<gint>(button),
                                     at.x, at.y, m_press.time);
    }
    // Like the platform's move and size loops, the command returns when the button is up, and
    // the mouse input of the drag is the loop's, not the window's: a window that also moved
    // itself on those moves would go twice as far as the pointer.
    constexpr guint kPollMs = 15;
    const guint poll = g_timeout_add(
        kPollMs, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    m_dragWindow = window;
    RunModal([this, buttonKey] { return GetAsyncKeyState(buttonKey) >= 0; });
    m_dragWindow = nullptr;
    g_source_remove(poll);
    DropMouseInput(window);
    // A button released before the window manager took the pointer leaves it waiting for a
    // release that never comes, and it would take the next click for one. Cancelling after the
    // end is harmless: a drag that ended normally is no longer there to cancel.
    if (WindowRecord* still = Find(window); still && still->top) {
        CancelWindowManagerDrag(*still, button);
    }
}

void GtkWindowSystem::CancelWindowManagerDrag(WindowRecord& w, guint button) {
    GdkWindow* gdkWindow = gtk_widget_get_window(w.top);
    GdkDisplay* display = gdk_display_get_default();
    if (!gdkWindow || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    constexpr long kMoveResizeCancel = 11;
    constexpr long kSourceApplication = 1;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdkWindow);
    event.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_MOVERESIZE");
    event.xclient.format = 32;
    const POINT pointer = fit::Out(m_pointer);
    event.xclient.data.l[0] = pointer.x;
    event.xclient.data.l[1] = pointer.y;
    event.xclient.data.l[2] = kMoveResizeCancel;
    event.xclient.data.l[3] = static_cast<long>(button);
    event.xclient.data.l[4] = kSourceApplication;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x);
}

bool GtkWindowSystem::GetWorkArea(RECT& rect) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) {
        return false;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    rect = fit::InInside(RECT{area.x, area.y, area.x + area.width, area.y + area.height});
    return true;
}

// Cursors are kept per window: the change goes to the window under the mouse, or to the active one
// if there is none. It returns the cursor that window had before, or 0 if neither window exists.
HCURSOR GtkWindowSystem::SetCursor(HCURSOR cursor) {
    WindowRecord* w = Find(m_mouseWindow);
    if (!w) {
        w = Find(m_active);
    }
    if (!w) {
        return 0;
    }
    const HCURSOR previous = w->cursor;
    if (previous != cursor) {
        w->cursor = cursor;
        ApplyCursor(*w);
    }
    return previous;
}

void GtkWindowSystem::ApplyCursor(WindowRecord& w) {
    if (!w.client) {
        return;
    }
    // Before the client area has a GDK window nothing can be set, but w.cursor still holds the
    // choice.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(w.client)) {
        gdk_window_set_cursor(gdkWindow, CursorOf(w.cursor));
    }
}

// Returns the window that was active before, also when the handle is unknown and nothing changes.
// The new focus comes later through OnFocus, so GetFocus may still give the old window right after
// this call.
HWND GtkWindowSystem::SetFocus(HWND window) {
    const HWND previous = m_active;
    WindowRecord* w = Find(window);
    if (!w) {
        return previous;
    }
    if (w->client) {
        gtk_widget_grab_focus(w->client);
    }
    if (m_active != window) {
        Activate(*w);
    }
    return previous;
}

HWND GtkWindowSystem::GetFocus() {
    return m_active;
}

// Foreground and focus are the same window here, held in m_active. It is null after the active
// window loses the focus, until another window of the program gains it.
HWND GtkWindowSystem::GetForegroundWindow() {
    return m_active;
}

bool GtkWindowSystem::SetForegroundWindow(HWND window) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    // The result says only that the window exists. Activate does nothing for one that is unmapped,
    // minimized or marked as not to be activated.
    Activate(*w);
    return true;
}

void GtkWindowSystem::OnRealized(WindowRecord& w) {
    ApplyCursor(w);
    ApplyShape(w);
}

void GtkWindowSystem::OnConfigure(WindowRecord& w, const GdkEventConfigure& event) {
    // Compared in window pixels, where several logical places may be one.
    const RECT got{event.x, event.y, event.x + event.width, event.y + event.height};
    if (AskAgain(w, event, got)) {
        return;
    }
    const RECT shown = fit::OutPlacement(w.rect);
    if (got == shown) {
        w.requested.clear();
        return;
    }
    // Positions and sizes that we asked for are on their way; anything else the window
    // manager or the user did.
    bool knownPosition = SamePosition(got, shown);
    bool knownSize = SameSize(got, shown);
    for (const WindowRecord::Requested& r : w.requested) {
        const RECT asked = fit::OutPlacement(r.rect);
        knownPosition = knownPosition || SamePosition(got, asked);
        knownSize = knownSize || SameSize(got, asked);
    }
    // A real (not synthetic) event tells a position relative to the window manager's frame,
    // translated when it is read, and may be stale while the frame is still being placed: it
    // counts only together with a size that the window manager changed.
    // A window manager that does not reparent (the one of Xwayland) leaves the window on the
    // root window, where a real event tells the place that the window has.
    if (!event.send_event && knownSize && w.framed) {
        knownPosition = true;
    }
    // A size other than the one asked for, in answer to the request and not in a drag of the
    // player's: the window manager sizes this window itself (a tiling one, for its tile).
    if (knownSize) {
        w.managerSized = false;
    } else if (!w.requested.empty() && m_dragWindow != w.handle) {
        w.managerSized = true;
    }
    if (knownPosition && knownSize) {
        return;
    }
    const RECT logical = fit::InPlacement(got);
    RECT now = w.rect;
    if (!knownPosition) {
        OffsetRect(now, logical.left - now.left, logical.top - now.top);
    }
    if (!knownSize) {
        now.right = now.left + RectWidth(logical);
        now.bottom = now.top + RectHeight(logical);
    }
    TakePlace(w, now, SIZE_RESTORED);
}

bool GtkWindowSystem::AskAgain(WindowRecord& w, const GdkEventConfigure& event, const RECT& got) {
    constexpr gint64 kRecent = G_USEC_PER_SEC;
    PlacementReply reply;
    reply.tellsPosition = event.send_event || !w.framed;
    const RECT asked = fit::OutPlacement(w.asked);
    reply.askedSize = SameSize(got, asked);
    reply.askedPosition = SamePosition(got, asked);
    reply.earlierRequest = std::any_of(
        w.requested.begin(), w.requested.end(),
        [&](const WindowRecord::Requested& r) { return fit::OutPlacement(r.rect) == got; });
    reply.askedAgain = w.askedAgain;
    reply.recent = w.askedWhen && g_get_monotonic_time() - w.askedWhen < kRecent;
    reply.dragged = m_dragWindow == w.handle;
    GdkWindow* gdkWindow = w.top ? gtk_widget_get_window(w.top) : nullptr;
    if (!gdkWindow || !w.mapped || AnswerPlacement(reply) != PlacementAnswer::kAskAgain) {
        return false;
    }
    w.askedAgain = true;
    if (w.rect != w.asked) {
        TakePlace(w, w.asked, w.iconic ? SIZE_MINIMIZED : SIZE_RESTORED);
    }
    RememberRequest(w);
    // Straight to the server: GTK sends no request for the place it asked for last.
    gdk_window_move(gdkWindow, asked.left, asked.top);
    return true;
}

// The window stands at now, which the window manager made or told: the record follows, and the
// window hears WM_MOVE and WM_SIZE (with sizeKind) for what changed.
void GtkWindowSystem::TakePlace(WindowRecord& w, const RECT& now, WPARAM sizeKind) {
    const bool moved = !SamePosition(now, w.rect);
    const bool sized = !SameSize(now, w.rect);
    w.rect = now;
    w.requested.clear();
    if (sized) {
        ResizeBackBuffer(w);
        Invalidate(w, nullptr, true);
        UpdateShape(w, nullptr);
    }
    MSG msg;
    msg.hwnd = w.handle;
    FillMessageInfo(msg);
    if (moved) {
        msg.message = WM_MOVE;
        msg.wParam = 0;
        msg.lParam = MAKELPARAM(now.left, now.top);
        Enqueue(msg, true);
    }
    if (sized) {
        msg.message = WM_SIZE;
        msg.wParam = sizeKind;
        msg.lParam = MAKELPARAM(RectWidth(now), RectHeight(now));
        Enqueue(msg, true);
    }
}

void GtkWindowSystem::OnWindowState(WindowRecord& w, const GdkEventWindowState& event) {
    const bool iconic = (event.new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    const bool maximized = (event.new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    w.maximized = maximized;
    w.fullscreen = (event.new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (iconic) {
        w.iconifyAsked = false;
    } else if (w.iconifyAsked) {
        return;  // a change of focus or stacking before the answer to our minimise
    }
    if (iconic == w.iconic) {
        return;
    }
    w.iconic = iconic;
    MSG msg;
    msg.hwnd = w.handle;
    msg.message = WM_SIZE;
    msg.wParam = iconic ? SIZE_MINIMIZED : SIZE_RESTORED;
    msg.lParam = iconic ? 0 : MAKELPARAM(RectWidth(w.rect), RectHeight(w.rect));
    FillMessageInfo(msg);
    Enqueue(msg, true);
    FollowOwner(w.handle);
}

// Time the window manager has to answer a minimise: xfwm4, openbox, mutter and KWin take
// milliseconds, a loaded machine a few hundred.
constexpr guint kIconifyAnswerMs = 1000;

void GtkWindowSystem::AskIconify(WindowRecord& w) {
    w.iconifyAsked = true;
    gtk_window_iconify(GTK_WINDOW(w.top));
    if (w.iconifySource) {
        g_source_remove(w.iconifySource);  // the wait starts again
    }
    w.iconifySource = g_timeout_add(
        kIconifyAnswerMs,
        [](gpointer data) {
            if (GtkWindowSystem* system = GtkWindowSystem::Instance()) {
                system->OnIconifyTimeout(static_cast<HWND>(data));
            }
            return gboolean{G_SOURCE_REMOVE};
        },
        w.handle);
}

void GtkWindowSystem::OnIconifyTimeout(HWND window) {
    WindowRecord* w = Find(window);
    if (!w) {
        return;
    }
    w->iconifySource = 0;
    if (!w->iconifyAsked) {
        return;
    }
    MinimiseFacts facts;
    facts.stands = w->iconic;
    GdkWindow* gdkWindow = w->top ? gtk_widget_get_window(w->top) : nullptr;
    facts.managerMinimised =
        gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    facts.shown = w->serverMapped;
    w->iconifyAsked = false;
    if (AnswerMinimise(facts) != MinimiseAnswer::kBringBack) {
        return;
    }
    // Up all along on the screen: restored for the program, with the windows it owns.
    w->iconic = false;
    MSG msg;
    msg.hwnd = window;
    msg.message = WM_SIZE;
    msg.wParam = SIZE_RESTORED;
    msg.lParam = MAKELPARAM(RectWidth(w->rect), RectHeight(w->rect));
    FillMessageInfo(msg);
    Enqueue(msg, true);
    FollowOwner(window);
    // As a restored window is, it is active again: the background hands the keyboard on to the
    // login window, which is back in front of it. It kept the focus all along, so the window
    // manager reports no change.
    if ((w = Find(window)) != nullptr && m_active == window) {
        msg.message = WM_ACTIVATE;
        msg.wParam = WA_ACTIVE;
        msg.lParam = 0;
        Enqueue(msg, true);
    } else if (w) {
        Activate(*w);
    }
}

void GtkWindowSystem::OnServerMapped(WindowRecord& w, bool mapped) {
    w.serverMapped = mapped;
    GdkWindow* gdkWindow = w.top ? gtk_widget_get_window(w.top) : nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (mapped && gdkWindow && GDK_IS_X11_DISPLAY(display)) {
        Display* x = GDK_DISPLAY_XDISPLAY(display);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x, GDK_WINDOW_XID(gdkWindow), &root, &parent, &children, &count)) {
            w.framed = parent != root;
            if (children) {
                XFree(children);
            }
        }
    }
    if (mapped) {
        MapOwnedAfter(w.handle);
    }
}

// Closing is only a request: WM_CLOSE goes to the program, and the widgets stay until it destroys
// the window.
void GtkWindowSystem::OnDelete(WindowRecord& w) {
    MSG msg;
    msg.hwnd = w.handle;
    msg.message = WM_CLOSE;
    FillMessageInfo(msg);
    Enqueue(msg, true);
}

void GtkWindowSystem::OnFocus(WindowRecord& w, bool in) {
    MSG msg;
    FillMessageInfo(msg);
    auto send = [&](HWND window, UINT message, WPARAM wParam, HWND other) {
        msg.hwnd = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = reinterpret_cast<LPARAM>(other);
        Enqueue(msg, true);
    };
    if (in) {
        if (m_active == w.handle) {
            return;
        }
        const RaisedQuietly quiet = m_raisedQuietly;
        m_raisedQuietly = RaisedQuietly{};
        if (quiet.window == w.handle && g_get_monotonic_time() < quiet.until) {
            if (WindowRecord* previous = Find(quiet.active);
                previous && previous->top && previous->mapped && !previous->iconic) {
                // Focused only because it was raised: the focus goes straight back, with a
                // time of now, which a window manager preventing focus stealing accepts.
                if (GdkWindow* back = gtk_widget_get_window(previous->top)) {
                    gdk_window_focus(back, gdk_x11_get_server_time(back));
                    return;
                }
            }
        }
        const HWND previous = m_active;
        if (previous) {
            send(previous, WM_ACTIVATE, WA_INACTIVE, w.handle);
            send(previous, WM_KILLFOCUS, 0, w.handle);
        }
        m_active = w.handle;
        send(w.handle, WM_ACTIVATE, WA_ACTIVE, previous);
        send(w.handle, WM_SETFOCUS, 0, previous);
    } else if (m_active == w.handle) {
        m_active = nullptr;
        send(w.handle, WM_ACTIVATE, WA_INACTIVE, nullptr);
        send(w.handle, WM_KILLFOCUS, 0, nullptr);
    }
}

void GtkWindowSystem::OnClientAllocated(WindowRecord& w) {
    std::vector<RECT> rects;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w.client));
    for (GList* item = children; item; item = item->next) {
        auto* child = static_cast<GtkWidget*>(item->data);
        if (!gtk_widget_get_visible(child)) {
            continue;
        }
        GtkAllocation a;
        gtk_widget_get_allocation(child, &a);
        if (a.width > 0 && a.height > 0) {
            rects.push_back(RECT{a.x, a.y, a.x + a.width, a.y + a.height});
        }
    }
    g_list_free(children);
    if (rects != w.childRects) {
        w.childRects = std::move(rects);
        OnChildrenMoved(w);
        ApplyShape(w);
    }
}

}  // namespace platform::gtk
