// The window system over user32. A port window handle is the system's window handle and the
// port's messages are the system's, so most calls pass straight through: one system window
// procedure serves every class the program registers and hands each message to the class's
// port procedure unchanged; CreateWindowExW sends WM_CREATE, WM_SIZE and WM_MOVE before it
// returns; DefWindowProcW runs the system's move and size loops (SC_MOVE + 1 or 2, SC_SIZE +
// edge, whose edge numbers are the system's WMSZ_* values).
//
// What the backend adds:
// - painting into a back buffer: BeginPaint hands out the canvas of a 32-bit DIB section the
//   size of the invalid area, filled with the class's colour, and EndPaint copies it to the
//   window in one BitBlt, so a window never shows half its drawing (nor its bare colour: the
//   default procedure leaves WM_ERASEBKGND to the buffer);
// - UpdateLayeredWindow from a CImage, through a DIB section of its pixels;
// - the drag-full-windows setting as a setting of the process: the system's own (which is the
//   session's) is changed only for the length of a size or move loop that asks for outlines;
// - message-only windows (HWND_MESSAGE) for the runs that show nothing, where message boxes
//   answer with their default button at once; their parent is the message parent, so the
//   backend keeps their owners and destroys the windows an owner owns before it.
// - scaled monitors: in a per-monitor aware process a window lives in its monitor's physical
//   pixels while the forms work in logical ones (96 dpi; dpi_scale.h converts). Positions,
//   sizes, the work area, the cursor, invalid areas, regions and the coordinates of the size,
//   move and mouse messages the port procedures get are logical; the back buffer and layered
//   pictures are drawn at the window's resolution. WM_DPICHANGED (the window reached a monitor
//   of another resolution) takes the system's suggested rectangle, places child windows
//   anew, draws the layered picture again and repaints. The messages of the thread's queue
//   (GetMessage, the filter) keep the system's coordinates, so a web page's mouse input loses
//   no precision; the forms' filters look only at keys.
// The program's loop offers every message it takes to its filter before translating and
// dispatching it; on Windows all input, that of the web pages' child windows too, passes
// through the thread's queue and so through that loop, and the backend has none to add.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/message_box.h"
#include "platform/win32/canvas_gdi.h"
#include "platform/win32/dib_section.h"
#include "platform/win32/dpi_scale.h"
#include "platform/win32/system.h"
#include "platform/win32/window_dpi.h"
#include "platform/window_backend.h"

