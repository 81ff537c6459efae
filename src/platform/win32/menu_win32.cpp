// The menu port over the system's popup menus: the port's plain menu is built into a system
// menu for the length of one TrackPopupMenuEx call.
//
// A menu shown for a window that is not in the foreground (the tray icon's hidden window, the
// usual case) would not close on a click elsewhere, so the owner is brought to the foreground
// first, and a WM_NULL posted to it afterwards lets the menu's own loop end cleanly before the
// next one opens. The choice always comes back as TPM_RETURNCMD returns it; the port itself
// posts WM_COMMAND when the caller did not ask for the command.
#include "platform/win32/dpi_scale.h"
#include "platform/win32/system.h"
#include "platform/win32/window_dpi.h"

namespace platform::menu {
namespace {

using platform::win32::ToSystem;

// The alignment and button flags the port knows; they have the system's values (the names
// here are the SDK's).
constexpr UINT kPassedFlags =
    TPM_RIGHTBUTTON | TPM_CENTERALIGN | TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_BOTTOMALIGN;

// A system popup with the menu's items, submenus included; null when one cannot be made.
::HMENU Build(const port::MenuObject& menu, int depth) {
    if (depth > 16) {
        return nullptr;  // deeper than any menu of the program; a cycle otherwise
    }
    ::HMENU popup = ::CreatePopupMenu();
    if (!popup) {
        return nullptr;
    }
    for (const port::MenuObject::Item& item : menu.items) {
        bool added;
        if (item.popup) {
            ::HMENU sub = Build(*item.popup, depth + 1);
            added = sub && ::AppendMenuW(popup, MF_STRING | MF_POPUP,
                                         reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
            if (sub && !added) {
                ::DestroyMenu(sub);
            }
        } else {
            added = ::AppendMenuW(popup, MF_STRING, item.command, item.text.c_str()) != FALSE;
        }
        if (!added) {
            ::DestroyMenu(popup);
            return nullptr;
        }
    }
    return popup;
}

class Win32MenuSystem final : public port::IMenuSystem {
public:
    port::UINT TrackPopup(const port::MenuObject& popup, port::UINT flags, port::POINT point,
                          port::HWND owner) override {
        ::HWND window = ToSystem(owner);
        // The system's menus need a window of this thread to own them.
        if (popup.items.empty() || !::IsWindow(window)) {
            return 0;
        }
        ::HMENU menu = Build(popup, 0);
        if (!menu) {
            return 0;
        }
        ::SetForegroundWindow(window);
        // The point is in the forms' logical pixels.
        const port::POINT at =
            platform::win32::dpi::ToPhysical(point, platform::win32::WindowDpi(window));
        const BOOL chosen =
            ::TrackPopupMenuEx(menu, (flags & kPassedFlags) | TPM_RETURNCMD | TPM_NONOTIFY, at.x,
                               at.y, window, nullptr);
        ::PostMessageW(window, WM_NULL, 0, 0);
        ::DestroyMenu(menu);  // and its submenus
        return chosen > 0 ? static_cast<port::UINT>(chosen) : 0;
    }
};

}  // namespace

port::IMenuSystem& DesktopMenuSystem() {
    static Win32MenuSystem system;
    return system;
}

}  // namespace platform::menu
