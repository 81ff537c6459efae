// The game window: its title bar layout, the size toggle, double clicks, drags, the buttons,
// the close questions and what the game page can ask of it.
#include <memory>
#include <string>
#include <vector>

#include "forms/form_shared.h"
#include "util/endpoints.h"
#include "window_fixture.h"
#include "windows/form_game.h"

namespace {

constexpr wchar_t kGameUrl[] = L"http://game/play?wd_entergame=1";
constexpr RECT kFilled{0, 0, 1920, 1040};
constexpr RECT kOwnSize{335, 170, 1585, 870};
constexpr POINT kOnTitleBar{600, 10};

POINT TopLeft(const RECT& rect) {
    return POINT{rect.left, rect.top};
}

std::wstring Platform(const wchar_t* path) {
    return L"http://" + endpoints::PlatformHost() + path;
}

class GameWindowTest : public WindowTest {
protected:
    GameWindowTest() { Open(); }

    // As the application does on WM_ENTER_GAME.
    CFormGame& Open() {
        games.push_back(std::make_unique<CFormGame>(host));
        game = games.back().get();
        Track(*game);
        game->SetRect(RECT{0, 0, 1250, 700});
        game->Init(kGameUrl);
        game->FillWorkArea();
        return *game;
    }
    HWND Game() { return game->GetHwnd(); }
    EngineRecord& Engine() { return host.Engine(game->m_view); }

    std::vector<std::unique_ptr<CFormGame>> games;
    CFormGame* game = nullptr;
};

TEST_F(GameWindowTest, TheTitleBarIsLaidOutFromTheRightEdge) {
    EXPECT_EQ(WindowRect(Game()), kFilled);
    EXPECT_TRUE(windows.IsWindowVisible(Game()));
    struct Row {
        CVXBaseControl* control;
        RECT bounds;
    };
    const std::vector<Row> rows = {
        {&game->m_imgTitle, {0, 0, 1920, 27}},       {&game->m_btnMinimize, {1837, 1, 1865, 28}},
        {&game->m_btnClose, {1892, 1, 1920, 28}},    {&game->m_btnToggle, {1865, 1, 1892, 28}},
        {&game->m_btnHide, {1810, 1, 1837, 28}},     {&game->m_btnSettings, {1752, 5, 1790, 23}},
        {&game->m_btnForum, {1666, 5, 1704, 23}},    {&game->m_btnSite, {1623, 5, 1661, 23}},
        {&game->m_btnRecharge, {1580, 5, 1618, 23}}, {&game->m_btnService, {1709, 5, 1747, 23}},
        {&game->m_imgLogo, {5, 2, 30, 25}},          {&game->m_lblTitle, {40, 5, 340, 25}},
    };
    // Above them all the retry text, empty, waits under the browser area.
    ASSERT_EQ(game->m_controls.size(), rows.size() + 1);
    EXPECT_EQ(game->m_controls.back(), &game->m_lblRetry);
    EXPECT_EQ(game->m_lblRetry.GetRect(), (RECT{0, 27, 1920, 1040}));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(game->m_controls[i], rows[i].control);
        const RECT bounds = rows[i].control->GetRect();
        if (rows[i].control == &game->m_lblTitle) {  // its width follows its text
            EXPECT_EQ(bounds.left, rows[i].bounds.left);
            EXPECT_EQ(bounds.top, rows[i].bounds.top);
        } else {
            EXPECT_EQ(bounds, rows[i].bounds);
        }
    }
    EXPECT_EQ(Engine().bounds, (RECT{0, 27, 1920, 1040}));
    EXPECT_TRUE(Engine().bVisible);
    EXPECT_EQ(game->m_lblTitle.GetText(), L"Umbrath");
    EXPECT_EQ(game->m_lblTitle.m_crText, RGB(255, 255, 0));
    EXPECT_EQ(game->m_btnClose.m_hCursor, IDC_HAND);
    EXPECT_EQ(Engine().loads, (std::vector<std::wstring>{L"about:blank", kGameUrl}));
    EXPECT_TRUE(game->m_view.m_bBlockNewWindows);
}

