// What tiling window managers are told about each of the program's windows.
#include <gtest/gtest.h>

#include "platform/gtk/window_roles.h"

namespace {

using platform::gtk::ManagedType;
using platform::gtk::ManagerHints;
using platform::gtk::ManagerHintsFor;

TEST(ManagerHints, OwnedWindowsAreDialogsAndPicturesKeepTheirSize) {
    struct Case {
        const char* window;
        bool owned;
        DWORD exStyle;
        ManagerHints hints;
    };
    const Case cases[] = {
        // The background: a picture with alpha, in the taskbar; it floats at its size.
        {"background", false, WS_EX_LAYERED | WS_EX_APPWINDOW, {ManagedType::kNormal, true}},
        // The login window: colour-keyed over its owner, never in the taskbar.
        {"login",
         true,
         WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
         {ManagedType::kDialog, true}},
        // The social login window: owned, sized by the player at its edges.
        {"social login", true, 0, {ManagedType::kDialog, false}},
        // The game window: the only one a tiling window manager may tile.
        {"game", false, 0, {ManagedType::kNormal, false}},
        {"game, top-most", false, WS_EX_TOPMOST | WS_EX_APPWINDOW, {ManagedType::kNormal, false}},
        // A window that stops being layered gets its own size back.
        {"owned tool window", true, WS_EX_TOOLWINDOW, {ManagedType::kDialog, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ManagerHintsFor(c.owned, c.exStyle), c.hints) << c.window;
    }
}

}  // namespace
