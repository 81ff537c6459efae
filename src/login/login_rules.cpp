#include "login/login_rules.h"

#include <utility>

#include "browser/web_notify.h"
#include "forms/app_messages.h"
#include "system/environment.h"
#include "util/endpoints.h"
#include "util/text.h"

namespace {

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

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

LoginPatterns LoginPatterns::FromHosts(const std::wstring& loginHost, const std::wstring& gameHost,
                                       const std::wstring& weChatOpenHost) {
    LoginPatterns patterns;
    patterns.m_strQqLogin = L"//" + loginHost + L"/qq?";
    patterns.m_strWeiboLogin = L"//" + loginHost + L"/weibo?";
    patterns.m_strWeChat = weChatOpenHost + L"/connect/qrconnect";
    patterns.m_strGameServer = L"//" + gameHost + L"/server/wan/?";
    return patterns;
}

const LoginPatterns& DefaultLoginPatterns() {
    static const LoginPatterns patterns = LoginPatterns::FromHosts(
        endpoints::LoginHost(), endpoints::GameHost(), endpoints::WeChatOpenHost());
    return patterns;
}

bool ExtractUserName(const std::wstring& address, std::wstring& userName) {
    const std::wstring key = kUserNameKey;
    const std::size_t pos = address.find(key);
    if (pos == std::wstring::npos) {
        return false;
    }
    userName = address.substr(pos + key.size());
    return true;
}

std::wstring DecodeForward(const std::wstring& value) {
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
            if (ExtractUserName(currentUrl, userName)) {
                actions.push_back(Make(LoginActionKind::kRecordUserName, userName));
            }
            const bool bEnter = Contains(currentUrl, kEnterGameMarker);
            // The server is forgotten on every navigation and learnt again only on entering.
            actions.push_back(Make(LoginActionKind::kRecordServerId,
                                   bEnter ? QueryValue(kServerKey, currentUrl) : std::wstring()));
            if (bEnter) {
                actions.push_back(Make(LoginActionKind::kCancelNavigation));
                actions.push_back(Make(LoginActionKind::kRecordGameUrl, currentUrl));
                actions.push_back(MakePost(WM_ENTER_GAME, 0));
            }
            // The login view goes on loading WeChat's page as well.
            if (Contains(currentUrl, patterns.m_strWeChat)) {
                actions.push_back(Make(LoginActionKind::kRecordSocialUrl, currentUrl));
                actions.push_back(MakePost(WM_OPEN_SOCIAL_LOGIN, SOCIAL_KIND_WECHAT));
            }
            break;
        }

        case WN_NAVIGATE_COMPLETE:
            if (state.m_bReturnedFromGame && !state.m_bPageLost) {
                break;
            }
            if (state.m_bPageLost) {
                actions.push_back(MakeFlag(LoginActionKind::kSetPageLost, false));
            }
            actions.push_back(MakeFlag(LoginActionKind::kShowLogin, false));
            actions.push_back(MakeFlag(LoginActionKind::kShowBackground, bKeepPlace));
            actions.push_back(Make(LoginActionKind::kStartVersionCheck));
            break;

        case WN_OPEN_EXTERNAL:
            if (Contains(currentUrl, patterns.m_strQqLogin) ||
                Contains(currentUrl, patterns.m_strWeiboLogin)) {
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
            bool bClosed = false;
            // The outside service is done: hand its result to the login page.
            if (Contains(currentUrl, patterns.m_strGameServer)) {
                actions.push_back(Make(LoginActionKind::kNavigateLoginView,
                                       DecodeForward(QueryValue(kForwardKey, currentUrl))));
                actions.push_back(Make(LoginActionKind::kCloseSocialWindow));
                bClosed = true;
            }
            if (!bClosed && Contains(currentUrl, kReturnLoginMarker)) {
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