TEST_F(GameWindowTest, TheToggleSwitchesBetweenTheWorkAreaAndItsOwnSize) {
    CVXButton& toggle = game->m_btnToggle;
    EXPECT_TRUE(game->FillsWorkArea());
    EXPECT_FALSE(toggle.m_bSelected);  // the restore picture
    EXPECT_EQ(toggle.m_pCurrentImage, &toggle.m_imgNormal);

    Click(Game(), Centre(toggle.GetRect()));
    EXPECT_EQ(WindowRect(Game()), kOwnSize);
    EXPECT_FALSE(game->FillsWorkArea());
    EXPECT_TRUE(toggle.m_bSelected);  // the maximise picture, hovered under the mouse
    EXPECT_EQ(toggle.m_pCurrentImage, &toggle.m_imgSelectedHover);
    EXPECT_EQ(game->m_btnClose.GetRect(), (RECT{1222, 1, 1250, 28}));
    EXPECT_EQ(Engine().bounds, (RECT{0, 27, 1250, 700}));

    Click(Game(), Centre(toggle.GetRect()));
    EXPECT_EQ(WindowRect(Game()), kFilled);
    EXPECT_TRUE(game->FillsWorkArea());
    EXPECT_FALSE(toggle.m_bSelected);
    EXPECT_EQ(toggle.m_pCurrentImage, &toggle.m_imgHover);
}

TEST_F(GameWindowTest, ASizeTheWindowManagerKeepsIsLaidOut) {
    // A tiling window manager refuses the toggle's own size and keeps the window in its tile
    // (here 1600 x 1000): the title bar and the page follow the tile, not the size asked for.
    constexpr RECT kTile{0, 0, 1600, 1000};
    Click(Game(), Centre(game->m_btnToggle.GetRect()));
    ASSERT_EQ(WindowRect(Game()), kOwnSize);
    windows.Find(Game())->rect = kTile;
    ::SendMessage(Game(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(1600, 1000));
    EXPECT_EQ(game->m_btnClose.GetRect(), (RECT{1572, 1, 1600, 28}));
    EXPECT_EQ(Engine().bounds, (RECT{0, 27, 1600, 1000}));
    // A size message of the size laid out leaves the layout alone.
    windows.ClearCalls();
    ::SendMessage(Game(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(1600, 1000));
    EXPECT_EQ(windows.Count("UpdateWindow"), 0u);
}

TEST_F(GameWindowTest, ADoubleClickOnTheTitleTogglesTheSizeButNotOnAButton) {
    struct Case {
        POINT point;
        bool bToggles;
    };
    const std::vector<Case> cases = {
        {kOnTitleBar, true},
        {{45, 12}, true},  // the game's name
        {Centre(game->m_btnMinimize.GetRect()), false},
        {Centre(game->m_btnToggle.GetRect()), false},
        {{10, 10}, false},  // the logo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        const bool bBefore = game->FillsWorkArea();
        windows.Mouse(Game(), WM_LBUTTONDBLCLK, c.point.x, c.point.y, MK_LBUTTON);
        EXPECT_EQ(game->FillsWorkArea() != bBefore, c.bToggles);
        if (!game->FillsWorkArea()) {
            game->FillWorkArea();
        }
    }
}

TEST_F(GameWindowTest, TheTitleBarMovesTheWindowOnlyAtItsOwnSize) {
    struct Case {
        bool bFills;
        bool bMoves;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.bFills);
        if (c.bFills) {
            game->FillWorkArea();
        } else {
            game->RestoreSize();
        }
        const RECT before = WindowRect(Game());
        windows.ClearCalls();
        windows.keysDown[VK_LBUTTON] = true;
        windows.Mouse(Game(), WM_LBUTTONDOWN, kOnTitleBar.x, kOnTitleBar.y, MK_LBUTTON);
        const auto* send = windows.Last("SendMessage");
        EXPECT_EQ(send != nullptr, c.bMoves);
        if (send) {
            EXPECT_EQ(send->args[0], intptr_t{WM_SYSCOMMAND});
            EXPECT_EQ(send->args[1], intptr_t{SC_MOVE + 1});
        }
        // Without the system's move loop the window follows the mouse by hand.
        windows.Mouse(Game(), WM_MOUSEMOVE, kOnTitleBar.x + 30, kOnTitleBar.y + 5, MK_LBUTTON);
        RECT expected = before;
        if (c.bMoves) {
            OffsetRect(expected, 30, 5);
        }
        EXPECT_EQ(WindowRect(Game()), expected);
        windows.keysDown[VK_LBUTTON] = false;
        windows.Mouse(Game(), WM_LBUTTONUP, kOnTitleBar.x + 30, kOnTitleBar.y + 5);
        EXPECT_EQ(windows.Count("MoveWindow"), c.bMoves ? 1u : 0u);
    }
}

TEST_F(GameWindowTest, UnderATopPanelTheWindowKeepsToTheWorkArea) {
    windows.workArea = RECT{0, 30, 1920, 1080};
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        game->ToggleSize();
        EXPECT_EQ(WindowRect(Game()), (RECT{335, 205, 1585, 905}));
        game->ToggleSize();
        EXPECT_EQ(WindowRect(Game()), (RECT{0, 30, 1920, 1080}));
        EXPECT_EQ(Engine().bounds, (RECT{0, 27, 1920, 1050}));
    }
    // Its own size on a work area lower than the window: centred, its title bar below the panel.
    windows.workArea = RECT{0, 30, 1280, 720};
    game->RestoreSize();
    EXPECT_EQ(WindowRect(Game()), (RECT{15, 30, 1265, 730}));
}

