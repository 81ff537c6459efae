/*
 * Runs window tests on an X display of their own. Start brings up Xvfb, then openbox, then a dock
 * window, and only then the window system and the test classes; Stop takes the processes down
 * again. A test can compare two sides of a window: Log() holds the messages that reached TestProc,
 * while the separate connection g_x asks the X server for geometry, state, stacking and pixels.
 * The server and the window manager answer asynchronously, so the waiting functions pump messages
 * until the expected state shows or the time is up.
 */
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/window_internal.h"
#include "platform/window_backend.h"

namespace desktop {

namespace {

// Zero or null means not started; Stop relies on that after a Start that got only part of the way.
pid_t g_server = 0;
pid_t g_manager = 0;
Display* g_x = nullptr;
Window g_dock = 0;
std::string g_home;

struct PaintSpec {
    COLORREF colour;
    std::function<void(HDC, const RECT&)> painter;
};
std::map<HWND, PaintSpec>& Painters() {
    static std::map<HWND, PaintSpec> painters;
    return painters;
}

LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before it is handled, so messages left to DefWindowProc appear as well. The vector
    // may grow with any dispatched message, so references into Log() must not be kept across a
    // pump.
    Log().push_back(Delivered{window, message, wParam, lParam});
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, paint);
        const auto it = Painters().find(window);
        // A window without an entry still goes through BeginPaint and EndPaint, but nothing is
        // drawn. Otherwise the colour fills the client area first and the optional painter draws
        // over it.
        if (dc && it != Painters().end()) {
            RECT client;
            GetClientRect(window, client);
            FillSolidRect(dc, client, it->second.colour);
            if (it->second.painter) {
                it->second.painter(dc, client);
            }
        }
        EndPaint(window, paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Returns the child's pid to the parent. The child keeps only the standard descriptors and keepFd
// among those below 256, so it does not hold on to the test's pipes or X connection.
pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp finds the end of the arguments by this null.
        args.push_back(nullptr);
        // The server and the window manager end with the test, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) {
                close(fd);
            }
        }
        execvp(args[0], args.data());
        // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    return pid;
}

Atom AtomOf(const char* name) {
    return XInternAtom(g_x, name, False);
}