namespace platform::win32 {

namespace {

constexpr ::WPARAM kCommandMask = 0xFFF0;

struct ClassRecord {
    port::WNDPROC procedure = nullptr;
    port::COLORREF background = 0;
};

// What the system window procedure needs to find a window's port procedure, read on whichever
// thread a window lives.
std::mutex g_classesLock;
std::map<::ATOM, ClassRecord> g_classes;

bool FindClass(::HWND window, ClassRecord& out) {
    const auto atom = static_cast<::ATOM>(::GetClassLongPtrW(window, GCW_ATOM));
    std::lock_guard<std::mutex> lock(g_classesLock);
    const auto it = g_classes.find(atom);
    if (it == g_classes.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// The owners of the message-only windows, which the system cannot hold for them.
std::mutex g_ownersLock;
std::map<::HWND, ::HWND> g_owners;

::HWND OwnerOf(::HWND window) {
    std::lock_guard<std::mutex> lock(g_ownersLock);
    const auto it = g_owners.find(window);
    return it != g_owners.end() ? it->second : nullptr;
}

std::vector<::HWND> OwnedBy(::HWND owner) {
    std::vector<::HWND> owned;
    std::lock_guard<std::mutex> lock(g_ownersLock);
    for (const auto& [window, itsOwner] : g_owners) {
        if (itsOwner == owner) {
            owned.push_back(window);
        }
    }
    return owned;
}

// Which messages carry coordinates, and of what kind.
enum class Coordinates { None, ClientPoint, ScreenPoint, Size };

Coordinates CoordinatesOf(::UINT message) {
    switch (message) {
        case WM_SIZE:
            return Coordinates::Size;
        case WM_MOVE:  // the client area's corner on the screen
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            return Coordinates::ScreenPoint;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK:
        case WM_MOUSEHOVER:
            return Coordinates::ClientPoint;
        default:
            return Coordinates::None;
    }
}

// The message's coordinates converted between physical and logical pixels at dpi.
::LPARAM ConvertCoordinates(::UINT message, ::LPARAM lParam, uint32_t resolution, bool toLogical) {
    const Coordinates kind = CoordinatesOf(message);
    if (kind == Coordinates::None || resolution == dpi::kBase) {
        return lParam;
    }
    int32_t a = 0, b = 0;
    if (kind == Coordinates::Size) {
        a = LOWORD(lParam);
        b = HIWORD(lParam);
    } else {
        a = GET_X_LPARAM(lParam);
        b = GET_Y_LPARAM(lParam);
    }
    a = toLogical ? dpi::ToLogical(a, resolution) : dpi::ToPhysical(a, resolution);
    b = toLogical ? dpi::ToLogical(b, resolution) : dpi::ToPhysical(b, resolution);
    return MAKELPARAM(static_cast<::WORD>(a), static_cast<::WORD>(b));
}

void OnDpiChanged(::HWND window, uint32_t resolution, const ::RECT& suggested);
void Forget(::HWND window);

// The resolution each top-level window was last laid out for, to place its children anew at
// another (by WM_DPICHANGED the system already reports the new one).
std::mutex g_layoutLock;
std::map<::HWND, uint32_t> g_layoutDpi;

void SetLayoutDpi(::HWND window, uint32_t resolution) {
    std::lock_guard<std::mutex> lock(g_layoutLock);
    g_layoutDpi[window] = resolution;
}

uint32_t LayoutDpi(::HWND window) {
    {
        std::lock_guard<std::mutex> lock(g_layoutLock);
        const auto it = g_layoutDpi.find(window);
        if (it != g_layoutDpi.end()) {
            return it->second;
        }
    }
    return WindowDpi(window);
}

::LRESULT CALLBACK SystemProcedure(::HWND window, ::UINT message, ::WPARAM wParam,
                                   ::LPARAM lParam) {
    if (message == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_ownersLock);
        g_owners.erase(window);
        Forget(window);
    }
    if (message == WM_DPICHANGED && lParam != 0) {
        OnDpiChanged(window, HIWORD(wParam), *reinterpret_cast<const ::RECT*>(lParam));
        return 0;
    }
    // The port procedure is kept with the window after its first message.
    auto procedure = reinterpret_cast<port::WNDPROC>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!procedure) {
        ClassRecord record;
        if (!FindClass(window, record) || !record.procedure) {
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        procedure = record.procedure;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<::LONG_PTR>(procedure));
    }
    return procedure(ToPort(window), message, wParam,
                     ConvertCoordinates(message, lParam, WindowDpi(window), true));
}

// A 32-bit top-down DIB section selected into a memory DC.
using BackBuffer = platform::win32::DibSection;

struct PaintRecord {
    ::PAINTSTRUCT system{};
    port::RECT area;    // logical
    port::RECT device;  // the physical pixels of area, which the buffer holds
    std::unique_ptr<BackBuffer> buffer;
    std::unique_ptr<port::ICanvas> canvas;
};

// A canvas for measuring: one pixel to draw into.
struct MeasureRecord {
    uint8_t pixel[4] = {};
    std::unique_ptr<port::ICanvas> canvas;
};

// What a layered window was last given, to draw it again at another resolution.
struct LayeredRecord {
    port::CImage image;
    bool sized = false;
    port::SIZE size;
    port::POINT source;
    port::COLORREF key = 0;
    port::BLENDFUNCTION blend;
    bool blended = false;
    port::DWORD flags = 0;
};

// Whether a shown window lies at least partly on the virtual screen.
bool IsOnScreen(::HWND window) {
    ::RECT rect{};
    if (!::IsWindowVisible(window) || !::GetWindowRect(window, &rect)) {
        return false;
    }
    const ::RECT screen{
        ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
        ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
        ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    ::RECT common{};
    return ::IntersectRect(&common, &rect, &screen) != FALSE;
}

// Windows keeps the windows a window owns above it. Under Wine the X window manager stacks the
// windows, and a window is mapped only once it comes on screen: an owner that comes on screen
// after the windows it owns is mapped above them, and Wine, whose own order is right, does not
// restack them. So the visible windows of this thread that the window owns are shown again
// after it, in the same turn of the loop, before any of them has painted: on Windows nothing
// changes that anyone sees.
void ShowOwnedWindowsAfter(::HWND owner) {
    struct Owned {
        ::HWND owner;
        std::vector<::HWND> windows;
    } owned{owner, {}};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](::HWND window, LPARAM data) -> BOOL {
            auto* o = reinterpret_cast<Owned*>(data);
            if (window != o->owner && ::GetWindow(window, GW_OWNER) == o->owner &&
                IsOnScreen(window)) {
                o->windows.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&owned));
    for (const ::HWND window : owned.windows) {
        // The active one is active again after (the owner may have handed it the activation).
        const bool active = ::GetActiveWindow() == window;
        ::ShowWindow(window, SW_HIDE);
        ::ShowWindow(window, active ? SW_SHOW : SW_SHOWNA);
    }
}

class Win32WindowSystem final : public port::IWindowSystem {
public:
    explicit Win32WindowSystem(bool messageOnly)
        : m_messageOnly(messageOnly), m_loopThread(::GetCurrentThreadId()) {
        BOOL full = FALSE;
        ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
        m_dragFullWindows = full != FALSE;
    }