TEST_F(GameWindowTest, DraggedAnywhereTheTitleBarStaysInReach) {
    windows.workArea = RECT{0, 30, 1920, 1080};
    game->RestoreSize();
    // Dragged by hand in small steps (the pointer stays on the title bar, its client points
    // taken where the window is after each move): the title bar stops below the panel, and
    // 120 pixels of the part left of the link buttons (910 wide) stay on the work area.
    struct Drag {
        const char* what;
        POINT from;
        POINT step;
        std::vector<POINT> expected;
    };
    const std::vector<Drag> drags = {
        {"up under the panel", {335, 40}, {0, -5}, {{335, 35}, {335, 30}, {335, 30}}},
        {"off to the left", {-700, 200}, {-50, 0}, {{-750, 200}, {-790, 200}, {-790, 200}}},
        {"off to the right", {1700, 200}, {50, 0}, {{1750, 200}, {1800, 200}, {1800, 200}}},
        {"down to the bottom", {100, 1040}, {0, 5}, {{100, 1045}, {100, 1050}, {100, 1053}}},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.what);
        MoveWindow(Game(), d.from.x, d.from.y, 1250, 700, false);
        ASSERT_EQ(TopLeft(WindowRect(Game())), d.from);
        windows.keysDown[VK_LBUTTON] = true;
        windows.Mouse(Game(), WM_LBUTTONDOWN, kOnTitleBar.x, kOnTitleBar.y, MK_LBUTTON);
        for (const POINT& expected : d.expected) {
            windows.Mouse(Game(), WM_MOUSEMOVE, kOnTitleBar.x + d.step.x, kOnTitleBar.y + d.step.y,
                          MK_LBUTTON);
            EXPECT_EQ(TopLeft(WindowRect(Game())), expected);
        }
        windows.keysDown[VK_LBUTTON] = false;
        windows.Mouse(Game(), WM_LBUTTONUP, kOnTitleBar.x, kOnTitleBar.y);
    }
    // Where the window manager's move ends, with the button up, the window comes back in reach;
    // while the button is down the pointer is still placing it.
    struct Move {
        bool bButtonDown;
        POINT to;
        POINT expected;
    };
    for (const Move& m : {Move{false, {100, -60}, {100, 30}}, Move{true, {100, -60}, {100, -60}},
                          Move{false, {-1200, 400}, {-790, 400}}}) {
        SCOPED_TRACE(m.bButtonDown);
        windows.keysDown[VK_LBUTTON] = m.bButtonDown;
        MoveWindow(Game(), m.to.x, m.to.y, 1250, 700, false);
        EXPECT_EQ(TopLeft(WindowRect(Game())), m.expected);
    }
    windows.keysDown[VK_LBUTTON] = false;
}

