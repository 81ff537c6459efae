// The window system's records, styles, placement, messages and message loop. Widgets are made
// and driven in window_widgets.cpp, events become messages in window_input.cpp and painting
// lives in window_paint.cpp.
//
// Messages reach windows in two ways: synchronously from the call that causes them (WM_CREATE,
// WM_MOVE and WM_SIZE of a placement, WM_PAINT of UpdateWindow, SendMessage), or through the
// queue. The queue holds posted messages and input, which GetMessage returns so the loop's
// filter sees them first, and notifications that the loop delivers itself before it returns
// anything (placements and activation made by the window manager, its close requests).
#include <gdk/gdkx.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/window_internal.h"
#include "platform/gtk/window_scale.h"
#include "platform/window_backend.h"
#include "util/text.h"

namespace platform::gtk {

namespace {

// Set by the constructor and cleared by the destructor. The hooks are callbacks without an object
// of their own and reach the window system through it.
GtkWindowSystem* g_instance = nullptr;

constexpr uintptr_t kHandleStep = 4;
// The low four bits of a system command carry a detail: 0xF012 splits into the command 0xF010 and
// the detail 2.
constexpr WPARAM kCommandMask = 0xFFF0;
constexpr WPARAM kCommandDetail = 0x000F;

// Pointer moves, presses, releases and the wheel: what a move or size loop takes for itself.
bool IsMouseInput(UINT message) {
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days: two times can be compared by
// their unsigned difference, not by which is larger.
uint32_t TickCount() {
    return static_cast<uint32_t>(g_get_monotonic_time() / 1000);
}

}  // namespace

// The constructing thread becomes the loop's thread, the one that GetMessage and SendMessage
// accept. The context is referenced because every post wakes it.
GtkWindowSystem::GtkWindowSystem()
    : m_loopThread(std::this_thread::get_id()),
      m_context(g_main_context_ref(g_main_context_default())) {
    g_instance = this;
}

// Destroying a window also destroys those it owns, so no iterator is kept: the loop starts again
// at the first record until none is left. The context is released after that, since a WM_DESTROY
// handler may still post and wake it.
GtkWindowSystem::~GtkWindowSystem() {
    while (!m_windows.empty()) {
        DestroyWindow(m_windows.begin()->first);
    }
    g_main_context_unref(m_context);
    g_instance = nullptr;
}

GtkWindowSystem* GtkWindowSystem::Instance() {
    return g_instance;
}

// Null for a null or unknown handle. After anything that delivers a message the window has to be
// looked up again, because its procedure may have destroyed it and the record with it.
WindowRecord* GtkWindowSystem::Find(HWND window) {
    if (!window) {
        return nullptr;
    }
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : it->second.get();
}

const WindowRecord* GtkWindowSystem::FindConst(HWND window) const {
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : it->second.get();
}

// A class needs a name and a procedure. Registering a name twice fails and leaves the first
// registration as it was.
bool GtkWindowSystem::RegisterClass(const WNDCLASS& c) {
    if (c.className.empty() || !c.lpfnWndProc || m_classes.count(c.className)) {
        return false;
    }
    m_classes[c.className] =
        WindowClassRecord{c.style, c.lpfnWndProc, c.hCursor, c.background, c.iconId};
    return true;
}

// The record is in the table and in m_live before WM_CREATE, so the procedure can already use the
// handle and post to it. The result is null for an unknown class or parent, when WM_CREATE answers
// -1, and when the window is destroyed while it is created or shown.
HWND GtkWindowSystem::CreateWindowEx(DWORD exStyle, const std::wstring& className,
                                     const std::wstring& title, DWORD style, int32_t x, int32_t y,
                                     int32_t width, int32_t height, HWND parent,
                                     HINSTANCE /*instance*/) {
    const auto found = m_classes.find(className);
    if (found == m_classes.end() || (parent && !Find(parent))) {
        return nullptr;
    }
    auto record = std::make_unique<WindowRecord>();
    // A handle is a counter value and not the record's address, so one kept after its window has
    // gone finds nothing, rather than a newer window at the same address.
    m_nextHandle += kHandleStep;
    const HWND handle = reinterpret_cast<HWND>(m_nextHandle);
    record->handle = handle;
    record->windowClass = found->second;
    record->text = title;
    // The three state bits live in the fields visible, iconic and maximized instead; GetWindowLong
    // adds them again from there.
    record->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    record->exStyle = exStyle;
    record->owner = parent;
    record->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    record->cursor = found->second.cursor;
    WindowRecord& w = *record;
    m_windows[handle] = std::move(record);
    {
        // m_live repeats the table's handles under the queue lock, so that PostMessage can check a
        // window from another thread without reading m_windows, which this lock does not guard.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_live.insert(handle);
    }
    ResizeBackBuffer(w);
    Invalidate(w, nullptr, true);
    CreateWidgets(w);
    if (Deliver(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if ((style & WS_VISIBLE) && Find(handle)) {
        ShowWindow(handle, SW_SHOW);
    }
    return Find(handle) ? handle : nullptr;
}

// The owned windows go first, then the window is hidden, then WM_DESTROY is delivered while the
// record can still be found, and the record and its widgets go last. The destroying flag makes a
// nested call from a handler return at once, so the steps run once for a window.
bool GtkWindowSystem::DestroyWindow(HWND window) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    if (w->destroying) {
        return true;
    }
    w->destroying = true;
    // The handles are gathered first because each nested DestroyWindow erases from m_windows,
    // which could invalidate the iterator of a loop over it.
    std::vector<HWND> owned;
    for (const auto& [handle, other] : m_windows) {
        if (other->owner == window) {
            owned.push_back(handle);
        }
    }
    for (HWND handle : owned) {
        DestroyWindow(handle);
    }
    if ((w = Find(window)) == nullptr) {
        return true;
    }
    if (w->visible) {
        ShowRecord(*w, false, false);
    }
    StopHover(*w);
    Deliver(window, WM_DESTROY, 0, 0);
    if ((w = Find(window)) == nullptr) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // From here on PostMessage refuses the handle. Messages queued earlier stay where they
        // are, and GetMessage drops them when Find no longer knows their window.
        m_live.erase(window);
    }
    // Pending characters, the active window, the pointer's window and the press refer to windows
    // by bare handle, so each is cleared here before the handle goes dead.
    std::erase_if(m_chars, [window](const PendingChar& c) { return c.key.hwnd == window; });
    if (m_active == window) {
        m_active = nullptr;
    }
    if (m_mouseWindow == window) {
        m_mouseWindow = nullptr;
    }
    if (m_press.window == window) {
        m_press = Press{};
    }
    // The record leaves the table before its widgets go, so no handler finds it half made.
    std::unique_ptr<WindowRecord> record = std::move(m_windows[window]);
    m_windows.erase(window);
    DestroyRecord(*record);
    return true;
}

bool GtkWindowSystem::IsWindow(HWND window) {
    return Find(window) != nullptr;
}

HWND GtkWindowSystem::GetParent(HWND window) {
    const WindowRecord* w = Find(window);
    return w ? w->owner : nullptr;
}

bool GtkWindowSystem::SetWindowText(HWND window, const std::wstring& text) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    w->text = text;
    if (w->top) {
        gtk_window_set_title(GTK_WINDOW(w->top), WideToUtf8(text).c_str());
    }
    return true;
}

std::wstring GtkWindowSystem::GetWindowText(HWND window) {
    const WindowRecord* w = Find(window);
    return w ? w->text : std::wstring();
}

LONG GtkWindowSystem::GetWindowLong(HWND window, int32_t index) {
    const WindowRecord* w = Find(window);
    if (!w) {
        return 0;
    }
    if (index == GWL_STYLE) {
        DWORD style = w->style;
        style |= w->visible ? WS_VISIBLE : 0;
        style |= w->iconic ? WS_MINIMIZE : 0;
        style |= w->maximized ? WS_MAXIMIZE : 0;
        return static_cast<LONG>(style);
    }
    if (index == GWL_EXSTYLE) {
        return static_cast<LONG>(w->exStyle);
    }
    return 0;
}

// Returns the value from before the call, state bits included. A caller may read the style, flip
// one bit and write it all back: the state bits are dropped on the way in.
LONG GtkWindowSystem::SetWindowLong(HWND window, int32_t index, LONG value) {
    WindowRecord* w = Find(window);
    if (!w) {
        return 0;
    }
    const LONG previous = GetWindowLong(window, index);
    const auto bits = static_cast<DWORD>(value);
    if (index == GWL_STYLE) {
        // Visibility and the minimised and maximised states follow the show commands only.
        w->style = bits & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    } else if (index == GWL_EXSTYLE) {
        // The exclusive or leaves just the bits that differ, so writing the same extended style
        // again touches no widget.
        const DWORD changed = w->exStyle ^ bits;
        w->exStyle = bits;
        if (changed & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW)) {
            ApplyTaskbarHints(*w);
        }
        if (changed & WS_EX_TOPMOST) {
            ApplyKeepAbove(*w, (bits & WS_EX_TOPMOST) != 0);
        }
        if (changed & WS_EX_NOACTIVATE && w->top) {
            gtk_window_set_accept_focus(GTK_WINDOW(w->top), (bits & WS_EX_NOACTIVATE) == 0);
        }
        if (changed & WS_EX_LAYERED) {
            ApplyManagerHints(*w);
        }
        if ((changed & WS_EX_LAYERED) && !(bits & WS_EX_LAYERED)) {
            // No longer layered: painted again, and nothing is cut.
            w->colourKeyed = false;
            w->picture = false;
            Invalidate(*w, nullptr, true);
            UpdateShape(*w, nullptr);
        }
    }
    return previous;
}