    bool MessageOnly() const { return m_messageOnly; }

    bool RegisterClass(const port::WNDCLASS& c) override {
        if (c.className.empty() || !c.lpfnWndProc) {
            return false;
        }
        ::HINSTANCE module = ::GetModuleHandleW(nullptr);
        ::WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = c.style;
        wc.lpfnWndProc = &SystemProcedure;
        wc.hInstance = module;
        if (c.iconId != 0) {
            // Absent from a program built without the resource script: the system's icon then.
            const auto id = static_cast<::WORD>(c.iconId);
            wc.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(id));
            wc.hIconSm = static_cast<::HICON>(::LoadImageW(
                module, MAKEINTRESOURCEW(id), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        }
        wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(static_cast<::WORD>(c.hCursor)));
        wc.hbrBackground = ::CreateSolidBrush(c.background);
        wc.lpszClassName = c.className.c_str();
        const ::ATOM atom = ::RegisterClassExW(&wc);
        if (!atom) {
            ::DeleteObject(wc.hbrBackground);
            return false;
        }
        std::lock_guard<std::mutex> lock(g_classesLock);
        g_classes[atom] = ClassRecord{c.lpfnWndProc, c.background};
        return true;
    }

    port::HWND CreateWindowEx(port::DWORD exStyle, const std::wstring& className,
                              const std::wstring& title, port::DWORD style, int32_t x, int32_t y,
                              int32_t width, int32_t height, port::HWND parent,
                              port::HINSTANCE /*instance*/) override {
        ::HWND owner = ToSystem(parent);
        const bool messageOnly = m_messageOnly && !(style & WS_CHILD);
        if (messageOnly) {
            // Nothing is shown: a message-only window's parent is the message parent, and its
            // owner is kept here (one that is no window is refused, as the system does).
            if (owner && !::IsWindow(owner)) {
                return nullptr;
            }
            style &= ~static_cast<port::DWORD>(WS_VISIBLE);
        }
        // A new window takes its parent's or owner's resolution, else the system's (the
        // primary monitor's); a window placed on another monitor hears WM_DPICHANGED.
        const uint32_t resolution = messageOnly ? dpi::kBase : WindowDpi(owner);
        const auto physical = [resolution](int32_t v) {
            return v == static_cast<int32_t>(CW_USEDEFAULT) ? v : dpi::ToPhysical(v, resolution);
        };
        ::HWND window = ::CreateWindowExW(exStyle, className.c_str(), title.c_str(), style,
                                          physical(x), physical(y), physical(width),
                                          physical(height), messageOnly ? HWND_MESSAGE : owner,
                                          nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (window && messageOnly && owner) {
            std::lock_guard<std::mutex> lock(g_ownersLock);
            g_owners[window] = owner;
        }
        if (window && !(style & WS_CHILD)) {
            SetLayoutDpi(window, WindowDpi(window));
        }
        return ToPort(window);
    }

    bool DestroyWindow(port::HWND w) override {
        ::HWND window = ToSystem(w);
        if (m_messageOnly && ::IsWindow(window)) {
            // The system destroys the windows an owner owns; message-only ones are ours to.
            for (::HWND owned : OwnedBy(window)) {
                DestroyWindow(ToPort(owned));
            }
        }
        return ::DestroyWindow(window) != FALSE;
    }
    bool IsWindow(port::HWND w) override { return w && ::IsWindow(ToSystem(w)) != FALSE; }
    port::HWND GetParent(port::HWND w) override {
        ::HWND window = ToSystem(w);
        if (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) {
            return ToPort(::GetParent(window));
        }
        if (::HWND owner = OwnerOf(window)) {
            return ToPort(owner);
        }
        return ToPort(::GetWindow(window, GW_OWNER));
    }
    bool SetWindowText(port::HWND w, const std::wstring& text) override {
        return ::SetWindowTextW(ToSystem(w), text.c_str()) != FALSE;
    }
    std::wstring GetWindowText(port::HWND w) override {
        const int length = ::GetWindowTextLengthW(ToSystem(w));
        if (length <= 0) {
            return {};
        }
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        const int got = ::GetWindowTextW(ToSystem(w), text.data(), length + 1);
        text.resize(static_cast<size_t>(std::max(got, 0)));
        return text;
    }
    port::LONG GetWindowLong(port::HWND w, int32_t index) override {
        return static_cast<port::LONG>(::GetWindowLongW(ToSystem(w), index));
    }
    port::LONG SetWindowLong(port::HWND w, int32_t index, port::LONG value) override {
        return static_cast<port::LONG>(::SetWindowLongW(ToSystem(w), index, value));
    }

    bool SetWindowPos(port::HWND w, port::HWND insertAfter, int32_t x, int32_t y, int32_t cx,
                      int32_t cy, port::UINT flags) override {
        // HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST have the system's values.
        const ::HWND window = ToSystem(w);
        const bool wasVisible = ::IsWindowVisible(window) != FALSE;
        const bool wasOnScreen = wasVisible && IsOnScreen(window);
        const uint32_t resolution = WindowDpi(window);
        if (::SetWindowPos(window, ToSystem(insertAfter), dpi::ToPhysical(x, resolution),
                           dpi::ToPhysical(y, resolution), dpi::ToPhysical(cx, resolution),
                           dpi::ToPhysical(cy, resolution), flags) == FALSE) {
            return false;
        }
        if ((flags & SWP_SHOWWINDOW) != 0 && (flags & SWP_NOREDRAW) != 0 && !wasVisible) {
            // Not redrawn by the placement, as asked; but a window that was hidden has nothing
            // to show until it paints (Windows' compositor may keep its last picture, an X
            // server under Wine does not), so it is painted once it is shown.
            ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        if (!wasOnScreen && ::GetParent(window) == nullptr && IsOnScreen(window)) {
            ShowOwnedWindowsAfter(window);
        }
        return true;
    }
    bool MoveWindow(port::HWND w, int32_t x, int32_t y, int32_t width, int32_t height,
                    bool repaint) override {
        const uint32_t resolution = WindowDpi(ToSystem(w));
        return ::MoveWindow(ToSystem(w), dpi::ToPhysical(x, resolution),
                            dpi::ToPhysical(y, resolution), dpi::ToPhysical(width, resolution),
                            dpi::ToPhysical(height, resolution), repaint) != FALSE;
    }
    bool ShowWindow(port::HWND w, int32_t command) override {
        return ::ShowWindow(ToSystem(w), command) != FALSE;
    }
    bool UpdateWindow(port::HWND w) override { return ::UpdateWindow(ToSystem(w)) != FALSE; }
    bool IsWindowVisible(port::HWND w) override { return ::IsWindowVisible(ToSystem(w)) != FALSE; }
    bool IsIconic(port::HWND w) override { return ::IsIconic(ToSystem(w)) != FALSE; }
    bool GetClientRect(port::HWND w, port::RECT& out) override {
        ::RECT r{};
        if (!::GetClientRect(ToSystem(w), &r)) {
            return false;
        }
        out = dpi::ToLogicalPlacement(ToPort(r), WindowDpi(ToSystem(w)));
        return true;
    }
    bool GetWindowRect(port::HWND w, port::RECT& out) override {
        ::RECT r{};
        if (!::GetWindowRect(ToSystem(w), &r)) {
            return false;
        }
        out = dpi::ToLogicalPlacement(ToPort(r), WindowDpi(ToSystem(w)));
        return true;
    }
    bool ClientToScreen(port::HWND w, port::POINT& p) override {
        const uint32_t resolution = WindowDpi(ToSystem(w));
        ::POINT s = ToSystem(dpi::ToPhysical(p, resolution));
        if (!::ClientToScreen(ToSystem(w), &s)) {
            return false;
        }
        p = dpi::ToLogical(ToPort(s), resolution);
        return true;
    }
    bool ScreenToClient(port::HWND w, port::POINT& p) override {
        const uint32_t resolution = WindowDpi(ToSystem(w));
        ::POINT s = ToSystem(dpi::ToPhysical(p, resolution));
        if (!::ScreenToClient(ToSystem(w), &s)) {
            return false;
        }
        p = dpi::ToLogical(ToPort(s), resolution);
        return true;
    }
    bool GetWorkArea(port::RECT& out) override {
        ::RECT r{};
        if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
            return false;
        }
        // Only whole logical pixels: a window placed inside stays inside.
        out = dpi::ToLogicalInside(ToPort(r), SystemDpi());
        return true;
    }
    bool GetDragFullWindows() override { return m_dragFullWindows; }
    void SetDragFullWindows(bool on) override { m_dragFullWindows = on; }

    bool InvalidateRect(port::HWND w, const port::RECT* rect, bool erase) override {
        ::RECT r{};
        if (rect) {
            r = ToSystem(dpi::ToPhysical(*rect, WindowDpi(ToSystem(w))));
        }
        return ::InvalidateRect(ToSystem(w), rect ? &r : nullptr, erase) != FALSE;
    }
    bool RedrawWindow(port::HWND w, const port::RECT* rect, port::UINT flags) override {
        ::RECT r{};
        if (rect) {
            r = ToSystem(dpi::ToPhysical(*rect, WindowDpi(ToSystem(w))));
        }
        return ::RedrawWindow(ToSystem(w), rect ? &r : nullptr, nullptr, flags) != FALSE;
    }

    port::HDC BeginPaint(port::HWND w, port::PAINTSTRUCT& ps) override {
        ::HWND window = ToSystem(w);
        if (!window || m_paints.count(window)) {
            return nullptr;
        }
        auto record = std::make_unique<PaintRecord>();
        if (!::BeginPaint(window, &record->system)) {
            return nullptr;
        }
        // The logical pixels of the invalid area, and the physical pixels of those.
        const uint32_t resolution = WindowDpi(window);
        record->area = dpi::ToLogicalCovering(ToPort(record->system.rcPaint), resolution);
        record->device = dpi::ToPhysical(record->area, resolution);
        // An empty invalid area still gets a canvas, which draws nothing.
        const int32_t width = std::max(port::RectWidth(record->device), 1);
        const int32_t height = std::max(port::RectHeight(record->device), 1);
        record->buffer = std::make_unique<BackBuffer>(width, height);
        if (record->buffer->Ok()) {
            Surface surface;
            surface.bits = record->buffer->Bits();
            surface.width = width;
            surface.height = height;
            surface.pitch = width * 4;
            surface.origin = port::POINT{record->device.left, record->device.top};
            ClassRecord klass;
            const port::COLORREF colour = FindClass(window, klass) ? klass.background : 0;
            for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
                uint8_t* p = surface.bits + i * 4;
                p[0] = GetBValue(colour);
                p[1] = GetGValue(colour);
                p[2] = GetRValue(colour);
                p[3] = 255;
            }
            record->canvas = CreateSurfaceCanvasAtDpi(surface, resolution);
        }
        if (!record->canvas) {
            ::EndPaint(window, &record->system);
            return nullptr;
        }
        if (port::IsRectEmpty(record->area)) {
            record->canvas->IntersectClipRect(port::RECT{});
        }
        ps.hdc = record->canvas.get();
        ps.fErase = record->system.fErase != FALSE;
        ps.rcPaint = record->area;
        port::HDC dc = ps.hdc;
        m_paints[window] = std::move(record);
        return dc;
    }

