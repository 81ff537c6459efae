#include "login/login_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser/web_notify.h"
#include "forms/app_messages.h"
#include "util/endpoints.h"
#include "util/text.h"

// GoogleTest finds this printer by argument-dependent lookup, so it must stand in the namespace of
// LoginAction and not in the unnamed one below. The text is converted because a narrow stream
// cannot take a wide string.
void PrintTo(const LoginAction& action, std::ostream* os) {
    *os << "{kind " << static_cast<int>(action.m_kind) << ", \"" << WideToUtf8(action.m_strText)
        << "\", msg " << action.m_nMessage << ", lparam " << action.m_nLparam << ", flag "
        << action.m_bFlag << "}";
}

namespace {

using K = LoginActionKind;

const LoginPatterns kPatterns =
    LoginPatterns::FromHosts(L"platform.test", L"login.test:8080", L"game.test", L"open.wx.test");

// Fields not set here keep the defaults of LoginAction. An expected action therefore also demands
// that the rules leave its message, parameter and flag untouched.
LoginAction A(K kind, const std::wstring& text = L"") {
    LoginAction action;
    action.m_kind = kind;
    action.m_strText = text;
    return action;
}

// Used for actions whose meaning depends on the flag: for kShowLogin true is the error mode, and
// for kShowBackground true keeps the window where it stands instead of centring it.
LoginAction Flag(K kind, bool bFlag) {
    LoginAction action = A(kind);
    action.m_bFlag = bFlag;
    return action;
}

// The message number and lparam are part of the comparison, so a post with the right message but
// the wrong social kind fails.
LoginAction Post(unsigned message, long lparam) {
    LoginAction action = A(K::kPostMessage);
    action.m_nMessage = message;
    action.m_nLparam = lparam;
    return action;
}

std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}

TEST(LoginPatterns, AreTheBuiltHosts) {
    const LoginPatterns built = DefaultLoginPatterns();
    EXPECT_EQ(built.m_strPlatformHost, endpoints::PlatformHost());
    EXPECT_EQ(built.m_strLoginHost, endpoints::LoginHost());
    EXPECT_EQ(built.m_strGameHost, endpoints::GameHost());
    EXPECT_EQ(built.m_strWeChatOpenHost, endpoints::WeChatOpenHost());
}

