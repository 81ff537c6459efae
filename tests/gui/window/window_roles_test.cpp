// What tiling window managers are told about each of the program's windows.
#include <gtest/gtest.h>

#include "platform/gtk/window_roles.h"

namespace {

using platform::gtk::AnswerMinimise;
using platform::gtk::AnswerPlacement;
using platform::gtk::ManagedType;
using platform::gtk::ManagerHints;
using platform::gtk::ManagerHintsFor;
using platform::gtk::MinimiseAnswer;
using platform::gtk::MinimiseFacts;
using platform::gtk::PlacementAnswer;
using platform::gtk::PlacementReply;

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

TEST(PlacementReplies, ASizeGivenAtAnotherPlaceIsAskedAgainOnce) {
    struct Case {
        const char* reply;
        PlacementReply facts;
        PlacementAnswer answer;
    };
    // tellsPosition, askedSize, askedPosition, earlierRequest, askedAgain, recent, dragged
    const Case cases[] = {
        {"as asked", {true, true, true, false, false, true, false}, PlacementAnswer::kTake},
        // KWin, leaving the full-screen state it gave a frameless window covering the screen,
        // puts the window back at its old place with the new size.
        {"size given, place kept",
         {true, true, false, false, false, true, false},
         PlacementAnswer::kAskAgain},
        {"refused a second time",
         {true, true, false, false, true, true, false},
         PlacementAnswer::kTake},
        // A real event of a reparented window tells the frame's place, not the window's.
        {"real event in a frame",
         {false, true, false, false, false, true, false},
         PlacementAnswer::kTake},
        // Another size: a tile, or the window manager's own size, which it keeps.
        {"another size", {true, false, false, false, false, true, false}, PlacementAnswer::kTake},
        {"another size at the asked place",
         {true, false, true, false, false, true, false},
         PlacementAnswer::kTake},
        // Long after the placement the player or the window manager moved it.
        {"moved later", {true, true, false, false, false, false, false}, PlacementAnswer::kTake},
        // The program moved it step by step (the background carrying the login window): an
        // event of an earlier step is on its way, not a refusal.
        {"an earlier step", {true, true, false, true, false, true, false}, PlacementAnswer::kTake},
        {"the player's drag",
         {true, true, false, false, false, true, true},
         PlacementAnswer::kTake},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerPlacement(c.facts), c.answer) << c.reply;
    }
}

TEST(MinimiseAnswers, AWindowTheWindowManagerKeepsUpComesBackWithItsOwnedWindows) {
    struct Case {
        const char* minimise;
        MinimiseFacts facts;
        MinimiseAnswer answer;
    };
    // stands, managerMinimised, shown
    const Case cases[] = {
        // openbox and xfwm4 unmap a minimised window; mutter and KWin leave it mapped.
        {"minimised and unmapped", {true, true, false}, MinimiseAnswer::kDone},
        {"minimised and still mapped", {true, true, true}, MinimiseAnswer::kDone},
        // i3 and sway: no minimised state, the window stays up.
        {"no answer, still up", {true, false, true}, MinimiseAnswer::kBringBack},
        // Restored by the program before the window manager answered.
        {"restored meanwhile", {false, false, true}, MinimiseAnswer::kDone},
        // Hidden by the program, or withdrawn: off the screen as a minimised window is.
        {"no answer, not shown", {true, false, false}, MinimiseAnswer::kDone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerMinimise(c.facts), c.answer) << c.minimise;
    }
}

}  // namespace