    bool EndPaint(port::HWND w, const port::PAINTSTRUCT& /*ps*/) override {
        ::HWND window = ToSystem(w);
        const auto it = m_paints.find(window);
        if (it == m_paints.end()) {
            return false;
        }
        std::unique_ptr<PaintRecord> record = std::move(it->second);
        m_paints.erase(it);
        record->canvas.reset();
        if (!port::IsRectEmpty(record->area)) {
            ::BitBlt(record->system.hdc, record->device.left, record->device.top,
                     port::RectWidth(record->device), port::RectHeight(record->device),
                     record->buffer->Dc(), 0, 0, SRCCOPY);
        }
        ::EndPaint(window, &record->system);
        return true;
    }

    port::HDC GetDC(port::HWND w) override {
        auto record = std::make_unique<MeasureRecord>();
        Surface surface;
        surface.bits = record->pixel;
        surface.width = 1;
        surface.height = 1;
        surface.pitch = 4;
        // Text is measured as the window draws it.
        record->canvas = CreateSurfaceCanvasAtDpi(surface, WindowDpi(ToSystem(w)));
        port::HDC dc = record->canvas.get();
        if (dc) {
            m_measures[dc] = std::move(record);
        }
        return dc;
    }
    bool ReleaseDC(port::HWND /*window*/, port::HDC dc) override {
        return m_measures.erase(dc) != 0;
    }

