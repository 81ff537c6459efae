// The window system on GTK 3 and X11 (internal to src/platform/gtk): one undecorated GtkWindow
// per window handle, holding a client area (a GtkFixed with its own GDK window) that paints a
// back buffer and receives the mouse, with the web views placed above it. It exists only on a
// display; the runs without one use the message-only system (window_backend.h).
//
// The records live on the loop's thread; only the message queue is shared with other threads.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/canvas.h"
#include "platform/gtk/window_shape.h"
#include "platform/window.h"

namespace platform::gtk {

struct WindowClassRecord {
    UINT style = 0;
    WNDPROC proc = nullptr;
    HCURSOR cursor = IDC_ARROW;
    COLORREF background = RGB(255, 255, 255);
    uint32_t iconId = 0;
};

struct WindowRecord {
    HWND handle = nullptr;
    WindowClassRecord windowClass;
    std::wstring text;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    RECT rect;  // on the screen; the client area is the whole window
    bool visible = false;
    bool iconic = false;
    bool iconifyAsked = false;  // minimised by the program; the window manager has not answered
    guint iconifySource = 0;    // the look at the answer, a moment after the request
    bool maximized = false;
    bool fullscreen = false;    // made so by the window manager
    bool sizeMoveSent = false;  // WM_SIZE and WM_MOVE went out at least once
    bool managerSized = false;  // the window manager gave it another size than the one asked
    SIZE askedSize{0, 0};       // the size the program last gave it
    RECT asked;                 // where the program last placed it
    gint64 askedWhen = 0;       // when (monotonic microseconds)
    bool askedAgain = false;    // that place was asked of the window manager a second time
    // The program places the window where the record says, now.
    void MarkPlaced() {
        asked = rect;
        askedWhen = g_get_monotonic_time();
        askedAgain = false;
    }
    bool destroying = false;

    // Widgets (null until they are made and once the window is destroyed).
    GtkWidget* top = nullptr;
    GtkWidget* client = nullptr;
    bool mapped = false;              // shown on the X server
    bool serverMapped = false;        // the X server reported it mapped
    bool framed = true;               // the window manager put it into a frame of its own
    bool activateWhenMapped = false;  // shown with activation while waiting for its owner
    bool rgbaVisual = false;          // realised with an alpha channel
    bool composited = false;          // realised on a screen with a compositing manager

    // Painting: the back buffer holds what the window shows of its own painting, backArea:
    // the client area, less what child views cover from an edge (a title bar above a page
    // holds only the bar). It has device pixels (scale of them to a window pixel, and the
    // window pixels of the fit scale, window_scale.h) and draws in logical window coordinates;
    // WM_PAINT draws into it. A hidden window gives it back: painted content is painted again
    // when the window is shown, a picture is kept compressed.
    cairo_surface_t* back = nullptr;
    RECT backArea;
    bool released = false;  // hidden, and the buffer given back
    struct Stowed {
        std::vector<uint8_t> bytes;  // the buffer's rows, compressed
        RECT area;
        int32_t scale = 1;
        int32_t stride = 0;
    } stowed;
    int32_t scale = 1;
    RECT invalid;  // empty when nothing waits to be painted
    bool erase = false;
    std::unique_ptr<ICanvas> paintCanvas;
    cairo_t* paintContext = nullptr;
    RECT painting;  // the rectangle of the paint in progress

    // Layered windows and shapes.
    bool colourKeyed = false;
    COLORREF key = 0;
    bool picture = false;  // content set by UpdateLayeredWindow
    bool hasRegion = false;
    RECT region;
    ShapeMask mask;
    bool maskStale = true;
    std::vector<RECT> childRects;  // in window pixels
    bool shaped = false;           // a shape is set on the X window

    // Input.
    HCURSOR cursor = IDC_ARROW;
    bool pointerInside = false;
    DWORD trackFlags = 0;
    guint hoverSource = 0;
    guint hoverTime = 0;
    POINT hoverOrigin;

    // Placements asked of the window manager and not yet confirmed by a configure event.
    struct Requested {
        RECT rect;
        gint64 when = 0;
    };
    std::deque<Requested> requested;
};

class GtkWindowSystem final : public IWindowSystem {
public:
    GtkWindowSystem();
    ~GtkWindowSystem() override;
    GtkWindowSystem(const GtkWindowSystem&) = delete;
    GtkWindowSystem& operator=(const GtkWindowSystem&) = delete;

    static GtkWindowSystem* Instance();

    bool RegisterClass(const WNDCLASS& c) override;
    HWND CreateWindowEx(DWORD exStyle, const std::wstring& className, const std::wstring& title,
                        DWORD style, int32_t x, int32_t y, int32_t width, int32_t height,
                        HWND parent, HINSTANCE instance) override;
    bool DestroyWindow(HWND window) override;
    bool IsWindow(HWND window) override;
    HWND GetParent(HWND window) override;
    bool SetWindowText(HWND window, const std::wstring& text) override;
    std::wstring GetWindowText(HWND window) override;
    LONG GetWindowLong(HWND window, int32_t index) override;
    LONG SetWindowLong(HWND window, int32_t index, LONG value) override;

    bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                      UINT flags) override;
    bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height,
                    bool repaint) override;
    bool ShowWindow(HWND window, int32_t command) override;
    bool UpdateWindow(HWND window) override;
    bool IsWindowVisible(HWND window) override;
    bool IsIconic(HWND window) override;
    bool GetClientRect(HWND window, RECT& rect) override;
    bool GetWindowRect(HWND window, RECT& rect) override;
    bool ClientToScreen(HWND window, POINT& point) override;
    bool ScreenToClient(HWND window, POINT& point) override;
    bool GetWorkArea(RECT& rect) override;
    bool GetDragFullWindows() override { return m_dragFullWindows; }
    void SetDragFullWindows(bool on) override { m_dragFullWindows = on; }

    bool InvalidateRect(HWND window, const RECT* rect, bool erase) override;
    bool RedrawWindow(HWND window, const RECT* rect, UINT flags) override;
    HDC BeginPaint(HWND window, PAINTSTRUCT& paint) override;
    bool EndPaint(HWND window, const PAINTSTRUCT& paint) override;
    HDC GetDC(HWND window) override;
    bool ReleaseDC(HWND window, HDC dc) override;
    bool SetWindowRgn(HWND window, const RECT* region, bool redraw) override;
    bool SetLayeredWindowAttributes(HWND window, COLORREF key, uint8_t alpha, DWORD flags) override;
    bool UpdateLayeredWindow(HWND window, const POINT* position, const SIZE* size,
                             const CImage* image, const POINT* source, COLORREF key,
                             const BLENDFUNCTION* blend, DWORD flags) override;

    HCURSOR SetCursor(HCURSOR cursor) override;
    bool TrackMouseEvent(const TRACKMOUSEEVENT& track) override;
    HWND SetFocus(HWND window) override;
    HWND GetFocus() override;
    HWND GetForegroundWindow() override;
    bool SetForegroundWindow(HWND window) override;
    int16_t GetAsyncKeyState(int32_t virtualKey) override;
    bool GetCursorPos(POINT& point) override;

    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostQuitMessage(int32_t exitCode) override;
    int32_t GetMessage(MSG& message, HWND window, UINT first, UINT last) override;
    bool TranslateMessage(const MSG& message) override;
    LRESULT DispatchMessage(const MSG& message) override;
    int32_t MessageBox(HWND window, const std::wstring& text, const std::wstring& caption,
                       UINT type) override;
    void SetMessageFilter(MessageFilterProc filter, void* context) override;
    void SetFitResolution(uint32_t resolution) override;

    // For the hooks of the web backend and for tests.
    WindowRecord* Find(HWND window);
    const WindowRecord* FindConst(HWND window) const;
    WindowRecord* FindByWidget(GtkWidget* widget);
    bool OfferToFilter(MSG& message);

    // Event handlers (window_input.cpp) and painting of the client area (window_paint.cpp).
    void OnButton(WindowRecord& w, const GdkEventButton& event);
    void OnMotion(WindowRecord& w, const GdkEventMotion& event);
    void OnScroll(WindowRecord& w, const GdkEventScroll& event);
    void OnCrossing(WindowRecord& w, const GdkEventCrossing& event);
    bool OnKey(WindowRecord& w, const GdkEventKey& event);
    void OnFocus(WindowRecord& w, bool in);
    void OnConfigure(WindowRecord& w, const GdkEventConfigure& event);
    void OnWindowState(WindowRecord& w, const GdkEventWindowState& event);
    void OnDelete(WindowRecord& w);
    void OnServerMapped(WindowRecord& w, bool mapped);
    void OnHoverTimeout(HWND window);
    void OnClientAllocated(WindowRecord& w);
    void OnRealized(WindowRecord& w);
    void OnScaleChanged(WindowRecord& w);
    void DrawClient(WindowRecord& w, cairo_t* cr);

