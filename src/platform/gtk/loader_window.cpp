// The program's side of the window port. A run that shows windows loads the window backend
// (GTK on X11) from libbrisel-gui.so; the silent runs get the small message-only system
// below, so they never bind GTK and its libraries at all.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/message_box.h"
#include "platform/gtk/gui_module.h"
#include "platform/menu.h"
#include "platform/tray.h"
#include "platform/window_backend.h"

namespace gtkbackend {
namespace {

// The kernel resolves /proc/self/exe to the running binary, so the result does not depend on the
// working directory. readlink adds no terminator, hence the explicit length. The last slash is
// kept: "/opt/x/brisel" gives "/opt/x/", ready for a file name to be appended.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

// Returns the handle of the first candidate that loads, or null after printing the collected
// reasons. The handle is not closed here, and flags go to dlopen unchanged.
void* OpenProgramModule(const char* file, int flags) {
    const std::string folder = ProgramFolder();
    // Beside the program in the build tree, in the program's library folder once installed.
    const std::string candidates[] = {folder + file, folder + BRISEL_MODULES_FROM_BINDIR + file};
    std::string errors;
    for (const std::string& path : candidates) {
        // An absent candidate is skipped silently, so the message gives reasons only for files
        // that exist but would not load. When neither exists, it ends after "cannot be loaded".
        if (access(path.c_str(), F_OK) != 0) {
            continue;
        }
        if (void* module = dlopen(path.c_str(), flags)) {
            return module;
        }
        // dlerror hands out the latest failure once and then forgets it, so its answer is kept in
        // a variable rather than asked for twice.
        const char* error = dlerror();
        errors += error != nullptr ? error : path.c_str();
    }
    std::fprintf(stderr, "brisel: %s cannot be loaded%s%s\n", file, errors.empty() ? "" : ": ",
                 errors.c_str());
    return nullptr;
}

namespace {

const GuiModuleTable* LoadGui() {
    // The initializer runs once even if several threads arrive together; the others wait for it. A
    // failure is remembered too: null stays the answer, nothing is retried and the message is not
    // repeated, so the window, tray and menu functions below all see the same outcome.
    static const GuiModuleTable* table = [] {
        // Global: the web module binds to the window backend's hooks in it.
        void* module = OpenProgramModule(kGuiModuleFile, RTLD_NOW | RTLD_GLOBAL);
        if (module == nullptr) {
            return static_cast<const GuiModuleTable*>(nullptr);
        }
        using Entry = const GuiModuleTable* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, kGuiModuleEntry));
        const GuiModuleTable* found = entry != nullptr ? entry() : nullptr;
        // The size is compared before any function pointer in the table is used. A table built
        // from a different layout could hold its pointers at other offsets, and calling through
        // them would jump anywhere.
        if (found == nullptr || found->size != sizeof(GuiModuleTable)) {
            std::fprintf(stderr, "brisel: %s is not a module of this build\n", kGuiModuleFile);
            return static_cast<const GuiModuleTable*>(nullptr);
        }
        return found;  // stays loaded for the life of the process
    }();
    return table;
}

// Windows that only receive messages: classes, records with their styles and text, a queue
// that any thread may post to, and the loop's side of it. Nothing is ever visible.
class MessageWindowSystem : public IWindowSystem {
public:
    bool RegisterClass(const WNDCLASS& c) override {
        // A name can be registered once; a second attempt fails and leaves the first procedure in
        // place.
        if (c.className.empty() || !c.lpfnWndProc || m_classes.count(c.className) != 0) {
            return false;
        }
        m_classes[c.className] = c.lpfnWndProc;
        return true;
    }