// The topmost flag is settled first, then the placement, then showing, hiding or activating, and
// the stacking last. Place delivers WM_MOVE and WM_SIZE, so the record is looked up again after
// it; a window that its own handler destroyed still counts as success.
bool GtkWindowSystem::SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t cx,
                                   int32_t cy, UINT flags) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    RECT rect = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Shifting the whole rectangle keeps its size, and the new size is then measured from the
        // new corner. From {10, 10, 110, 60}, x = 30 and y = 20 give {30, 20, 130, 70}; cx = 50
        // and cy = 40 then give {30, 20, 80, 60}.
        OffsetRect(rect, x - rect.left, y - rect.top);
    }
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(cx, 0);
        rect.bottom = rect.top + std::max(cy, 0);
    }
    const bool zOrder = !(flags & SWP_NOZORDER);
    const bool activate = !(flags & SWP_NOACTIVATE);
    if (zOrder && insertAfter == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
        ApplyKeepAbove(*w, true);
    } else if (zOrder && insertAfter == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
        ApplyKeepAbove(*w, false);
    }
    Place(*w, rect, !(flags & SWP_NOREDRAW));
    if ((w = Find(window)) == nullptr) {
        return true;
    }
    if (flags & SWP_HIDEWINDOW) {
        ShowRecord(*w, false, false);
    } else if (flags & SWP_SHOWWINDOW) {
        ShowRecord(*w, true, activate);
    } else if (activate && w->visible) {
        Activate(*w);
    }
    // A first show delivers WM_MOVE and WM_SIZE too, hence another lookup before the stacking.
    if ((w = Find(window)) != nullptr && zOrder) {
        Raise(*w, insertAfter, activate);
    }
    return true;
}

