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
#include "platform/win32/system.h"

#include <map>

#include "platform/win32/tray_win32.h"

namespace platform::tray {
namespace {

using platform::win32::ToSystem;

class Win32TraySystem final : public port::ITraySystem {
public:
    ~Win32TraySystem() override {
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
        return ::Shell_NotifyIconW(message, &record) != FALSE;
    }

    // The notification area of Windows draws no menus of its own: a right click reaches the
    // icon's window as WM_RBUTTONUP, and the program shows its menu with TrackPopupMenu. So
    // there is nothing to hand over; false tells the caller so.
    bool SetIconMenu(port::HWND, port::UINT, const std::vector<port::TrayMenuItem>&) override {
        return false;
    }

private:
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
};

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
    static Win32TraySystem system;
    return system;
}

}  // namespace platform::tray