    HWND CreateWindowEx(DWORD exStyle, const std::wstring& className, const std::wstring& title,
                        DWORD style, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/,
                        int32_t /*height*/, HWND parent, HINSTANCE /*instance*/) override {
        const auto found = m_classes.find(className);
        if (found == m_classes.end() || (parent != nullptr && Find(parent) == nullptr)) {
            return nullptr;
        }
        // Handles are counted, not addresses: the first is 0x40004, the next 0x40008. The counter
        // only goes up, so a message still queued for a destroyed window does not reach a newer
        // one.
        m_next += 4;
        const HWND handle = reinterpret_cast<HWND>(m_next);
        m_windows[handle] =
            Record{found->second, parent, title, static_cast<LONG>(style & ~WS_VISIBLE),
                   static_cast<LONG>(exStyle)};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_live.push_back(handle);
        }
        // The record and the m_live entry exist before WM_CREATE, so the procedure can already use
        // its handle and post to it. The lock is released by then, because PostMessage takes the
        // same non-recursive mutex. An answer of -1 undoes the creation, WM_DESTROY included.
        if (found->second(handle, WM_CREATE, 0, 0) == -1) {
            DestroyWindow(handle);
            return nullptr;
        }
        // The procedure may have destroyed the window during WM_CREATE without answering -1.
        return Find(handle) != nullptr ? handle : nullptr;
    }

    // Works depth first: owned windows go first, then this one gets WM_DESTROY, then its record is
    // erased. Its text, styles and owner can therefore still be read while WM_DESTROY is handled.
    bool DestroyWindow(HWND window) override {
        Record* w = Find(window);
        if (w == nullptr) {
            return false;
        }
        // A procedure that calls DestroyWindow again from WM_DESTROY ends here, so there is no
        // endless recursion and no second WM_DESTROY.
        if (w->destroying) {
            return true;
        }
        w->destroying = true;
        // The handles are collected first because each recursive call erases from m_windows, which
        // could invalidate the iterator of a loop still running over it.
        std::vector<HWND> owned;
        for (const auto& [handle, record] : m_windows) {
            if (record.owner == window) {
                owned.push_back(handle);
            }
        }
        for (HWND handle : owned) {
            DestroyWindow(handle);
        }
        if ((w = Find(window)) != nullptr) {
            w->procedure(window, WM_DESTROY, 0, 0);
        }
        {
            // From here on posts to the window fail. Messages already queued for it stay in the
            // queue; SendMessage no longer finds the handle and answers 0.
            std::lock_guard<std::mutex> lock(m_lock);
            std::erase(m_live, window);
        }
        m_windows.erase(window);
        return true;
    }