bool GtkWindowSystem::MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height,
                                 bool repaint) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    Place(*w, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, repaint);
    return true;
}

// Returns whether the window was visible before, not whether the call succeeded. The command is
// first reduced to five flags; then come WM_SHOWWINDOW, the change of state, the showing itself,
// WM_SIZE, and last the owned windows.
bool GtkWindowSystem::ShowWindow(HWND window, int32_t command) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    const bool wasVisible = w->visible;
    bool show = true;
    bool activate = false;
    bool restore = false;
    bool minimise = false;
    bool maximise = false;
    switch (command) {
        case SW_HIDE:
            show = false;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            restore = true;
            activate = true;
            break;
        case SW_SHOWNOACTIVATE:
            restore = true;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            minimise = true;
            break;
        case SW_SHOWMAXIMIZED:
            maximise = true;
            activate = true;
            break;
        case SW_SHOW:
            activate = true;
            break;
        case SW_SHOWNA:
        default:
            break;
    }
    // Sent while the visible field still holds the old value, so a handler that asks
    // IsWindowVisible gets the state before the change.
    if (show != wasVisible) {
        Deliver(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if ((w = Find(window)) == nullptr) {
            return wasVisible;
        }
    }
    if (!show) {
        ShowRecord(*w, false, false);
        return wasVisible;
    }
    bool sizeChanged = false;
    const bool wasIconic = w->iconic;
    if (minimise && !w->iconic) {
        w->iconic = true;
        sizeChanged = true;
        // Under a minimised owner the window is already off the screen, and comes back with
        // its owner; iconified by itself it would stay down when the owner is restored.
        if (w->top && !OwnerIconic(*w)) {
            AskIconify(*w);
        }
    } else if ((restore || maximise) && (w->iconic || (w->maximized && restore))) {
        // Read before the flags are cleared. SW_SHOWMAXIMIZED on a minimised window comes through
        // here as well, so the window is brought up first and maximised further down.
        sizeChanged = w->iconic || w->maximized;
        w->iconic = false;
        w->iconifyAsked = false;
        if (w->top) {
            gtk_window_deiconify(GTK_WINDOW(w->top));
        }
        if (restore && w->maximized) {
            w->maximized = false;
            if (w->top) {
                gtk_window_unmaximize(GTK_WINDOW(w->top));
            }
        }
    }
    if (maximise && !w->maximized) {
        w->maximized = true;
        if (w->top) {
            gtk_window_maximize(GTK_WINDOW(w->top));
        }
    }
    ShowRecord(*w, true, activate);
    if (sizeChanged && (w = Find(window)) != nullptr) {
        // A minimised window reports the size 0 by 0, while its rectangle keeps the real size for
        // the time it is restored.
        const LPARAM size = w->iconic ? 0 : MAKELPARAM(RectWidth(w->rect), RectHeight(w->rect));
        Deliver(window, WM_SIZE, w->iconic ? SIZE_MINIMIZED : SIZE_RESTORED, size);
    }
    // Owned windows leave the screen and return with their owner, so they are seen to only when
    // the minimised state really flipped and the window outlived its WM_SIZE.
    if ((w = Find(window)) != nullptr && w->iconic != wasIconic) {
        FollowOwner(window);
    }
    return wasVisible;
}