    bool SetWindowRgn(port::HWND w, const port::RECT* region, bool redraw) override {
        ::HRGN rgn = nullptr;
        if (region) {
            const port::RECT r = dpi::ToPhysical(*region, WindowDpi(ToSystem(w)));
            rgn = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
            if (!rgn) {
                return false;
            }
        }
        // The system owns the region once the call succeeds.
        if (!::SetWindowRgn(ToSystem(w), rgn, redraw)) {
            if (rgn) {
                ::DeleteObject(rgn);
            }
            return false;
        }
        return true;
    }
    bool SetLayeredWindowAttributes(port::HWND w, port::COLORREF key, uint8_t alpha,
                                    port::DWORD flags) override {
        return ::SetLayeredWindowAttributes(ToSystem(w), key, alpha, flags) != FALSE;
    }

    bool UpdateLayeredWindow(port::HWND w, const port::POINT* position, const port::SIZE* size,
                             const port::CImage* image, const port::POINT* source,
                             port::COLORREF key, const port::BLENDFUNCTION* blend,
                             port::DWORD flags) override {
        const ::HWND window = ToSystem(w);
        if (image && !image->IsNull()) {
            // Kept to draw again when the window reaches a monitor of another resolution.
            LayeredRecord& record = m_layered[window];
            record.image = *image;
            record.sized = size != nullptr;
            record.size = size ? *size : port::SIZE{};
            record.source = source ? *source : port::POINT{};
            record.key = key;
            record.blended = blend != nullptr;
            record.blend = blend ? *blend : port::BLENDFUNCTION{};
            record.flags = flags;
        }
        return Layer(window, position, size, image, source, key, blend, flags);
    }

