// The login navigation rules: what the login window and the social login window do with the
// notifications of their browser views. The platform's pages steer the client only through the
// addresses they navigate to; every test is a case-sensitive substring search on the whole
// address.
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

// Address markers and query keys of the page-to-client protocol.
inline constexpr wchar_t kEnterGameMarker[] = L"wd_entergame=1";
inline constexpr wchar_t kUserNameKey[] = L"wd_username=";
inline constexpr wchar_t kServerKey[] = L"wd_server";
inline constexpr wchar_t kReturnLoginMarker[] = L"wd_returnlogin=1";
inline constexpr wchar_t kForwardKey[] = L"forward";

// Address patterns built from the endpoint hosts.
struct LoginPatterns {
    std::wstring m_strQqLogin;     // "//" + LoginHost + "/qq?"
    std::wstring m_strWeiboLogin;  // "//" + LoginHost + "/weibo?"
    std::wstring m_strWeChat;      // WeChatOpenHost + "/connect/qrconnect"
    std::wstring m_strGameServer;  // "//" + GameHost + "/server/wan/?"

    static LoginPatterns FromHosts(const std::wstring& loginHost, const std::wstring& gameHost,
                                   const std::wstring& weChatOpenHost);
};

// The patterns of the endpoint hosts this client was built with.
const LoginPatterns& DefaultLoginPatterns();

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