bool GtkWindowSystem::IsWindowVisible(HWND window) {
    const WindowRecord* w = Find(window);
    return w && w->visible;
}

bool GtkWindowSystem::IsIconic(HWND window) {
    const WindowRecord* w = Find(window);
    return w && w->iconic;
}

bool GtkWindowSystem::GetClientRect(HWND window, RECT& rect) {
    const WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    // The client area is the whole window rectangle, with no frame between them. ClientToScreen
    // and ScreenToClient therefore only add or take off the corner: in a window at (100, 50) the
    // client point (5, 5) is the screen point (105, 55).
    rect = RECT{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
    return true;
}

bool GtkWindowSystem::GetWindowRect(HWND window, RECT& rect) {
    const WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    rect = w->rect;
    return true;
}

bool GtkWindowSystem::ClientToScreen(HWND window, POINT& point) {
    const WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    point.x += w->rect.left;
    point.y += w->rect.top;
    return true;
}

bool GtkWindowSystem::ScreenToClient(HWND window, POINT& point) {
    const WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    point.x -= w->rect.left;
    point.y -= w->rect.top;
    return true;
}

// The record takes the new rectangle first, the buffer, the invalid area and the shape follow,
// then GTK is asked, and the messages go out last, when a handler can read the new place. An
// unchanged rectangle ends the call without messages. The handlers may destroy the window, so w
// must not be used after this returns.
void GtkWindowSystem::Place(WindowRecord& w, const RECT& rect, bool redraw) {
    const bool moved = rect.left != w.rect.left || rect.top != w.rect.top;
    const bool sized =
        RectWidth(rect) != RectWidth(w.rect) || RectHeight(rect) != RectHeight(w.rect);
    if (!moved && !sized) {
        return;
    }
    const RECT before = w.rect;
    w.rect = rect;
    w.askedSize = SIZE{RectWidth(rect), RectHeight(rect)};
    w.MarkPlaced();
    if (sized) {
        ResizeBackBuffer(w);
        if (redraw && (w.windowClass.style & (CS_HREDRAW | CS_VREDRAW))) {
            Invalidate(w, nullptr, true);
        } else {
            // Only the part that the window gained needs painting.
            const RECT client{0, 0, RectWidth(rect), RectHeight(rect)};
            // Growing from 100 x 50 to 120 x 60 marks {100, 0, 120, 60} and {0, 50, 120, 60},
            // which overlap in the corner. A side that kept its length gives an empty rectangle.
            const RECT right{RectWidth(before), 0, client.right, client.bottom};
            const RECT below{0, RectHeight(before), client.right, client.bottom};
            Invalidate(w, &right, true);
            Invalidate(w, &below, true);
        }
        UpdateShape(w, nullptr);
    }
    if (w.top) {
        RememberRequest(w);
        if (sized) {
            ApplyManagerHints(w);  // a fixed size moves with the size the program sets
        }
        if (w.mapped && w.maximized) {
            // Maximised by the window manager (mutter maximises a new window that covers the
            // work area): a maximised window keeps the manager's place, so the program's own
            // placement takes the window out of that state first.
            w.maximized = false;
            gtk_window_unmaximize(GTK_WINDOW(w.top));
        }
        if (w.mapped && w.fullscreen) {
            // So with full screen, which mutter makes of a frameless window covering a monitor.
            w.fullscreen = false;
            gtk_window_unfullscreen(GTK_WINDOW(w.top));
        }
        if (w.mapped) {
            // GTK works in window pixels and the record in logical ones: at a factor of 0.75 a
            // window of 400 x 200 is asked for as 300 x 150.
            const RECT out = fit::OutPlacement(rect);
            if (moved) {
                gtk_window_move(GTK_WINDOW(w.top), out.left, out.top);
            }
            if (sized) {
                // GTK accepts only sizes above zero, while a record may be 0 wide or high.
                gtk_window_resize(GTK_WINDOW(w.top), std::max(RectWidth(out), 1),
                                  std::max(RectHeight(out), 1));
            }
        }
        SyncMapped(w, false);
    }
    SendSizeMove(w, moved, sized);
}

// WM_MOVE may lead its handler to destroy or resize the window. The handle is therefore copied
// first, the record is looked up again, and WM_SIZE carries the size the window has by then. The
// sizeMoveSent flag tells ShowRecord that the first pair has been sent.
void GtkWindowSystem::SendSizeMove(WindowRecord& w, bool moved, bool sized) {
    const HWND window = w.handle;
    w.sizeMoveSent = true;
    if (moved) {
        Deliver(window, WM_MOVE, 0, MAKELPARAM(w.rect.left, w.rect.top));
    }
    const WindowRecord* now = Find(window);
    if (sized && now) {
        Deliver(window, WM_SIZE, now->iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                MAKELPARAM(RectWidth(now->rect), RectHeight(now->rect)));
    }
}

// Keeps the placements of the last two seconds, oldest first, so only the front has to be checked
// for age. When 32 are stored the oldest goes before the new one is added, which holds the list to
// 32.
void GtkWindowSystem::RememberRequest(WindowRecord& w) {
    const gint64 now = g_get_monotonic_time();
    constexpr gint64 kKeep = 2 * G_USEC_PER_SEC;
    constexpr size_t kMost = 32;
    while (!w.requested.empty() &&
           (now - w.requested.front().when > kKeep || w.requested.size() >= kMost)) {
        w.requested.pop_front();
    }
    w.requested.push_back(WindowRecord::Requested{w.rect, now});
}

// Showing a window that is already visible can only activate it, and hiding a hidden one does
// nothing. Otherwise the back buffer is restored and marked for painting before SyncMapped, and on
// hiding it is released after SyncMapped.
void GtkWindowSystem::ShowRecord(WindowRecord& w, bool show, bool activate) {
    if (show == w.visible) {
        if (show && activate) {
            Activate(w);
        }
        return;
    }
    w.visible = show;
    if (show) {
        RestoreBackBuffer(w);
        Invalidate(w, nullptr, true);
        // A window that was not placed since its creation has not yet heard where it stands, so
        // its first show sends WM_MOVE and WM_SIZE, once, ahead of SyncMapped.
        if (!w.sizeMoveSent) {
            SendSizeMove(w, true, true);
            WindowRecord* again = Find(w.handle);
            if (!again) {
                return;
            }
            SyncMapped(*again, activate);
            return;
        }
    }
    SyncMapped(w, activate);
    if (!show) {
        ReleaseBackBuffer(w);
    }
}

// Messages.

void GtkWindowSystem::FillMessageInfo(MSG& msg) const {
    msg.time = TickCount();
    msg.pt = m_pointer;
}

// Entries marked sent are delivered by the loop itself and not returned from GetMessage. With
// front set the entry overtakes the whole queue, which TranslateMessage needs for characters.
void GtkWindowSystem::Enqueue(const MSG& msg, bool sent, bool front) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        Queued q{msg, sent, false};
        if (front) {
            m_queue.push_front(q);
        } else {
            m_queue.push_back(q);
        }
    }
    // Ends a wait in g_main_context_iteration; without it a new message would lie in the queue
    // until some other event arrived.
    g_main_context_wakeup(m_context);
}

