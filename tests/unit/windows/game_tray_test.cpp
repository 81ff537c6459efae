// The game window's tray icon and its two menus, over recording tray and menu systems: what
// the window hands the tray, where the menus open, and what each command does.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/app_messages.h"
#include "forms/form_shared.h"
#include "platform/menu.h"
#include "platform/tray.h"
#include "window_fixture.h"
#include "windows/form_game.h"

namespace {

// Keeps a copy of what the window hands the tray and answers with `accept`. Both methods record
// before they answer, so a refused call still shows up in `calls` or `menus`.
class RecordingTray : public ITraySystem {
public:
    struct Call {
        DWORD message;
        NOTIFYICONDATAW data;
    };
    // The data is stored by value, so a later change to the window's own structure does not alter
    // what was recorded here.
    bool NotifyIcon(DWORD message, const NOTIFYICONDATAW& data) override {
        calls.push_back({message, data});
        return accept;
    }
    bool SetIconMenu(HWND window, UINT id, const std::vector<TrayMenuItem>& items) override {
        menus.push_back({window, id, items});
        return accept;
    }
    struct Menu {
        HWND window;
        UINT id;
        std::vector<TrayMenuItem> items;
    };
    // Counts since the last `calls.clear()`. Menus set through SetIconMenu are kept apart and
    // never count here.
    size_t Count(DWORD message) const {
        size_t n = 0;
        for (const Call& c : calls) {
            n += c.message == message ? 1 : 0;
        }
        return n;
    }
    std::vector<Call> calls;
    std::vector<Menu> menus;
    bool accept = true;
};

// Stands in for the player at a popup menu: each call takes the next command id from `answers`, so
// a test queues its choice before the menu opens.
class ScriptedMenus : public IMenuSystem {
public:
    struct Shown {
        std::vector<std::pair<UINT, std::wstring>> items;
        UINT flags;
        POINT point;
        HWND owner;
    };
    UINT TrackPopup(const MenuObject& popup, UINT flags, POINT point, HWND owner) override {
        Shown s{{}, flags, point, owner};
        for (const MenuObject::Item& item : popup.items) {
            s.items.emplace_back(item.command, item.text);
        }
        shown.push_back(std::move(s));
        // The popup is recorded before this point, so a dismissed menu counts as shown too.
        if (answers.empty()) {
            return 0;
        }
        const UINT answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Shown> shown;
    std::deque<UINT> answers;  // 0 (dismissed) when empty
};

using Items = std::vector<std::pair<UINT, std::wstring>>;
// The order matters as well as the ids and texts, since the vectors are compared element by
// element.
const Items kTrayItems = {{32781, L"打开"}, {32782, L"退出"}};
const Items kSettingsItems = {{32774, L"刷新"}, {32778, L"清理缓存"}};

class GameTrayTest : public WindowTest {
protected:
    // `tray` and `menus` are declared before the saved pointers, so both are constructed by the
    // time their addresses are installed. The window is made only in the body, after both swaps.
    GameTrayTest() : m_previousTray(SetTraySystem(&tray)), m_previousMenus(SetMenuSystem(&menus)) {
        game = std::make_unique<CFormGame>(host);
        Track(*game);
        game->SetRect(RECT{0, 0, 1250, 700});
        game->Init(L"http://game/play?wd_entergame=1");
        game->FillWorkArea();
    }
    // The order matters: the window goes first, while the recorders still receive what it sends,
    // and the previous systems are back before `tray` and `menus` are destroyed, so no pointer to
    // a dead member stays installed.
    ~GameTrayTest() override {
        game.reset();
        SetMenuSystem(m_previousMenus);
        SetTraySystem(m_previousTray);
    }

    HWND Game() { return game->GetHwnd(); }
    // Clicks the centre of the hide button instead of calling the window, so the button's own path
    // to the tray is exercised too.
    void HideToTray() { Click(Game(), Centre(game->m_btnHide.GetRect())); }
    // Delivers what the tray sends back for an icon: its id (156) in wParam and the mouse message
    // in lParam.
    void TrayEvent(LPARAM mouse) { windows.SendMessage(Game(), WM_GAME_TRAYNOTIFY, 156, mouse); }
    // Window and id are what name the icon, so the flags must be 0: a delete carries no other
    // field.
    void ExpectDeleteOfTheIcon(const RecordingTray::Call& call) {
        EXPECT_EQ(call.message, NIM_DELETE);
        EXPECT_EQ(call.data.hWnd, Game());
        EXPECT_EQ(call.data.uID, 156u);
        EXPECT_EQ(call.data.uFlags, 0u);
    }

