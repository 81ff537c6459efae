#include "login/form_login.h"

#include <initializer_list>

#include "forms/app_messages.h"
#include "forms/form_shared.h"
#include "login/login_rules.h"
#include "platform/canvas.h"
#include "system/settings.h"
#include "ui/skin_image.h"
#include "ui/work_area.h"
#include "util/endpoints.h"

namespace {

constexpr RECT kWindowRect{0, 0, 1100, 750};
constexpr RECT kMinimizeRect{945, 181, 966, 199};
constexpr RECT kCloseRect{973, 181, 996, 199};
constexpr RECT kSiteRect{344, 224, 484, 256};
constexpr RECT kPayRect{513, 224, 654, 256};
constexpr RECT kServiceRect{853, 224, 994, 256};
constexpr RECT kForumRect{683, 224, 824, 256};
constexpr RECT kStatusRect{507, 456, 827, 482};
// The browser's area, and where it waits while no page is shown.
constexpr RECT kViewRect{335, 259, 335 + 664, 259 + 420};
constexpr RECT kViewOffscreen{-1000, -1000, -1000, -1000};
constexpr int32_t kBackgroundInset = 5;
constexpr COLORREF kStatusColour = RGB(255, 255, 0);
constexpr int32_t kStatusFontSize = 26;
// Frameless, but minimisable from the taskbar.
constexpr DWORD kStyleKeep = 0x7F30FF7F;
constexpr DWORD kStyleSet = WS_SYSMENU | WS_MINIMIZEBOX;
constexpr WPARAM kMoveByMouse = SC_MOVE + 1;
// The skin's night, what the page area shows until the page has painted.
constexpr COLORREF kPageNight = RGB(13, 12, 23);

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// Nothing is put between host and path, so path has to bring its own leading slash.
std::wstring PlatformPage(const wchar_t* path) {
    return L"http://" + endpoints::PlatformHost() + path;
}

// The hover image fills the last two image slots, so a button needs two skin images rather than
// three.
void SetUpButton(CVXButton& button, uint32_t normalId, uint32_t hoverId, const RECT& bounds) {
    button.SetImages(nullptr, normalId, hoverId, hoverId);
    button.m_hCursor = IDC_HAND;
    button.SetRect(bounds);
}

}  // namespace

CFormLogin::CFormLogin(IWindowHost& host) : m_host(host) {}

CFormLogin::~CFormLogin() = default;

void CFormLogin::SetLoginStyles() {
    ChangeWindowStyle(m_hWnd, GWL_STYLE, ~kStyleKeep, kStyleSet);
}

bool CFormLogin::Init() {
    // The background window becomes the owner: minimising it takes this window along, and this
    // window stays above it.
    Create(m_host.WindowClass(), m_host.Title(), nullptr, m_host.BackWindow());
    SetLoginStyles();
    // Key-coloured pixels are neither drawn nor hit: presses there reach the background window.
    ChangeWindowStyle(m_hWnd, GWL_EXSTYLE, 0, WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, SKIN_COLOR_KEY, 0, LWA_COLORKEY);

    m_imgBack.m_bLoadedFromPng = LoadSkinImage(nullptr, m_imgBack.m_image, 183);
    m_imgBack.m_bTransparent = false;
    m_imgBack.m_nInsetLeft = m_imgBack.m_nInsetTop = kBackgroundInset;
    m_imgBack.m_nInsetRight = m_imgBack.m_nInsetBottom = kBackgroundInset;
    m_imgBack.SetRect(kWindowRect);
    SetUpButton(m_btnMinimize, 192, 193, kMinimizeRect);
    SetUpButton(m_btnClose, 188, 189, kCloseRect);
    SetUpButton(m_btnSite, 194, 195, kSiteRect);
    SetUpButton(m_btnPay, 198, 199, kPayRect);
    SetUpButton(m_btnService, 200, 201, kServiceRect);
    SetUpButton(m_btnForum, 190, 191, kForumRect);
    for (CVXBaseControl* control :
         std::initializer_list<CVXBaseControl*>{&m_imgBack, &m_btnMinimize, &m_btnClose, &m_btnSite,
                                                &m_btnPay, &m_btnService, &m_btnForum}) {
        AddControl(control);
    }

    // The view starts off-screen; ShowLogin moves it into place once the rules ask for the login
    // to be shown.
    m_host.CreateBrowser(m_view, m_hWnd, kViewOffscreen);
    // Subscribing and blocking new windows come before Navigate, so that the login page's first
    // reports find both in force.
    m_view.WebNotify().AddHandler(this, &CFormLogin::OnWebNotify);
    m_view.m_bBlockNewWindows = true;
    m_view.Navigate(m_host.LoginUrl(), std::string());
    m_view.FocusPage();

    m_lblStatus.SetRect(kStatusRect);
    m_lblStatus.SetTextColor(kStatusColour, true);
    m_lblStatus.SetUnderline(1, true);
    m_lblStatus.SetFontSize(kStatusFontSize, 0, true);
    m_lblStatus.m_hCursor = IDC_HAND;
    AddControl(&m_lblStatus);
    return true;
}

