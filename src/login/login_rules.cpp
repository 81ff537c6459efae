/*
 * Turns a notification code and an address into an ordered list of actions, and performs none of
 * them itself. The address tests split the address and compare its host and path; the two rule
 * functions switch on the code, apply those tests and build the list with the Make helpers. The
 * state passed in stays the same during a call, so an action such as kSetPageLost affects only
 * later notifications. The order of the list matters: addresses are recorded before the message
 * that announces them is posted. A code without a rule gives an empty list.
 */
#include "login/login_rules.h"

#include <utility>

#include "browser/web_notify.h"
#include "forms/app_messages.h"
#include "system/environment.h"
#include "util/address.h"
#include "util/endpoints.h"
#include "util/text.h"

namespace {

// Fields that a kind does not use keep their defaults, so two actions built from the same values
// compare equal.
LoginAction Make(LoginActionKind kind, std::wstring text = std::wstring()) {
    LoginAction action;
    action.m_kind = kind;
    action.m_strText = std::move(text);
    return action;
}

LoginAction MakeFlag(LoginActionKind kind, bool bFlag) {
    LoginAction action = Make(kind);
    action.m_bFlag = bFlag;
    return action;
}

LoginAction MakePost(unsigned message, long lparam) {
    LoginAction action = Make(LoginActionKind::kPostMessage);
    action.m_nMessage = message;
    action.m_nLparam = lparam;
    return action;
}

}  // namespace

bool IsAccountLoginAddress(const std::wstring& address, const LoginPatterns& patterns) {
    AddressParts parts;
    // The parts are read only after the split has succeeded. The path is compared whole, not as a
    // prefix: "/qqx" does not match "/qq".
    return SplitWebAddress(address, parts) && IsOnHost(parts, patterns.m_strLoginHost) &&
           parts.bHasQuery && (parts.path == kQqLoginPath || parts.path == kWeiboLoginPath);
}

bool IsWeChatAddress(const std::wstring& address, const LoginPatterns& patterns) {
    AddressParts parts;
    return SplitWebAddress(address, parts) && IsOnHost(parts, patterns.m_strWeChatOpenHost) &&
           parts.path == kWeChatPath;
}

bool IsGameServerEntry(const std::wstring& address, const LoginPatterns& patterns) {
    AddressParts parts;
    return SplitWebAddress(address, parts) && IsOnHost(parts, patterns.m_strGameHost) &&
           parts.bHasQuery && parts.path == kGameServerPath;
}

bool LoadableForward(const std::wstring& entry, const LoginPatterns& patterns,
                     std::wstring& target) {
    AddressParts parts;
    std::wstring value;
    // IsGameServerEntry keeps its parts to itself, so the address is split again here to get at
    // the query.
    if (!IsGameServerEntry(entry, patterns) || !SplitWebAddress(entry, parts) ||
        !FindQueryParameter(parts.query, kForwardKey, value)) {
        return false;
    }
    const std::wstring decoded = DecodeForward(value);
    // The check is made on the decoded text, the same string that is handed back, so what was
    // checked is exactly what gets loaded.
    if (!IsOwnAddress(decoded, patterns)) {
        return false;
    }
    target = decoded;
    return true;
}

bool ExtractUserName(const std::wstring& address, std::wstring& userName) {
    const std::wstring key = kUserNameKey;
    const std::size_t pos = address.find(key);
    if (pos == std::wstring::npos) {
        return false;
    }
    // "wd_username=tom&x=1" gives "tom&x=1", with nothing decoded. An address that ends right
    // after the key gives an empty name and still returns true.
    userName = address.substr(pos + key.size());
    return true;
}

std::wstring DecodeForward(const std::wstring& value) {
    // Decoding works on bytes, so a character written as several "%XY" groups is put together
    // before the text is widened again. "a%2Fb+c" becomes "a/b c".
    return ToWide(UrlDecode(ToNarrow(value)));
}

