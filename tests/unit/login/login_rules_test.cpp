#include "login/login_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser/web_notify.h"
#include "forms/app_messages.h"
#include "util/endpoints.h"
#include "util/text.h"

void PrintTo(const LoginAction& action, std::ostream* os) {
    *os << "{kind " << static_cast<int>(action.m_kind) << ", \"" << WideToUtf8(action.m_strText)
        << "\", msg " << action.m_nMessage << ", lparam " << action.m_nLparam << ", flag "
        << action.m_bFlag << "}";
}

namespace {

using K = LoginActionKind;

const LoginPatterns kPatterns =
    LoginPatterns::FromHosts(L"login.test", L"game.test", L"open.wx.test");

LoginAction A(K kind, const std::wstring& text = L"") {
    LoginAction action;
    action.m_kind = kind;
    action.m_strText = text;
    return action;
}

LoginAction Flag(K kind, bool bFlag) {
    LoginAction action = A(kind);
    action.m_bFlag = bFlag;
    return action;
}

LoginAction Post(unsigned message, long lparam) {
    LoginAction action = A(K::kPostMessage);
    action.m_nMessage = message;
    action.m_nLparam = lparam;
    return action;
}

std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}

TEST(LoginPatterns, AreBuiltFromTheHosts) {
    EXPECT_EQ(kPatterns.m_strQqLogin, L"//login.test/qq?");
    EXPECT_EQ(kPatterns.m_strWeiboLogin, L"//login.test/weibo?");
    EXPECT_EQ(kPatterns.m_strWeChat, L"open.wx.test/connect/qrconnect");
    EXPECT_EQ(kPatterns.m_strGameServer, L"//game.test/server/wan/?");

    const LoginPatterns built = DefaultLoginPatterns();
    EXPECT_EQ(built.m_strQqLogin, L"//" + endpoints::LoginHost() + L"/qq?");
    EXPECT_EQ(built.m_strWeChat, endpoints::WeChatOpenHost() + L"/connect/qrconnect");
    EXPECT_EQ(built.m_strGameServer, L"//" + endpoints::GameHost() + L"/server/wan/?");
}

TEST(ExtractUserName, TakesTheWholeRemainder) {
    struct Case {
        const wchar_t* address;
        bool bFound;
        const wchar_t* userName;
    };
    const std::vector<Case> cases = {
        {L"http://p/e?wd_username=abc&wd_server=5&wd_entergame=1", true,
         L"abc&wd_server=5&wd_entergame=1"},
        {L"http://p/e?wd_entergame=1&wd_username=abc", true, L"abc"},
        {L"http://p/e?wd_username=", true, L""},
        {L"http://p/e?wd_username=a&wd_username=b", true, L"a&wd_username=b"},
        {L"http://p/e?xwd_username=z", true, L"z"},
        {L"http://p/e?WD_USERNAME=abc", false, L"before"},
        {L"", false, L"before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.address));
        std::wstring userName = L"before";
        EXPECT_EQ(ExtractUserName(c.address, userName), c.bFound);
        EXPECT_EQ(userName, c.userName);
    }
}

TEST(DecodeForward, DecodesPercentAndPlusAndKeepsTheRest) {
    struct Case {
        const wchar_t* value;
        const wchar_t* decoded;
    };
    const std::vector<Case> cases = {
        {L"%2Fa%2Bb+c", L"/a+b c"},
        {L"%zz", L"%zz"},
        {L"a%4", L"a%4"},
        {L"%", L"%"},
        {L"", L""},
        {L"http%3A%2F%2Fp%2Fe%3Fwd_entergame%3D1%26wd_username%3Dq",
         L"http://p/e?wd_entergame=1&wd_username=q"},
        {L"%2f%2F", L"//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        EXPECT_EQ(DecodeForward(c.value), c.decoded);
    }
}

struct RuleCase {
    const char* what;
    unsigned code;
    std::wstring address;
    LoginRuleState state;
    LoginActions actions;
};

void CheckLoginRules(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoginWindowRules(c.code, c.address, c.state, kPatterns), c.actions);
    }
}

