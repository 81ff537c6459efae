// The login window over the recording window system: layout, the off-screen start, showing on
// the first commit, error mode and retry, its buttons, its messages and its input filter.
#include <vector>

#include "forms/app_messages.h"
#include "forms/form_shared.h"
#include "system/settings.h"
#include "util/endpoints.h"
#include "window_fixture.h"

namespace {

// Client coordinates in the 1100 x 750 login window. The view gets this 664 x 420 area once the
// login page has committed.
constexpr RECT kViewArea{335, 259, 999, 679};
// An empty rectangle outside the window. The login window can be on the screen with its status
// text while the view is parked here, so bounds equal to this value mean that the page is not
// shown, whatever the window itself does.
constexpr RECT kViewAway{-1000, -1000, -1000, -1000};
constexpr POINT kCentred{410, 145};  // (1920 - 1100) / 2, (1040 - 750) / 2
// Three pixels inside the status label's left edge (507) and between its top (456) and bottom
// (482). The label's width follows its text, so a point close to the left edge is hit by a short
// text as well as by a long one.
constexpr POINT kStatusPoint{510, 468};

POINT TopLeft(const RECT& rect) {
    return POINT{rect.left, rect.top};
}

std::wstring Platform(const wchar_t* path) {
    return L"http://" + endpoints::PlatformHost() + path;
}

// Each test begins right after Start(): the view has been sent to about:blank and then to the
// login page, but nothing has committed yet. A test that needs the page in place calls
// CommitLoginPage() itself; the others rely on the windows still waiting off-screen.
class LoginWindowTest : public ClientTest {
protected:
    LoginWindowTest() { Start(); }
};

// The controls are compared by address and position, so adding, removing or reordering one in the
// login window fails here until the table follows. The status label comes last and its cursor at
// the start is the hand, although it has no text yet.
TEST_F(LoginWindowTest, ControlsStandAtTheirRectanglesInTheirOrder) {
    struct Row {
        CVXBaseControl* control;
        RECT bounds;
        HCURSOR cursor;
    };
    const std::vector<Row> rows = {
        {&login.m_imgBack, {0, 0, 1100, 750}, IDC_ARROW},
        {&login.m_btnMinimize, {945, 181, 966, 199}, IDC_HAND},
        {&login.m_btnClose, {973, 181, 996, 199}, IDC_HAND},
        {&login.m_btnSite, {344, 224, 484, 256}, IDC_HAND},
        {&login.m_btnPay, {513, 224, 654, 256}, IDC_HAND},
        {&login.m_btnService, {853, 224, 994, 256}, IDC_HAND},
        {&login.m_btnForum, {683, 224, 824, 256}, IDC_HAND},
        {&login.m_lblStatus, {507, 456, 827, 482}, IDC_HAND},
    };
    // An assertion that stops the test, because the loop below indexes m_controls by the table's
    // row and would read past its end if the window had fewer controls.
    ASSERT_EQ(login.m_controls.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(login.m_controls[i], rows[i].control);
        if (rows[i].control != &login.m_lblStatus) {  // a label's width follows its text
            EXPECT_EQ(rows[i].control->GetRect(), rows[i].bounds);
        }
        EXPECT_EQ(rows[i].control->m_hCursor, rows[i].cursor);
    }
    // The same width as the button's rectangle: 996 - 973 = 23.
    EXPECT_EQ(login.m_btnClose.GetImageWidth(), 23);
    EXPECT_FALSE(login.m_imgBack.m_bTransparent);
    // Just the sum of the two insets is pinned, so a different split between left and bottom that
    // still adds up to 10 passes.
    EXPECT_EQ(login.m_imgBack.m_nInsetLeft + login.m_imgBack.m_nInsetBottom, 10);
    EXPECT_EQ(login.m_lblStatus.m_crText, RGB(255, 255, 0));
    EXPECT_EQ(login.m_lblStatus.m_dwUnderline, 1u);
    EXPECT_EQ(login.m_lblStatus.m_nFontHeight, 26);
    EXPECT_EQ(login.m_lblStatus.GetText(), L"");

    // Owned by the background window, key-coloured pixels left out.
    const auto* window = windows.Find(Login());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent, Back());
    EXPECT_TRUE(window->exStyle & WS_EX_LAYERED);
    EXPECT_EQ(window->layeredKey, SKIN_COLOR_KEY);
    EXPECT_EQ(window->layeredFlags, LWA_COLORKEY);
    EXPECT_TRUE(login.View().m_bBlockNewWindows);
    // Two loads in this order: the blank page, then the login page. Later tests count from these
    // two.
    EXPECT_EQ(LoginEngine().loads, (std::vector<std::wstring>{L"about:blank", kLoginUrl}));
}

