// Port: popup menus, in the shape the game window is written against. A menu is loaded from
// the program's menu resources (res/menus.txt) or built item by item; TrackPopupMenu shows a
// popup at a point on the screen and, with TPM_RETURNCMD, blocks until the user chooses an
// item or dismisses the menu (Escape, a click elsewhere), returning the item's command or 0.
// Without TPM_RETURNCMD the chosen command is posted to the owner as WM_COMMAND.
//
// Menus are plain data here; only showing one needs the desktop. One process-wide IMenuSystem
// does that (SetMenuSystem installs the Linux backend, DesktopMenuSystem, at start-up, or a
// fake in tests); the inert default dismisses every menu at once. Everything runs on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/window.h"

namespace port {

struct MenuObject {
    struct Item {
        UINT command = 0;
        std::wstring text;
        // Owned by this menu until removed.
        MenuObject* popup = nullptr;
    };
    std::vector<Item> items;
};
using HMENU = MenuObject*;

// AppendMenu and RemoveMenu flags.
inline constexpr UINT MF_STRING = 0x00000000;
inline constexpr UINT MF_BYCOMMAND = 0x00000000;
inline constexpr UINT MF_POPUP = 0x00000010;
inline constexpr UINT MF_BYPOSITION = 0x00000400;

// TrackPopupMenu flags. The point is the menu's top-left corner unless an alignment says
// otherwise; the desktop moves the menu where it would leave the screen.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class IMenuSystem {
public:
    virtual ~IMenuSystem() = default;

    // Shows popup's items (a popup item as a submenu) with the flags' alignment at point on
    // the screen and waits: the chosen item's command, or 0 when the menu was dismissed or
    // could not be shown.
    virtual UINT TrackPopup(const MenuObject& /*popup*/, UINT /*flags*/, POINT /*point*/,
                            HWND /*owner*/) {
        return 0;
    }
};

}  // namespace port

namespace platform::menu {
inline port::IMenuSystem& InertSystem() {
    static port::IMenuSystem none;
    return none;
}
inline port::IMenuSystem*& CurrentSystem() {
    static port::IMenuSystem* current = &InertSystem();
    return current;
}

// The Linux backend (brisel_backend_window): GTK menus.
port::IMenuSystem& DesktopMenuSystem();
}  // namespace platform::menu

namespace port {

// The system in use; never null.
inline IMenuSystem& MenuSystem() {
    return *platform::menu::CurrentSystem();
}
// Installs a system (null restores the inert default) and returns the one it replaces.
inline IMenuSystem* SetMenuSystem(IMenuSystem* system) {
    IMenuSystem* previous = platform::menu::CurrentSystem();
    platform::menu::CurrentSystem() = system ? system : &platform::menu::InertSystem();
    return previous;
}

inline HMENU CreateMenu() {
    return new MenuObject;
}
inline HMENU CreatePopupMenu() {
    return new MenuObject;
}

// Destroys the menu and the popups it still holds.
inline bool DestroyMenu(HMENU menu) {
    if (!menu) {
        return false;
    }
    for (MenuObject::Item& item : menu->items) {
        DestroyMenu(item.popup);
    }
    delete menu;
    return true;
}

// With MF_POPUP, item is a popup menu (an HMENU) that the menu then owns; otherwise it is the
// item's command.
inline bool AppendMenu(HMENU menu, UINT flags, uintptr_t item, const std::wstring& text) {
    if (!menu) {
        return false;
    }
    MenuObject::Item entry;
    entry.text = text;
    if (flags & MF_POPUP) {
        entry.popup = reinterpret_cast<HMENU>(item);
        if (!entry.popup) {
            return false;
        }
    } else {
        entry.command = static_cast<UINT>(item);
    }
    menu->items.push_back(std::move(entry));
    return true;
}

// Menu resource id: a menu bar whose items are the resource's popups, or null.
inline HMENU LoadMenu(HINSTANCE /*the program's own resources*/, uint32_t id) {
    platform::resources::Menu resource;
    if (!platform::resources::LoadMenu(id, resource)) {
        return nullptr;
    }
    auto bar = std::make_unique<MenuObject>();
    for (const platform::resources::MenuPopup& popup : resource.popups) {
        auto sub = std::make_unique<MenuObject>();
        for (const platform::resources::MenuItem& item : popup.items) {
            sub->items.push_back({item.command, item.text, nullptr});
        }
        bar->items.push_back({0, popup.caption, sub.release()});
    }
    return bar.release();
}

inline int32_t GetMenuItemCount(HMENU menu) {
    return menu ? static_cast<int32_t>(menu->items.size()) : -1;
}

// The popup at position, still owned by menu; null when there is none.
inline HMENU GetSubMenu(HMENU menu, int32_t position) {
    if (!menu || position < 0 || position >= GetMenuItemCount(menu)) {
        return nullptr;
    }
    return menu->items[static_cast<size_t>(position)].popup;
}

// The command of the item at position; 0xFFFFFFFF for a popup or no item.
inline UINT GetMenuItemID(HMENU menu, int32_t position) {
    if (!menu || position < 0 || position >= GetMenuItemCount(menu) ||
        menu->items[static_cast<size_t>(position)].popup) {
        return 0xFFFFFFFF;
    }
    return menu->items[static_cast<size_t>(position)].command;
}

// Takes an item out of the menu without destroying its popup, which the caller then owns.
// MF_BYPOSITION: item is a position; otherwise the first item with that command.
inline bool RemoveMenu(HMENU menu, UINT item, UINT flags) {
    if (!menu) {
        return false;
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const bool match = (flags & MF_BYPOSITION)
                               ? i == item
                               : (!menu->items[i].popup && menu->items[i].command == item);
        if (match) {
            menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Shows popup at (x, y) on the screen for owner. With TPM_RETURNCMD: the chosen command, 0
// when dismissed. Otherwise: WM_COMMAND (the command in wParam's low word) is posted to owner
// and the result is whether an item was chosen. reserved and rect are not used.
inline int32_t TrackPopupMenu(HMENU popup, UINT flags, int32_t x, int32_t y, int32_t /*reserved*/,
                              HWND owner, const RECT* /*rect*/) {
    if (!popup) {
        return 0;
    }
    const UINT command = MenuSystem().TrackPopup(*popup, flags, POINT{x, y}, owner);
    if (flags & TPM_RETURNCMD) {
        return static_cast<int32_t>(command);
    }
    if (command == 0) {
        return 0;
    }
    if (!(flags & TPM_NONOTIFY)) {
        port::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(command), 0), 0);
    }
    return 1;
}

}  // namespace port

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