TEST_F(GameWindowTest, TheMouseLeavingDuringADragLeavesTheWindowWhereItIs) {
    // The form tells its controls that the mouse is at (0, 0), on the title bar: no place the
    // pointer went. Followed, it threw the window by minus the press point.
    game->RestoreSize();
    const RECT before = WindowRect(Game());
    windows.keysDown[VK_LBUTTON] = true;
    windows.Mouse(Game(), WM_LBUTTONDOWN, kOnTitleBar.x, kOnTitleBar.y, MK_LBUTTON);
    ::SendMessage(Game(), WM_MOUSELEAVE, MK_LBUTTON, 0);
    EXPECT_EQ(WindowRect(Game()), before);
    // The drag goes on by hand afterwards.
    windows.Mouse(Game(), WM_MOUSEMOVE, kOnTitleBar.x + 10, kOnTitleBar.y + 5, MK_LBUTTON);
    EXPECT_EQ(TopLeft(WindowRect(Game())), (POINT{before.left + 10, before.top + 5}));
    windows.keysDown[VK_LBUTTON] = false;
    windows.Mouse(Game(), WM_LBUTTONUP, kOnTitleBar.x + 10, kOnTitleBar.y + 5);
}

TEST_F(GameWindowTest, AMoveThatTookTheReleaseLeavesNoDragBehind) {
    // The system's move ends with the button up and keeps the release: the next time the
    // pointer comes over the title bar with the button down (the press of the next drag not
    // seen yet) the window stays where the move left it.
    game->RestoreSize();
    windows.keysDown[VK_LBUTTON] = true;
    windows.systemLoop = [this](HWND, WPARAM command) {
        if ((command & 0xFFF0) == SC_MOVE) {
            MoveWindow(Game(), 500, 300, 1250, 700, false);  // where the window manager put it
            windows.keysDown[VK_LBUTTON] = false;
        }
    };
    windows.Mouse(Game(), WM_LBUTTONDOWN, kOnTitleBar.x, kOnTitleBar.y, MK_LBUTTON);
    windows.systemLoop = nullptr;
    ASSERT_EQ(TopLeft(WindowRect(Game())), (POINT{500, 300}));
    windows.keysDown[VK_LBUTTON] = true;
    windows.Mouse(Game(), WM_MOUSEMOVE, kOnTitleBar.x, kOnTitleBar.y, MK_LBUTTON);
    EXPECT_EQ(TopLeft(WindowRect(Game())), (POINT{500, 300}));
    windows.keysDown[VK_LBUTTON] = false;
}

TEST_F(GameWindowTest, AReleaseOverAButtonActsWhereverThePressBegan) {
    struct Case {
        CVXButton* button;
        std::wstring opened;  // empty: nothing opened
    };
    const std::vector<Case> cases = {
        {&game->m_btnService, Platform(L"/kefu.html?gid=1076")},
        {&game->m_btnRecharge, host.PayUrl()},
        {&game->m_btnSite, Platform(L"/vmqt.html")},
        {&game->m_btnForum, Platform(L"/bbs.html?gid=1076")},
        {&game->m_btnSettings, L""},
        {&game->m_btnMinimize, L""},
        {&game->m_btnHide, L""},
    };
    for (const Case& c : cases) {
        host.opened.clear();
        windows.Mouse(Game(), WM_LBUTTONDOWN, kOnTitleBar.x, kOnTitleBar.y, MK_LBUTTON);
        const POINT over = Centre(c.button->GetRect());
        windows.Mouse(Game(), WM_LBUTTONUP, over.x, over.y);
        if (c.opened.empty()) {
            EXPECT_TRUE(host.opened.empty());
        } else {
            EXPECT_EQ(host.opened, std::vector<std::wstring>{c.opened});
        }
    }
    EXPECT_FALSE(windows.IsWindowVisible(Game()));  // hidden by the last one
    EXPECT_TRUE(windows.IsIconic(Game()));
    EXPECT_TRUE(windows.IsWindow(Game()));
}