    RecordingTray tray;
    ScriptedMenus menus;
    std::unique_ptr<CFormGame> game;

private:
    ITraySystem* m_previousTray;
    IMenuSystem* m_previousMenus;
};

TEST_F(GameTrayTest, HidingToTheTrayAddsTheIconAndHidesTheWindow) {
    // The size is already set before the first hide; the add call below must carry the same value.
    EXPECT_EQ(game->m_nidTray.cbSize, 956u);
    HideToTray();

    ASSERT_EQ(tray.calls.size(), 1u);
    const RecordingTray::Call& add = tray.calls[0];
    EXPECT_EQ(add.message, NIM_ADD);
    EXPECT_EQ(add.data.cbSize, 956u);
    EXPECT_EQ(add.data.hWnd, Game());
    EXPECT_EQ(add.data.uID, 156u);
    EXPECT_EQ(add.data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(add.data.uCallbackMessage, WM_GAME_TRAYNOTIFY);
    EXPECT_EQ(add.data.hIcon, 151u);
    EXPECT_EQ(add.data.szTip, L"Umbrath");
    EXPECT_TRUE(game->m_bTrayIconShown);
    EXPECT_FALSE(windows.IsWindowVisible(Game()));
}

TEST_F(GameTrayTest, TheIconCarriesTheTrayMenuForPanelsThatDrawIt) {
    HideToTray();
    ASSERT_EQ(tray.menus.size(), 1u);
    EXPECT_EQ(tray.menus[0].window, Game());
    EXPECT_EQ(tray.menus[0].id, 156u);
    const std::vector<TrayMenuItem> items = {{32781, L"打开"}, {32782, L"退出"}};
    EXPECT_EQ(tray.menus[0].items, items);
}

// A choice in the panel's menu comes back as WM_COMMAND and does what the window's own tray
// menu does.
TEST_F(GameTrayTest, ACommandFromThePanelsMenuActsAsTheTrayMenuDoes) {
    // One row of the table: the command sent while the window is hidden, and the state expected
    // afterwards.
    struct Case {
        const char* name;
        UINT command;
        int answer;  // of the exit question; 0 when none is asked
        bool visible;
        bool alive;
        bool removesIcon;
    };
    const Case cases[] = {
        {"open", 32781, 0, true, true, true},
        {"exit, No", 32782, IDNO, false, true, false},
        {"settings command is no tray command", 32774, 0, false, true, false},
        {"unknown command", 1, 0, false, true, false},
        {"exit, Yes (last: the window is gone after it)", 32782, IDYES, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening the window at the end of a turn records a delete, which would otherwise count
        // towards the next case.
        tray.calls.clear();
        windows.messageBoxTexts.clear();
        HideToTray();
        // Taken before the command, because the last case ends the window and its old handle is
        // still checked.
        const HWND window = Game();
        if (c.answer) {
            windows.messageBoxAnswers = {c.answer};
        }
        // The command id travels in the low word. 32781 fits its 16 bits but lies above 32767, so
        // it must be read as unsigned.
        windows.SendMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(c.command), 0), 0);
        EXPECT_EQ(windows.messageBoxTexts.size(), c.answer ? 1u : 0u);
        EXPECT_EQ(windows.IsWindow(window), c.alive);
        // Visibility is only asked of a window that still exists.
        EXPECT_EQ(c.alive && windows.IsWindowVisible(window), c.visible);
        EXPECT_EQ(tray.Count(NIM_DELETE) > 0, c.removesIcon);
        // The panel has already shown its menu, so the command must act without opening the
        // window's own.
        EXPECT_TRUE(menus.shown.empty());
        if (c.alive && !c.visible) {
            game->OnTrayCommand(32781);  // back on the screen for the next case
        }
    }
}

TEST_F(GameTrayTest, WithoutATrayTheWindowHidesAllTheSame) {
    // Set before hiding, so the add itself is refused.
    tray.accept = false;
    HideToTray();
    EXPECT_FALSE(game->m_bTrayIconShown);
    EXPECT_FALSE(windows.IsWindowVisible(Game()));
    // With no icon added there is nothing to remove: the call returns false and sends the tray no
    // delete.
    EXPECT_FALSE(game->RemoveTrayIcon());
    EXPECT_EQ(tray.Count(NIM_DELETE), 0u);
}

TEST_F(GameTrayTest, ALeftClickOrADoubleClickOnTheIconBringsTheWindowBack) {
    for (LPARAM mouse :
         {static_cast<LPARAM>(WM_LBUTTONUP), static_cast<LPARAM>(WM_LBUTTONDBLCLK)}) {
        SCOPED_TRACE(mouse);
        tray.calls.clear();
        HideToTray();
        TrayEvent(mouse);
        EXPECT_TRUE(windows.IsWindowVisible(Game()));
        // The hide's add is at index 0 and the delete from coming back at index 1, which is why
        // the calls are cleared each turn.
        ASSERT_EQ(tray.calls.size(), 2u);
        ExpectDeleteOfTheIcon(tray.calls[1]);
        EXPECT_TRUE(menus.shown.empty());
    }
}

TEST_F(GameTrayTest, ARightClickOpensTheTrayMenuAtTheCursorAndTheWindowStaysHidden) {
    HideToTray();
    // The tray event carries no position, so the menu's point has to come from the cursor.
    windows.cursorPos = POINT{1850, 1030};
    TrayEvent(WM_RBUTTONUP);

    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0].items, kTrayItems);
    EXPECT_EQ(menus.shown[0].point, (POINT{1850, 1030}));
    // TPM_RETURNCMD makes the choice the return value of the popup call instead of a posted
    // WM_COMMAND.
    EXPECT_EQ(menus.shown[0].flags, TPM_RETURNCMD | TPM_RIGHTBUTTON);
    EXPECT_EQ(menus.shown[0].owner, Game());
    // Dismissed: nothing changes.
    EXPECT_FALSE(windows.IsWindowVisible(Game()));
    EXPECT_EQ(tray.Count(NIM_DELETE), 0u);
    EXPECT_TRUE(windows.messageBoxTexts.empty());

