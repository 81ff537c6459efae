// The tray port over Shell_NotifyIconW.
//
// Icons are added in the classic form (no NIM_SETVERSION): the shell then posts the icon's
// callback message with wParam = the icon's number and lParam = the mouse message itself, which
// is what the port promises, so nothing is translated. (Version 4 would pack the event and the
// number into lParam and put the anchor point in wParam.) The shell also posts the messages the
// port leaves out (WM_MOUSEMOVE, the button-down messages); the game window ignores them.
//
// The picture is the program's icon resource of the record's number at the size the
// notification area draws (the small icon size); without such a resource (a build without the
// resource script) the system's application icon stands in, so the icon can still be found
// and clicked.
//
// When Explorer starts again (after a crash or an update) the notification area is new and
// empty; it broadcasts "TaskbarCreated" to the top-level windows. The backend keeps the last
// record of every icon it shows and a hidden top-level window of its own that listens for the
// broadcast, and adds the icons again, so the player's icon comes back without the forms
// knowing.
#include "platform/win32/system.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "platform/win32/tray_win32.h"

namespace platform::tray {
namespace {

using platform::win32::ToSystem;

class Win32TraySystem final : public port::ITraySystem {
public:
    ~Win32TraySystem() override {
        if (m_listener) {
            ::DestroyWindow(m_listener);
        }
        for (auto& [id, icon] : m_icons) {
            ::DestroyIcon(icon);
        }
    }

    bool NotifyIcon(port::DWORD message, const port::NOTIFYICONDATAW& data) override {
        if (message != NIM_ADD && message != NIM_MODIFY && message != NIM_DELETE) {
            return false;
        }
        ::NOTIFYICONDATAW record{};
        record.cbSize = sizeof record;
        record.hWnd = ToSystem(data.hWnd);
        record.uID = data.uID;
        if (message != NIM_DELETE) {
            record.uFlags = data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
            record.uCallbackMessage = data.uCallbackMessage;
            if (record.uFlags & NIF_ICON) {
                record.hIcon = Icon(data.hIcon);
            }
            if (record.uFlags & NIF_TIP) {
                CopyTip(data.szTip, record.szTip);
            }
        }
        const bool done = ::Shell_NotifyIconW(message, &record) != FALSE;
        // A change or removal counts even when the shell, gone for a moment, refused it: the
        // icon comes back as the program last wanted it, or not at all. An icon comes back only
        // when its first adding succeeded, as the caller was told.
        if (done || message != NIM_ADD) {
            Remember(message, record);
        }
        return done;
    }

    // Adds every icon shown again, as last set; after the shell's notification area was made
    // anew.
    void AddAgain() {
        for (auto& [key, record] : m_shown) {
            ::Shell_NotifyIconW(NIM_ADD, &record);
        }
    }

    // The notification area of Windows draws no menus of its own: a right click reaches the
    // icon's window as WM_RBUTTONUP, and the program shows its menu with TrackPopupMenu. So
    // there is nothing to hand over; false tells the caller so.
    bool SetIconMenu(port::HWND, port::UINT, const std::vector<port::TrayMenuItem>&) override {
        return false;
    }

private:
    using Key = std::pair<::HWND, ::UINT>;

    void Remember(port::DWORD message, const ::NOTIFYICONDATAW& record) {
        const Key key{record.hWnd, record.uID};
        if (message == NIM_DELETE) {
            m_shown.erase(key);
            return;
        }
        if (message == NIM_ADD) {
            m_shown[key] = record;
            Listen();
            return;
        }
        const auto found = m_shown.find(key);
        if (found == m_shown.end()) {
            return;  // an icon someone else added
        }
        ::NOTIFYICONDATAW& kept = found->second;
        if (record.uFlags & NIF_MESSAGE) {
            kept.uCallbackMessage = record.uCallbackMessage;
        }
        if (record.uFlags & NIF_ICON) {
            kept.hIcon = record.hIcon;
        }
        if (record.uFlags & NIF_TIP) {
            std::copy(std::begin(record.szTip), std::end(record.szTip), std::begin(kept.szTip));
        }
        kept.uFlags |= record.uFlags;
    }

    // The listener for the shell's new start: broadcasts reach top-level windows only, so it is
    // a hidden pop-up rather than a message-only window. It lives on the thread that added the
    // first icon, whose message loop serves it.
    void Listen() {
        if (m_listener) {
            return;
        }
        s_taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = ListenerProcedure;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"BriselTrayListener";
        ::RegisterClassExW(&type);
        m_listener = ::CreateWindowExW(WS_EX_TOOLWINDOW, type.lpszClassName, L"", WS_POPUP, 0, 0, 0,
                                       0, nullptr, nullptr, type.hInstance, nullptr);
        if (m_listener && s_taskbarCreated != 0) {
            // An elevated client would otherwise not hear the shell of the ordinary user.
            ::ChangeWindowMessageFilterEx(m_listener, s_taskbarCreated, MSGFLT_ALLOW, nullptr);
        }
    }

    static ::LRESULT CALLBACK ListenerProcedure(::HWND window, ::UINT message, ::WPARAM wParam,
                                                ::LPARAM lParam);

    // Icons are kept for the process's life: the shell draws from the handle while the icon is
    // shown, and there is one picture per resource number.
    ::HICON Icon(port::HICON id) {
        auto found = m_icons.find(id);
        if (found != m_icons.end()) {
            return found->second;
        }
        ::HICON icon = LoadTrayIcon(id);
        if (!icon) {
            return ::LoadIconW(nullptr, IDI_APPLICATION);  // shared: never destroyed
        }
        m_icons.emplace(id, icon);
        return icon;
    }

    template <size_t N>
    static void CopyTip(const std::wstring& tip, wchar_t (&out)[N]) {
        const size_t n = tip.size() < N - 1 ? tip.size() : N - 1;
        tip.copy(out, n);
        out[n] = L'\0';
    }

    std::map<port::HICON, ::HICON> m_icons;
    std::map<Key, ::NOTIFYICONDATAW> m_shown;
    ::HWND m_listener = nullptr;
    static ::UINT s_taskbarCreated;
};

::UINT Win32TraySystem::s_taskbarCreated = 0;

Win32TraySystem& TheSystem() {
    static Win32TraySystem system;
    return system;
}

::LRESULT CALLBACK Win32TraySystem::ListenerProcedure(::HWND window, ::UINT message,
                                                      ::WPARAM wParam, ::LPARAM lParam) {
    if (message == s_taskbarCreated && s_taskbarCreated != 0) {
        TheSystem().AddAgain();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

::HICON LoadTrayIcon(port::HICON id) {
    if (id == 0 || id > 0xFFFF) {
        return nullptr;
    }
    return static_cast<::HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                             IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                             ::GetSystemMetrics(SM_CYSMICON), 0));
}

port::ITraySystem& DesktopTraySystem() {
    return TheSystem();
}

}  // namespace platform::tray
