// Port: top-level windows, their messages and the message loop, in the shape the forms are
// written against (one window class, one window procedure, numbered messages, posting).
//
// The operations are virtual members of IWindowSystem; one process-wide instance serves them
// (SetWindowSystem installs the Linux backend at start-up, or a recording fake in tests), and
// the free functions below forward to it under their usual names. Every operation of the base
// class does nothing and reports failure, so code runs harmlessly before a system is installed.
//
// What a backend owes the forms:
// - CreateWindowEx sends WM_CREATE before it returns; DestroyWindow destroys the windows the
//   window owns first, then sends WM_DESTROY and forgets the handle.
// - Every change of position sends WM_MOVE (lParam: client origin on the screen), every change
//   of size WM_SIZE (wParam SIZE_*, lParam: client width and height), synchronously from the
//   call that caused it or, for changes the user makes, from the loop.
// - RedrawWindow with RDW_UPDATENOW and UpdateWindow paint at once: they send WM_PAINT, during
//   which BeginPaint hands out a canvas clipped to the invalid rectangle and EndPaint shows it.
//   Other invalidations and exposures paint through WM_PAINT from the loop.
// - Mouse messages carry the client point in lParam (signed low and high words) and the MK_*
//   state in wParam; the second press of a double click arrives as WM_LBUTTONDBLCLK for a class
//   with CS_DBLCLKS; WM_MOUSEWHEEL carries the screen point and the delta in wParam's high word.
//   After TrackMouseEvent, WM_MOUSEHOVER comes once when the mouse rests for the hover time and
//   WM_MOUSELEAVE once when it leaves the client area; each ends its part of the tracking.
// - WM_ACTIVATE (low word of wParam WA_INACTIVE or WA_ACTIVE) on activation changes; WM_CLOSE
//   when the user asks the window manager to close the window.
// - DefWindowProc handles WM_SYSCOMMAND: SC_MOVE + 1 and + 2 start the window manager's move
//   with the pointer, SC_SIZE + edge (1 to 8, see StartSizing) its resize from that edge,
//   SC_MINIMIZE, SC_RESTORE and SC_CLOSE (WM_CLOSE) do the obvious; WM_CLOSE destroys.
// - PostMessage may be called from any thread; the message then reaches the window through
//   GetMessage and DispatchMessage on the loop's thread. Everything else runs on that thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/image.h"

namespace port {

using UINT = uint32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Opaque handles. A cursor handle is the number of a system cursor (IDC_*).
using HWND = struct WindowObject*;
using HINSTANCE = struct ModuleObject*;
using HCURSOR = uint32_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE and WM_SIZE details.
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND commands.
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;

// Mouse key state (wParam of mouse messages) and virtual keys.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr int32_t VK_LBUTTON = 0x01;
inline constexpr int32_t VK_RBUTTON = 0x02;
inline constexpr int32_t VK_TAB = 0x09;
inline constexpr int32_t VK_RETURN = 0x0D;
inline constexpr int32_t VK_SHIFT = 0x10;
inline constexpr int32_t VK_CONTROL = 0x11;
inline constexpr int32_t VK_MENU = 0x12;
inline constexpr int32_t VK_ESCAPE = 0x1B;
inline constexpr int32_t VK_DELETE = 0x2E;
inline constexpr int32_t VK_F5 = 0x74;

// Window styles (GWL_STYLE).
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

// Extended window styles (GWL_EXSTYLE).
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr int32_t GWL_STYLE = -16;
inline constexpr int32_t GWL_EXSTYLE = -20;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ShowWindow.
inline constexpr int32_t SW_HIDE = 0;
inline constexpr int32_t SW_SHOWNORMAL = 1;
inline constexpr int32_t SW_SHOWMINIMIZED = 2;
inline constexpr int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr int32_t SW_SHOWNOACTIVATE = 4;
inline constexpr int32_t SW_SHOW = 5;
inline constexpr int32_t SW_MINIMIZE = 6;
inline constexpr int32_t SW_SHOWMINNOACTIVE = 7;
inline constexpr int32_t SW_SHOWNA = 8;
inline constexpr int32_t SW_RESTORE = 9;

// RedrawWindow.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;

// System cursors.
inline constexpr HCURSOR IDC_ARROW = 32512;
inline constexpr HCURSOR IDC_IBEAM = 32513;
inline constexpr HCURSOR IDC_WAIT = 32514;
inline constexpr HCURSOR IDC_SIZENWSE = 32642;
inline constexpr HCURSOR IDC_SIZENESW = 32643;
inline constexpr HCURSOR IDC_SIZEWE = 32644;
inline constexpr HCURSOR IDC_SIZENS = 32645;
inline constexpr HCURSOR IDC_SIZEALL = 32646;
inline constexpr HCURSOR IDC_HAND = 32649;

// TrackMouseEvent.
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// Layered windows.
inline constexpr DWORD LWA_COLORKEY = 0x00000001;
inline constexpr DWORD LWA_ALPHA = 0x00000002;
inline constexpr DWORD ULW_COLORKEY = 0x00000001;
inline constexpr DWORD ULW_ALPHA = 0x00000002;
inline constexpr DWORD ULW_OPAQUE = 0x00000004;

// Message boxes.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    RECT rcPaint;
};