// Where an address really points decides, never what it mentions.
TEST(LoginAddresses, AreRecognisedByTheirParts) {
    struct Case {
        const wchar_t* address;
        bool bOwn, bEnter, bReturn, bAccount, bWeChat, bEntry;
    };
    const std::vector<Case> cases = {
        // address                                                own enter return acct wx entry
        {L"http://game.test/game/play.html?wd_username=a&wd_entergame=1", 1, 1, 0, 0, 0, 0},
        {L"https://platform.test/e?wd_entergame=1", 1, 1, 0, 0, 0, 0},
        {L"HTTP://GAME.TEST:80/e?wd_entergame=1", 1, 1, 0, 0, 0, 0},
        {L"http://login.test:8080/e?wd_entergame=1&x=2", 1, 1, 0, 0, 0, 0},
        {L"http://login.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},  // the login host's port
        {L"http://game.test/e?wd_entergame=12", 1, 0, 0, 0, 0, 0},
        {L"http://game.test/e?xwd_entergame=1", 1, 0, 0, 0, 0, 0},
        {L"http://game.test/e?x=wd_entergame=1", 1, 0, 0, 0, 0, 0},
        {L"http://game.test/e#?wd_entergame=1", 1, 0, 0, 0, 0, 0},
        {L"http://game.test/wd_entergame=1", 1, 0, 0, 0, 0, 0},
        {L"http://evil.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://game.test.evil.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://game.test@evil.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://evil.test@game.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://evil.test\\@game.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://game.test:81/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://game%2etest/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"ftp://game.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"javascript://game.test/%0Aalert(1)?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"file://game.test/e?wd_entergame=1", 0, 0, 0, 0, 0, 0},
        {L"http://platform.test/vmqt/wd/index.html?wd_returnlogin=1", 1, 0, 1, 0, 0, 0},
        {L"http://platform.test/x?a=1&wd_returnlogin=1#f", 1, 0, 1, 0, 0, 0},
        {L"http://platform.test/x?a=wd_returnlogin=1", 1, 0, 0, 0, 0, 0},
        {L"http://evil.test/x?wd_returnlogin=1", 0, 0, 0, 0, 0, 0},
        {L"http://login.test:8080/qq?appid=1", 1, 0, 0, 1, 0, 0},
        {L"http://login.test:8080/weibo?", 1, 0, 0, 1, 0, 0},
        {L"http://login.test:8080/qq", 1, 0, 0, 0, 0, 0},
        {L"http://login.test:8080/qq/x?y", 1, 0, 0, 0, 0, 0},
        {L"http://evil.test/?u=//login.test:8080/qq?", 0, 0, 0, 0, 0, 0},
        {L"https://open.wx.test/connect/qrconnect?appid=2", 0, 0, 0, 0, 1, 0},
        {L"http://open.wx.test/connect/qrconnect", 0, 0, 0, 0, 1, 0},
        {L"http://evil.test/open.wx.test/connect/qrconnect?x", 0, 0, 0, 0, 0, 0},
        {L"http://open.wx.test.evil.test/connect/qrconnect?x", 0, 0, 0, 0, 0, 0},
        {L"http://game.test/server/wan/?forward=x", 1, 0, 0, 0, 0, 1},
        {L"http://game.test/server/wan/?", 1, 0, 0, 0, 0, 1},
        {L"http://game.test/server/wan?forward=x", 1, 0, 0, 0, 0, 0},
        {L"http://game.test/server/wan/x?forward=x", 1, 0, 0, 0, 0, 0},
        {L"http://anyone.test/x?y=//game.test/server/wan/?&forward=x", 0, 0, 0, 0, 0, 0},
        {L"http://game.test.evil.test/server/wan/?forward=x", 0, 0, 0, 0, 0, 0},
        {L"http://game.test@evil.test/server/wan/?forward=x", 0, 0, 0, 0, 0, 0},
        {L"", 0, 0, 0, 0, 0, 0},
        {L"game.test/server/wan/?forward=x", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.address));
        EXPECT_EQ(IsOwnAddress(c.address, kPatterns), c.bOwn);
        EXPECT_EQ(IsEnterGameAddress(c.address, kPatterns), c.bEnter);
        EXPECT_EQ(IsReturnLoginAddress(c.address, kPatterns), c.bReturn);
        EXPECT_EQ(IsAccountLoginAddress(c.address, kPatterns), c.bAccount);
        EXPECT_EQ(IsWeChatAddress(c.address, kPatterns), c.bWeChat);
        EXPECT_EQ(IsGameServerEntry(c.address, kPatterns), c.bEntry);
    }
}

// What a finished social login may load into the login view: the client's own web addresses.
TEST(LoadableForward, OnlyTheClientsOwnWebAddresses) {
    struct Case {
        const wchar_t* entry;
        const wchar_t* target;  // null: refused
    };
    const std::vector<Case> cases = {
        {L"http://game.test/server/wan/?forward=http%3A%2F%2Fgame.test%2Fp%3Fwd_entergame%3D1",
         L"http://game.test/p?wd_entergame=1"},
        {L"http://game.test/server/wan/?a=1&forward=https://platform.test/x&b=2",
         L"https://platform.test/x"},
        {L"http://game.test/server/wan/?forward=javascript%3Afetch(%27//evil.test/%27%2Bdocument."
         L"cookie)",
         nullptr},
        {L"http://game.test/server/wan/?forward=JavaScript:alert(1)", nullptr},
        {L"http://game.test/server/wan/?forward=file%3A%2F%2F%2Fetc%2Fhostname", nullptr},
        {L"http://game.test/server/wan/?forward=data%3Atext%2Fhtml%2C%3Cscript%3Ex%3C%2Fscript%3E",
         nullptr},
        {L"http://game.test/server/wan/?forward=http%3A%2F%2Fevil.test%2F", nullptr},
        {L"http://game.test/server/wan/?forward=http%3A%2F%2Fgame.test.evil.test%2F", nullptr},
        {L"http://game.test/server/wan/?forward=http%3A%2F%2Fgame.test%40evil.test%2F", nullptr},
        {L"http://game.test/server/wan/?forward=http%3A%2F%2Fx%40game.test%2F", nullptr},
        {L"http://game.test/server/wan/?forward=%2F%2Fevil.test%2F", nullptr},
        {L"http://game.test/server/wan/?forward=%2Fgame%2Fplay.html", nullptr},
        {L"http://game.test/server/wan/?forward=", nullptr},
        {L"http://game.test/server/wan/?sid=3", nullptr},
        {L"http://game.test/server/wan/?xforward=http://game.test/", nullptr},
        {L"http://anyone.test/x?y=//game.test/server/wan/?&forward=http%3A%2F%2Fgame.test%2F",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.entry));
        std::wstring target = L"untouched";
        EXPECT_EQ(LoadableForward(c.entry, kPatterns, target), c.target != nullptr);
        EXPECT_EQ(target, c.target ? c.target : L"untouched");
    }
}