TEST(LoginWindowRules, BeforeNavigate) {
    const std::wstring both = L"http://p/e?wd_username=abc&wd_server=5&wd_entergame=1";
    const std::wstring nameLast = L"http://p/e?wd_entergame=1&wd_username=abc";
    const std::wstring noEnter = L"http://p/list?wd_server=3&wd_username=abc";
    const std::wstring substringKey = L"http://p/e?wd_entergame=1&xwd_server=7&a=1";
    const std::wstring emptyServer = L"http://p/e?wd_entergame=1&wd_server=&x=1";
    const std::wstring qq = L"http://login.test/qq?appid=1";
    const std::wstring weChat = L"https://open.wx.test/connect/qrconnect?appid=2";
    const std::wstring plain = L"http://p/news";
    CheckLoginRules({
        {"entering with name and server",
         WN_BEFORE_NAVIGATE,
         both,
         {},
         {A(K::kRecordLastUrl, both), A(K::kRecordUserName, L"abc&wd_server=5&wd_entergame=1"),
          A(K::kRecordServerId, L"5"), A(K::kCancelNavigation), A(K::kRecordGameUrl, both),
          Post(WM_ENTER_GAME, 0)}},
        {"entering without a server",
         WN_BEFORE_NAVIGATE,
         nameLast,
         {},
         {A(K::kRecordLastUrl, nameLast), A(K::kRecordUserName, L"abc"), A(K::kRecordServerId, L""),
          A(K::kCancelNavigation), A(K::kRecordGameUrl, nameLast), Post(WM_ENTER_GAME, 0)}},
        {"a server without entering is forgotten",
         WN_BEFORE_NAVIGATE,
         noEnter,
         {},
         {A(K::kRecordLastUrl, noEnter), A(K::kRecordUserName, L"abc"),
          A(K::kRecordServerId, L"")}},
        {"the server key matches as a substring",
         WN_BEFORE_NAVIGATE,
         substringKey,
         {},
         {A(K::kRecordLastUrl, substringKey), A(K::kRecordServerId, L"7"), A(K::kCancelNavigation),
          A(K::kRecordGameUrl, substringKey), Post(WM_ENTER_GAME, 0)}},
        {"an empty server value",
         WN_BEFORE_NAVIGATE,
         emptyServer,
         {},
         {A(K::kRecordLastUrl, emptyServer), A(K::kRecordServerId, L""), A(K::kCancelNavigation),
          A(K::kRecordGameUrl, emptyServer), Post(WM_ENTER_GAME, 0)}},
        {"a QQ address reached by navigation opens no social window",
         WN_BEFORE_NAVIGATE,
         qq,
         {},
         {A(K::kRecordLastUrl, qq), A(K::kRecordServerId, L"")}},
        {"WeChat opens the social window and goes on loading",
         WN_BEFORE_NAVIGATE,
         weChat,
         {},
         {A(K::kRecordLastUrl, weChat), A(K::kRecordServerId, L""), A(K::kRecordSocialUrl, weChat),
          Post(WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_WECHAT)}},
        {"after the return from the game entering works the same",
         WN_BEFORE_NAVIGATE,
         nameLast,
         {true, true, true},
         {A(K::kRecordLastUrl, nameLast), A(K::kRecordUserName, L"abc"), A(K::kRecordServerId, L""),
          A(K::kCancelNavigation), A(K::kRecordGameUrl, nameLast), Post(WM_ENTER_GAME, 0)}},
        {"an ordinary page",
         WN_BEFORE_NAVIGATE,
         plain,
         {},
         {A(K::kRecordLastUrl, plain), A(K::kRecordServerId, L"")}},
    });
}

TEST(LoginWindowRules, OpenExternal) {
    const std::wstring qq = L"http://login.test/qq?appid=1";
    const std::wstring weibo = L"http://login.test/weibo?appid=1";
    const std::wstring download = L"http://p/files/setup.exe";
    const std::wstring otherHost = L"http://elsewhere.test/qq?appid=1";
    const std::wstring noQuery = L"http://login.test/qq/appid";
    const std::wstring weChat = L"https://open.wx.test/connect/qrconnect?appid=2";
    const LoginActions account = {A(K::kCancelNavigation), A(K::kRecordSocialUrl, qq),
                                  Post(WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_ACCOUNT)};
    CheckLoginRules({
        {"QQ", WN_OPEN_EXTERNAL, qq, {}, account},
        {"Weibo",
         WN_OPEN_EXTERNAL,
         weibo,
         {},
         {A(K::kCancelNavigation), A(K::kRecordSocialUrl, weibo),
          Post(WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_ACCOUNT)}},
        {"a download", WN_OPEN_EXTERNAL, download, {}, {A(K::kOpenExternal, download)}},
        {"QQ path on another host",
         WN_OPEN_EXTERNAL,
         otherHost,
         {},
         {A(K::kOpenExternal, otherHost)}},
        {"QQ path without its query",
         WN_OPEN_EXTERNAL,
         noQuery,
         {},
         {A(K::kOpenExternal, noQuery)}},
        {"WeChat in a new window", WN_OPEN_EXTERNAL, weChat, {}, {A(K::kOpenExternal, weChat)}},
    });
}