struct TRACKMOUSEEVENT {
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = HOVER_DEFAULT;
};

struct BLENDFUNCTION {
    uint8_t BlendOp = AC_SRC_OVER;
    uint8_t BlendFlags = 0;
    uint8_t SourceConstantAlpha = 255;
    uint8_t AlphaFormat = 0;
};

// A window class: the one class of the program has CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
// the shared window procedure, icon resource 151, the arrow and the window colour.
struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HINSTANCE hInstance = nullptr;
    uint32_t iconId = 0;
    HCURSOR hCursor = IDC_ARROW;
    COLORREF background = RGB(255, 255, 255);
    std::wstring className;
};

// Words of message parameters. The point of a mouse message is two signed 16-bit words.
constexpr uint16_t LOWORD(uintptr_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}
constexpr uint16_t HIWORD(uintptr_t v) {
    return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
constexpr int32_t GET_X_LPARAM(LPARAM l) {
    return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l)));
}
constexpr int32_t GET_Y_LPARAM(LPARAM l) {
    return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l)));
}
constexpr LPARAM MAKELPARAM(int32_t lo, int32_t hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}
constexpr WPARAM MAKEWPARAM(int32_t lo, int32_t hi) {
    return static_cast<WPARAM>(static_cast<uint32_t>(MAKELPARAM(lo, hi)));
}
constexpr int32_t GET_WHEEL_DELTA_WPARAM(WPARAM w) {
    return static_cast<int16_t>(HIWORD(w));
}