// Other threads may call this: of the shared state it uses only what m_queueLock guards, and GLib
// lets any thread wake a context. The check and the push share one lock, so the window cannot
// leave m_live between them. The pointer position is left for GetMessage to fill in. A null window
// is accepted.
bool GtkWindowSystem::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = TickCount();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (window && !m_live.count(window)) {
            return false;
        }
        m_queue.push_back(Queued{msg, false, false});
    }
    g_main_context_wakeup(m_context);
    return true;
}

// The quit mark lets the entry pass every filter of GetMessage and makes DispatchQueuedOnce step
// over it.
void GtkWindowSystem::PostQuitMessage(int32_t exitCode) {
    MSG msg;
    msg.message = WM_QUIT;
    msg.wParam = static_cast<WPARAM>(exitCode);
    msg.time = TickCount();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(Queued{msg, false, true});
    }
    g_main_context_wakeup(m_context);
}

// A plain call on the caller's stack, answering 0 when the window is unknown. The record may be
// gone when the procedure returns, so nothing of it is read afterwards.
LRESULT GtkWindowSystem::Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowRecord* w = Find(window);
    if (!w || !w->windowClass.proc) {
        return 0;
    }
    return w->windowClass.proc(window, message, wParam, lParam);
}

LRESULT GtkWindowSystem::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (std::this_thread::get_id() != m_loopThread) {
        return 0;  // only the loop's thread sends
    }
    return Deliver(window, message, wParam, lParam);
}