    // Other mouse messages on the icon do nothing.
    TrayEvent(WM_MBUTTONUP);
    TrayEvent(WM_MOUSEMOVE);
    // Still the one menu from the right click.
    EXPECT_EQ(menus.shown.size(), 1u);
    EXPECT_FALSE(windows.IsWindowVisible(Game()));
}

TEST_F(GameTrayTest, OpenInTheTrayMenuShowsTheWindowAndRemovesTheIcon) {
    HideToTray();
    menus.answers = {32781};
    // True means the command was carried out; an exit answered No gives false.
    EXPECT_TRUE(game->ShowTrayMenu());
    EXPECT_TRUE(windows.IsWindowVisible(Game()));
    ASSERT_EQ(tray.calls.size(), 2u);
    ExpectDeleteOfTheIcon(tray.calls[1]);
}

TEST_F(GameTrayTest, ExitAnsweredNoKeepsTheIconAndTheHiddenWindow) {
    HideToTray();
    menus.answers = {32782};
    windows.messageBoxAnswers = {IDNO};
    EXPECT_FALSE(game->ShowTrayMenu());
    ASSERT_EQ(windows.messageBoxTexts.size(), 1u);
    EXPECT_EQ(windows.messageBoxTexts[0], L"此操作将退出游戏，是否继续？");
    EXPECT_EQ(windows.messageBoxCaptions.at(0), L"提示");
    const FakeWindowSystem::Call* box = windows.Last("MessageBox");
    ASSERT_NE(box, nullptr);
    // The question belongs to the game window even while that window is hidden.
    EXPECT_EQ(box->window, Game());
    EXPECT_EQ(tray.Count(NIM_DELETE), 0u);
    EXPECT_TRUE(windows.IsWindow(Game()));
    EXPECT_FALSE(windows.IsWindowVisible(Game()));
}

TEST_F(GameTrayTest, ExitAnsweredYesRemovesTheIconAndEndsTheWindow) {
    HideToTray();
    const HWND window = Game();
    menus.answers = {32782};
    windows.messageBoxAnswers = {IDYES};
    EXPECT_TRUE(game->ShowTrayMenu());
    // Only a lower bound: the delete must come second, and later calls are not checked.
    ASSERT_GE(tray.calls.size(), 2u);
    ExpectDeleteOfTheIcon(tray.calls[1]);
    EXPECT_FALSE(windows.IsWindow(window));
}

TEST_F(GameTrayTest, DestroyingTheWindowRemovesTheIcon) {
    HideToTray();
    const HWND window = Game();
    // No tray command is involved, so the removal has to hang on the destruction itself, and it
    // must happen exactly once.
    windows.DestroyWindow(window);
    ASSERT_EQ(tray.calls.size(), 2u);
    EXPECT_EQ(tray.calls[1].message, NIM_DELETE);
    EXPECT_EQ(tray.calls[1].data.hWnd, window);
}

TEST_F(GameTrayTest, TheSettingsMenuOpensJustBelowTheSettingsButton) {
    // For example, with the window at (335, 170) and the button's left at 1082 and bottom at 23,
    // the menu opens at (1417, 193).
    game->ToggleSize();  // its own size, centred: client and screen points differ
    const RECT window = WindowRect(Game());
    const RECT button = game->m_btnSettings.GetRect();
    Click(Game(), Centre(button));

    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0].items, kSettingsItems);
    EXPECT_EQ(menus.shown[0].point, (POINT{window.left + button.left, window.top + button.bottom}));
    EXPECT_EQ(menus.shown[0].flags, TPM_RETURNCMD | TPM_RIGHTBUTTON);
    // No answer was queued, so the menu was dismissed and the page is left alone.
    EXPECT_EQ(host.Engine(game->m_view).refreshes, 0);
}

TEST_F(GameTrayTest, RefreshInTheSettingsMenuReloadsTheGamePage) {
    // A single answer: the first menu takes it, and the second finds the queue empty.
    menus.answers = {32774};
    EXPECT_TRUE(game->ShowSettingsMenu());
    EXPECT_EQ(host.Engine(game->m_view).refreshes, 1);

    EXPECT_FALSE(game->ShowSettingsMenu());  // dismissed
    EXPECT_EQ(host.Engine(game->m_view).refreshes, 1);
    EXPECT_TRUE(tray.calls.empty());
}

}  // namespace