// A message loop's filter: true when it handled the message, which then goes no further.
using MessageFilterProc = bool (*)(MSG& message, void* context);

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // Classes and windows.
    virtual bool RegisterClass(const WNDCLASS&) { return false; }
    virtual HWND CreateWindowEx(DWORD /*exStyle*/, const std::wstring& /*className*/,
                                const std::wstring& /*title*/, DWORD /*style*/, int32_t /*x*/,
                                int32_t /*y*/, int32_t /*width*/, int32_t /*height*/,
                                HWND /*parent*/, HINSTANCE /*instance*/) {
        return nullptr;
    }
    virtual bool DestroyWindow(HWND) { return false; }
    virtual bool IsWindow(HWND) { return false; }
    virtual HWND GetParent(HWND) { return nullptr; }
    virtual bool SetWindowText(HWND, const std::wstring&) { return false; }
    virtual std::wstring GetWindowText(HWND) { return {}; }
    virtual LONG GetWindowLong(HWND, int32_t /*index*/) { return 0; }
    // Returns the previous value.
    virtual LONG SetWindowLong(HWND, int32_t /*index*/, LONG /*value*/) { return 0; }

    // Placement and state.
    virtual bool SetWindowPos(HWND, HWND /*insertAfter*/, int32_t /*x*/, int32_t /*y*/,
                              int32_t /*cx*/, int32_t /*cy*/, UINT /*flags*/) {
        return false;
    }
    virtual bool MoveWindow(HWND, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/,
                            int32_t /*height*/, bool /*repaint*/) {
        return false;
    }
    // Returns whether the window was visible before.
    virtual bool ShowWindow(HWND, int32_t /*command*/) { return false; }
    virtual bool UpdateWindow(HWND) { return false; }
    virtual bool IsWindowVisible(HWND) { return false; }
    virtual bool IsIconic(HWND) { return false; }
    virtual bool GetClientRect(HWND, RECT&) { return false; }
    virtual bool GetWindowRect(HWND, RECT&) { return false; }
    virtual bool ClientToScreen(HWND, POINT&) { return false; }
    virtual bool ScreenToClient(HWND, POINT&) { return false; }
    // The desktop's work area: the primary monitor less panels and task bars.
    virtual bool GetWorkArea(RECT&) { return false; }
    // Whether windows show their contents while the user drags them (stored per process).
    virtual bool GetDragFullWindows() { return false; }
    virtual void SetDragFullWindows(bool) {}

    // Painting.
    virtual bool InvalidateRect(HWND, const RECT* /*rect, null: all*/, bool /*erase*/) {
        return false;
    }
    virtual bool RedrawWindow(HWND, const RECT* /*rect, null: all*/, UINT /*flags*/) {
        return false;
    }
    virtual HDC BeginPaint(HWND, PAINTSTRUCT&) { return nullptr; }
    virtual bool EndPaint(HWND, const PAINTSTRUCT&) { return false; }
    // A canvas for measuring text (drawing on it need not show); null window: the screen's.
    virtual HDC GetDC(HWND) { return nullptr; }
    virtual bool ReleaseDC(HWND, HDC) { return false; }
    // Limits the window to a rectangle in window coordinates; null removes the limit.
    virtual bool SetWindowRgn(HWND, const RECT* /*region*/, bool /*redraw*/) { return false; }
    virtual bool SetLayeredWindowAttributes(HWND, COLORREF /*key*/, uint8_t /*alpha*/,
                                            DWORD /*flags*/) {
        return false;
    }
    // Shows a premultiplied 32-bit picture as the window's whole content (ULW_ALPHA), moving
    // the window to *position when it is given.
    virtual bool UpdateLayeredWindow(HWND, const POINT* /*position*/, const SIZE* /*size*/,
                                     const CImage* /*image*/, const POINT* /*source*/,
                                     COLORREF /*key*/, const BLENDFUNCTION* /*blend*/,
                                     DWORD /*flags*/) {
        return false;
    }

    // Input.
    virtual HCURSOR SetCursor(HCURSOR) { return 0; }
    virtual bool TrackMouseEvent(const TRACKMOUSEEVENT&) { return false; }
    virtual HWND SetFocus(HWND) { return nullptr; }
    virtual HWND GetFocus() { return nullptr; }
    virtual HWND GetForegroundWindow() { return nullptr; }
    virtual bool SetForegroundWindow(HWND) { return false; }
    // High bit set while the key or button is down.
    virtual int16_t GetAsyncKeyState(int32_t /*virtualKey*/) { return 0; }
    virtual bool GetCursorPos(POINT&) { return false; }

    // Messages.
    virtual bool PostMessage(HWND, UINT, WPARAM, LPARAM) { return false; }
    virtual LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
    virtual LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
    virtual void PostQuitMessage(int32_t /*exitCode*/) {}
    // 1 for a message, 0 for WM_QUIT, -1 on failure.
    virtual int32_t GetMessage(MSG&, HWND /*window, null: any*/, UINT /*first*/, UINT /*last*/) {
        return -1;
    }
    virtual bool TranslateMessage(const MSG&) { return false; }
    virtual LRESULT DispatchMessage(const MSG&) { return 0; }

    // A modal message box owned by window; callable from any thread, which then waits for
    // the answer. Returns IDOK, IDYES or IDNO.
    virtual int32_t MessageBox(HWND, const std::wstring& /*text*/, const std::wstring& /*caption*/,
                               UINT /*type*/) {
        return 0;
    }

    // Additions to the port.

    // The filter of the running message loop (null: none). The loop offers it every message it
    // takes before translating and dispatching; the backend offers it, in the same way, the
    // input that goes straight to child windows (web pages) without passing the queue, and
    // does not deliver a message that the filter handled (true).
    virtual void SetMessageFilter(MessageFilterProc /*filter*/, void* /*context*/) {}

    // Shows the windows at resolution / 96 of their size (96: as they are) while every
    // coordinate of the port stays in logical pixels, for a screen too small for the windows.
    // Called once at start-up, before the first window; a backend without it ignores it.
    virtual void SetFitResolution(uint32_t /*resolution*/) {}
};

}  // namespace port

