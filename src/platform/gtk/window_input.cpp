// Mouse and keyboard events of the client area become queued input messages, in the order and
// with the parameters that the platform gives them: client points in lParam and the MK_* state
// in wParam, the second press of a double click as WM_LBUTTONDBLCLK for classes that ask for
// it, the wheel with the screen point and 120 per notch, hover and leave after TrackMouseEvent,
// keys with virtual-key codes and their characters for TranslateMessage.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/gtk/window_internal.h"
#include "platform/gtk/window_keys.h"
#include "platform/gtk/window_scale.h"

namespace platform::gtk {

namespace {

// GDK events for a client area are turned into MSG values and passed to Enqueue, mouse events
// through PostInput and keys directly. The button, motion and scroll handlers refresh m_pointer
// and m_lastEventTime, which later hover, leave and key messages take their position or time from.
// m_press carries one press over to the next so that double clicks can be found here. A request
// made through TrackMouseEvent stays in the window record until OnCrossing or the hover timer uses
// it up. GetAsyncKeyState and GetCursorPos ask the display rather than the events when there is
// one.
constexpr WPARAM kMiddleButton = 0x0010;
constexpr UINT kMiddleDown = 0x0207;
constexpr UINT kMiddleUp = 0x0208;
constexpr UINT kMiddleDoubleClick = 0x0209;
constexpr int32_t kVirtualMiddleButton = 0x04;
constexpr int32_t kWheelDelta = 120;
constexpr guint kDefaultHoverMs = 400;
constexpr int32_t kHoverSlop = 2;  // half the platform's 4-pixel hover rectangle
// Only the top bit of the 16 is set, so a held key reads as negative, which is what the "< 0"
// tests in OnHoverTimeout rely on.
constexpr int16_t kKeyDown = SHRT_MIN;

// GDK counts the middle button as 2 and the right one as 3, so the masks do not map in numeric
// order.
WPARAM KeyState(guint state) {
    WPARAM keys = 0;
    keys |= (state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0;
    keys |= (state & GDK_BUTTON3_MASK) ? MK_RBUTTON : 0;
    keys |= (state & GDK_BUTTON2_MASK) ? kMiddleButton : 0;
    keys |= (state & GDK_SHIFT_MASK) ? MK_SHIFT : 0;
    keys |= (state & GDK_CONTROL_MASK) ? MK_CONTROL : 0;
    return keys;
}

// Whatever is neither 1 nor 3 counts as the middle button; OnButton has already turned away
// buttons outside 1 to 3.
WPARAM ButtonBit(guint button) {
    return button == 1 ? MK_LBUTTON : button == 3 ? MK_RBUTTON : kMiddleButton;
}

POINT ScreenPoint(double x, double y) {
    return POINT{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
}

// The client point of a screen point in window pixels, measured from where the program has
// placed the window. The X server may not have moved it there yet (moves reach it
// asynchronously); points relative to its old place would make a window that follows the
// mouse overshoot.
LPARAM ClientPoint(const WindowRecord& w, double rootX, double rootY) {
    const POINT origin = fit::Out(POINT{w.rect.left, w.rect.top});
    const POINT client = fit::InPoint(rootX - origin.x, rootY - origin.y);
    return MAKELPARAM(client.x, client.y);
}

// The setting must be an integer property, because g_object_get writes through an int pointer.
// Without a settings object the fallback is returned unchanged.
int DoubleClickSetting(const char* name, int fallback) {
    int value = fallback;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_get(settings, name, &value, nullptr);
    }
    return value;
}

Display* XDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

}  // namespace

void GtkWindowSystem::FollowUnreportedPlace(WindowRecord& w, const GdkEventButton& event) {
    // Xwayland's window manager, which does not reparent, may refuse a placement without a
    // word (sway, for a window in a tile): the window is then still where it was, which a
    // press tells exactly. Placements still on their way are left alone.
    constexpr gint64 kSettled = G_USEC_PER_SEC / 2;
    if (w.framed || !w.mapped || !w.client ||
        (!w.requested.empty() && g_get_monotonic_time() - w.requested.back().when < kSettled)) {
        return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(w.top);
    if (!gdkWindow) {
        return;
    }
    const POINT origin = ScreenPoint(event.x_root - event.x, event.y_root - event.y);
    const RECT real{origin.x, origin.y, origin.x + gdk_window_get_width(gdkWindow),
                    origin.y + gdk_window_get_height(gdkWindow)};
    if (real == fit::OutPlacement(w.rect) || IsRectEmpty(real)) {
        return;
    }
    TakePlace(w, fit::InPlacement(real), w.iconic ? SIZE_MINIMIZED : SIZE_RESTORED);
}

// Time and screen point are those of the event, not of the moment the message is taken from the
// queue. The false passed to Enqueue marks the message as posted, so GetMessage returns it instead
// of the loop delivering it itself.
void GtkWindowSystem::PostInput(WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam,
                                uint32_t time, POINT screen) {
    MSG msg;
    msg.hwnd = w.handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = time;
    msg.pt = screen;
    Enqueue(msg, false);
}

void GtkWindowSystem::OnButton(WindowRecord& w, const GdkEventButton& event) {
    if (event.type != GDK_BUTTON_PRESS && event.type != GDK_BUTTON_RELEASE) {
        return;  // the double and triple presses of GDK: doubles are found below
    }
    if (event.button < 1 || event.button > 3) {
        return;
    }
    const bool press = event.type == GDK_BUTTON_PRESS;
    if (press) {
        FollowUnreportedPlace(w, event);
    }
    const POINT screen = fit::InPoint(event.x_root, event.y_root);
    m_pointer = screen;
    m_mouseWindow = w.handle;
    m_lastEventTime = event.time;
    const guint b = event.button;
    UINT message;
    if (press) {
        const Press previous = m_press;
        const int distance = DoubleClickSetting("gtk-double-click-distance", 5);
        const auto interval =
            static_cast<guint32>(DoubleClickSetting("gtk-double-click-time", 400));
        const bool doubled = (w.windowClass.style & CS_DBLCLKS) && previous.window == w.handle &&
                             previous.button == b && !previous.doubled &&
                             event.time - previous.time <= interval &&
                             std::abs(event.x_root - previous.rootX) <= distance &&
                             std::abs(event.y_root - previous.rootY) <= distance;
        m_press = Press{w.handle, b, event.x_root, event.y_root, event.time, doubled};
        if (b == 1) {
            message = doubled ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        } else if (b == 3) {
            message = doubled ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        } else {
            message = doubled ? kMiddleDoubleClick : kMiddleDown;
        }
    } else {
        message = b == 1 ? WM_LBUTTONUP : b == 3 ? WM_RBUTTONUP : kMiddleUp;
    }
    WPARAM keys = KeyState(event.state);
    keys = press ? (keys | ButtonBit(b)) : (keys & ~ButtonBit(b));
    PostInput(w, message, keys, ClientPoint(w, event.x_root, event.y_root), event.time, screen);
}

void GtkWindowSystem::OnMotion(WindowRecord& w, const GdkEventMotion& event) {
    const POINT screen = fit::InPoint(event.x_root, event.y_root);
    m_pointer = screen;
    m_mouseWindow = w.handle;
    m_lastEventTime = event.time;
    if ((w.trackFlags & TME_HOVER) && w.hoverSource &&
        (std::abs(screen.x - w.hoverOrigin.x) > kHoverSlop ||
         std::abs(screen.y - w.hoverOrigin.y) > kHoverSlop)) {
        StartHover(w);  // the mouse moved on: the rest starts again
    }
    PostInput(w, WM_MOUSEMOVE, KeyState(event.state), ClientPoint(w, event.x_root, event.y_root),
              event.time, screen);
}

void GtkWindowSystem::OnScroll(WindowRecord& w, const GdkEventScroll& event) {
    int32_t delta = 0;
    UINT message = WM_MOUSEWHEEL;
    switch (event.direction) {
        case GDK_SCROLL_UP:
            delta = kWheelDelta;
            break;
        case GDK_SCROLL_DOWN:
            delta = -kWheelDelta;
            break;
        case GDK_SCROLL_LEFT:
            delta = -kWheelDelta;
            message = WM_MOUSEHWHEEL;
            break;
        case GDK_SCROLL_RIGHT:
            delta = kWheelDelta;
            message = WM_MOUSEHWHEEL;
            break;
        case GDK_SCROLL_SMOOTH:
        default:
            delta = static_cast<int32_t>(std::lround(-event.delta_y * kWheelDelta));
            break;
    }
    if (delta == 0) {
        return;
    }
    const POINT screen = fit::InPoint(event.x_root, event.y_root);
    m_pointer = screen;
    m_lastEventTime = event.time;
    const WPARAM wParam =
        MAKEWPARAM(static_cast<int32_t>(KeyState(event.state)), static_cast<int32_t>(delta));
    PostInput(w, message, wParam, MAKELPARAM(screen.x, screen.y), event.time, screen);
}

void GtkWindowSystem::OnCrossing(WindowRecord& w, const GdkEventCrossing& event) {
    if (event.mode != GDK_CROSSING_NORMAL) {
        return;  // grabs (a drag of the window manager, a menu) move no mouse
    }
    m_pointer = fit::InPoint(event.x_root, event.y_root);
    if (event.type == GDK_ENTER_NOTIFY) {
        // Entering through a child view (virtual crossings) leaves the mouse in the child.
        if (event.detail != GDK_NOTIFY_VIRTUAL && event.detail != GDK_NOTIFY_NONLINEAR_VIRTUAL) {
            w.pointerInside = true;
            m_mouseWindow = w.handle;
        }
        return;
    }
    if (!w.pointerInside) {
        return;
    }
    // Leaving the client area, also into a child view, is a leave, as for a child window.
    w.pointerInside = false;
    if (m_mouseWindow == w.handle) {
        m_mouseWindow = nullptr;
    }
    const bool tracked = (w.trackFlags & TME_LEAVE) != 0;
    StopHover(w);
    w.trackFlags = 0;
    if (tracked) {
        PostInput(w, WM_MOUSELEAVE, 0, 0, event.time, m_pointer);
    }
}

bool GtkWindowSystem::TrackMouseEvent(const TRACKMOUSEEVENT& track) {
    WindowRecord* w = Find(track.hwndTrack);
    if (!w) {
        return false;
    }
    const DWORD kinds = track.dwFlags & (TME_HOVER | TME_LEAVE);
    if (track.dwFlags & TME_CANCEL) {
        // Only the kinds named in the request are cancelled; a leave request survives the
        // cancelling of a hover.
        w->trackFlags &= ~kinds;
        if (kinds & TME_HOVER) {
            StopHover(*w);
        }
        return true;
    }
    // This case returns before trackFlags is changed, so nothing of the request stays pending.
    if ((kinds & TME_LEAVE) && !w->pointerInside) {
        // Not over the window: the leave comes at once.
        PostInput(*w, WM_MOUSELEAVE, 0, 0, m_lastEventTime, m_pointer);
        return true;
    }
    // New kinds are added to those already asked for, so separate hover and leave requests can be
    // pending together.
    w->trackFlags |= kinds;
    if (kinds & TME_HOVER) {
        w->hoverTime = track.dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : track.dwHoverTime;
        if (w->pointerInside) {
            StartHover(*w);
        }
    }
    return true;
}

// Stopping first keeps at most one timer per window. The timer carries the handle rather than the
// record, because the window may be destroyed before it fires; OnHoverTimeout looks the record up
// again. A hover time of 0 is raised to 1 ms.
void GtkWindowSystem::StartHover(WindowRecord& w) {
    StopHover(w);
    w.hoverOrigin = m_pointer;
    w.hoverSource = g_timeout_add(
        std::max(w.hoverTime, 1u),
        [](gpointer data) {
            if (GtkWindowSystem* system = GtkWindowSystem::Instance()) {
                system->OnHoverTimeout(static_cast<HWND>(data));
            }
            return gboolean{G_SOURCE_REMOVE};
        },
        w.handle);
}

void GtkWindowSystem::StopHover(WindowRecord& w) {
    if (w.hoverSource) {
        g_source_remove(w.hoverSource);
        w.hoverSource = 0;
    }
}

void GtkWindowSystem::OnHoverTimeout(HWND window) {
    WindowRecord* w = Find(window);
    if (!w) {
        return;
    }
    // GLib drops the source itself when the callback returns G_SOURCE_REMOVE. Keeping the id would
    // make a later StopHover remove a source that no longer exists.
    w->hoverSource = 0;
    if (!(w->trackFlags & TME_HOVER) || !w->pointerInside) {
        return;
    }
    // One request gives one hover message; the leave request, if any, stays.
    w->trackFlags &= ~TME_HOVER;
    POINT client = m_pointer;
    ScreenToClient(window, client);
    // A timer brings no event state, so the buttons are asked of the server.
    WPARAM keys = 0;
    keys |= GetAsyncKeyState(VK_LBUTTON) < 0 ? MK_LBUTTON : 0;
    keys |= GetAsyncKeyState(VK_RBUTTON) < 0 ? MK_RBUTTON : 0;
    PostInput(*w, WM_MOUSEHOVER, keys, MAKELPARAM(client.x, client.y), m_lastEventTime, m_pointer);
}

// Returns false when no message was queued, either because a child view has the focus or because
// the key has no virtual-key code.
bool GtkWindowSystem::OnKey(WindowRecord& w, const GdkEventKey& event) {
    // Keys for a child view (a web page with the focus) are the web backend's to deliver.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w.top));
    if (focus && focus != w.client) {
        return false;
    }
    // Translating with no modifiers and group 0 gives the key itself: Shift+1 yields the keyval of
    // 1, not of the exclamation mark. The event's own keyval is the fallback, both when this
    // translation fails and when its result has no virtual key.
    guint base = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    if (!gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                             static_cast<GdkModifierType>(0), 0, &base, nullptr,
                                             nullptr, nullptr)) {
        base = event.keyval;
    }
    int32_t key = VirtualKeyOfKeyval(base);
    if (key == 0) {
        key = VirtualKeyOfKeyval(event.keyval);
    }
    if (key == 0) {
        return false;
    }
    m_lastEventTime = event.time;
    const bool press = event.type == GDK_KEY_PRESS;
    // Looked up before the insertion below, so the first press is not a repeat and further presses
    // without a release are.
    const bool repeat = m_keysDown.count(event.hardware_keycode) != 0;
    if (press) {
        m_keysDown.insert(event.hardware_keycode);
    } else {
        m_keysDown.erase(event.hardware_keycode);
    }
    // The state does not yet include Alt while Alt itself is being pressed, hence the second test.
    const bool alt = (event.state & GDK_MOD1_MASK) || key == VK_MENU;
    const bool control = (event.state & GDK_CONTROL_MASK) != 0;
    // Control with Alt stays an ordinary key message.
    const bool system = (alt && !control) || key == 0x79;  // Alt combinations and F10
    UINT message;
    if (press) {
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    } else {
        message = system ? WM_SYSKEYUP : WM_KEYUP;
    }
    auto bits = static_cast<uint32_t>(1);  // repeat count
    // X keycodes are the scan codes plus 8. With keycode 38, the scan code is 30 (0x1E): the first
    // press has bits 0x001E0001 and the release 0xC01E0001.
    bits |= (static_cast<uint32_t>(event.hardware_keycode - 8) & 0xFF) << 16;
    bits |= IsExtendedKeyval(base) ? (1u << 24) : 0;
    bits |= alt ? (1u << 29) : 0;
    bits |= (repeat || !press) ? (1u << 30) : 0;
    bits |= press ? 0 : (1u << 31);
    MSG msg;
    msg.hwnd = w.handle;
    msg.message = message;
    msg.wParam = static_cast<WPARAM>(key);
    // Going through int32_t carries bit 31 on as the sign if LPARAM is wider than 32 bits.
    msg.lParam = static_cast<LPARAM>(static_cast<int32_t>(bits));
    msg.time = event.time;
    msg.pt = m_pointer;
    if (press) {
        // Delete makes no character, unlike what the keysym's Unicode value says.
        uint32_t character = key == VK_DELETE ? 0 : gdk_keyval_to_unicode(event.keyval);
        // Taken from the virtual key, so the result does not depend on Shift: Ctrl+C gives 3
        // either way.
        if (control && key >= 'A' && key <= 'Z') {
            character = static_cast<uint32_t>(key - 'A' + 1);  // the control characters
        }
        if (character) {
            constexpr size_t kMostPending = 64;
            // Keeps the list bounded when nothing takes the characters out; the oldest goes first.
            if (m_chars.size() >= kMostPending) {
                m_chars.pop_front();
            }
            // Stored before Enqueue, so the character is already there when the loop gets the key
            // message.
            m_chars.push_back(PendingChar{msg, character});
        }
    }
    Enqueue(msg, false);
    return true;
}

int16_t GtkWindowSystem::GetAsyncKeyState(int32_t virtualKey) {
    Display* display = XDisplay();
    if (!display) {
        return 0;
    }
    if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON ||
        virtualKey == kVirtualMiddleButton) {
        Window root;
        Window child;
        int rootX;
        int rootY;
        int x;
        int y;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                      &mask);
        const unsigned int bit = virtualKey == VK_LBUTTON   ? Button1Mask
                                 : virtualKey == VK_RBUTTON ? Button3Mask
                                                            : Button2Mask;
        return (mask & bit) ? kKeyDown : 0;
    }
    char keys[32];
    XQueryKeymap(display, keys);
    for (const uint32_t keyval : KeyvalsOfVirtualKey(virtualKey)) {
        const KeyCode code = XKeysymToKeycode(display, keyval);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) {
            return kKeyDown;
        }
    }
    return 0;
}

bool GtkWindowSystem::GetCursorPos(POINT& point) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) {
        point = m_pointer;
        return true;
    }
    // In logical pixels; on a scaled screen a device pixel lies in the window pixel that holds
    // it, a window pixel in the logical pixel that holds it.
    gdouble x = 0;
    gdouble y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    point = fit::InPoint(x, y);
    return true;
}

}  // namespace platform::gtk