// The windows count as visible from the start but stand off-screen, with the tool window style
// keeping them out of the taskbar. At full size the rectangle is -2000 + 1100 = -900 and -2000 +
// 750 = -1250. The login page's commit moves both to the centre, gives the view its area and
// starts the version check.
TEST_F(LoginWindowTest, NothingShowsUntilThePageCommitsThenBothStandCentred) {
    for (HWND w : {Back(), Login()}) {
        EXPECT_TRUE(windows.IsWindowVisible(w));
        EXPECT_EQ(WindowRect(w), (RECT{-2000, -2000, -900, -1250}));
        const DWORD exStyle = static_cast<DWORD>(windows.GetWindowLong(w, GWL_EXSTYLE));
        EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
        EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    }
    EXPECT_EQ(LoginEngine().bounds, kViewAway);

    // False lets the navigation go on. Announcing it moves nothing; the windows wait for the
    // commit.
    EXPECT_FALSE(BeforeNavigate(login.View(), kLoginUrl));
    // The blank page commits first in a real run too, as it is loaded first. It must not count as
    // the login page, or the windows would appear with nothing in them.
    Commit(login.View(), L"about:blank");
    EXPECT_EQ(TopLeft(WindowRect(Login())), (POINT{-2000, -2000}));
    EXPECT_EQ(host.versionChecks, 0);

    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(TopLeft(WindowRect(Login())), kCentred);
    EXPECT_EQ(TopLeft(WindowRect(Back())), kCentred);
    EXPECT_TRUE(windows.IsWindowVisible(Login()));
    // One entry for the first time the windows are brought on screen, recorded as false. The tests
    // where the page commits after the windows already stood there expect a second entry, true.
    EXPECT_EQ(host.backShows, std::vector<bool>{false});
    EXPECT_EQ(host.versionChecks, 1);
    // Only the background window stands in the taskbar.
    EXPECT_TRUE(windows.GetWindowLong(Login(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(windows.GetWindowLong(Back(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_FALSE(windows.GetWindowLong(Back(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

// ShowConnecting() puts the windows on screen ahead of the page. From then on the commit has just
// the view left to place: it must not centre the windows a second time, since the player may have
// moved them. The version check still waits for the commit.
TEST_F(LoginWindowTest, AtTheStartBothStandCentredSayingThatThePageIsComing) {
    login.ShowConnecting();
    EXPECT_EQ(TopLeft(WindowRect(Login())), kCentred);
    EXPECT_EQ(TopLeft(WindowRect(Back())), kCentred);
    EXPECT_TRUE(windows.IsWindowVisible(Login()));
    EXPECT_EQ(host.backShows, std::vector<bool>{false});
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginCheckingText);
    EXPECT_EQ(login.m_lblStatus.m_hCursor, IDC_ARROW);
    EXPECT_EQ(LoginEngine().bounds, kViewAway);
    EXPECT_EQ(host.versionChecks, 0);
    // The checking text is no retry text.
    const size_t loads = LoginEngine().loads.size();
    Click(Login(), kStatusPoint);
    EXPECT_EQ(LoginEngine().loads.size(), loads);

    // The player moves the windows while the page comes; its commit leaves them there.
    SetWindowPos(Back(), HWND_TOP, 100, 50, 0, 0, SWP_NOSIZE);
    // Moving the background window carries the login window along. The checks after the commit
    // rest on this, so the test stops here if it does not hold.
    ASSERT_EQ(TopLeft(WindowRect(Login())), (POINT{100, 50}));
    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(TopLeft(WindowRect(Login())), (POINT{100, 50}));
    EXPECT_EQ(host.backShows, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.versionChecks, 1);
}

// Three states answer a returning network differently. While the first load runs, nothing happens;
// in error mode one load starts and m_bRetrying is set; with that flag set, or with the page
// committed, nothing more is loaded. A network that goes away starts no load in either of the
// states tried here.
TEST_F(LoginWindowTest, TheErrorModeRetriesByItselfWhenTheNetworkComesBack) {
    login.ShowConnecting();
    // The network going and coming while the page loads changes nothing.
    const size_t first = LoginEngine().loads.size();
    login.OnNetworkChanged(false);
    login.OnNetworkChanged(true);
    EXPECT_EQ(LoginEngine().loads.size(), first);

    LoadError(login.View(), kLoginUrl);  // a dead link, or a load given up as stalled
    ASSERT_EQ(login.m_lblStatus.GetText(), kLoginErrorText);
    EXPECT_EQ(TopLeft(WindowRect(Login())), kCentred);
    login.OnNetworkChanged(false);
    EXPECT_EQ(LoginEngine().loads.size(), first);

    login.OnNetworkChanged(true);
    EXPECT_EQ(LoginEngine().loads.size(), first + 1);
    EXPECT_EQ(LoginEngine().loads.back(), kLoginUrl);
    EXPECT_TRUE(login.m_bRetrying);
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginCheckingText);
    // A burst of changes starts one load.
    login.OnNetworkChanged(true);
    EXPECT_EQ(LoginEngine().loads.size(), first + 1);

    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(TopLeft(WindowRect(Login())), kCentred);
    login.OnNetworkChanged(true);
    EXPECT_EQ(LoginEngine().loads.size(), first + 1);
}

class TopMostTest : public ClientTest, public testing::WithParamInterface<int32_t> {
protected:
    // The setting has to be in the host before Start(), because Start() already places the windows
    // off-screen in their band. The commit then makes the second placement, the one on the work
    // area.
    TopMostTest() {
        host.topMost = GetParam();
        Start();
        CommitLoginPage();
    }
};

TEST_P(TopMostTest, OnlyOnePutsBothWindowsInTheTopmostBand) {
    // The setting is compared with 1 and not taken as a truth value: the suite also runs with 2,
    // which must leave the windows in the normal band just as 0 does.
    const bool bTopmost = GetParam() == 1;
    const HWND band = bTopmost ? HWND_TOPMOST : HWND_TOP;
    for (HWND w : {Login(), Back()}) {
        size_t placements = 0;
        // The recorded arguments leave out the window handle, so args[0] is the window to insert
        // after and args[5] holds the flags. Calls with SWP_NOACTIVATE are skipped; the two that
        // remain must both name the expected band.
        for (const auto& call : CallsOn("SetWindowPos", w)) {
            // Following the background window is no placement of its own.
            if (!(call.args[5] & SWP_NOACTIVATE)) {
                EXPECT_EQ(call.args[0], reinterpret_cast<intptr_t>(band));
                ++placements;
            }
        }
        EXPECT_EQ(placements, 2u);  // off-screen, then on the work area
        EXPECT_EQ((windows.GetWindowLong(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, bTopmost);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, TopMostTest, testing::Values(0, 1, 2));

// The load fails without ShowConnecting() before it, so the error itself has to bring the windows
// on screen and centre them. The failed address goes into the ini file. The click then starts a
// retry, and the commit that follows fills the view without moving the windows again.
TEST_F(LoginWindowTest, LoadErrorShowsTheRetryTextAndARetryKeepsThePosition) {
    LoadError(login.View(), kLoginUrl);
    EXPECT_EQ(LoginEngine().bounds, kViewAway);
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginErrorText);
    EXPECT_EQ(login.m_lblStatus.m_hCursor, IDC_HAND);
    EXPECT_EQ(ReadIniString(L"Error", L"ErrorUrl", L""), kLoginUrl);
    EXPECT_EQ(TopLeft(WindowRect(Login())), kCentred);
    EXPECT_EQ(host.backShows, std::vector<bool>{false});

    Click(Login(), kStatusPoint);
    EXPECT_TRUE(login.m_bRetrying);
    EXPECT_EQ(LoginEngine().loads.back(), kLoginUrl);
    // about:blank, the login page at the start, and the retry.
    EXPECT_EQ(LoginEngine().loads.size(), 3u);
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginCheckingText);
    // The arrow tells the player that the text cannot be clicked while the retry runs; the hand
    // comes with the error text.
    EXPECT_EQ(login.m_lblStatus.m_hCursor, IDC_ARROW);

    // The player moved the windows meanwhile; the page's commit keeps them there.
    SetWindowPos(Back(), HWND_TOP, 100, 50, 0, 0, SWP_NOSIZE);
    ASSERT_EQ(TopLeft(WindowRect(Login())), (POINT{100, 50}));
    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(TopLeft(WindowRect(Login())), (POINT{100, 50}));
    EXPECT_EQ(TopLeft(WindowRect(Back())), (POINT{100, 50}));
    EXPECT_EQ(host.backShows, (std::vector<bool>{false, true}));
}

// Whether a click retries is decided by the text the label shows at that moment. The bare word 异常
// is enough, so the decision does not hang on equality with the whole of kLoginErrorText, whereas
// 网络 alone starts nothing.
TEST_F(LoginWindowTest, TheStatusTextRetriesOnlyWhenItReportsTheError) {
    struct Case {
        const wchar_t* text;
        bool bRetries;
    };
    for (const Case& c : {Case{kLoginErrorText, true}, Case{kLoginCheckingText, false},
                          Case{L"异常", true}, Case{L"网络", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // The first case leaves the flag set by its retry. Without the reset, the checking text's
        // case would find it true and fail although its click did nothing.
        login.m_bRetrying = false;
        login.m_lblStatus.SetText(c.text, true);
        const size_t loads = LoginEngine().loads.size();
        Click(Login(), kStatusPoint);
        EXPECT_EQ(login.m_bRetrying, c.bRetries);
        EXPECT_EQ(LoginEngine().loads.size(), loads + (c.bRetries ? 1 : 0));
    }
}

TEST_F(LoginWindowTest, TheExitQuestionDefaultsToNoAndYesEndsTheRun) {
    // No has to come first: Yes destroys the login window, and there would be no button left to
    // click for a second round.
    for (int32_t answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        windows.messageBoxAnswers.push_back(answer);
        Click(Login(), Centre(login.m_btnClose.GetRect()));
        EXPECT_EQ(windows.messageBoxTexts.back(), kExitGameQuestion);
        EXPECT_EQ(windows.messageBoxCaptions.back(), L"提示");
        // In a Yes/No box the second button is No, so pressing Enter without reading keeps the
        // client running.
        EXPECT_EQ(windows.Last("MessageBox")->args[0], intptr_t{MB_YESNO | MB_DEFBUTTON2});
        EXPECT_EQ(windows.IsWindow(Login()), answer == IDNO);
        EXPECT_EQ(windows.Count("PostQuitMessage"), answer == IDYES ? 1u : 0u);
    }
    EXPECT_EQ(windows.Last("PostQuitMessage")->args[0], 0);
}

// Three addresses are built on the platform host; the payment page's comes from the host object.
// The final count makes sure that a click opens one page and not two.
TEST_F(LoginWindowTest, SiteButtonsOpenTheirPagesOutside) {
    struct Case {
        CVXButton* button;
        std::wstring address;
    };
    const std::vector<Case> cases = {
        {&login.m_btnSite, Platform(L"/vmqt.html")},
        {&login.m_btnService, Platform(L"/kefu.html?gid=1076")},
        {&login.m_btnPay, host.PayUrl()},
        {&login.m_btnForum, Platform(L"/bbs.html?gid=1076")},
    };
    for (const Case& c : cases) {
        Click(Login(), Centre(c.button->GetRect()));
        EXPECT_EQ(host.opened.back(), c.address);
    }
    EXPECT_EQ(host.opened.size(), cases.size());
}

TEST_F(LoginWindowTest, MinimiseTakesTheBackgroundAndALiveSocialWindowAlong) {
    // A plain window of the test class will do, because the minimise button reaches the social
    // window through the handle in host.socialWindow and needs no CFormQQLogin behind it.
    const HWND social =
        windows.CreateWindowEx(0, kTestClass, L"", WS_POPUP, 0, 0, 880, 420, Login(), nullptr);
    host.socialWindow = social;
    Click(Login(), Centre(login.m_btnMinimize.GetRect()));
    EXPECT_TRUE(windows.IsIconic(Back()));
    EXPECT_TRUE(windows.IsIconic(social));

    // A social window that has been closed is left alone.
    windows.DestroyWindow(social);
    // The first click's ShowWindow on the social window is still recorded and would be taken for
    // one on the closed window. host.socialWindow keeps the old handle, so the button has to find
    // out for itself that the window is gone.
    windows.ClearCalls();
    Click(Login(), Centre(login.m_btnMinimize.GetRect()));
    EXPECT_TRUE(CallsOn("ShowWindow", social).empty());
}

TEST_F(LoginWindowTest, ExitClientClosesTheWindowAndEndsTheRun) {
    // Posted and not sent, so nothing happens until DeliverPosted() runs the queue. The login
    // window is destroyed and the quit message carries exit code 0; the background window, which
    // owns it, remains.
    windows.PostMessage(Login(), WM_EXIT_CLIENT, 0, 0);
    windows.DeliverPosted();
    EXPECT_FALSE(windows.IsWindow(Login()));
    EXPECT_TRUE(windows.IsWindow(Back()));
    ASSERT_NE(windows.Last("PostQuitMessage"), nullptr);
    EXPECT_EQ(windows.Last("PostQuitMessage")->args[0], 0);
}

// The filter acts on the two button presses and lets the message go on: it returns false for all
// four messages. A press moves the background window to the login window's corner and raises it,
// here from 0,0 to 300,200; a mouse move or a release leaves it at 0,0.
TEST_F(LoginWindowTest, AButtonPressFirstBringsTheBackgroundBehindTheWindow) {
    struct Case {
        UINT message;
        bool bMoves;
    };
    for (const Case& c : {Case{WM_LBUTTONDOWN, true}, Case{WM_RBUTTONDOWN, true},
                          Case{WM_MOUSEMOVE, false}, Case{WM_LBUTTONUP, false}}) {
        SCOPED_TRACE(c.message);
        // Puts the background window back at the origin, since an earlier case may have moved it.
        // This must come before the login window's rectangle is written, because moving the
        // background window takes the login window with it.
        SetWindowPos(Back(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
        // The login window alone goes elsewhere.
        windows.Find(Login())->rect = RECT{300, 200, 1400, 950};
        MSG message;
        message.hwnd = Login();
        message.message = c.message;
        // Drops the SetWindowPos of the set-up above, which would otherwise be counted among the
        // raises.
        windows.ClearCalls();
        EXPECT_FALSE(login.PreTranslateMessage(&message));
        const POINT expected = c.bMoves ? POINT{300, 200} : POINT{0, 0};
        EXPECT_EQ(TopLeft(WindowRect(Back())), expected);
        // Raised, never activated: the keyboard stays with the login window and its page.
        const auto raises = CallsOn("SetWindowPos", Back());
        ASSERT_EQ(raises.size(), c.bMoves ? 1u : 0u);
        for (const auto& call : raises) {
            EXPECT_EQ(call.args[0], reinterpret_cast<intptr_t>(HWND_TOP));
            EXPECT_NE(call.args[5] & SWP_NOACTIVATE, 0);
        }
        EXPECT_EQ(windows.Count("SetForegroundWindow"), 0u);
    }
}

// A true result means that the message was offered to the page and is dealt with. Key presses pass
// by a list: Ctrl with C, V, X or Z, and Tab, Return and Delete. F5 and Ctrl+N are held back on
// the press, yet their releases are offered. The others get false and go the normal way.
TEST_F(LoginWindowTest, OnlyEditingKeysAndKeyReleasesReachThePage) {
    struct Case {
        UINT message;
        int32_t key;
        bool bCtrl;
        bool bOffered;
    };
    const std::vector<Case> cases = {
        {WM_KEYDOWN, 'C', true, true},        {WM_KEYDOWN, 'V', true, true},
        {WM_KEYDOWN, 'X', true, true},        {WM_KEYDOWN, 'Z', true, true},
        {WM_KEYDOWN, 'V', false, false},      {WM_KEYDOWN, 'N', true, false},
        {WM_KEYDOWN, VK_F5, false, false},    {WM_KEYDOWN, VK_TAB, false, true},
        {WM_KEYDOWN, VK_RETURN, false, true}, {WM_KEYDOWN, VK_DELETE, false, true},
        {WM_CHAR, 'a', false, false},         {WM_KEYUP, VK_F5, false, true},
        {WM_KEYUP, 'N', true, true},          {WM_SYSKEYDOWN, VK_TAB, false, true},
        {WM_MOUSEMOVE, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.key << " " << c.bCtrl);
        // The filter learns the state of Ctrl from the key state and not from the message, so it
        // is set afresh for each case; a value left over from the row before would change the
        // outcome.
        windows.keysDown[VK_CONTROL] = c.bCtrl;
        LoginEngine().offered.clear();
        MSG message;
        message.hwnd = Login();
        message.message = c.message;
        message.wParam = static_cast<WPARAM>(c.key);
        EXPECT_EQ(login.PreTranslateMessage(&message), c.bOffered);
        EXPECT_EQ(LoginEngine().offered.size(), c.bOffered ? 1u : 0u);
    }
}

// The return loads the login page again, but with the page never let go by EnterGame() the view
// has kept its place. A failed load and a commit then leave the status text, the ini file and the
// hidden windows as they were, and the version check stays at the one from the first commit.
TEST_F(LoginWindowTest, AfterTheGameErrorsAndCommitsChangeNothing) {
    CommitLoginPage();
    ShowWindow(Login(), SW_HIDE);
    ShowWindow(Back(), SW_HIDE);
    login.ReturnFromGame();
    EXPECT_TRUE(login.m_bReturnedFromGame);
    EXPECT_EQ(LoginEngine().loads.back(), kLoginUrl);

    LoadError(login.View(), kLoginUrl);
    CommitLoginPage();
    EXPECT_EQ(login.m_lblStatus.GetText(), L"");
    // The default "none" comes back when the key is absent, which tells a missing entry from an
    // empty one.
    EXPECT_EQ(ReadIniString(L"Error", L"ErrorUrl", L"none"), L"none");
    EXPECT_FALSE(windows.IsWindowVisible(Login()));
    EXPECT_FALSE(windows.IsWindowVisible(Back()));
    EXPECT_EQ(host.versionChecks, 1);
}

// Losing the page enters the same error mode as a failed load, with the view parked and a
// clickable text, but the window was already on screen and stays at its place through the retry
// and its commit.
TEST_F(LoginWindowTest, ALostPageShowsTheRetryTextWhoseClickBringsItBack) {
    CommitLoginPage();
    login.View().OnPageGone();
    EXPECT_EQ(LoginEngine().bounds, kViewAway);
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginErrorText);
    EXPECT_EQ(login.m_lblStatus.m_hCursor, IDC_HAND);
    EXPECT_TRUE(windows.IsWindowVisible(Login()));
    // The network did not fail: nothing is recorded as an error address.
    EXPECT_EQ(ReadIniString(L"Error", L"ErrorUrl", L"none"), L"none");

    Click(Login(), kStatusPoint);
    EXPECT_EQ(LoginEngine().loads.back(), kLoginUrl);
    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(TopLeft(WindowRect(Login())), kCentred);
}

// Entering the game lets the page go once and parks the view, and the return has to load it anew.
// This commit must therefore put the view back, unlike in the test where the page was kept.
TEST_F(LoginWindowTest, WhilePlayingThePageIsLetGoAndTheReturnLoadsItAgain) {
    CommitLoginPage();
    ShowWindow(Login(), SW_HIDE);
    ShowWindow(Back(), SW_HIDE);
    login.EnterGame();
    EXPECT_EQ(LoginEngine().releases, 1);
    EXPECT_EQ(LoginEngine().bounds, kViewAway);
    // A loss while playing shows nothing: the windows stay hidden behind the game.
    login.View().OnPageGone();
    EXPECT_FALSE(windows.IsWindowVisible(Login()));
    EXPECT_EQ(login.m_lblStatus.GetText(), L"");

    const size_t loads = LoginEngine().loads.size();
    login.ReturnFromGame();
    EXPECT_EQ(LoginEngine().loads.size(), loads + 1);
    EXPECT_EQ(LoginEngine().loads.back(), kLoginUrl);
    // The empty view still waits off-screen until the page is back, and the windows stay where
    // the player had them.
    EXPECT_EQ(LoginEngine().bounds, kViewAway);
    SetWindowPos(Back(), HWND_TOP, 100, 50, 0, 0, SWP_NOSIZE);
    ShowWindow(Back(), SW_SHOWNA);
    ShowWindow(Login(), SW_SHOWNA);
    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(TopLeft(WindowRect(Login())), (POINT{100, 50}));
    EXPECT_EQ(TopLeft(WindowRect(Back())), (POINT{100, 50}));
    EXPECT_TRUE(windows.IsWindowVisible(Login()));

    // Lost after the return: the error mode all the same, and the retry's commit puts the
    // page back although commits after the game change nothing otherwise.
    login.View().OnPageGone();
    EXPECT_EQ(LoginEngine().bounds, kViewAway);
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginErrorText);
    Click(Login(), kStatusPoint);
    // A retry that fails goes back to the error text, even after a return from the game. If load
    // errors were ignored at this point, the player would be left with the checking text and
    // nothing to click.
    LoadError(login.View(), kLoginUrl);
    EXPECT_EQ(login.m_lblStatus.GetText(), kLoginErrorText);
    Click(Login(), kStatusPoint);
    CommitLoginPage();
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    // Once back, a later load error is ignored again as after any return.
    LoadError(login.View(), kLoginUrl);
    EXPECT_EQ(LoginEngine().bounds, kViewArea);
    EXPECT_EQ(LoginEngine().releases, 1);
}

// The cases run in sequence on one window, and the checks after the loop look at what is left
// over: the game address outlives three later navigations, the social address is the last one
// posted, and the last address is recorded although that navigation posted nothing.
TEST_F(LoginWindowTest, NavigationsBecomeTheApplicationMessages) {
    const std::wstring login_host = L"http://" + endpoints::LoginHost();
    const std::wstring enter =
        L"http://" + endpoints::GameHost() + L"/go?wd_username=abc&wd_server=5&wd_entergame=1";
    const std::wstring qq = login_host + L"/qq?app=1";
    const std::wstring wechat =
        L"http://" + endpoints::WeChatOpenHost() + L"/connect/qrconnect?appid=9";
    struct Case {
        std::wstring address;
        UINT posted;  // WM_NULL: none
        LPARAM lParam;
        bool bCancelled;
    };
    // New windows of the default hosts (127.0.0.1) are refused outright, so the account login
    // reaches the diverted path here through an address carrying ".exe".
    const std::vector<Case> cases = {
        {enter, WM_ENTER_GAME, 0, true},
        {qq + L"&f=a.exe", WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_ACCOUNT, true},
        {wechat, WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_WECHAT, false},
        {qq, WM_NULL, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.address));
        // Posting and cancelling are separate decisions: the WeChat address posts its message
        // while its navigation goes on, and the plain account address does neither.
        EXPECT_EQ(BeforeNavigate(login.View(), c.address), c.bCancelled);
        const std::vector<MSG> posted = PostedMessages();
        // Stops the test before posted[0] is read from an empty list.
        ASSERT_EQ(posted.size(), c.posted == WM_NULL ? 0u : 1u);
        if (c.posted != WM_NULL) {
            EXPECT_EQ(posted[0].hwnd, Login());
            EXPECT_EQ(posted[0].message, c.posted);
            EXPECT_EQ(posted[0].lParam, c.lParam);
        }
        // Empties the queue, so that the next case sees just its own message.
        windows.DeliverPosted();
    }
    EXPECT_EQ(login.GameUrl(), enter);
    EXPECT_EQ(login.SocialUrl(), wechat);
    EXPECT_EQ(login.m_strLastUrl, qq);
    EXPECT_EQ(host.userName, L"abc&wd_server=5&wd_entergame=1");
    EXPECT_EQ(host.serverId, L"");  // forgotten by the later navigations
    EXPECT_TRUE(host.opened.empty());

    // With a host other than the default ones a new window is not refused but opened outside.
    NewWindow(login.View(), L"http://elsewhere/page");
    EXPECT_EQ(host.opened, std::vector<std::wstring>{L"http://elsewhere/page"});
}

TEST_F(LoginWindowTest, TheCompletedPageSendsTheBeaconAndSetsTheMarker) {
    CommitLoginPage();
    // The beacon and the marker belong to the completion of the main frame with the login address,
    // which comes after the commit.
    login.View().OnDocumentComplete(platform::web::kMainFrame, kLoginUrl);
    EXPECT_EQ(host.beacons, 1);
    EXPECT_TRUE(IsActiveCountSet());
}

// Stands apart from the fixture, which would build the full pair of windows. The locals are
// destroyed in reverse order, so the login window goes before the host it was given and before the
// recording window system.
TEST(LoginWindowBare, HasNoControlsNoBrowserAndNoTaskbarEntry) {
    TestWindows windows;
    TestHost host;
    CFormLogin login(host);
    ASSERT_TRUE(login.CreateBare());
    EXPECT_TRUE(login.m_controls.empty());
    EXPECT_FALSE(login.View().IsCreated());
    const auto* window = windows.Find(login.GetHwnd());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent, nullptr);
    // Compared as a whole and not bit by bit, so the layered style of the full login window would
    // fail here as well.
    EXPECT_EQ(window->exStyle, WS_EX_TOOLWINDOW);
    EXPECT_EQ(window->style, WS_SYSMENU | WS_MINIMIZEBOX);
}

}  // namespace
