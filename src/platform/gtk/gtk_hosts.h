// Meeting point of the GTK backends (internal to src/platform/gtk). The window backend owns the
// top-level windows; the web backend puts its views inside them and offers their keyboard and
// mouse input to the message loop's filter. The window backend fills these hooks when it starts;
// tests of the web backend may fill them with windows of their own.
#pragma once

#include <gtk/gtk.h>

#include "platform/window.h"

namespace gtkbackend {

struct Hooks {
    // The container of a top-level window's children: a GtkFixed whose origin is the window's
    // client origin. Null when the window has none (a handle that is not a window's).
    GtkWidget* (*childContainer)(HWND window) = nullptr;
    // The top-level window a widget lies in, or null.
    HWND (*windowOfWidget)(GtkWidget* widget) = nullptr;
    // Offers a queued input message to the running message loop's filter, as the loop does for
    // every message it takes; true when the filter handled it. Null while no loop runs.
    bool (*preTranslate)(MSG& message) = nullptr;
    // The X pixels of windows and views for every 96 of the forms' logical pixels: below 96
    // when the windows are drawn smaller to fit the screen (window_scale.h).
    uint32_t resolution = 96;
};

// Opens the X11 display for GTK when nothing has yet: the window system at start-up, and menus
// and tray icons, which may be asked for before any window. Only X11, since windows need
// absolute positions. False without a display.
inline bool EnsureDisplay() {
    if (gdk_display_get_default()) {
        return true;
    }
    const char* name = g_getenv("DISPLAY");
    if (!name || !*name) {
        return false;
    }
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr);
}

inline Hooks& GetHooks() {
    static Hooks hooks;
    return hooks;
}

}  // namespace gtkbackend