TEST_F(GameWindowTest, CloseQuestionsDefaultToNoAndYesDestroysTheWindow) {
    struct Case {
        bool bButton;  // the close button, else a close request
        const wchar_t* question;
        int32_t answer;
    };
    const std::vector<Case> cases = {
        {true, L"正在游戏中，确认退出？", IDNO},
        {true, L"正在游戏中，确认退出？", IDYES},
        {false, L"此操作将退出游戏，是否继续？", IDNO},
        {false, L"此操作将退出游戏，是否继续？", IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bButton << " " << c.answer);
        if (!windows.IsWindow(Game())) {
            Open();
        }
        windows.messageBoxAnswers.push_back(c.answer);
        if (c.bButton) {
            Click(Game(), Centre(game->m_btnClose.GetRect()));
        } else {
            windows.SendMessage(Game(), WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(windows.messageBoxTexts.back(), c.question);
        EXPECT_EQ(windows.messageBoxCaptions.back(), L"提示");
        EXPECT_EQ(windows.Last("MessageBox")->args[0], intptr_t{MB_YESNO | MB_DEFBUTTON2});
        EXPECT_EQ(windows.IsWindow(Game()), c.answer == IDNO);
    }
}

TEST_F(GameWindowTest, ReturnToLoginClosesWithoutAQuestionOnceTheCallbackIsOver) {
    EXPECT_FALSE(BeforeNavigate(game->m_view, L"http://game/next"));
    EXPECT_TRUE(windows.IsWindow(Game()));

    // The marker counts only as a parameter of the client's own address.
    EXPECT_FALSE(BeforeNavigate(game->m_view, L"http://ad.test/end?wd_returnlogin=1"));
    EXPECT_FALSE(BeforeNavigate(game->m_view, Platform(L"/end?next=wd_returnlogin=1")));
    game->m_view.OnTitleChange(L"still playing");
    EXPECT_EQ(game->m_lblTitle.GetText(), L"still playing");
    windows.DeliverPosted();
    EXPECT_TRUE(windows.IsWindow(Game()));

    EXPECT_FALSE(BeforeNavigate(game->m_view, Platform(L"/end?wd_returnlogin=1")));
    EXPECT_TRUE(windows.IsWindow(Game()));
    // Nothing the page does afterwards is acted upon.
    game->m_view.OnTitleChange(L"later");
    EXPECT_EQ(game->m_lblTitle.GetText(), L"still playing");

    windows.DeliverPosted();
    EXPECT_FALSE(windows.IsWindow(Game()));
    EXPECT_TRUE(windows.messageBoxTexts.empty());
}

TEST_F(GameWindowTest, ThePageTitleShowsInTheTitleBar) {
    game->m_view.OnTitleChange(L"乌姆布拉斯 - 第一服");
    EXPECT_EQ(game->m_lblTitle.GetText(), L"乌姆布拉斯 - 第一服");
}

TEST_F(GameWindowTest, NewWindowsAndDownloadsOpenOutsideAndThePageStays) {
    NewWindow(game->m_view, L"http://elsewhere/news");
    EXPECT_TRUE(BeforeNavigate(game->m_view, L"http://game/client.exe"));
    EXPECT_EQ(host.opened,
              (std::vector<std::wstring>{L"http://elsewhere/news", L"http://game/client.exe"}));
    EXPECT_TRUE(windows.IsWindow(Game()));
}

TEST_F(GameWindowTest, KeyboardAndMouseMessagesAreOfferedToThePage) {
    struct Case {
        UINT message;
        bool bOffered;
    };
    for (const Case& c :
         {Case{WM_KEYDOWN, true}, Case{WM_SYSKEYUP, true}, Case{WM_MOUSEMOVE, true},
          Case{WM_MOUSEWHEEL, true}, Case{WM_PAINT, false}, Case{WM_MOUSEHOVER, false}}) {
        SCOPED_TRACE(c.message);
        Engine().offered.clear();
        MSG message;
        message.hwnd = Game();
        message.message = c.message;
        message.wParam = VK_F5;
        EXPECT_EQ(game->PreTranslateMessage(&message), c.bOffered);
        EXPECT_EQ(Engine().offered.size(), c.bOffered ? 1u : 0u);
    }
}

TEST_F(GameWindowTest, ALostPageReloadsOnceThenTheRetryTextAsks) {
    game->m_view.OnPageGone();
    EXPECT_EQ(Engine().refreshes, 1);
    EXPECT_TRUE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginCheckingText);  // under the view

    // Lost again straight after the reload: the player is asked.
    game->m_view.OnPageGone();
    EXPECT_EQ(Engine().refreshes, 1);
    EXPECT_FALSE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginErrorText);
    EXPECT_EQ(game->m_lblRetry.m_hCursor, IDC_HAND);
    // Laying the window out (activation, the size toggle) leaves the view away.
    windows.SendMessage(Game(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(Engine().bVisible);
    EXPECT_TRUE(windows.IsWindow(Game()));

    // The click on the text reloads the page and brings the view back; the text is then only
    // the note behind the view, and a click there retries nothing.
    Click(Game(), Centre(game->m_lblRetry.GetRect()));
    EXPECT_EQ(Engine().refreshes, 2);
    EXPECT_TRUE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginCheckingText);
    EXPECT_EQ(game->m_lblRetry.m_hCursor, IDC_ARROW);
    Click(Game(), Centre(game->m_lblRetry.GetRect()));
    EXPECT_EQ(Engine().refreshes, 2);

    // A reload the player asked for earns no automatic one: lost again at once, it asks again.
    game->m_view.OnPageGone();
    EXPECT_EQ(Engine().refreshes, 2);
    EXPECT_FALSE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginErrorText);
    EXPECT_TRUE(windows.messageBoxTexts.empty());
}