// The first entry that fits is copied and erased under the lock, which is released before the
// caller delivers it, so a handler can post again without a deadlock. A range of 0 to 0 means
// every message; sent and quit entries ignore both window and range.
bool GtkWindowSystem::TakeQueued(Queued& out, HWND window, UINT first, UINT last) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        const MSG& m = it->msg;
        const bool inRange = (first == 0 && last == 0) || (m.message >= first && m.message <= last);
        if (it->sent || it->quit || ((!window || m.hwnd == window) && inRange)) {
            out = *it;
            m_queue.erase(it);
            return true;
        }
    }
    return false;
}

void GtkWindowSystem::DeliverSent(const MSG& msg) {
    Deliver(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Returns 1 with a message, 0 for WM_QUIT, and -1 on another thread or for an unknown window. The
// queue comes first, painting second and waiting last. WM_PAINT is not taken from the queue but
// made up when nothing there fits, so several changes in a row end in one paint.
int32_t GtkWindowSystem::GetMessage(MSG& message, HWND window, UINT first, UINT last) {
    if (std::this_thread::get_id() != m_loopThread || (window && !Find(window))) {
        return -1;
    }
    // Input that has arrived meanwhile joins the queue behind what is already there.
    g_main_context_iteration(m_context, FALSE);
    for (;;) {
        Queued q;
        while (TakeQueued(q, window, first, last)) {
            if (q.quit) {
                message = q.msg;
                return 0;
            }
            if (q.sent) {
                DeliverSent(q.msg);
                continue;
            }
            if (q.msg.hwnd && !Find(q.msg.hwnd)) {
                continue;  // its window is gone
            }
            message = q.msg;
            // Mouse messages keep the position they were queued with, since the pointer may have
            // moved on; the others get the position known now.
            message.pt =
                q.msg.hwnd && q.msg.message >= WM_MOUSEFIRST && q.msg.message <= WM_MOUSELAST
                    ? q.msg.pt
                    : m_pointer;
            return 1;
        }
        if (WindowRecord* w = FindPaintable(); w && (!window || w->handle == window)) {
            message = MSG{};
            message.hwnd = w->handle;
            message.message = WM_PAINT;
            FillMessageInfo(message);
            return 1;
        }
        // Nothing to return and nothing to paint: wait for an event or a wakeup, then look through
        // the queue again.
        g_main_context_iteration(m_context, TRUE);
    }
}

bool GtkWindowSystem::TranslateMessage(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    // Each entry pairs a key message with the character it typed. The time is compared as well, so
    // two presses of one key are told apart. The character goes to the front of the queue, to be
    // fetched before the next key, and its entry is erased so that it is used once.
    for (auto it = m_chars.begin(); it != m_chars.end(); ++it) {
        const MSG& k = it->key;
        if (k.hwnd == message.hwnd && k.message == message.message && k.wParam == message.wParam &&
            k.lParam == message.lParam && k.time == message.time) {
            MSG c = message;
            c.message = message.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
            c.wParam = it->character;
            m_chars.erase(it);
            Enqueue(c, false, true);
            return true;
        }
    }
    return false;
}

LRESULT GtkWindowSystem::DispatchMessage(const MSG& message) {
    if (!message.hwnd || !Find(message.hwnd)) {
        return 0;
    }
    const LRESULT result = Deliver(message.hwnd, message.message, message.wParam, message.lParam);
    if (message.message == WM_PAINT) {
        // A window procedure that does not paint still validates, or WM_PAINT would repeat.
        WindowRecord* w = Find(message.hwnd);
        if (w && !w->paintCanvas) {
            w->invalid = RECT{};
            w->erase = false;
        }
    }
    return result;
}

LRESULT GtkWindowSystem::DefWindowProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM /*lParam*/) {
    WindowRecord* w = Find(window);
    if (!w) {
        return 0;
    }
    switch (message) {
        case WM_SYSCOMMAND: {
            const WPARAM command = wParam & kCommandMask;
            const auto detail = static_cast<int32_t>(wParam & kCommandDetail);
            if (command == SC_MOVE) {
                StartSystemDrag(*w, detail, true);
            } else if (command == SC_SIZE) {
                StartSystemDrag(*w, detail, false);
            } else if (command == SC_MINIMIZE) {
                ShowWindow(window, SW_MINIMIZE);
            } else if (command == SC_MAXIMIZE) {
                ShowWindow(window, SW_SHOWMAXIMIZED);
            } else if (command == SC_RESTORE) {
                ShowWindow(window, SW_RESTORE);
            } else if (command == SC_CLOSE) {
                // Sent as a message so that the window's procedure can take or refuse the close;
                // if it passes WM_CLOSE on to this function, the window is destroyed.
                SendMessage(window, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_ERASEBKGND: {
            // Here wParam carries a pointer to the canvas. The answer 0 means nothing was erased,
            // and 1 that the class background now fills the client area.
            auto* dc = reinterpret_cast<ICanvas*>(wParam);
            if (!dc) {
                return 0;
            }
            const RECT client{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
            dc->FillSolidRect(client, w->windowClass.background);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, paint);
            EndPaint(window, paint);
            return 0;
        }
        default:
            return 0;
    }
}

void GtkWindowSystem::RunModal(const std::function<bool()>& done) {
    while (!done()) {
        DispatchQueuedOnce();
        // Asked again because a handler may just have met the condition; going on to the wait
        // below could then block with nothing left to wake it.
        if (done()) {
            break;
        }
        if (WindowRecord* w = FindPaintable()) {
            PaintNow(*w);
            continue;
        }
        g_main_context_iteration(m_context, TRUE);
    }
}

void GtkWindowSystem::DispatchQueuedOnce() {
    // The count is fixed before the first delivery, so what handlers post meanwhile waits for the
    // next pass. RunModal gets to ask its condition in between, even when a handler posts a new
    // message each time.
    size_t count;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        count = m_queue.size();
    }
    // A modal loop dispatches what waits, without the loop's filter, and leaves WM_QUIT for
    // the loop it returns to.
    for (size_t i = 0; i < count; ++i) {
        Queued q;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                   [](const Queued& e) { return !e.quit; });
            if (it == m_queue.end()) {
                return;
            }
            q = *it;
            m_queue.erase(it);
        }
        if (q.sent) {
            DeliverSent(q.msg);
        } else if (!(q.msg.hwnd && q.msg.hwnd == m_dragWindow && IsMouseInput(q.msg.message))) {
            // Mouse input for the window being dragged does not get here: it has left the queue
            // and is dropped, since the drag takes the pointer for itself.
            DispatchMessage(q.msg);
        }
    }
}

// Keys, posted messages outside the mouse range, sent entries, WM_QUIT and the input of other
// windows all stay queued, in their order.
void GtkWindowSystem::DropMouseInput(HWND window) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    std::erase_if(m_queue, [window](const Queued& q) {
        return !q.sent && !q.quit && q.msg.hwnd == window && IsMouseInput(q.msg.message);
    });
}