    // Draws the layered picture again at the window's present resolution.
    void LayerAgain(::HWND window) {
        const auto it = m_layered.find(window);
        if (it == m_layered.end()) {
            return;
        }
        const LayeredRecord& r = it->second;
        Layer(window, nullptr, r.sized ? &r.size : nullptr, &r.image, &r.source, r.key,
              r.blended ? &r.blend : nullptr, r.flags);
    }

    void Forget(::HWND window) { m_layered.erase(window); }

private:
    bool Layer(::HWND window, const port::POINT* position, const port::SIZE* size,
               const port::CImage* image, const port::POINT* source, port::COLORREF key,
               const port::BLENDFUNCTION* blend, port::DWORD flags) {
        const uint32_t resolution = WindowDpi(window);
        ::POINT at{};
        if (position) {
            at = ToSystem(dpi::ToPhysical(*position, resolution));
        }
        ::SIZE extent{};
        if (size) {
            extent = ::SIZE{dpi::ToPhysical(size->cx, resolution),
                            dpi::ToPhysical(size->cy, resolution)};
        } else if (image) {
            extent = ::SIZE{dpi::ToPhysical(image->GetWidth(), resolution),
                            dpi::ToPhysical(image->GetHeight(), resolution)};
        }
        ::POINT from{};
        if (source) {
            from = ToSystem(dpi::ToPhysical(*source, resolution));
        }
        ::BLENDFUNCTION how{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (blend) {
            how = ::BLENDFUNCTION{blend->BlendOp, blend->BlendFlags, blend->SourceConstantAlpha,
                                  blend->AlphaFormat};
        }
        std::unique_ptr<BackBuffer> pixels;
        if (image && !image->IsNull() && resolution == dpi::kBase) {
            pixels = std::make_unique<BackBuffer>(image->GetWidth(), image->GetHeight());
            if (!pixels->Ok()) {
                return false;
            }
            std::copy_n(
                image->GetBits(),
                static_cast<size_t>(image->GetPitch()) * static_cast<size_t>(image->GetHeight()),
                pixels->Bits());
            ::GdiFlush();
        } else if (image && !image->IsNull()) {
            // The picture drawn at the resolution (smoothly, its art for the scale where it has
            // some) over transparent pixels: premultiplied, as the system takes it.
            const int32_t width = dpi::ToPhysical(image->GetWidth(), resolution);
            const int32_t height = dpi::ToPhysical(image->GetHeight(), resolution);
            pixels = std::make_unique<BackBuffer>(width, height);
            if (!pixels->Ok()) {
                return false;
            }
            Surface surface;
            surface.bits = pixels->Bits();
            surface.width = width;
            surface.height = height;
            surface.pitch = width * 4;
            surface.alpha = true;
            std::fill_n(surface.bits, static_cast<size_t>(width) * static_cast<size_t>(height) * 4,
                        uint8_t{0});
            const std::unique_ptr<port::ICanvas> canvas =
                CreateSurfaceCanvasAtDpi(surface, resolution);
            const port::RECT whole{0, 0, image->GetWidth(), image->GetHeight()};
            if (!canvas || !canvas->AlphaBlend(whole, *image, whole, 255, true)) {
                return false;
            }
            ::GdiFlush();
        }
        return ::UpdateLayeredWindow(window, nullptr, position ? &at : nullptr,
                                     (size || image) ? &extent : nullptr,
                                     pixels ? pixels->Dc() : nullptr, pixels ? &from : nullptr, key,
                                     &how, flags) != FALSE;
    }

public:
    port::HCURSOR SetCursor(port::HCURSOR cursor) override {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(static_cast<::WORD>(cursor))));
        return std::exchange(m_cursor, cursor);
    }
    bool TrackMouseEvent(const port::TRACKMOUSEEVENT& t) override {
        ::TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = t.dwFlags;
        track.hwndTrack = ToSystem(t.hwndTrack);
        track.dwHoverTime = t.dwHoverTime;
        return ::TrackMouseEvent(&track) != FALSE;
    }
    port::HWND SetFocus(port::HWND w) override { return ToPort(::SetFocus(ToSystem(w))); }
    port::HWND GetFocus() override { return ToPort(::GetFocus()); }
    port::HWND GetForegroundWindow() override { return ToPort(::GetForegroundWindow()); }
    bool SetForegroundWindow(port::HWND w) override {
        return ::SetForegroundWindow(ToSystem(w)) != FALSE;
    }
    int16_t GetAsyncKeyState(int32_t key) override {
        return static_cast<int16_t>(::GetAsyncKeyState(key));
    }
    bool GetCursorPos(port::POINT& p) override {
        ::POINT s{};
        if (!::GetCursorPos(&s)) {
            return false;
        }
        p = dpi::ToLogical(ToPort(s), SystemDpi());
        return true;
    }