TEST_F(GameWindowTest, AFirstLoadThatFailsAsksAndTheNetworkComingBackLoadsItAgain) {
    ASSERT_EQ(Engine().loads.back(), kGameUrl);
    const size_t loads = Engine().loads.size();
    LoadError(game->m_view, kGameUrl);  // no link, or a load given up as stalled
    EXPECT_FALSE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginErrorText);
    EXPECT_EQ(game->m_lblRetry.m_hCursor, IDC_HAND);

    // Going away, or a second failure, changes nothing.
    game->OnNetworkChanged(false);
    LoadError(game->m_view, kGameUrl);
    EXPECT_EQ(Engine().loads.size(), loads);
    EXPECT_FALSE(Engine().bVisible);

    // Back: nothing was ever shown, so the address is loaded again rather than reloaded.
    game->OnNetworkChanged(true);
    EXPECT_EQ(Engine().loads.size(), loads + 1);
    EXPECT_EQ(Engine().loads.back(), kGameUrl);
    EXPECT_EQ(Engine().refreshes, 0);
    EXPECT_TRUE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginCheckingText);
    // A burst of changes while the page loads starts no second load.
    game->OnNetworkChanged(true);
    EXPECT_EQ(Engine().loads.size(), loads + 1);
}

TEST_F(GameWindowTest, AReloadThatFailsAsksInsteadOfKeepingTheOldPage) {
    Commit(game->m_view, kGameUrl);
    const size_t loads = Engine().loads.size();
    // F5 while the link is down: the reload fails.
    LoadError(game->m_view, kGameUrl);
    EXPECT_FALSE(Engine().bVisible);
    EXPECT_EQ(game->m_lblRetry.GetText(), kLoginErrorText);
    windows.SendMessage(Game(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(Engine().bVisible);

    // The page had committed: the retry reloads it, by click or by the network's return.
    game->OnNetworkChanged(true);
    EXPECT_EQ(Engine().refreshes, 1);
    EXPECT_EQ(Engine().loads.size(), loads);
    EXPECT_TRUE(Engine().bVisible);
    LoadError(game->m_view, kGameUrl);
    Click(Game(), Centre(game->m_lblRetry.GetRect()));
    EXPECT_EQ(Engine().refreshes, 2);
    EXPECT_TRUE(Engine().bVisible);
    EXPECT_TRUE(windows.messageBoxTexts.empty());
}

TEST_F(GameWindowTest, TheRetryTextFollowsTheBrowserArea) {
    windows.Find(Game())->rect = RECT{0, 0, 1000, 600};
    windows.SendMessage(Game(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(game->m_lblRetry.GetRect(), (RECT{0, 27, 1000, 600}));
}

TEST_F(GameWindowTest, ActivationLaysTheWindowOutAgain) {
    windows.Find(Game())->rect = RECT{0, 0, 1000, 600};
    windows.SendMessage(Game(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(game->m_btnClose.GetRect(), (RECT{972, 1, 1000, 28}));
    EXPECT_EQ(Engine().bounds, (RECT{0, 27, 1000, 600}));
}

}  // namespace
