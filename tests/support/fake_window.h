// A recording stand-in for the window system: windows live in memory, every call is logged,
// messages go to the registered window procedures synchronously (sent) or through a queue
// (posted), and painting draws through the real canvas into a picture of each window's client
// area that tests can read.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"
#include "platform/window.h"

class FakeWindowSystem : public IWindowSystem {
public:
    struct Call {
        std::string name;
        HWND window = nullptr;
        std::vector<intptr_t> args;
    };

    struct Window {
        std::wstring className;
        std::wstring title;
        DWORD style = 0;
        DWORD exStyle = 0;
        RECT rect;  // on the screen
        HWND parent = nullptr;
        bool visible = false;
        bool iconic = false;
        bool destroyed = false;
        bool hasRegion = false;
        RECT region;
        COLORREF layeredKey = 0;
        DWORD layeredFlags = 0;
        int32_t layeredUpdates = 0;
        RECT invalid;  // empty when nothing waits to be painted
        CImage surface;
    };

    // Installs itself as the window system; the destructor restores the previous one.
    FakeWindowSystem();
    ~FakeWindowSystem() override;
    FakeWindowSystem(const FakeWindowSystem&) = delete;
    FakeWindowSystem& operator=(const FakeWindowSystem&) = delete;

    // What tests look at and arrange.
    std::vector<Call> calls;
    RECT workArea{0, 0, 1920, 1040};
    bool dragFullWindows = true;
    HCURSOR cursor = IDC_ARROW;
    std::deque<int32_t> messageBoxAnswers;  // IDNO when empty
    std::map<int32_t, bool> keysDown;
    // Stands in for the system's move and size loops that WM_SYSCOMMAND starts.
    std::function<void(HWND window, WPARAM command)> systemLoop;

    Window* Find(HWND window);
    size_t Count(const std::string& name) const;
    const Call* Last(const std::string& name) const;
    void ClearCalls() { calls.clear(); }
    // Delivers the posted messages now, in order; returns how many.
    size_t DeliverPosted();
    // Sends a mouse message with a client point.
    LRESULT Mouse(HWND window, UINT message, int32_t x, int32_t y, WPARAM keys = 0);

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
    bool GetDragFullWindows() override;
    void SetDragFullWindows(bool on) override;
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
    HCURSOR SetCursor(HCURSOR c) override;
    bool TrackMouseEvent(const TRACKMOUSEEVENT& track) override;
    HWND SetFocus(HWND window) override;
    HWND GetFocus() override;
    HWND GetForegroundWindow() override;
    bool SetForegroundWindow(HWND window) override;
    int16_t GetAsyncKeyState(int32_t key) override;
    bool GetCursorPos(POINT& point) override;
    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostQuitMessage(int32_t exitCode) override;
    // Takes the next posted message; 0 at WM_QUIT and also when the queue is empty.
    int32_t GetMessage(MSG& message, HWND window, UINT first, UINT last) override;
    bool TranslateMessage(const MSG& message) override;
    LRESULT DispatchMessage(const MSG& message) override;
    int32_t MessageBox(HWND window, const std::wstring& text, const std::wstring& caption,
                       UINT type) override;

    // Messages sent or dispatched to windows, in order (WM_PAINT included).
    struct Delivered {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Delivered> delivered;
    POINT cursorPos;
    std::vector<std::wstring> messageBoxTexts;

private:
    void Log(const std::string& name, HWND window, std::vector<intptr_t> args = {});
    void Place(HWND window, const RECT& rect);
    void Paint(HWND window);
    LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    IWindowSystem* m_previous;
    std::map<std::wstring, WNDCLASS> m_classes;
    std::map<HWND, std::unique_ptr<Window>> m_windows;
    int m_nextHandle = 1;
    HWND m_focus = nullptr;
    HWND m_foreground = nullptr;
    std::unique_ptr<ICanvas> m_paintCanvas;
    CImage m_measureImage;
    std::unique_ptr<ICanvas> m_measureCanvas;
    std::mutex m_queueLock;
    std::deque<MSG> m_queue;
};