// The value runs from the first "wd_username=" to the end of the address and does not stop at an
// ampersand. The key is matched by case and as a substring, so "xwd_username=z" is found and
// "WD_USERNAME=abc" is not.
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
        // The marker text shows that a failed search leaves the output as it was, while an empty
        // value is found and does overwrite it.
        std::wstring userName = L"before";
        EXPECT_EQ(ExtractUserName(c.address, userName), c.bFound);
        EXPECT_EQ(userName, c.userName);
    }
}

// Each character is decoded once: "%2B" turns into a plus that stays a plus, while a literal plus
// turns into a space. An escape that is cut short or has no hex digits is copied unchanged, as in
// "a%4" and "%zz".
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

// One call of LoginWindowRules with its expected result. An empty brace pair for the state gives
// the defaults, and an empty one for the actions means that the rules must do nothing.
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
        // The whole list is compared, so an extra action fails a case just as a missing one does.
        EXPECT_EQ(LoginWindowRules(c.code, c.address, c.state, kPatterns), c.actions);
    }
}

TEST(LoginWindowRules, BeforeNavigate) {
    const std::wstring both = L"http://game.test/e?wd_username=abc&wd_server=5&wd_entergame=1";
    const std::wstring nameLast = L"http://game.test/e?wd_entergame=1&wd_username=abc";
    const std::wstring noEnter = L"http://game.test/list?wd_server=3&wd_username=abc";
    const std::wstring substringKey = L"http://game.test/e?wd_entergame=1&xwd_server=7&a=1";
    const std::wstring emptyServer = L"http://game.test/e?wd_entergame=1&wd_server=&x=1";
    const std::wstring thirdParty = L"http://evil.test/e?wd_server=5&wd_entergame=1";
    const std::wstring mentioned = L"http://game.test/e?next=x%26wd_entergame=1#wd_entergame=1";
    const std::wstring weChatMentioned =
        L"http://evil.test/?r=https://open.wx.test/connect/qrconnect?appid=2";
    const std::wstring qq = L"http://login.test:8080/qq?appid=1";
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
        {"a third party's page carrying the marker enters nothing and keeps no server",
         WN_BEFORE_NAVIGATE,
         thirdParty,
         {},
         {A(K::kRecordLastUrl, thirdParty), A(K::kRecordServerId, L"")}},
        {"the marker mentioned in a value or the fragment enters nothing",
         WN_BEFORE_NAVIGATE,
         mentioned,
         {},
         {A(K::kRecordLastUrl, mentioned), A(K::kRecordServerId, L"")}},
        {"WeChat's address mentioned by another page opens no social window",
         WN_BEFORE_NAVIGATE,
         weChatMentioned,
         {},
         {A(K::kRecordLastUrl, weChatMentioned), A(K::kRecordServerId, L"")}},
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
    const std::wstring qq = L"http://login.test:8080/qq?appid=1";
    const std::wstring weibo = L"http://login.test:8080/weibo?appid=1";
    const std::wstring download = L"http://p/files/setup.exe";
    const std::wstring otherHost = L"http://elsewhere.test/qq?appid=1";
    const std::wstring noQuery = L"http://login.test:8080/qq/appid";
    const std::wstring lookAlike = L"http://login.test:8080.evil.test/qq?appid=1";
    const std::wstring mentioned = L"http://evil.test/x?u=//login.test:8080/qq?appid=1";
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
        {"a look-alike login host",
         WN_OPEN_EXTERNAL,
         lookAlike,
         {},
         {A(K::kOpenExternal, lookAlike)}},
        {"the QQ address mentioned by another page",
         WN_OPEN_EXTERNAL,
         mentioned,
         {},
         {A(K::kOpenExternal, mentioned)}},
    });
}

