// The social login window: its layout and resizing, its drags, the hand-over to the login
// window and its closing, which waits until the browser's callback is over.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/app_messages.h"
#include "login/form_qqlogin.h"
#include "util/endpoints.h"
#include "window_fixture.h"

namespace {

// The login page is committed before each test, so the login window is centred with an empty
// status text and its view counts as loaded. Tests may open several social windows; the accessors
// below follow the newest one.
class SocialWindowTest : public ClientTest {
protected:
    SocialWindowTest() {
        Start();
        CommitLoginPage();
    }

    // As the application does on WM_OPEN_SOCIAL_LOGIN.
    CFormQQLogin& Open(long kind) {
        socials.push_back(std::make_unique<CFormQQLogin>(host));
        social = socials.back().get();
        Track(*social);
        social->SetRect(RECT{0, 0, 880, 420});
        social->Init(L"http://qq/authorize", kind);
        social->CentreShow();
        host.socialWindow = social->GetHwnd();
        return *social;
    }
    HWND Social() { return social->GetHwnd(); }
    EngineRecord& SocialEngine() { return host.Engine(social->m_view); }

    // Builds the entry address whose navigation hands a page over to the login window. The query
    // is appended as it is, so callers have to escape the forward value themselves.
    static std::wstring GameServer(const std::wstring& query) {
        return L"http://" + endpoints::GameHost() + L"/server/wan/?" + query;
    }