TEST(LoginWindowRules, LoadResults) {
    const std::wstring page = L"http://p/login?x=1";
    const LoginRuleState first{false, false, false};
    const LoginRuleState retrying{true, false, false};
    const LoginRuleState returned{false, true, false};
    const LoginRuleState returnedRetrying{true, true, true};
    CheckLoginRules({
        {"first commit centres",
         WN_NAVIGATE_COMPLETE,
         page,
         first,
         {Flag(K::kShowLogin, false), Flag(K::kShowBackground, false), A(K::kStartVersionCheck)}},
        {"commit after a retry keeps the position",
         WN_NAVIGATE_COMPLETE,
         page,
         retrying,
         {Flag(K::kShowLogin, false), Flag(K::kShowBackground, true), A(K::kStartVersionCheck)}},
        {"commit after the return from the game", WN_NAVIGATE_COMPLETE, page, returned, {}},
        {"commit after the return, retrying too", WN_NAVIGATE_COMPLETE, page, returnedRetrying, {}},
        {"error",
         WN_NAVIGATE_ERROR,
         page,
         first,
         {A(K::kWriteErrorUrl, page), Flag(K::kShowLogin, true), Flag(K::kShowBackground, false)}},
        {"error while retrying",
         WN_NAVIGATE_ERROR,
         page,
         retrying,
         {A(K::kWriteErrorUrl, page), Flag(K::kShowLogin, true), Flag(K::kShowBackground, true)}},
        {"error after the return from the game", WN_NAVIGATE_ERROR, page, returned, {}},
        {"document complete, marker unset",
         WN_DOCUMENT_COMPLETE,
         page,
         first,
         {A(K::kSendActivityBeacon), A(K::kSetActivityMarker)}},
        {"document complete, marker set",
         WN_DOCUMENT_COMPLETE,
         page,
         returnedRetrying,
         {A(K::kSendActivityBeacon)}},
        {"external object request", WN_GET_EXTERNAL, page, first, {}},
        {"title change", WN_TITLE_CHANGE, page, first, {}},
        {"unused code", 5, page, first, {}},
    });
}