void GtkWindowSystem::SetMessageFilter(MessageFilterProc filter, void* context) {
    m_filter = filter;
    m_filterContext = context;
    // The hook is a plain function pointer and cannot hold this object, so it finds the window
    // system on each call. Without a filter the hook is null.
    bool (*offer)(MSG&) = [](MSG& message) {
        GtkWindowSystem* system = GtkWindowSystem::Instance();
        return system && system->OfferToFilter(message);
    };
    gtkbackend::GetHooks().preTranslate = filter ? offer : nullptr;
}

bool GtkWindowSystem::OfferToFilter(MSG& message) {
    if (!m_filter) {
        return false;
    }
    // A time of 0 marks a message that was not stamped yet; it gets the time and the pointer
    // position before the filter sees it.
    if (message.time == 0) {
        FillMessageInfo(message);
    }
    return m_filter(message, m_filterContext);
}

void GtkWindowSystem::SetFitResolution(uint32_t resolution) {
    // Windows that exist keep the scale they were made at.
    if (m_windows.empty()) {
        // Capped at kBase, so that fitting only ever makes windows smaller: a request for 144 ends
        // at 96 at most.
        gtkbackend::GetHooks().resolution =
            std::min(pixels::UsableResolution(resolution), pixels::kBase);
    }
}