    bool PostMessage(port::HWND w, port::UINT message, port::WPARAM wParam,
                     port::LPARAM lParam) override {
        if (!w) {
            // A message for the loop itself, from whichever thread.
            return ::PostThreadMessageW(m_loopThread, message, wParam, lParam) != FALSE;
        }
        // The procedure that gets it takes its coordinates as the system's.
        const ::HWND window = ToSystem(w);
        return ::PostMessageW(window, message, wParam,
                              ConvertCoordinates(message, lParam, WindowDpi(window), false)) !=
               FALSE;
    }
    port::LRESULT SendMessage(port::HWND w, port::UINT message, port::WPARAM wParam,
                              port::LPARAM lParam) override {
        const ::HWND window = ToSystem(w);
        return ::SendMessageW(window, message, wParam,
                              ConvertCoordinates(message, lParam, WindowDpi(window), false));
    }
    port::LRESULT DefWindowProc(port::HWND w, port::UINT message, port::WPARAM wParam,
                                port::LPARAM lParam) override {
        ::HWND window = ToSystem(w);
        const ::WPARAM command = wParam & kCommandMask;
        if (message == WM_SYSCOMMAND && (command == SC_SIZE || command == SC_MOVE)) {
            // The system's loop follows the session's setting; the process asks for its own.
            BOOL system = FALSE;
            ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &system, 0);
            const bool change = (system != FALSE) != m_dragFullWindows;
            if (change) {
                ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, m_dragFullWindows, nullptr, 0);
            }
            const ::LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
            if (change) {
                ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, system, nullptr, 0);
            }
            return result;
        }
        if (message == WM_CLOSE && m_messageOnly) {
            // Through DestroyWindow, which destroys the owned message-only windows first.
            DestroyWindow(w);
            return 0;
        }
        if (message == WM_ERASEBKGND && IsOurs(window)) {
            // Erased in the back buffer, which starts in the class colour: erasing the window
            // itself would show the bare colour before every paint.
            return 1;
        }
        if (message == WM_PAINT && IsOurs(window)) {
            // A window that does not paint shows its class colour.
            port::PAINTSTRUCT ps;
            if (BeginPaint(w, ps)) {
                EndPaint(w, ps);
                return 0;
            }
        }
        // The port procedure got logical coordinates; the system's procedure takes its own.
        return ::DefWindowProcW(window, message, wParam,
                                ConvertCoordinates(message, lParam, WindowDpi(window), false));
    }
    void PostQuitMessage(int32_t code) override {
        if (::GetCurrentThreadId() == m_loopThread) {
            ::PostQuitMessage(code);
        } else {
            ::PostThreadMessageW(m_loopThread, WM_QUIT, static_cast<::WPARAM>(code), 0);
        }
    }
    int32_t GetMessage(port::MSG& out, port::HWND w, port::UINT first, port::UINT last) override {
        ::MSG msg{};
        const ::BOOL got = ::GetMessageW(&msg, ToSystem(w), first, last);
        if (got == -1) {
            return -1;
        }
        out = ToPort(msg);
        return got ? 1 : 0;
    }
    bool TranslateMessage(const port::MSG& msg) override {
        const ::MSG m = ToSystem(msg);
        return ::TranslateMessage(&m) != FALSE;
    }
    port::LRESULT DispatchMessage(const port::MSG& msg) override {
        const ::MSG m = ToSystem(msg);
        return ::DispatchMessageW(&m);
    }

    int32_t MessageBox(port::HWND w, const std::wstring& text, const std::wstring& caption,
                       port::UINT type) override {
        if (m_messageOnly) {
            return platform::common::MessageBoxDefaultAnswer(type);
        }
        // The system serves an owner on another thread as well.
        const int answer = ::MessageBoxW(ToSystem(w), text.c_str(), caption.c_str(), type);
        return answer != 0 ? answer : platform::common::MessageBoxDefaultAnswer(type);
    }

    void SetMessageFilter(port::MessageFilterProc filter, void* context) override {
        m_filter = filter;
        m_filterContext = context;
    }