    // Every window opened stays alive to the end, as the application keeps them.
    std::vector<std::unique_ptr<CFormQQLogin>> socials;
    // Null until the first Open(); Social() and SocialEngine() must not be called before it.
    CFormQQLogin* social = nullptr;
};

// After a failed load the returning network loads the original address again, and the view is
// visible at once without waiting for a commit. The same news given to the login window loads
// nothing, because its page is in place.
TEST_F(SocialWindowTest, AFailedLoadAsksAndTheNetworkComingBackLoadsItAgain) {
    Open(SOCIAL_KIND_ACCOUNT);
    const size_t loads = SocialEngine().loads.size();
    LoadError(social->m_view, L"http://qq/authorize");
    EXPECT_FALSE(SocialEngine().bVisible);
    EXPECT_EQ(social->m_lblRetry.GetText(), kLoginErrorText);
    // The login window's page is there: its own error mode does not stand.
    EXPECT_EQ(login.m_lblStatus.GetText(), L"");

    social->OnNetworkChanged(true);
    EXPECT_EQ(SocialEngine().loads.size(), loads + 1);
    EXPECT_EQ(SocialEngine().loads.back(), L"http://qq/authorize");
    EXPECT_TRUE(SocialEngine().bVisible);
    const size_t loginLoads = LoginEngine().loads.size();
    login.OnNetworkChanged(true);
    EXPECT_EQ(LoginEngine().loads.size(), loginLoads);
}

// The first loss is repaired by a refresh without asking. The second, with no successful load in
// between, hides the view and shows the retry text, so a page that keeps dying does not refresh
// for ever. A click on the text refreshes again: one automatic refresh and one asked for make two.
TEST_F(SocialWindowTest, ALostPageReloadsOnceThenTheRetryTextAsks) {
    Open(SOCIAL_KIND_ACCOUNT);
    social->m_view.OnPageGone();
    EXPECT_EQ(SocialEngine().refreshes, 1);
    EXPECT_TRUE(SocialEngine().bVisible);

    social->m_view.OnPageGone();
    EXPECT_EQ(SocialEngine().refreshes, 1);
    EXPECT_FALSE(SocialEngine().bVisible);
    EXPECT_EQ(social->m_lblRetry.GetText(), kLoginErrorText);
    // In the browser area's place; the mouse's layouts keep the view away.
    EXPECT_EQ(social->m_lblRetry.GetRect(), (RECT{3, 27, 877, 416}));
    // A mouse move lays the window out again. That must not bring the hidden view back over the
    // retry text.
    windows.SendMessage(Social(), WM_MOUSEMOVE, 0, MAKELPARAM(400, 100));
    EXPECT_FALSE(SocialEngine().bVisible);

    Click(Social(), Centre(social->m_lblRetry.GetRect()));
    EXPECT_EQ(SocialEngine().refreshes, 2);
    EXPECT_TRUE(SocialEngine().bVisible);
    EXPECT_TRUE(windows.IsWindow(Social()));
    // The login window is not disturbed by the social page's loss.
    EXPECT_EQ(login.m_lblStatus.GetText(), L"");
}

TEST_F(SocialWindowTest, OpensCentredWithItsTitleAndTheServiceLoading) {
    struct Case {
        long kind;
        const wchar_t* title;
    };
    for (const Case& c : {Case{SOCIAL_KIND_ACCOUNT, L"帐号安全登录"},
                          Case{SOCIAL_KIND_WECHAT, L"微信扫码极速进入"}}) {
        Open(c.kind);
        EXPECT_EQ(social->m_lblTitle.GetText(), c.title);
        EXPECT_EQ(social->m_lblTitle.m_crText, RGB(255, 255, 0));
        // Centred on the 1920 x 1040 work area: (1920 - 880) / 2 = 520 and (1040 - 420) / 2 = 310,
        // with the size of 880 x 420 added for the other corner.
        EXPECT_EQ(WindowRect(Social()), (RECT{520, 310, 1400, 730}));
        EXPECT_TRUE(windows.IsWindowVisible(Social()));
        EXPECT_EQ(windows.Find(Social())->parent, Login());
        EXPECT_EQ(SocialEngine().loads,
                  (std::vector<std::wstring>{L"about:blank", L"http://qq/authorize"}));
        EXPECT_TRUE(social->m_view.m_bBlockNewWindows);
    }
}

// The frame has fixed thickness: a title bar of 27, side borders of 3 and a bottom border of 4.
// The browser gets the rest, so at 600 x 300 its rectangle ends at 600 - 3 = 597 and 300 - 4 =
// 296. The close button is a square of 27 in the right corner, on top of the title image.
TEST_F(SocialWindowTest, LayoutFollowsTheSize) {
    Open(SOCIAL_KIND_ACCOUNT);
    struct Case {
        int32_t width;
        int32_t height;
        RECT browser;
    };
    for (const Case& c : {Case{880, 420, {3, 27, 877, 416}}, Case{600, 300, {3, 27, 597, 296}}}) {
        SCOPED_TRACE(c.width);
        SetWindowPos(Social(), HWND_TOP, 0, 0, c.width, c.height, SWP_NOMOVE);
        windows.Mouse(Social(), WM_MOUSEMOVE, 300, 150);
        EXPECT_EQ(SocialEngine().bounds, c.browser);
        EXPECT_TRUE(SocialEngine().bVisible);
        EXPECT_EQ(social->m_btnClose.GetRect(), (RECT{c.width - 27, 0, c.width, 27}));
        EXPECT_EQ(social->m_imgTitle.GetRect(), (RECT{0, 0, c.width, 27}));
        EXPECT_EQ(social->m_imgRight.GetRect(), (RECT{c.width - 3, 27, c.width, c.height}));
        EXPECT_EQ(social->m_imgBottom.GetRect(), (RECT{0, c.height - 4, c.width, c.height}));
        EXPECT_EQ(social->m_imgLeft.GetRect(), (RECT{0, 27, 3, c.height}));
    }
}

TEST_F(SocialWindowTest, ASizeChangeAloneRepaintsTheWholeWindowAtItsNewSize) {
    // Sized by the window manager: no mouse move comes until the sizing is over.
    Open(SOCIAL_KIND_ACCOUNT);
    ::InvalidateRect(Social(), nullptr, true);
    ::UpdateWindow(Social());
    // The surface stores blue first, so the bytes are turned round for RGB(). The window is looked
    // up on every read, so no pointer into the surface is kept across a change of size.
    const auto colour = [&](int32_t x, int32_t y) {
        const uint8_t* p = windows.Find(Social())->surface.GetPixelAddress(x, y);
        return RGB(p[2], p[1], p[0]);
    };
    // The middle of the close button, whose square of 27 starts at width - 27. The same colour at
    // the new place shows that the button was drawn there, not just moved for hit testing.
    const auto closeColour = [&](int32_t width) { return colour(width - 14, 13); };
    const COLORREF closeAtFirst = closeColour(880);
    // One size smaller than the 880 x 420 at the start and one larger, so that both shrinking and
    // growing are covered.
    for (const SIZE size : {SIZE{600, 300}, SIZE{1000, 500}}) {
        SCOPED_TRACE(size.cx);
        SetWindowPos(Social(), HWND_TOP, 0, 0, size.cx, size.cy, SWP_NOMOVE);
        EXPECT_EQ(windows.Find(Social())->invalid, (RECT{0, 0, size.cx, size.cy}));
        ::UpdateWindow(Social());
        EXPECT_EQ(social->m_btnClose.GetRect(), (RECT{size.cx - 27, 0, size.cx, 27}));
        EXPECT_EQ(SocialEngine().bounds, (RECT{3, 27, size.cx - 3, size.cy - 4}));
        // Drawn where it is hit; the borders reach the new edges instead of the window's white.
        EXPECT_EQ(closeColour(size.cx), closeAtFirst);
        // One point each on the right border, the bottom border and the title bar. At 600 x 300
        // they are 598,150 and 300,298 and 540,10, the last one left of the close button, which
        // starts at 573.
        for (const POINT edge : {POINT{size.cx - 2, size.cy / 2}, POINT{size.cx / 2, size.cy - 2},
                                 POINT{size.cx - 60, 10}}) {
            EXPECT_NE(colour(edge.x, edge.y), RGB(255, 255, 255)) << edge.x << "," << edge.y;
        }
    }
}

// The window hands a drag to the system by sending itself a system command: SC_SIZE plus the edge,
// 1 for the left and 8 for the bottom right corner. The corner's point 875,415 still lies inside
// the browser's rectangle, which ends at 877,416, so the corner zone reaches further in than the
// drawn borders.
TEST_F(SocialWindowTest, PressesMoveOrSizeTheWindowButNotOnTheCloseButton) {
    Open(SOCIAL_KIND_ACCOUNT);
    struct Case {
        POINT point;
        intptr_t command;  // 0: none
    };
    const std::vector<Case> cases = {
        {{100, 12}, SC_MOVE + 1},   // title bar
        {{40, 12}, SC_MOVE + 1},    // title text
        {{866, 14}, 0},             // close button
        {{2, 200}, SC_SIZE + 1},    // left edge
        {{875, 415}, SC_SIZE + 8},  // bottom right corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        windows.ClearCalls();
        windows.Mouse(Social(), WM_LBUTTONDOWN, c.point.x, c.point.y, MK_LBUTTON);
        const auto* send = windows.Last("SendMessage");
        if (c.command == 0) {
            EXPECT_EQ(send, nullptr);
        } else {
            ASSERT_NE(send, nullptr);
            EXPECT_EQ(send->args[0], intptr_t{WM_SYSCOMMAND});
            EXPECT_EQ(send->args[1], c.command);
        }
        // Ends the press before the next case. The release is away from the close button, so the
        // press on that button does not become a click that would close the window needed by the
        // cases after it.
        windows.Mouse(Social(), WM_LBUTTONUP, 300, 200);
    }
}

TEST_F(SocialWindowTest, TheCloseButtonClosesIt) {
    Open(SOCIAL_KIND_ACCOUNT);
    Click(Social(), Centre(social->m_btnClose.GetRect()));
    EXPECT_FALSE(windows.IsWindow(Social()));
    EXPECT_TRUE(windows.IsWindow(Login()));
}

// The forward value is cut at the next & and decoded, with %3A%2F%2F becoming :// and + becoming a
// space, and then loaded by the login window's view. A missing value or one with another scheme
// loads nothing, but the window closes in all six cases.
TEST_F(SocialWindowTest, TheGameServerEntryHandsTheForwardToTheLoginViewAndCloses) {
    const std::wstring game = endpoints::GameHost();
    struct Case {
        std::wstring address;
        std::vector<std::wstring> handedOver;
    };
    const std::vector<Case> cases = {
        {GameServer(L"forward=http%3A%2F%2F" + game + L"%2Fgo%3Fa%3D1+b"),
         {L"http://" + game + L"/go?a=1 b"}},
        {GameServer(L"forward=http%3A%2F%2F" + game + L"%2Fx&wd_returnlogin=1"),
         {L"http://" + game + L"/x"}},
        // Nothing but the client's own web addresses is loaded; the window closes all the same.
        {GameServer(L"code=1"), {}},
        {GameServer(L"forward=javascript%3Afetch(1)"), {}},
        {GameServer(L"forward=file%3A%2F%2F%2Fetc%2Fhostname"), {}},
        {L"http://" + endpoints::PlatformHost() + L"/done?wd_returnlogin=1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.address));
        Open(SOCIAL_KIND_ACCOUNT);
        const size_t loads = LoginEngine().loads.size();
        // False even though the window is about to close: the navigation is not cancelled, and the
        // closing is left to a posted message.
        EXPECT_FALSE(BeforeNavigate(social->m_view, c.address));

        // Still there while the browser's callback runs; further news from it is ignored.
        EXPECT_TRUE(windows.IsWindow(Social()));
        EXPECT_TRUE(social->IsClosing());
        EXPECT_FALSE(BeforeNavigate(social->m_view, GameServer(L"forward=again")));
        // An .exe address would normally be opened outside; once the window is closing, it must
        // not be.
        BeforeNavigate(social->m_view, L"http://qq/setup.exe");
        EXPECT_TRUE(host.opened.empty());

        // The login view's loads add up over the cases, so just the ones after the count taken
        // before this navigation are compared.
        const std::vector<std::wstring> handed(LoginEngine().loads.begin() + loads,
                                               LoginEngine().loads.end());
        EXPECT_EQ(handed, c.handedOver);
        windows.DeliverPosted();
        EXPECT_FALSE(windows.IsWindow(Social()));
        EXPECT_TRUE(windows.IsWindow(Login()));
    }
}

// A third party's pages that mention the entry, the game host or the marker steer nothing, and
// a page's own way to a local file or another scheme is refused.
TEST_F(SocialWindowTest, PagesThatMentionTheEntryChangeNothing) {
    const std::wstring game = endpoints::GameHost();
    // Decodes to a javascript: address. Were one of these pages taken for the entry, the window
    // would start closing, which the loop checks after each address.
    const std::wstring forward = L"forward=javascript%3Afetch(%27%2F%2Fevil.test%27)";
    Open(SOCIAL_KIND_ACCOUNT);
    const size_t loads = LoginEngine().loads.size();
    // With a port in the game host, its look-alike is no address at all: refused like one.
    const bool bPorted = game.find(L':') != std::wstring::npos;
    // In turn: the entry inside another host's query, the game host as the beginning of a longer
    // host name, the game host as the user name before an @, and the marker on a foreign host. In
    // none of them is the game host the real host. The last two have schemes other than http and
    // are refused.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"http://anyone.test/x?y=//" + game + L"/server/wan/?&" + forward, false},
        {L"http://" + game + L".evil.test/server/wan/?" + forward, bPorted},
        {L"http://" + game + L"@evil.test/server/wan/?" + forward, false},
        {L"http://evil.test/?wd_returnlogin=1", false},
        {L"file:///etc/hostname", true},
        {L"data:text/html,<script>alert(1)</script>", true},
    };
    for (const auto& [address, bRefused] : cases) {
        SCOPED_TRACE(testing::PrintToString(address));
        EXPECT_EQ(BeforeNavigate(social->m_view, address), bRefused);
        EXPECT_FALSE(social->IsClosing());
    }
    // Closing is done by a posted message, so the queue has to run before the window's survival
    // means anything.
    windows.DeliverPosted();
    EXPECT_TRUE(windows.IsWindow(Social()));
    EXPECT_EQ(LoginEngine().loads.size(), loads);
    EXPECT_TRUE(host.opened.empty());
}

// An ordinary address loads in place. One with .exe is cancelled here and opened outside, and
// neither of them closes the window or marks it as closing.
TEST_F(SocialWindowTest, OtherPagesStayAndDivertedOnesOpenOutside) {
    Open(SOCIAL_KIND_WECHAT);
    EXPECT_FALSE(BeforeNavigate(social->m_view, L"http://qq/step2"));
    EXPECT_TRUE(BeforeNavigate(social->m_view, L"http://qq/client.exe"));
    EXPECT_EQ(host.opened, std::vector<std::wstring>{L"http://qq/client.exe"});
    windows.DeliverPosted();
    EXPECT_TRUE(windows.IsWindow(Social()));
    EXPECT_FALSE(social->IsClosing());
}

TEST_F(SocialWindowTest, EditingKeysReachThePageAndBrowserShortcutsDoNot) {
    Open(SOCIAL_KIND_ACCOUNT);
    struct Case {
        UINT message;
        int32_t key;
        bool bOffered;
    };
    // Ctrl stays down for all three cases, so V counts as paste, while F5 is held back even with
    // Ctrl pressed.
    windows.keysDown[VK_CONTROL] = true;
    for (const Case& c : {Case{WM_KEYDOWN, 'V', true}, Case{WM_KEYDOWN, VK_F5, false},
                          Case{WM_LBUTTONDOWN, 0, false}}) {
        SCOPED_TRACE(c.key);
        SocialEngine().offered.clear();
        MSG message;
        message.hwnd = Social();
        message.message = c.message;
        message.wParam = static_cast<WPARAM>(c.key);
        EXPECT_EQ(social->PreTranslateMessage(&message), c.bOffered);
        EXPECT_EQ(SocialEngine().offered.size(), c.bOffered ? 1u : 0u);
    }
}

}  // namespace