    bool IsWindow(HWND window) override { return Find(window) != nullptr; }
    HWND GetParent(HWND window) override {
        const Record* w = Find(window);
        return w != nullptr ? w->owner : nullptr;
    }
    bool SetWindowText(HWND window, const std::wstring& text) override {
        Record* w = Find(window);
        if (w != nullptr) {
            w->text = text;
        }
        return w != nullptr;
    }
    std::wstring GetWindowText(HWND window) override {
        const Record* w = Find(window);
        return w != nullptr ? w->text : std::wstring();
    }
    LONG GetWindowLong(HWND window, int32_t index) override {
        const Record* w = Find(window);
        if (w == nullptr) {
            return 0;
        }
        return index == GWL_STYLE ? w->style : index == GWL_EXSTYLE ? w->exStyle : 0;
    }
    LONG SetWindowLong(HWND window, int32_t index, LONG value) override {
        Record* w = Find(window);
        if (w == nullptr || (index != GWL_STYLE && index != GWL_EXSTYLE)) {
            return 0;
        }
        LONG& field = index == GWL_STYLE ? w->style : w->exStyle;
        const LONG previous = field;
        // The visible bit is dropped here as it is at creation, so a caller reading the style back
        // does not see a visible window.
        field = index == GWL_STYLE ? (value & ~static_cast<LONG>(WS_VISIBLE)) : value;
        return previous;
    }

    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Posting threads check m_live because m_windows belongs to the loop thread. A null window
        // is accepted: the loop receives the message, and dispatching it does nothing.
        if (window != nullptr && std::find(m_live.begin(), m_live.end(), window) == m_live.end()) {
            return false;
        }
        MSG posted;
        posted.hwnd = window;
        posted.message = message;
        posted.wParam = wParam;
        posted.lParam = lParam;
        m_queue.push_back(posted);
        m_posted.notify_one();
        return true;
    }
    LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        const Record* w = Find(window);
        return w != nullptr ? w->procedure(window, message, wParam, lParam) : 0;
    }
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM /*wParam*/,
                          LPARAM /*lParam*/) override {
        if (message == WM_CLOSE) {
            DestroyWindow(window);
        }
        return 0;
    }
    void PostQuitMessage(int32_t exitCode) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Quit is a flag and not a queue entry, so it cannot overtake posted messages. A second
        // call before the loop has seen the first replaces the exit code.
        m_quit = true;
        m_exitCode = exitCode;
        m_posted.notify_one();
    }
    // Blocks until there is something to return: 1 with a message, 0 with WM_QUIT. The window and
    // range filters are ignored.
    int32_t GetMessage(MSG& message, HWND /*window*/, UINT /*first*/, UINT /*last*/) override {
        std::unique_lock<std::mutex> lock(m_lock);
        // Posted messages first, in order; the quit message once the queue is empty.
        m_posted.wait(lock, [this] { return !m_queue.empty() || m_quit; });
        if (!m_queue.empty()) {
            message = m_queue.front();
            m_queue.pop_front();
            return 1;
        }
        // Cleared so that a later loop waits again and does not end at once.
        m_quit = false;
        message = MSG();
        message.message = WM_QUIT;
        message.wParam = static_cast<WPARAM>(m_exitCode);
        return 0;
    }
    LRESULT DispatchMessage(const MSG& message) override {
        return SendMessage(message.hwnd, message.message, message.wParam, message.lParam);
    }
    int32_t MessageBox(HWND /*window*/, const std::wstring& /*text*/,
                       const std::wstring& /*caption*/, UINT type) override {
        // Nobody can answer: the default button answers.
        return platform::common::MessageBoxDefaultAnswer(type);
    }

private:
    struct Record {
        WNDPROC procedure;
        HWND owner;
        std::wstring text;
        LONG style;
        LONG exStyle;
        bool destroying = false;
    };

    Record* Find(HWND window) {
        const auto it = window != nullptr ? m_windows.find(window) : m_windows.end();
        return it == m_windows.end() ? nullptr : &it->second;
    }

    // Loop thread only.
    std::map<std::wstring, WNDPROC> m_classes;
    std::map<HWND, Record> m_windows;
    uintptr_t m_next = 0x40000;
    // Any thread, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_posted;
    // Mirrors the keys of m_windows for PostMessage; creation and destruction must update both.
    std::vector<HWND> m_live;
    std::deque<MSG> m_queue;
    bool m_quit = false;
    int32_t m_exitCode = 0;
};

}  // namespace
}  // namespace gtkbackend

namespace platform::window {

// False covers both a module that did not load and an installer that reported failure.
bool InstallDesktopWindowSystem() {
    const gtkbackend::GuiModuleTable* table = gtkbackend::LoadGui();
    return table != nullptr && table->installGtkWindowSystem();
}

const wchar_t* NoDesktopWindowsLine() {
    return L"brisel: cannot open the display (is DISPLAY set?)\n";
}

void InstallMessageWindowSystem() {
    // One object serves repeated calls, so windows and classes survive a second install.
    static auto* system = new gtkbackend::MessageWindowSystem;  // lives as long as the process
    SetWindowSystem(system);
}

}  // namespace platform::window

namespace platform::tray {

ITraySystem& DesktopTraySystem() {
    // Stands in when the module did not load, so callers get a usable reference in either case.
    static ITraySystem none;
    const gtkbackend::GuiModuleTable* table = gtkbackend::LoadGui();
    return table != nullptr ? table->desktopTraySystem() : none;
}

}  // namespace platform::tray

namespace platform::menu {

IMenuSystem& DesktopMenuSystem() {
    static IMenuSystem none;
    const gtkbackend::GuiModuleTable* table = gtkbackend::LoadGui();
    return table != nullptr ? table->desktopMenuSystem() : none;
}

}  // namespace platform::menu