namespace platform::window {
inline port::IWindowSystem& InertSystem() {
    static port::IWindowSystem none;
    return none;
}
inline port::IWindowSystem*& CurrentSystem() {
    static port::IWindowSystem* current = &InertSystem();
    return current;
}
}  // namespace platform::window

namespace port {

// The system in use; never null.
inline IWindowSystem& WindowSystem() {
    return *platform::window::CurrentSystem();
}
// Installs a system (null restores the inert default) and returns the one it replaces.
inline IWindowSystem* SetWindowSystem(IWindowSystem* system) {
    IWindowSystem* previous = platform::window::CurrentSystem();
    platform::window::CurrentSystem() = system ? system : &platform::window::InertSystem();
    return previous;
}

inline HCURSOR LoadCursor(HINSTANCE /*system cursors only*/, HCURSOR id) {
    return id;
}

inline bool RegisterClass(const WNDCLASS& c) {
    return WindowSystem().RegisterClass(c);
}
inline HWND CreateWindowEx(DWORD exStyle, const std::wstring& className, const std::wstring& title,
                           DWORD style, int32_t x, int32_t y, int32_t width, int32_t height,
                           HWND parent, HINSTANCE instance) {
    return WindowSystem().CreateWindowEx(exStyle, className, title, style, x, y, width, height,
                                         parent, instance);
}
inline bool DestroyWindow(HWND w) {
    return WindowSystem().DestroyWindow(w);
}
inline bool IsWindow(HWND w) {
    return WindowSystem().IsWindow(w);
}
inline HWND GetParent(HWND w) {
    return WindowSystem().GetParent(w);
}
inline bool SetWindowText(HWND w, const std::wstring& t) {
    return WindowSystem().SetWindowText(w, t);
}
inline std::wstring GetWindowText(HWND w) {
    return WindowSystem().GetWindowText(w);
}
inline LONG GetWindowLong(HWND w, int32_t i) {
    return WindowSystem().GetWindowLong(w, i);
}
inline LONG SetWindowLong(HWND w, int32_t i, LONG v) {
    return WindowSystem().SetWindowLong(w, i, v);
}
inline bool SetWindowPos(HWND w, HWND after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                         UINT flags) {
    return WindowSystem().SetWindowPos(w, after, x, y, cx, cy, flags);
}
inline bool MoveWindow(HWND w, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    return WindowSystem().MoveWindow(w, x, y, width, height, repaint);
}
inline bool ShowWindow(HWND w, int32_t command) {
    return WindowSystem().ShowWindow(w, command);
}
inline bool UpdateWindow(HWND w) {
    return WindowSystem().UpdateWindow(w);
}
inline bool IsWindowVisible(HWND w) {
    return WindowSystem().IsWindowVisible(w);
}
inline bool IsIconic(HWND w) {
    return WindowSystem().IsIconic(w);
}
inline bool GetClientRect(HWND w, RECT& r) {
    return WindowSystem().GetClientRect(w, r);
}
inline bool GetWindowRect(HWND w, RECT& r) {
    return WindowSystem().GetWindowRect(w, r);
}
inline bool ClientToScreen(HWND w, POINT& p) {
    return WindowSystem().ClientToScreen(w, p);
}
inline bool ScreenToClient(HWND w, POINT& p) {
    return WindowSystem().ScreenToClient(w, p);
}
inline bool GetWorkArea(RECT& r) {
    return WindowSystem().GetWorkArea(r);
}
inline bool GetDragFullWindows() {
    return WindowSystem().GetDragFullWindows();
}
inline void SetDragFullWindows(bool on) {
    WindowSystem().SetDragFullWindows(on);
}
inline bool InvalidateRect(HWND w, const RECT* r, bool erase) {
    return WindowSystem().InvalidateRect(w, r, erase);
}
inline bool RedrawWindow(HWND w, const RECT* r, UINT flags) {
    return WindowSystem().RedrawWindow(w, r, flags);
}
inline HDC BeginPaint(HWND w, PAINTSTRUCT& ps) {
    return WindowSystem().BeginPaint(w, ps);
}
inline bool EndPaint(HWND w, const PAINTSTRUCT& ps) {
    return WindowSystem().EndPaint(w, ps);
}
inline HDC GetDC(HWND w) {
    return WindowSystem().GetDC(w);
}
inline bool ReleaseDC(HWND w, HDC dc) {
    return WindowSystem().ReleaseDC(w, dc);
}
inline bool SetWindowRgn(HWND w, const RECT* region, bool redraw) {
    return WindowSystem().SetWindowRgn(w, region, redraw);
}
inline bool SetLayeredWindowAttributes(HWND w, COLORREF key, uint8_t alpha, DWORD flags) {
    return WindowSystem().SetLayeredWindowAttributes(w, key, alpha, flags);
}
inline bool UpdateLayeredWindow(HWND w, const POINT* position, const SIZE* size,
                                const CImage* image, const POINT* source, COLORREF key,
                                const BLENDFUNCTION* blend, DWORD flags) {
    return WindowSystem().UpdateLayeredWindow(w, position, size, image, source, key, blend, flags);
}
inline HCURSOR SetCursor(HCURSOR c) {
    return WindowSystem().SetCursor(c);
}
inline bool TrackMouseEvent(const TRACKMOUSEEVENT& t) {
    return WindowSystem().TrackMouseEvent(t);
}
inline HWND SetFocus(HWND w) {
    return WindowSystem().SetFocus(w);
}
inline HWND GetFocus() {
    return WindowSystem().GetFocus();
}
inline HWND GetForegroundWindow() {
    return WindowSystem().GetForegroundWindow();
}
inline bool SetForegroundWindow(HWND w) {
    return WindowSystem().SetForegroundWindow(w);
}
inline int16_t GetAsyncKeyState(int32_t key) {
    return WindowSystem().GetAsyncKeyState(key);
}
inline bool GetCursorPos(POINT& p) {
    return WindowSystem().GetCursorPos(p);
}
inline bool PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return WindowSystem().PostMessage(w, m, wp, lp);
}
inline LRESULT SendMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return WindowSystem().SendMessage(w, m, wp, lp);
}
inline LRESULT DefWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return WindowSystem().DefWindowProc(w, m, wp, lp);
}
inline void PostQuitMessage(int32_t code) {
    WindowSystem().PostQuitMessage(code);
}
inline int32_t GetMessage(MSG& msg, HWND w, UINT first, UINT last) {
    return WindowSystem().GetMessage(msg, w, first, last);
}
inline bool TranslateMessage(const MSG& msg) {
    return WindowSystem().TranslateMessage(msg);
}
inline LRESULT DispatchMessage(const MSG& msg) {
    return WindowSystem().DispatchMessage(msg);
}
inline int32_t MessageBox(HWND w, const std::wstring& text, const std::wstring& caption,
                          UINT type) {
    return WindowSystem().MessageBox(w, text, caption, type);
}
inline void SetMessageFilter(MessageFilterProc filter, void* context) {
    WindowSystem().SetMessageFilter(filter, context);
}
inline void SetFitResolution(uint32_t resolution) {
    WindowSystem().SetFitResolution(resolution);
}

}  // namespace port

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