bool WindowManagerReady() {
    Atom type;
    int format;
    unsigned long count;
    unsigned long after;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with a count of 0, so the count decides whether a
    // window manager has announced itself on the root window.
    const bool ready =
        XGetWindowProperty(g_x, DefaultRootWindow(g_x), AtomOf("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data) {
        XFree(data);
    }
    return ready;
}

void MakeDock() {
    // The dock keeps its height in window pixels; the X server counts device pixels.
    const int width = kScreenWidth * Scale();
    const int height = kScreenHeight * Scale();
    const int dockHeight = kDockHeight * Scale();
    XSetWindowAttributes attributes{};
    g_dock = XCreateWindow(g_x, DefaultRootWindow(g_x), 0, height - dockHeight, width, dockHeight,
                           0, CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
    Atom dock = AtomOf("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(g_x, g_dock, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock), 1);
    // The order is left, right, top, bottom, then a start and end for each edge. Only the bottom
    // is reserved, over the whole width; the end is inclusive, so a width of 800 gives 799. Xlib
    // takes format 32 data as an array of long, even where long has 64 bits.
    long strut[12] = {0, 0, 0, dockHeight, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(g_x, g_dock, AtomOf("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    // The older property consists of just the first four values of the same array.
    XChangeProperty(g_x, g_dock, AtomOf("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    // Mapped after the type and struts are set, so the window manager finds them when it first
    // handles the window.
    XMapWindow(g_x, g_dock);
    XSync(g_x, False);
}

}  // namespace

int Scale() {
    const char* scale = std::getenv("GDK_SCALE");
    // An unset, non-numeric, zero or negative value ends up as 1; "2" gives 2.
    const int value = scale ? std::atoi(scale) : 1;
    return value > 1 ? value : 1;
}

const wchar_t* const kClass = L"BriselTestWindow";
const wchar_t* const kPlainClass = L"BriselTestPlain";

// Starts Xvfb on a free display and connects to it; other tests may start theirs meanwhile.
bool StartServer(std::string& reason) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) {
            reason = "no pipe";
            return false;
        }
        // With -displayfd the server picks a free display itself and writes its number to the pipe
        // once it is ready, so parallel tests need not agree on numbers.
        g_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                          std::to_string(kScreenWidth * Scale()) + "x" +
                              std::to_string(kScreenHeight * Scale()) + "x24",
                          "-nolisten", "tcp", "-ac"},
                         fds[1]);
        // The parent must drop its own write end: otherwise the read below would block for ever if
        // Xvfb ended without writing.
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        // The buffer is zeroed and one byte is held back, so the text is terminated. "99\n"
        // becomes ":99".
        const std::string display = ":" + std::string(number, strcspn(number, "\n"));
        if (got > 0 && (g_x = XOpenDisplay(display.c_str())) != nullptr) {
            // Set only after a successful connection; openbox and GTK, started later, find the
            // display through it.
            setenv("DISPLAY", display.c_str(), 1);
            return true;
        }
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reason = "Xvfb did not start";
    return false;
}

// The order matters, since each stage needs the one before it. After a false return the processes
// already started are still running, and Stop ends them.
bool Start(std::string& reason) {
    if (!StartServer(reason)) {
        return false;
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char home[] = "/tmp/brisel-gui-XXXXXX";
    if (mkdtemp(home)) {
        g_home = home;
        // Set before openbox and the window system start, to keep the user's own settings and
        // caches out of the test.
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (g_home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_home + "/cache").c_str(), 1);
    }
    // GTK could otherwise choose a running Wayland session over the X display.
    unsetenv("WAYLAND_DISPLAY");
    g_manager = Spawn({"openbox", "--sm-disable"});
    // Waits up to about 4 seconds, 200 times 20 ms.
    for (int i = 0; i < 200 && !WindowManagerReady(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WindowManagerReady()) {
        reason = "openbox did not start";
        return false;
    }
    MakeDock();
    if (!platform::window::InstallDesktopWindowSystem()) {
        reason = "the window system found no display";
        return false;
    }
    WNDCLASS c;
    c.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    c.lpfnWndProc = TestProc;
    c.className = kClass;
    RegisterClass(c);
    // The plain class shares the procedure and differs only in lacking CS_DBLCLKS.
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.className = kPlainClass;
    RegisterClass(c);
    // The work area includes the dock once the window manager has seen it.
    for (int i = 0; i < 100; ++i) {
        RECT work;
        // Compared in window pixels, without the Scale() factor that MakeDock applies. Pumping in
        // between lets the window system take in the change; the wait is limited to about 2
        // seconds.
        if (GetWorkArea(work) && work.bottom == kScreenHeight - kDockHeight) {
            break;
        }
        Pump(20);
    }
    return true;
}

void Stop() {
    if (g_x) {
        XCloseDisplay(g_x);
        g_x = nullptr;
    }
    // The manager goes first, while its server is still there. waitpid reaps each child, so no
    // zombie stays behind.
    for (pid_t pid : {g_manager, g_server}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // Cleared so that a second call cannot signal a pid the system has since given to another
    // process.
    g_manager = g_server = 0;
    if (!g_home.empty()) {
        std::system(("rm -rf '" + g_home + "'").c_str());
    }
}

Display* X() {
    return g_x;
}

std::vector<Delivered>& Log() {
    static std::vector<Delivered> log;
    return log;
}

// Returns copies in order of arrival, which later messages do not disturb. The inner break keeps
// an entry from being copied twice when a message is listed twice.
std::vector<Delivered> LogOf(HWND window, const std::vector<UINT>& messages) {
    std::vector<Delivered> out;
    for (const Delivered& d : Log()) {
        if (d.window != window) {
            continue;
        }
        for (UINT m : messages) {
            if (d.message == m) {
                out.push_back(d);
                break;
            }
        }
    }
    return out;
}

void Paint(HWND window, COLORREF colour, std::function<void(HDC, const RECT&)> painter) {
    // Stored before the redraw, because TestProc looks it up while handling the WM_PAINT that the
    // next call asks for.
    Painters()[window] = PaintSpec{colour, std::move(painter)};
    RedrawWindow(window, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

TestWindow::TestWindow(const RECT& rect, DWORD exStyle, HWND owner, const wchar_t* windowClass)
    : m_window(CreateWindowEx(exStyle, windowClass, L"test", WS_POPUP, rect.left, rect.top,
                              RectWidth(rect), RectHeight(rect), owner, nullptr)) {}

TestWindow::~TestWindow() {
    Painters().erase(m_window);
    DestroyWindow(m_window);
    // Gives the messages and X traffic of the destruction time to run before the next test step.
    Pump(30);
}

// An empty done never holds, which makes Pump run for the full time. The condition is checked once
// before any message is taken, then after each one.
bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A tick keeps GetMessage returning while nothing else happens.
    const guint tick = g_timeout_add(
        10,
        [](gpointer) -> gboolean {
            PostMessage(nullptr, WM_NULL, 0, 0);
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    bool result = done && done();
    while (!result && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        const int32_t got = GetMessage(msg, nullptr, 0, 0);
        // GetMessage has already removed the quit message here, so it is posted again for the
        // caller's own loop. The result stays false.
        if (got == 0) {
            PostQuitMessage(static_cast<int32_t>(msg.wParam));  // leave it to the test
            break;
        }
        // A negative result is an error and leaves no message to dispatch; the loop goes on until
        // the deadline.
        if (got > 0) {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
        result = done && done();
    }
    // Without this the timer would go on posting messages after the function has returned.
    g_source_remove(tick);
    return result;
}

void Pump(int milliseconds) {
    PumpUntil({}, milliseconds);
}

XView ViewOf(HWND window) {
    XView view;
    const Window xid = platform::gtk::XWindowOf(window);
    if (!xid) {
        return view;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_x, xid, &a)) {
        return view;
    }
    int x = 0;
    int y = 0;
    Window child;
    // The attributes give a position relative to the parent, which is the manager's frame once the
    // window is reparented. Translating its origin gives root coordinates: at 5,20 inside a frame
    // at 100,50 it becomes 105,70.
    XTranslateCoordinates(g_x, xid, DefaultRootWindow(g_x), 0, 0, &x, &y, &child);
    // IsViewable requires the ancestors to be mapped too, not just the window itself.
    view.viewable = a.map_state == IsViewable;
    view.rect = RECT{x, y, x + a.width, y + a.height};
    return view;
}

bool WaitForRect(HWND window, const RECT& rect) {
    // Position, size and visibility must match in the same look at the server; a passing match
    // while still unmapped does not count.
    return PumpUntil([&] {
        const XView v = ViewOf(window);
        return v.viewable && v.rect == rect;
    });
}

bool WaitViewable(HWND window, bool viewable) {
    return PumpUntil([&] { return ViewOf(window).viewable == viewable; });
}

std::vector<std::string> NetWmState(HWND window) {
    std::vector<std::string> states;
    const Window xid = platform::gtk::XWindowOf(window);
    Atom type;
    int format;
    unsigned long count = 0;
    unsigned long after;
    unsigned char* data = nullptr;
    if (xid &&
        XGetWindowProperty(g_x, xid, AtomOf("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Format 32 data arrives as longs, the size of an Atom here, so it can be read directly.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(g_x, atoms[i]);
            // The string is copied before Xlib's own buffer is freed.
            states.emplace_back(name);
            XFree(name);
        }
    }
    if (data) {
        XFree(data);
    }
    return states;
}

bool HasState(HWND window, const char* state) {
    for (const std::string& s : NetWmState(window)) {
        if (s == state) {
            return true;
        }
    }
    return false;
}

// The window manager keeps this list from bottom to top. Up to 1024 entries are read, and a failed
// or missing property gives an empty list.
std::vector<unsigned long> Stacking() {
    std::vector<unsigned long> windows;
    Atom type;
    int format;
    unsigned long count = 0;
    unsigned long after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(g_x, DefaultRootWindow(g_x), AtomOf("_NET_CLIENT_LIST_STACKING"), 0,
                           1024, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        const auto* ids = reinterpret_cast<const Window*>(data);
        windows.assign(ids, ids + count);
    }
    if (data) {
        XFree(data);
    }
    return windows;
}

bool IsAbove(HWND upper, HWND lower) {
    const std::vector<unsigned long> order = Stacking();
    int u = -1;
    int l = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == platform::gtk::XWindowOf(upper)) {
            u = static_cast<int>(i);
        }
        if (order[i] == platform::gtk::XWindowOf(lower)) {
            l = static_cast<int>(i);
        }
    }
    // In the order {A, B, C}, C is above A because 2 > 0. A window that is not in the manager's
    // list keeps -1 and makes the answer false.
    return u >= 0 && l >= 0 && u > l;
}

COLORREF ScreenPixel(int x, int y) {
    XImage* image = XGetImage(g_x, DefaultRootWindow(g_x), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        // No RGB value equals this, since RGB leaves the top byte zero.
        return 0xFFFFFFFF;
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The screen has 24 bits with red on top: 0xFF8000 gives red 255, green 128 and blue 0.
    return RGB(static_cast<uint8_t>((p >> 16) & 0xFF), static_cast<uint8_t>((p >> 8) & 0xFF),
               static_cast<uint8_t>(p & 0xFF));
}

void AskToClose(HWND window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = platform::gtk::XWindowOf(window);
    event.xclient.message_type = AtomOf("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or taskbar
    // The request goes to the root window with the substructure masks, which is how it reaches the
    // window manager; that in turn asks the window to close.
    XSendEvent(g_x, DefaultRootWindow(g_x), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Nothing here waits for a reply, so the request could otherwise stay in Xlib's buffer.
    XFlush(g_x);
}

void XDo(const std::string& arguments, bool background) {
    // In the foreground the call blocks and no messages are dispatched meanwhile; with " &" the
    // shell returns at once and the test can pump while the input arrives. The arguments pass
    // through the shell, so the caller must quote them for it.
    const std::string command = "xdotool " + arguments + (background ? " &" : "");
    if (std::system(command.c_str()) != 0) {
        // a failed xdotool shows in the test's expectations
    }
}

bool ShowPicture(HWND layered, CImage& picture, int x, int y) {
    const POINT origin;
    const SIZE size{picture.GetWidth(), picture.GetHeight()};
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    // The picture is set before the window is moved to x, y and shown, so that it does not appear
    // without its content. AC_SRC_ALPHA makes the picture's own alpha count.
    if (!UpdateLayeredWindow(layered, &origin, &size, &picture, &origin, 0, &blend, ULW_ALPHA)) {
        return false;
    }
    SetWindowPos(layered, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
}

GtkWidget* PutGreenView(HWND window, int x, int y, int width, int height) {
    GtkWidget* container = gtkbackend::GetHooks().childContainer(window);
    if (container == nullptr) {
        return nullptr;
    }
    GtkWidget* view = gtk_drawing_area_new();
    gtk_widget_set_size_request(view, width, height);
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Returning TRUE ends the handling of the draw signal.
    g_signal_connect(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
                         cairo_set_source_rgb(cr, 0, 1, 0);
                         cairo_paint(cr);
                         return gboolean{TRUE};
                     }),
                     nullptr);
    // The container takes over the floating reference, so the caller gets a borrowed pointer.
    gtk_fixed_put(GTK_FIXED(container), view, x, y);
    gtk_widget_show(view);
    return view;
}

bool WaitForActiveTitle(const std::string& title, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // At least one query is made, even with a time of 0. Messages are not pumped here, so whatever
    // activation needs from this process must be handled beforehand.
    do {
        std::string name;
        if (FILE* out = popen("xdotool getactivewindow getwindowname 2>/dev/null", "r")) {
            char buffer[256];
            // Longer output arrives in pieces of up to 255 characters and is joined.
            while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
                name += buffer;
            }
            pclose(out);
        }
        // xdotool ends the name with a newline, so the match is exact, not a prefix.
        if (name == title + "\n") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace desktop
