// Port: notification-area (tray) icons, in the shape the game window is written against: a
// record naming the window, the icon's number, the callback message and the tip, handed to
// Shell_NotifyIcon with NIM_ADD, NIM_MODIFY or NIM_DELETE.
//
// While an icon is shown, the mouse on it reaches its window as the callback message, posted
// with wParam = the icon's number and lParam = the mouse message: WM_LBUTTONUP for a left
// click, WM_LBUTTONDBLCLK and then WM_LBUTTONUP for the second click of a double click,
// WM_RBUTTONUP for a right click (or the desktop's request for the icon's context menu),
// WM_MBUTTONUP for a middle click.
//
// A shown icon may also carry a menu that the desktop draws itself (panels that open only an
// item's exported menu and never ask the program); a choice there reaches the icon's window as
// WM_COMMAND with the command in wParam and lParam 0, as a menu without TPM_RETURNCMD reports.
//
// As with the window port, one process-wide ITraySystem serves the calls (SetTraySystem installs
// the Linux backend, DesktopTraySystem, at start-up, or a recording fake in tests); the inert
// default reports failure. Every call runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace port {

// An icon handle is the number of an icon resource (res/icon/<id>*.png); 0 is none.
using HICON = uint32_t;

// Shell_NotifyIcon messages.
inline constexpr DWORD NIM_ADD = 0x00000000;
inline constexpr DWORD NIM_MODIFY = 0x00000001;
inline constexpr DWORD NIM_DELETE = 0x00000002;

// Which fields of the record count.
inline constexpr UINT NIF_MESSAGE = 0x00000001;
inline constexpr UINT NIF_ICON = 0x00000002;
inline constexpr UINT NIF_TIP = 0x00000004;

// The record's size as current systems define it.
inline constexpr DWORD NOTIFYICONDATAW_SIZE = 956;

struct NOTIFYICONDATAW {
    DWORD cbSize = NOTIFYICONDATAW_SIZE;
    // The window and the number that together name the icon.
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = 0;
    std::wstring szTip;
};

// One command of an icon's menu.
struct TrayMenuItem {
    UINT command = 0;
    std::wstring text;
    bool operator==(const TrayMenuItem&) const = default;
};

class ITraySystem {
public:
    virtual ~ITraySystem() = default;

    // NIM_ADD shows a new icon: false when the window already has one of that number, or when
    // the desktop has no notification area. NIM_MODIFY changes the fields its flags name.
    // NIM_DELETE removes the icon. Each returns whether it succeeded.
    virtual bool NotifyIcon(DWORD /*message*/, const NOTIFYICONDATAW& /*data*/) { return false; }

    // Replaces the menu of the window's icon of that number with a copy of items (none takes
    // it away). False when there is no such icon or the desktop offers no such menus.
    virtual bool SetIconMenu(HWND /*window*/, UINT /*id*/,
                             const std::vector<TrayMenuItem>& /*items*/) {
        return false;
    }
};

}  // namespace port

namespace platform::tray {
inline port::ITraySystem& InertSystem() {
    static port::ITraySystem none;
    return none;
}
inline port::ITraySystem*& CurrentSystem() {
    static port::ITraySystem* current = &InertSystem();
    return current;
}

// The Linux backend (brisel_backend_window): a StatusNotifierItem on the session bus where a
// StatusNotifierWatcher runs, an XEmbed icon in the X system tray otherwise.
port::ITraySystem& DesktopTraySystem();
}  // namespace platform::tray

namespace port {

// The system in use; never null.
inline ITraySystem& TraySystem() {
    return *platform::tray::CurrentSystem();
}
// Installs a system (null restores the inert default) and returns the one it replaces.
inline ITraySystem* SetTraySystem(ITraySystem* system) {
    ITraySystem* previous = platform::tray::CurrentSystem();
    platform::tray::CurrentSystem() = system ? system : &platform::tray::InertSystem();
    return previous;
}

inline bool Shell_NotifyIcon(DWORD message, const NOTIFYICONDATAW* data) {
    return data != nullptr && TraySystem().NotifyIcon(message, *data);
}

// Hands the commands of popup (its plain items; submenus are left out) to the icon the record
// names, as its desktop-drawn menu.
inline bool Shell_SetNotifyIconMenu(const NOTIFYICONDATAW* data, HMENU popup) {
    if (data == nullptr) {
        return false;
    }
    std::vector<TrayMenuItem> items;
    if (popup) {
        for (const MenuObject::Item& item : popup->items) {
            if (!item.popup) {
                items.push_back({item.command, item.text});
            }
        }
    }
    return TraySystem().SetIconMenu(data->hWnd, data->uID, items);
}

// The program's icon resource id, or 0 when it has none.
inline HICON LoadIcon(HINSTANCE /*the program's own resources*/, uint32_t id) {
    return platform::resources::FindIcon(id) ? id : 0;
}

}  // namespace port

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