int32_t GtkWindowSystem::MessageBox(HWND window, const std::wstring& text,
                                    const std::wstring& caption, UINT type) {
    return RunMessageBox(window, text, caption, type);
}

// Gives 0 when there is no window system, no such window, no top-level widget, or no GDK window
// behind that widget yet.
unsigned long XWindowOf(HWND window) {
    GtkWindowSystem* system = GtkWindowSystem::Instance();
    WindowRecord* w = system ? system->Find(window) : nullptr;
    if (!w || !w->top) {
        return 0;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(w->top);
    return gdkWindow ? GDK_WINDOW_XID(gdkWindow) : 0;
}

}  // namespace platform::gtk

namespace platform::window {

// A second call finds the instance and changes nothing. The display has to be there before the
// window system is made, and the hooks are in place before SetWindowSystem hands it out.
bool InstallDesktopWindowSystem() {
    using platform::gtk::GtkWindowSystem;
    if (GtkWindowSystem::Instance() != nullptr) {
        return true;
    }
    if (!gtkbackend::EnsureDisplay()) {
        return false;
    }
    auto* system = new GtkWindowSystem;  // lives as long as the process
    gtkbackend::Hooks& hooks = gtkbackend::GetHooks();
    // Both hooks look up the instance and the window each time they are called, so they answer
    // null once a window has gone.
    hooks.childContainer = [](HWND window) -> GtkWidget* {
        GtkWindowSystem* s = GtkWindowSystem::Instance();
        platform::gtk::WindowRecord* w = s ? s->Find(window) : nullptr;
        return w ? w->client : nullptr;
    };
    hooks.windowOfWidget = [](GtkWidget* widget) -> HWND {
        GtkWindowSystem* s = GtkWindowSystem::Instance();
        platform::gtk::WindowRecord* w = s ? s->FindByWidget(widget) : nullptr;
        return w ? w->handle : nullptr;
    };
    SetWindowSystem(system);
    return true;
}

}  // namespace platform::window