// Makes the window alone, with no owner, controls or browser engine. Calls on m_view do nothing
// then, since the view tests for its engine first.
bool CFormLogin::CreateBare() {
    Create(m_host.WindowClass(), m_host.Title(), nullptr, nullptr);
    SetLoginStyles();
    ChangeWindowStyle(m_hWnd, GWL_EXSTYLE, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME,
                      WS_EX_TOOLWINDOW);
    return true;
}

void CFormLogin::ShowOffscreen() {
    ShowWindowOffscreen(m_hWnd, m_host.TopMost());
}

int32_t CFormLogin::StartShowing(RECT& work, RECT& client) {
    const int32_t topMost = m_host.TopMost();
    // Never in the taskbar: the background window stands for both.
    ChangeWindowStyle(m_hWnd, GWL_EXSTYLE, WS_EX_APPWINDOW,
                      WS_EX_TOOLWINDOW | (topMost == 1 ? WS_EX_TOPMOST : 0));
    ::GetWorkArea(work);
    ::GetClientRect(m_hWnd, client);
    return topMost;
}

void CFormLogin::ShowLogin(bool bErrorMode) {
    RECT work;
    RECT client;
    const int32_t topMost = StartShowing(work, client);
    if (bErrorMode) {
        PlaceView(false);
        m_lblStatus.SetText(kLoginErrorText, true);
        m_lblStatus.m_hCursor = IDC_HAND;
    } else {
        PlaceView(true);
    }
    PlaceWindow(work, client, topMost);
}

void CFormLogin::PlaceWindow(const RECT& work, const RECT& client, int32_t topMost) {
    UINT flags = SWP_NOSIZE | SWP_NOREDRAW | SWP_SHOWWINDOW;
    int32_t x = 0;
    int32_t y = 0;
    if (m_bRetrying || m_bReturnedFromGame || m_bPlaced) {
        flags |= SWP_NOMOVE;
    } else {
        ::ShowWindow(m_hWnd, SW_HIDE);
        const POINT at =
            PlaceInWorkArea(work, RectWidth(client), RectHeight(client), kLoginPairReach);
        x = at.x;
        y = at.y;
    }
    ::SetWindowPos(m_hWnd, ZOrderBand(topMost), x, y, 0, 0, flags);
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    m_bPlaced = true;
}

void CFormLogin::ShowConnecting() {
    if (m_bPlaced) {
        return;
    }
    RECT work;
    RECT client;
    const int32_t topMost = StartShowing(work, client);
    // The view is placed at the commit; until then the window stands with its status text.
    m_lblStatus.SetText(kLoginCheckingText, true);
    m_lblStatus.m_hCursor = IDC_ARROW;
    PlaceWindow(work, client, topMost);
    m_host.ShowBackWindow(false);
}

void CFormLogin::PlaceView(bool bInArea) {
    m_view.SetBounds(bInArea ? kViewRect : kViewOffscreen);
    if (bInArea != m_bViewPlaced) {
        m_bViewPlaced = bInArea;
        ::InvalidateRect(m_hWnd, &kViewRect, false);
    }
}

void CFormLogin::Draw(HDC dc) {
    CVXForm::Draw(dc);
    if (m_bViewPlaced) {
        FillSolidRect(dc, kViewRect, kPageNight);
    }
}

bool CFormLogin::InErrorMode() {
    return Contains(m_lblStatus.GetText(), L"异常");
}

void CFormLogin::Retry() {
    m_bRetrying = true;
    m_view.Navigate(m_host.LoginUrl(), std::string());
    m_lblStatus.SetText(kLoginCheckingText, true);
    m_lblStatus.m_hCursor = IDC_ARROW;
}

void CFormLogin::OnNetworkChanged(bool bAvailable) {
    // While playing the page waits for the return, which loads it anyway.
    if (bAvailable && !m_bInGame && InErrorMode()) {
        Retry();
    }
}

void CFormLogin::EnterGame() {
    m_bInGame = true;
    m_view.ReleasePage();
    // An empty view would show the key colour: it waits off-screen until the page is back,
    // moved while the window is still shown so that the window's shape follows at once.
    PlaceView(false);
}

void CFormLogin::ReturnFromGame() {
    // A page let go while playing is gone: until the login page commits again its loads are
    // shown as those of a lost page (the commit puts the view back in place).
    if (m_bInGame) {
        m_bPageLost = true;
    }
    // Both flags change before Navigate, so that the reports of the new load are judged as a
    // return and no longer as play.
    m_bInGame = false;
    m_bReturnedFromGame = true;
    m_view.Navigate(m_host.LoginUrl(), std::string());
}

bool CFormLogin::OnLButtonDown(WPARAM keys, const POINT& point) {
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    // There is no caption to drag, so a press on the background starts a window move instead;
    // other controls handle the press themselves.
    if (control == &m_imgBack) {
        ::SendMessage(m_hWnd, WM_SYSCOMMAND, kMoveByMouse, 0);
        return true;
    }
    return control->OnLButtonDown(keys, point);
}