private:
    static bool IsOurs(::HWND window) {
        ClassRecord record;
        return FindClass(window, record);
    }

    bool m_messageOnly;
    ::DWORD m_loopThread;
    bool m_dragFullWindows = true;
    port::HCURSOR m_cursor = 0;  // none set yet
    port::MessageFilterProc m_filter = nullptr;
    void* m_filterContext = nullptr;
    std::map<::HWND, std::unique_ptr<PaintRecord>> m_paints;
    std::map<port::HDC, std::unique_ptr<MeasureRecord>> m_measures;
    std::map<::HWND, LayeredRecord> m_layered;
};

Win32WindowSystem*& Instance() {
    static Win32WindowSystem* instance = nullptr;
    return instance;
}

void OnDpiChanged(::HWND window, uint32_t resolution, const ::RECT& suggested) {
    resolution = dpi::Usable(resolution);
    const uint32_t before = LayoutDpi(window);
    SetLayoutDpi(window, resolution);
    if (before != resolution) {
        // Child windows keep their logical place (the system leaves them where they were).
        std::vector<::HWND> children;
        for (::HWND child = ::GetWindow(window, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            children.push_back(child);
        }
        for (::HWND child : children) {
            ::RECT r{};
            if (!::GetWindowRect(child, &r)) {
                continue;
            }
            ::MapWindowPoints(nullptr, window, reinterpret_cast<::POINT*>(&r), 2);
            const port::RECT logical = dpi::ToLogicalPlacement(ToPort(r), before);
            ::SetWindowPos(child, nullptr, dpi::ToPhysical(logical.left, resolution),
                           dpi::ToPhysical(logical.top, resolution),
                           dpi::ToPhysical(port::RectWidth(logical), resolution),
                           dpi::ToPhysical(port::RectHeight(logical), resolution),
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (Win32WindowSystem* system = Instance()) {
        system->LayerAgain(window);
    }
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Forget(::HWND window) {
    {
        std::lock_guard<std::mutex> lock(g_layoutLock);
        g_layoutDpi.erase(window);
    }
    if (Win32WindowSystem* system = Instance()) {
        system->Forget(window);
    }
}

// Whether the session has a desktop that windows can be shown on (not so for a service, or
// under Wine without an X display).
bool HasDesktop() {
    ::HDC screen = ::GetDC(nullptr);
    if (!screen) {
        return false;
    }
    const bool shown = ::GetDeviceCaps(screen, HORZRES) > 0 && ::GetDeviceCaps(screen, VERTRES) > 0;
    ::ReleaseDC(nullptr, screen);
    return shown;
}

}  // namespace

}  // namespace platform::win32

namespace platform::window {

bool InstallDesktopWindowSystem() {
    using platform::win32::Win32WindowSystem;
    Win32WindowSystem*& instance = platform::win32::Instance();
    if (!instance) {
        instance = new Win32WindowSystem(!platform::win32::HasDesktop());  // lives with the process
        port::SetWindowSystem(instance);
    }
    return !instance->MessageOnly();
}

void InstallMessageWindowSystem() {
    using platform::win32::Win32WindowSystem;
    Win32WindowSystem*& instance = platform::win32::Instance();
    if (!instance) {
        instance = new Win32WindowSystem(true);
    }
    // Installed again after another system has taken its place.
    port::SetWindowSystem(instance);
}

}  // namespace platform::window
