// A private X desktop for the window system's tests: Xvfb, the openbox window manager and a
// dock that keeps 40 pixels at the bottom of the screen, and helpers that drive the message
// loop, look at windows through Xlib and move the mouse and keys with xdotool.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/window.h"

typedef struct _GtkWidget GtkWidget;

namespace desktop {

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
inline constexpr int kDockHeight = 40;

// Device pixels to a window pixel: GDK_SCALE when it is set. The screen and the dock are that
// many times larger in device pixels, so the work area in window pixels stays the same.
int Scale();

// Starts the desktop and installs the window system; false (with a reason) when it cannot.
bool Start(std::string& reason);
void Stop();
Display* X();

// The test window class: every message is recorded; WM_PAINT fills the client area with the
// window's colour (see Paint) and then runs its painter, if any.
extern const wchar_t* const kClass;       // with CS_DBLCLKS
extern const wchar_t* const kPlainClass;  // without it
struct Delivered {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Delivered>& Log();
std::vector<Delivered> LogOf(HWND window, const std::vector<UINT>& messages);
void Paint(HWND window, COLORREF colour, std::function<void(HDC, const RECT&)> painter = {});

// A window of the test class that is destroyed with the object.
class TestWindow {
public:
    TestWindow(const RECT& rect, DWORD exStyle = 0, HWND owner = nullptr,
               const wchar_t* windowClass = kClass);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND Handle() const { return m_window; }
    operator HWND() const { return m_window; }

private:
    HWND m_window;
};

// Runs the message loop (with TranslateMessage) until done() or the time is up; the result is
// done(). Without done, runs for the whole time.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000);
void Pump(int milliseconds);

// The X server's view of a window.
struct XView {
    bool viewable = false;
    RECT rect;  // on the screen
};
XView ViewOf(HWND window);
bool WaitForRect(HWND window, const RECT& rect);
bool WaitViewable(HWND window, bool viewable);
std::vector<std::string> NetWmState(HWND window);
bool HasState(HWND window, const char* state);
// Client windows from bottom to top, as the window manager stacks them.
std::vector<unsigned long> Stacking();
bool IsAbove(HWND upper, HWND lower);
// The colour on the screen at a point (in device pixels).
COLORREF ScreenPixel(int x, int y);

// Asks the window manager to close a window, as its close button would.
void AskToClose(HWND window);

// Puts a child view of the given size at (x, y) in the window's child container, shown, that
// paints itself green (0, 255, 0) as a page view covers the window; null without a container.
GtkWidget* PutGreenView(HWND window, int x, int y, int width, int height);

// Gives a layered window the whole of a 32-bit picture (UpdateLayeredWindow with per-pixel
// alpha) and shows it on top with its top-left corner at (x, y); false when the picture is
// refused.
bool ShowPicture(HWND layered, CImage& picture, int x, int y);

// xdotool with the given arguments; waits for it unless background.
void XDo(const std::string& arguments, bool background = false);

// Waits until the window manager's active window has the given title; true when it had in
// time. Uses xdotool only, so it may run on any thread.
bool WaitForActiveTitle(const std::string& title, int milliseconds = 5000);

}  // namespace desktop