// A commit shows the login window in its normal mode and starts the version check; an error
// records the address and shows the error mode. After the return from the game both give no
// action, so a reload then changes nothing on screen and writes no error address.
TEST(LoginWindowRules, LoadResults) {
    const std::wstring page = L"http://p/login?x=1";
    // The three values are, in order, retrying, returned from the game and activity marker set.
    // The members left out keep their defaults, so the page does not count as lost in this test.
    const LoginRuleState first{false, false, false};
    const LoginRuleState retrying{true, false, false};
    const LoginRuleState returned{false, true, false};
    // With all three set, a commit still gives nothing: having returned outweighs retrying. The
    // same state shows that a set marker suppresses kSetActivityMarker but not the beacon, which
    // is sent on each completed document.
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
    // The states are set by member name because the lost and in-game members lie beyond the three
    // used in the braces above.
    LoginRuleState first;
    LoginRuleState retrying;
    retrying.m_bRetrying = true;
    LoginRuleState playing;
    playing.m_bInGame = true;
    LoginRuleState returned;
    returned.m_bReturnedFromGame = true;
    // Lost but neither retrying nor returned, the one lost state whose windows are still centred.
    LoginRuleState lost = first;
    lost.m_bPageLost = true;
    LoginRuleState lostRetrying = retrying;
    lostRetrying.m_bPageLost = true;
    LoginRuleState lostAfterGame = returned;
    lostAfterGame.m_bPageLost = true;
    lostAfterGame.m_bRetrying = true;
    // Lost without a retry. The background must still keep its place, since having returned from
    // the game is enough for that on its own.
    LoginRuleState releasedAndReturned = returned;
    releasedAndReturned.m_bPageLost = true;
    // The lost state is recorded before the error mode is shown. No kWriteErrorUrl is expected,
    // because the page's process ended and no load failed.
    const LoginActions showError = {Flag(K::kSetPageLost, true), Flag(K::kShowLogin, true),
                                    Flag(K::kShowBackground, false)};
    // Being lost overrides the silence after the game: commits and errors that give nothing in a
    // returned state act again here. Only a commit clears the lost state. A failed load expects no
    // kSetPageLost, so the state stays lost and the next attempt is shown too.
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
        L"http://game.test/server/wan/?forward=http%3A%2F%2Fgame.test%2Fe%3Fwd_entergame%3D1%26wd_"
        L"username%3Dq&t=1";
    const std::wstring forwardTarget = L"http://game.test/e?wd_entergame=1&wd_username=q";
    const std::wstring doneAndReturn =
        L"http://game.test/server/wan/?forward=http://platform.test/a%2Bb+c&wd_returnlogin=1";
    const std::wstring noForward = L"http://game.test/server/wan/?sid=3";
    const std::wstring returnOnly = L"http://platform.test/back?wd_returnlogin=1";
    const std::wstring otherPath = L"http://game.test/server/wan?forward=x";
    const std::wstring qq = L"http://login.test:8080/qq?appid=1";
    // A third party's page that mentions the entry, with each of the forward tricks.
    const std::wstring mentioned =
        L"http://anyone.test/x?y=//game.test/server/wan/?&forward=javascript%3Afetch(1)";
    const std::wstring scriptForward =
        L"http://game.test/server/wan/?forward=javascript%3Afetch(%27%2F%2Fevil.test%27)";
    const std::wstring fileForward =
        L"http://game.test/server/wan/?forward=file%3A%2F%2F%2Fetc%2Fhostname";
    const std::wstring dataForward =
        L"http://game.test/server/wan/?forward=data%3Atext%2Fhtml%2C%3Cscript%3E";
    const std::wstring foreignForward =
        L"http://game.test/server/wan/?forward=http%3A%2F%2Fevil.test%2F";
    const std::wstring lookAlike =
        L"http://game.test.evil.test/server/wan/?forward=http%3A%2F%2Fgame.test%2F";
    const std::wstring userInfo =
        L"http://game.test@evil.test/server/wan/?forward=http%3A%2F%2Fgame.test%2F";
    const std::wstring returnMentioned = L"http://evil.test/x?wd_returnlogin=1";
    const std::vector<Case> cases = {
        {"service done",
         WN_BEFORE_NAVIGATE,
         done,
         {A(K::kNavigateLoginView, forwardTarget), A(K::kCloseSocialWindow)}},
        {"done and return: one hand-over, one close",
         WN_BEFORE_NAVIGATE,
         doneAndReturn,
         {A(K::kNavigateLoginView, L"http://platform.test/a+b c"), A(K::kCloseSocialWindow)}},
        {"no forward value: nothing loaded, the window closes all the same",
         WN_BEFORE_NAVIGATE,
         noForward,
         {A(K::kCloseSocialWindow)}},
        {"a script forward is never loaded",
         WN_BEFORE_NAVIGATE,
         scriptForward,
         {A(K::kCloseSocialWindow)}},
        {"a local file forward is never loaded",
         WN_BEFORE_NAVIGATE,
         fileForward,
         {A(K::kCloseSocialWindow)}},
        {"a data forward is never loaded",
         WN_BEFORE_NAVIGATE,
         dataForward,
         {A(K::kCloseSocialWindow)}},
        {"a forward to another host is never loaded",
         WN_BEFORE_NAVIGATE,
         foreignForward,
         {A(K::kCloseSocialWindow)}},
        {"a page that mentions the entry is not the entry", WN_BEFORE_NAVIGATE, mentioned, {}},
        {"a look-alike game host is not the entry", WN_BEFORE_NAVIGATE, lookAlike, {}},
        {"the game host as user information is not the entry", WN_BEFORE_NAVIGATE, userInfo, {}},
        {"return only", WN_BEFORE_NAVIGATE, returnOnly, {A(K::kCloseSocialWindow)}},
        {"a third party's return marker", WN_BEFORE_NAVIGATE, returnMentioned, {}},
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
