// The login navigation rules: what the login window and the social login window do with the
// notifications of their browser views. The platform's pages steer the client only through the
// addresses they navigate to. Every rule parses the address (util/address.h) and acts only on
// http and https addresses on the hosts it names: a page that merely mentions a host, a path
// or a marker (in its query, its fragment, its user information or a look-alike host) steers
// nothing, and what a rule loads into a view is always an http or https address on one of the
// client's own hosts (platform, login, game).
//
// The rules are pure: given (notification code, the view's current address, the window's
// state) they return the actions to perform, in order. The windows carry them out:
//
//   kRecordLastUrl     CFormLogin::m_strLastUrl = text
//   kRecordUserName    CGlobalModule::m_strUserName = text
//   kRecordServerId    CGlobalModule::m_strServerId = text
//   kRecordGameUrl     CFormLogin::m_strGameUrl = text
//   kRecordSocialUrl   CFormLogin::m_strSocialUrl = text
//   kCancelNavigation  the view's m_bCancelNavigation = true, before OnWebNotify returns
//   kPostMessage       post message (wParam 0, lParam) to the login window
//   kShowLogin         CFormLogin::ShowLogin(flag = error mode)
//   kShowBackground    show the background window, flag = keep its position (else centre it)
//   kStartVersionCheck start the version check (it runs once per run)
//   kSendActivityBeacon ask the statistics object for the activity report (once per run)
//   kSetActivityMarker SetActiveCount()
//   kWriteErrorUrl     WriteIniString("Error", "ErrorUrl", text)
//   kNavigateLoginView the login window's view Navigate(text, empty post data)
//   kCloseSocialWindow close the social login window; its destruction may wait until the
//                      notification has returned, and it acts on no notification after this
//   kOpenExternal      OpenExternal(text)
//   kSetPageLost       CFormLogin's page-lost state = flag
#pragma once

#include <string>
#include <vector>

#include "util/own_addresses.h"

// The paths of the protocol's pages on their hosts.
inline constexpr wchar_t kQqLoginPath[] = L"/qq";                // on LoginHost, with a query
inline constexpr wchar_t kWeiboLoginPath[] = L"/weibo";          // on LoginHost, with a query
inline constexpr wchar_t kWeChatPath[] = L"/connect/qrconnect";  // on WeChatOpenHost
inline constexpr wchar_t kGameServerPath[] = L"/server/wan/";    // on GameHost, with a query

// The QQ or Weibo login page: LoginHost, path "/qq" or "/weibo", a query.
bool IsAccountLoginAddress(const std::wstring& address, const LoginPatterns& patterns);

// WeChat's QR-code page: WeChatOpenHost, path "/connect/qrconnect".
bool IsWeChatAddress(const std::wstring& address, const LoginPatterns& patterns);

// The game-server entry: GameHost, path "/server/wan/", a query.
bool IsGameServerEntry(const std::wstring& address, const LoginPatterns& patterns);

// The decoded "forward" parameter of a game-server entry into target when it is one of the
// client's own addresses; false (target untouched) for anything else: no forward, another
// host, another scheme (javascript:, data:, file: ...), or an entry that is not one.
bool LoadableForward(const std::wstring& entry, const LoginPatterns& patterns,
                     std::wstring& target);

enum class LoginActionKind {
    kRecordLastUrl,
    kRecordUserName,
    kRecordServerId,
    kRecordGameUrl,
    kRecordSocialUrl,
    kCancelNavigation,
    kPostMessage,
    kShowLogin,
    kShowBackground,
    kStartVersionCheck,
    kSendActivityBeacon,
    kSetActivityMarker,
    kWriteErrorUrl,
    kNavigateLoginView,
    kCloseSocialWindow,
    kOpenExternal,
    kSetPageLost,
};

struct LoginAction {
    LoginActionKind m_kind = LoginActionKind::kRecordLastUrl;
    std::wstring m_strText;   // the value or address of record, write, navigate and open actions
    unsigned m_nMessage = 0;  // kPostMessage
    long m_nLparam = 0;       // kPostMessage
    bool m_bFlag = false;     // kShowLogin: error mode; kShowBackground: keep the position

    bool operator==(const LoginAction&) const = default;
};

using LoginActions = std::vector<LoginAction>;

// What the login window's rules read besides the address.
struct LoginRuleState {
    bool m_bRetrying = false;          // the player clicked the retry text
    bool m_bReturnedFromGame = false;  // the game window has been closed once
    bool m_bActiveCountSet = false;    // IsActiveCountSet()
    bool m_bInGame = false;            // the game window is open and the login page let go
    // The login page's process was lost and the page has not committed again since: load
    // errors and commits are shown as before the game, so that the player gets the page back.
    bool m_bPageLost = false;
};

// The whole remainder of the address after "wd_username=" (later parameters included) into
// userName; false, with userName untouched, when the address carries no "wd_username=".
bool ExtractUserName(const std::wstring& address, std::wstring& userName);

// Percent-decodes a query value through the system code page: '+' becomes a space and "%XY" the
// byte XY; anything else is kept.
std::wstring DecodeForward(const std::wstring& value);

// CFormLogin::OnWebNotify: codes 0, 1, 7, 8, 10 and 11; other codes give no action.
LoginActions LoginWindowRules(unsigned code, const std::wstring& currentUrl,
                              const LoginRuleState& state,
                              const LoginPatterns& patterns = DefaultLoginPatterns());

// CFormQQLogin::OnWebNotify: codes 7 and 10; other codes give no action. Never cancels.
LoginActions SocialLoginWindowRules(unsigned code, const std::wstring& currentUrl,
                                    const LoginPatterns& patterns = DefaultLoginPatterns());