bool CFormLogin::OnLButtonUp(WPARAM keys, const POINT& point) {
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    control->OnLButtonUp(keys, point);

    if (control == &m_btnMinimize) {
        // The owned login window goes with its owner.
        ::ShowWindow(m_host.BackWindow(), SW_MINIMIZE);
        const HWND social = m_host.SocialWindow();
        if (social && ::IsWindow(social)) {
            ::ShowWindow(social, SW_MINIMIZE);
        }
        return true;
    }
    if (control == &m_btnClose) {
        if (::MessageBox(m_hWnd, kExitGameQuestion, kQuestionCaption, MB_YESNO | MB_DEFBUTTON2) !=
            IDYES) {
            return false;
        }
        Close();
        return true;
    }
    if (control == &m_lblStatus) {
        if (InErrorMode()) {
            Retry();
        }
        return true;
    }
    if (control == &m_btnSite) {
        m_host.OpenExternal(PlatformPage(L"/vmqt.html"));
        return true;
    }
    if (control == &m_btnService) {
        m_host.OpenExternal(PlatformPage(L"/kefu.html?gid=1076"));
        return true;
    }
    if (control == &m_btnPay) {
        m_host.OpenExternal(m_host.PayUrl());
        return true;
    }
    if (control == &m_btnForum) {
        m_host.OpenExternal(PlatformPage(L"/bbs.html?gid=1076"));
        return true;
    }
    return false;
}

LRESULT CFormLogin::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The base form goes first and 0 means it has dealt with the message. The cases below are
    // reached only when it returns something else.
    if (CVXForm::WindowProc(window, message, wParam, lParam) == 0) {
        return 0;
    }
    switch (message) {
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        // Close leads to WM_DESTROY, which posts the quit message.
        case WM_EXIT_CLIENT:
            Close();
            return 0;
        default:
            return ::DefWindowProc(window, message, wParam, lParam);
    }
}

// True means the message is consumed. Keys go to the page's accelerators only if IsKeyForPage
// agrees; mouse presses get a side effect here and are still dispatched normally.
bool CFormLogin::PreTranslateMessage(MSG* message) {
    if (!message) {
        return false;
    }
    if (IsKeyboardMessage(message->message)) {
        return IsKeyForPage(*message) && m_view.PreTranslateMessage(*message);
    }
    if (message->message == WM_LBUTTONDOWN || message->message == WM_RBUTTONDOWN) {
        // Keep the background exactly behind this window before the press is processed. It is
        // raised without being activated: the keyboard stays with this window and its page.
        POINT origin;
        ::ClientToScreen(m_hWnd, origin);
        ::SetWindowPos(m_host.BackWindow(), HWND_TOP, origin.x, origin.y, 0, 0,
                       SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return false;
}

void CFormLogin::OnWebNotify(unsigned code, unsigned /*wparam*/, intptr_t /*lparam*/) {
    // Once the windows stand on the work area they stay where the player has them.
    const bool bWasPlaced = m_bPlaced;
    LoginRuleState state;
    state.m_bRetrying = m_bRetrying;
    state.m_bReturnedFromGame = m_bReturnedFromGame;
    state.m_bActiveCountSet = code == WN_DOCUMENT_COMPLETE && IsActiveCountSet();
    state.m_bInGame = m_bInGame;
    state.m_bPageLost = m_bPageLost;

    for (const LoginAction& action : LoginWindowRules(code, m_view.GetCurrentUrl(), state)) {
        switch (action.m_kind) {
            case LoginActionKind::kRecordLastUrl:
                m_strLastUrl = action.m_strText;
                break;
            case LoginActionKind::kRecordUserName:
                m_host.SetUserName(action.m_strText);
                break;
            case LoginActionKind::kRecordServerId:
                m_host.SetServerId(action.m_strText);
                break;
            case LoginActionKind::kRecordGameUrl:
                m_strGameUrl = action.m_strText;
                break;
            case LoginActionKind::kRecordSocialUrl:
                m_strSocialUrl = action.m_strText;
                break;
            case LoginActionKind::kCancelNavigation:
                m_view.m_bCancelNavigation = true;
                break;
            case LoginActionKind::kPostMessage:
                ::PostMessage(m_hWnd, action.m_nMessage, 0, action.m_nLparam);
                break;
            case LoginActionKind::kShowLogin:
                ShowLogin(action.m_bFlag);
                break;
            case LoginActionKind::kShowBackground:
                m_host.ShowBackWindow(action.m_bFlag || bWasPlaced);
                break;
            case LoginActionKind::kStartVersionCheck:
                m_host.StartVersionCheck();
                break;
            case LoginActionKind::kSendActivityBeacon:
                m_host.SendActivityBeacon();
                break;
            case LoginActionKind::kSetActivityMarker:
                SetActiveCount();
                break;
            case LoginActionKind::kWriteErrorUrl:
                WriteIniString(L"Error", L"ErrorUrl", action.m_strText);
                break;
            case LoginActionKind::kOpenExternal:
                m_host.OpenExternal(action.m_strText);
                break;
            case LoginActionKind::kSetPageLost:
                m_bPageLost = action.m_bFlag;
                break;
            case LoginActionKind::kNavigateLoginView:
            case LoginActionKind::kCloseSocialWindow:
                break;
        }
    }
}