// The login page's process ends: the error mode stands in for it wherever the player can see
// the login window, and the loads that bring it back are shown even after the game.
TEST(LoginWindowRules, ALostPage) {
    const std::wstring page = L"http://p/login?x=1";
    LoginRuleState first;
    LoginRuleState retrying;
    retrying.m_bRetrying = true;
    LoginRuleState playing;
    playing.m_bInGame = true;
    LoginRuleState returned;
    returned.m_bReturnedFromGame = true;
    LoginRuleState lost = first;
    lost.m_bPageLost = true;
    LoginRuleState lostRetrying = retrying;
    lostRetrying.m_bPageLost = true;
    LoginRuleState lostAfterGame = returned;
    lostAfterGame.m_bPageLost = true;
    lostAfterGame.m_bRetrying = true;
    LoginRuleState releasedAndReturned = returned;
    releasedAndReturned.m_bPageLost = true;
    const LoginActions showError = {Flag(K::kSetPageLost, true), Flag(K::kShowLogin, true),
                                    Flag(K::kShowBackground, false)};
    CheckLoginRules({
        {"lost before or after the first commit: the error mode, centred, nothing recorded",
         WN_PAGE_GONE, page, first, showError},
        {"lost after a retry: the error mode where the window stands",
         WN_PAGE_GONE,
         page,
         retrying,
         {Flag(K::kSetPageLost, true), Flag(K::kShowLogin, true), Flag(K::kShowBackground, true)}},
        {"lost after the return from the game: shown all the same, where the windows stand",
         WN_PAGE_GONE,
         page,
         returned,
         {Flag(K::kSetPageLost, true), Flag(K::kShowLogin, true), Flag(K::kShowBackground, true)}},
        {"lost while playing: the hidden page is loaded on the return anyway",
         WN_PAGE_GONE,
         page,
         playing,
         {}},
        {"the commit that brings it back ends the lost state",
         WN_NAVIGATE_COMPLETE,
         page,
         lostRetrying,
         {Flag(K::kSetPageLost, false), Flag(K::kShowLogin, false), Flag(K::kShowBackground, true),
          A(K::kStartVersionCheck)}},
        {"after the game too",
         WN_NAVIGATE_COMPLETE,
         page,
         lostAfterGame,
         {Flag(K::kSetPageLost, false), Flag(K::kShowLogin, false), Flag(K::kShowBackground, true),
          A(K::kStartVersionCheck)}},
        {"the commit that brings back the page let go while playing keeps the place",
         WN_NAVIGATE_COMPLETE,
         page,
         releasedAndReturned,
         {Flag(K::kSetPageLost, false), Flag(K::kShowLogin, false), Flag(K::kShowBackground, true),
          A(K::kStartVersionCheck)}},
        {"a failure to bring it back shows the error mode",
         WN_NAVIGATE_ERROR,
         page,
         releasedAndReturned,
         {A(K::kWriteErrorUrl, page), Flag(K::kShowLogin, true), Flag(K::kShowBackground, true)}},
        {"a retry that fails after the game shows the error mode again",
         WN_NAVIGATE_ERROR,
         page,
         lostAfterGame,
         {A(K::kWriteErrorUrl, page), Flag(K::kShowLogin, true), Flag(K::kShowBackground, true)}},
        {"a failing retry before the game as before",
         WN_NAVIGATE_ERROR,
         page,
         lost,
         {A(K::kWriteErrorUrl, page), Flag(K::kShowLogin, true), Flag(K::kShowBackground, false)}},
    });
}

TEST(SocialLoginWindowRules, HandOverAndClose) {
    struct Case {
        const char* what;
        unsigned code;
        std::wstring address;
        LoginActions actions;
    };
    const std::wstring done =
        L"http://game.test/server/wan/?forward=http%3A%2F%2Fp%2Fe%3Fwd_entergame%3D1%26wd_"
        L"username%3Dq&t=1";
    const std::wstring forwardTarget = L"http://p/e?wd_entergame=1&wd_username=q";
    const std::wstring doneAndReturn =
        L"http://game.test/server/wan/?forward=%2Fa%2Bb+c&wd_returnlogin=1";
    const std::wstring noForward = L"http://game.test/server/wan/?sid=3";
    const std::wstring returnOnly = L"http://p/back?wd_returnlogin=1";
    const std::wstring otherPath = L"http://game.test/server/wan?forward=x";
    const std::wstring qq = L"http://login.test/qq?appid=1";
    const std::vector<Case> cases = {
        {"service done",
         WN_BEFORE_NAVIGATE,
         done,
         {A(K::kNavigateLoginView, forwardTarget), A(K::kCloseSocialWindow)}},
        {"done and return: one hand-over, one close",
         WN_BEFORE_NAVIGATE,
         doneAndReturn,
         {A(K::kNavigateLoginView, L"/a+b c"), A(K::kCloseSocialWindow)}},
        {"no forward value",
         WN_BEFORE_NAVIGATE,
         noForward,
         {A(K::kNavigateLoginView, L""), A(K::kCloseSocialWindow)}},
        {"return only", WN_BEFORE_NAVIGATE, returnOnly, {A(K::kCloseSocialWindow)}},
        {"not the entry address", WN_BEFORE_NAVIGATE, otherPath, {}},
        {"the service's own pages", WN_BEFORE_NAVIGATE, qq, {}},
        {"diverted", WN_OPEN_EXTERNAL, qq, {A(K::kOpenExternal, qq)}},
        {"diverted entry address", WN_OPEN_EXTERNAL, done, {A(K::kOpenExternal, done)}},
        {"commit", WN_NAVIGATE_COMPLETE, done, {}},
        {"error", WN_NAVIGATE_ERROR, done, {}},
        {"document complete", WN_DOCUMENT_COMPLETE, done, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SocialLoginWindowRules(c.code, c.address, kPatterns), c.actions);
    }
}

}  // namespace