LoginActions LoginWindowRules(unsigned code, const std::wstring& currentUrl,
                              const LoginRuleState& state, const LoginPatterns& patterns) {
    LoginActions actions;
    // The windows stay where the player left them once they have been shown: after a retry,
    // and after the game (where only a lost page's loads are shown).
    const bool bKeepPlace = state.m_bRetrying || state.m_bReturnedFromGame;
    switch (code) {
        case WN_DOCUMENT_COMPLETE:
            actions.push_back(Make(LoginActionKind::kSendActivityBeacon));
            if (!state.m_bActiveCountSet) {
                actions.push_back(Make(LoginActionKind::kSetActivityMarker));
            }
            break;

        case WN_NAVIGATE_ERROR:
            // After the game a failed load is passed over unless the page was lost. With both
            // flags set the error is shown, and bKeepPlace is true, so the background is not
            // centred again.
            if (state.m_bReturnedFromGame && !state.m_bPageLost) {
                break;
            }
            actions.push_back(Make(LoginActionKind::kWriteErrorUrl, currentUrl));
            actions.push_back(MakeFlag(LoginActionKind::kShowLogin, true));
            actions.push_back(MakeFlag(LoginActionKind::kShowBackground, bKeepPlace));
            break;

        case WN_BEFORE_NAVIGATE: {
            actions.push_back(Make(LoginActionKind::kRecordLastUrl, currentUrl));
            std::wstring userName;
            // An address without the key adds no action, so the name recorded earlier stays,
            // unlike the server id below, which is overwritten each time.
            if (ExtractUserName(currentUrl, userName)) {
                actions.push_back(Make(LoginActionKind::kRecordUserName, userName));
            }
            const bool bEnter = IsEnterGameAddress(currentUrl, patterns);
            // The server is forgotten on every navigation and learnt again only on entering.
            actions.push_back(Make(LoginActionKind::kRecordServerId,
                                   bEnter ? QueryValue(kServerKey, currentUrl) : std::wstring()));
            // The address only signals the start of the game: the view must not load it, and the
            // login window gets a posted message once the address has been recorded.
            if (bEnter) {
                actions.push_back(Make(LoginActionKind::kCancelNavigation));
                actions.push_back(Make(LoginActionKind::kRecordGameUrl, currentUrl));
                actions.push_back(MakePost(WM_ENTER_GAME, 0));
            }
            // The login view goes on loading WeChat's page as well.
            if (IsWeChatAddress(currentUrl, patterns)) {
                actions.push_back(Make(LoginActionKind::kRecordSocialUrl, currentUrl));
                actions.push_back(MakePost(WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_WECHAT));
            }
            break;
        }

        case WN_NAVIGATE_COMPLETE:
            if (state.m_bReturnedFromGame && !state.m_bPageLost) {
                break;
            }
            // After the game, a lost page's first commit passes the test above and clears the flag
            // here; the next commit finds it false and changes nothing.
            if (state.m_bPageLost) {
                actions.push_back(MakeFlag(LoginActionKind::kSetPageLost, false));
            }
            actions.push_back(MakeFlag(LoginActionKind::kShowLogin, false));
            actions.push_back(MakeFlag(LoginActionKind::kShowBackground, bKeepPlace));
            actions.push_back(Make(LoginActionKind::kStartVersionCheck));
            break;

        case WN_OPEN_EXTERNAL:
            // The two account login pages open in the social login window, with the view's own
            // navigation cancelled; other addresses go outside the client.
            if (IsAccountLoginAddress(currentUrl, patterns)) {
                actions.push_back(Make(LoginActionKind::kCancelNavigation));
                actions.push_back(Make(LoginActionKind::kRecordSocialUrl, currentUrl));
                actions.push_back(MakePost(WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_ACCOUNT));
            } else {
                actions.push_back(Make(LoginActionKind::kOpenExternal, currentUrl));
            }
            break;

        case WN_PAGE_GONE:
            // While playing the hidden page is reloaded on the return anyway. Otherwise the
            // player meets the error mode as after a failed load (nothing is recorded: the
            // network did not fail) and the retry text brings the page back.
            if (state.m_bInGame) {
                break;
            }
            // This flag lets the next load error or commit through the tests above, even after the
            // game; without it the reloaded page would never be shown again.
            actions.push_back(MakeFlag(LoginActionKind::kSetPageLost, true));
            actions.push_back(MakeFlag(LoginActionKind::kShowLogin, true));
            actions.push_back(MakeFlag(LoginActionKind::kShowBackground, bKeepPlace));
            break;

        default:
            break;
    }
    return actions;
}

LoginActions SocialLoginWindowRules(unsigned code, const std::wstring& currentUrl,
                                    const LoginPatterns& patterns) {
    LoginActions actions;
    switch (code) {
        case WN_BEFORE_NAVIGATE: {
            // The outside service is done: hand its result to the login page, when it is an
            // address of the client's own; the social login is over either way.
            if (IsGameServerEntry(currentUrl, patterns)) {
                std::wstring target;
                // The navigation is listed before the close, so the login view has its address by
                // the time the window starts to go. If the forward is refused, only the close
                // remains.
                if (LoadableForward(currentUrl, patterns, target)) {
                    actions.push_back(Make(LoginActionKind::kNavigateLoginView, target));
                }
                actions.push_back(Make(LoginActionKind::kCloseSocialWindow));
            } else if (IsReturnLoginAddress(currentUrl, patterns)) {
                // A return to the login page carries no result to hand on, so the window just
                // closes.
                actions.push_back(Make(LoginActionKind::kCloseSocialWindow));
            }
            break;
        }

        case WN_OPEN_EXTERNAL:
            actions.push_back(Make(LoginActionKind::kOpenExternal, currentUrl));
            break;

        default:
            break;
    }
    return actions;
}