private:
    struct Queued {
        MSG msg;
        bool sent = false;  // delivered by the loop itself, never returned by GetMessage
        bool quit = false;
    };
    struct PendingChar {
        MSG key;
        uint32_t character = 0;
    };

    // Records and widgets (window_system.cpp).
    void CreateWidgets(WindowRecord& w);
    void DestroyRecord(WindowRecord& w);
    LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ApplyTaskbarHints(WindowRecord& w);
    void ApplyKeepAbove(WindowRecord& w, bool above);
    // The window's type and size hints (window_roles.h), before it is mapped and whenever its
    // size or layering changes.
    void ApplyManagerHints(WindowRecord& w);
    void Place(WindowRecord& w, const RECT& rect, bool redraw);
    void ShowRecord(WindowRecord& w, bool show, bool activate);
    void SyncMapped(WindowRecord& w, bool activate);
    // Owned windows go down with a minimised owner and come back with it, above it.
    bool OwnerIconic(const WindowRecord& w) const;
    // An owned window waits for its owner's mapping when that is on its way, and is mapped
    // right after it.
    bool OwnerAboutToMap(const WindowRecord& w) const;
    void MapOwnedAfter(HWND owner);
    void FollowOwner(HWND owner);
    // The program's minimise goes to the window manager and is looked at again a moment later
    // (window_widgets.cpp, with the answers of the window manager).
    void AskIconify(WindowRecord& w);
    void OnIconifyTimeout(HWND window);
    // A reply that kept the window away from the program's place asks for it once more.
    bool AskAgain(WindowRecord& w, const GdkEventConfigure& event, const RECT& got);
    bool OnScreen(const RECT& rect) const;
    void Activate(WindowRecord& w);
    // Stacks the window; raised to the top, the windows it owns come up above it.
    void Raise(WindowRecord& w, HWND insertAfter, bool activate = true);
    void RememberRequest(WindowRecord& w);
    void SendSizeMove(WindowRecord& w, bool moved, bool sized);
    uint32_t UserTime() const;
    void StartSystemDrag(WindowRecord& w, int32_t edge, bool move);
    void CancelWindowManagerDrag(WindowRecord& w, guint button);
    // Removes the queued mouse input of a window (what a drag of the window manager consumed).
    void DropMouseInput(HWND window);

    // Painting and shapes (window_paint.cpp).
    // Device pixels to a window pixel (GDK's window scale; the primary monitor's before the
    // widgets exist).
    int32_t DeviceScale(const WindowRecord& w) const;
    void ResizeBackBuffer(WindowRecord& w);
    // The back buffer follows the child views, and is given back while the window is hidden.
    void OnChildrenMoved(WindowRecord& w);
    void ReleaseBackBuffer(WindowRecord& w);
    void RestoreBackBuffer(WindowRecord& w);
    void Invalidate(WindowRecord& w, const RECT* rect, bool erase);
    void PaintNow(WindowRecord& w);
    void Present(WindowRecord& w, const RECT& rect);
    void UpdateShape(WindowRecord& w, const RECT* changed);
    void ApplyShape(WindowRecord& w);
    WindowRecord* FindPaintable();

    // Messages (window_system.cpp).
    void Enqueue(const MSG& msg, bool sent, bool front = false);
    bool TakeQueued(Queued& out, HWND window, UINT first, UINT last);
    void DeliverSent(const MSG& msg);
    void FillMessageInfo(MSG& msg) const;
    // Runs the main context until done() holds, dispatching queued messages as a modal loop
    // does (window_system.cpp).
    void RunModal(const std::function<bool()>& done);
    void DispatchQueuedOnce();

    // Input helpers (window_input.cpp).
    void FollowUnreportedPlace(WindowRecord& w, const GdkEventButton& event);
    void TakePlace(WindowRecord& w, const RECT& now, WPARAM sizeKind);
    void PostInput(WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam, uint32_t time,
                   POINT screen);
    void StartHover(WindowRecord& w);
    void StopHover(WindowRecord& w);
    void ApplyCursor(WindowRecord& w);

    // Message boxes (dialog_message.cpp).
    int32_t RunMessageBox(HWND window, const std::wstring& text, const std::wstring& caption,
                          UINT type);

    std::thread::id m_loopThread;
    GMainContext* m_context = nullptr;
    std::map<std::wstring, WindowClassRecord> m_classes;
    std::map<HWND, std::unique_ptr<WindowRecord>> m_windows;
    uintptr_t m_nextHandle = 0x1000;
    bool m_dragFullWindows = true;
    HWND m_active = nullptr;
    HWND m_mouseWindow = nullptr;
    HWND m_dragWindow = nullptr;  // in a move or size loop of the window manager
    // A window raised without activation while another was active, for a short while.
    struct RaisedQuietly {
        HWND window = nullptr;
        HWND active = nullptr;
        gint64 until = 0;
    } m_raisedQuietly;
    POINT m_pointer;
    uint32_t m_lastEventTime = 0;

    // The last press, for the window manager's move and resize and for double clicks.
    struct Press {
        HWND window = nullptr;
        guint button = 0;
        double rootX = 0;
        double rootY = 0;
        guint32 time = 0;
        bool doubled = false;  // this press completed a double click
    } m_press;

    std::mutex m_queueLock;
    std::deque<Queued> m_queue;
    std::set<HWND> m_live;  // handles that PostMessage accepts, under m_queueLock
    std::deque<PendingChar> m_chars;
    std::set<uint32_t> m_keysDown;  // hardware keycodes, for the repeat bit

    MessageFilterProc m_filter = nullptr;
    void* m_filterContext = nullptr;
};

// The X window of a window, 0 when it has none yet (for tests).
unsigned long XWindowOf(HWND window);

}  // namespace platform::gtk
