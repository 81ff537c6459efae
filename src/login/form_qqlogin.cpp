/*
 * Runs a small framed browser window for a login at an outside service. Init must come first: it
 * creates the window, its controls and the view and starts the load. CentreShow then sizes the
 * window and calls Layout, which mouse moves and size changes call again. The view's notifications
 * reach OnWebNotify, which gives lost pages, commits and load errors to m_retry and carries out
 * what SocialLoginWindowRules returns for the other codes. Once m_bClosing is set, notifications
 * and network changes are ignored.
 */
#include "login/form_qqlogin.h"

#include <initializer_list>

#include "forms/app_messages.h"
#include "forms/form_shared.h"
#include "login/login_rules.h"
#include "ui/skin_image.h"
#include "ui/work_area.h"

namespace {

constexpr DWORD kStyleKeep = 0xFF3AFFFF;
constexpr DWORD kStyleSet = 0xA0008;
constexpr COLORREF kTitleColour = RGB(255, 255, 0);
constexpr RECT kTitleTextRect{5, 2, 205, 22};
constexpr int32_t kBorder = 3;
constexpr int32_t kBottomBorder = 4;
constexpr int32_t kBordersTop = 27;
// The system uses the low four bits of a WM_SYSCOMMAND value itself: SC_MOVE with 1 added starts a
// move that follows the mouse, where plain SC_MOVE waits for the arrow keys.
constexpr WPARAM kMoveByMouse = SC_MOVE + 1;

void LoadStretched(CVXImage& image, uint32_t id) {
    image.m_bLoadedFromPng = LoadSkinImage(nullptr, image.m_image, id);
    image.m_bTransparent = true;
}

}  // namespace

CFormQQLogin::CFormQQLogin(IWindowHost& host) : m_host(host) {}

CFormQQLogin::~CFormQQLogin() = default;

bool CFormQQLogin::Init(const std::wstring& address, long kind) {
    Create(m_host.WindowClass(), m_host.Title(), nullptr, m_host.LoginWindow());
    ChangeWindowStyle(m_hWnd, GWL_STYLE, ~kStyleKeep, kStyleSet);

    LoadStretched(m_imgTitle, 221);
    LoadStretched(m_imgLeft, 222);
    LoadStretched(m_imgRight, 222);
    LoadStretched(m_imgBottom, 223);
    m_btnClose.SetImages(nullptr, 224, 225, 225);
    m_btnClose.m_hCursor = IDC_HAND;
    for (CVXBaseControl* control : std::initializer_list<CVXBaseControl*>{
             &m_imgTitle, &m_imgLeft, &m_imgRight, &m_imgBottom, &m_btnClose}) {
        AddControl(control);
    }

    m_lblTitle.SetTextColor(kTitleColour, true);
    m_lblTitle.SetText(kind == SOCIAL_KIND_WECHAT ? kSocialWeChatTitle : kSocialAccountTitle, true);
    AddControl(&m_lblTitle);

    // The view needs m_hWnd as its parent, so the window is created first. The empty rectangle
    // holds until Layout gives the view its area.
    m_host.CreateBrowser(m_view, m_hWnd, RECT{});
    // Attached before Navigate, so that no notification of the first load is missed.
    m_view.WebNotify().AddHandler(this, &CFormQQLogin::OnWebNotify);
    m_view.m_bBlockNewWindows = true;
    m_view.Navigate(address, std::string());
    m_retry.Init(m_view, m_lblRetry, address);
    AddControl(&m_lblRetry);
    return true;
}

bool CFormQQLogin::CentreShow() {
    if (!m_hWnd) {
        return false;
    }
    RECT work;
    ::GetWorkArea(work);
    const int32_t width = RectWidth(m_rcBounds);
    const int32_t height = RectHeight(m_rcBounds);
    const POINT at = CentreInWorkArea(work, width, height);
    ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, width, height, SWP_SHOWWINDOW);
    // Layout reads the client area, so it has to follow the call that sets the window's size.
    Layout();
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::UpdateWindow(m_hWnd);
    return true;
}

void CFormQQLogin::Layout() {
    RECT client;
    ::GetClientRect(m_hWnd, client);
    const int32_t w = client.right;
    const int32_t h = client.bottom;
    const int32_t titleHeight = m_imgTitle.GetImageHeight();

    m_imgTitle.SetRect(RECT{0, 0, w, titleHeight});
    m_imgLeft.SetRect(RECT{0, kBordersTop, kBorder, h});
    m_imgRight.SetRect(RECT{w - kBorder, kBordersTop, w, h});
    m_imgBottom.SetRect(RECT{0, h - kBottomBorder, w, h});
    m_btnClose.SetRect(RECT{w - m_btnClose.GetImageWidth(), 0, w, m_btnClose.GetImageHeight()});
    m_lblTitle.SetRect(kTitleTextRect);
    // In a client area of 600 x 400 the view runs from x 3 to 597 and ends at y 396, which leaves
    // 3 pixels for each side border and 4 for the bottom one.
    const RECT viewBounds{kBorder, titleHeight, w - kBorder, h - kBottomBorder};
    m_view.SetBounds(viewBounds);
    m_retry.Place(viewBounds);
    // Layout runs on every mouse move, so the state is asked for each time; showing the view
    // unconditionally would bring it back over the retry text.
    m_view.SetVisible(m_retry.ShowsView());
}

bool CFormQQLogin::OnLButtonDown(WPARAM keys, const POINT& point) {
    // Tested before the controls, so a press that starts a resize does not also reach the control
    // under it.
    if (ResizeHitTest(point, true)) {
        return true;
    }
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    if (control == &m_imgTitle || control == &m_lblTitle) {
        ::SendMessage(m_hWnd, WM_SYSCOMMAND, kMoveByMouse, 0);
        return true;
    }
    return control->OnLButtonDown(keys, point);
}

bool CFormQQLogin::OnMouseMove(WPARAM keys, const POINT& point) {
    const bool bHandled = CVXForm::OnMouseMove(keys, point);
    ResizeHitTest(point, false);
    // The contents follow every change of size.
    Layout();
    return bHandled;
}

void CFormQQLogin::OnSize() {
    CVXForm::OnSize();
    // Sizing by the window manager brings no mouse moves until it ends, and the bars and
    // borders are stretched over the new size: all of the window is drawn again.
    Layout();
    ::InvalidateRect(m_hWnd, nullptr, true);
}

bool CFormQQLogin::OnLButtonUp(WPARAM keys, const POINT& point) {
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    // The control's own result is dropped: true is returned only for the close button and for a
    // click that m_retry accepts.
    control->OnLButtonUp(keys, point);
    if (control == &m_btnClose) {
        Close();
        return true;
    }
    if (control == &m_lblRetry) {
        return m_retry.OnClick();
    }
    return false;
}

LRESULT CFormQQLogin::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (CVXForm::WindowProc(window, message, wParam, lParam) == 0) {
        return 0;
    }
    switch (message) {
        case WM_SOCIAL_CLOSE:
            Close();
            return 0;
        case WM_DESTROY:
            // The close button calls Close without going through CloseLater, so the flag is also
            // set here for notifications that come during the destruction.
            m_bClosing = true;
            return ::DefWindowProc(window, message, wParam, lParam);
        default:
            return ::DefWindowProc(window, message, wParam, lParam);
    }
}

bool CFormQQLogin::PreTranslateMessage(MSG* message) {
    if (!message || !IsKeyForPage(*message)) {
        return false;
    }
    return m_view.PreTranslateMessage(*message);
}

void CFormQQLogin::CloseLater() {
    if (m_bClosing) {
        return;
    }
    // Set before posting: a second call posts nothing more, and notifications that arrive ahead of
    // WM_SOCIAL_CLOSE are ignored.
    m_bClosing = true;
    ::PostMessage(m_hWnd, WM_SOCIAL_CLOSE, 0, 0);
}

void CFormQQLogin::OnWebNotify(unsigned code, unsigned /*wparam*/, intptr_t /*lparam*/) {
    if (m_bClosing) {
        return;
    }
    switch (code) {
        case WN_PAGE_GONE:
            m_retry.OnPageGone(CPageRecovery::NowMs());
            return;
        case WN_NAVIGATE_COMPLETE:
            m_retry.OnCommit();
            return;
        case WN_NAVIGATE_ERROR:
            m_retry.OnLoadFailed();
            return;
        default:
            break;
    }
    for (const LoginAction& action : SocialLoginWindowRules(code, m_view.GetCurrentUrl())) {
        switch (action.m_kind) {
            case LoginActionKind::kNavigateLoginView:
                // Without a login view the result is dropped, but the loop goes on and a close
                // action after it still runs.
                if (CBrowserView* loginView = m_host.LoginView()) {
                    loginView->Navigate(action.m_strText, std::string());
                }
                break;
            case LoginActionKind::kCloseSocialWindow:
                CloseLater();
                break;
            case LoginActionKind::kOpenExternal:
                m_host.OpenExternal(action.m_strText);
                break;
            default:
                break;
        }
    }
}

void CFormQQLogin::OnNetworkChanged(bool bAvailable) {
    if (!m_bClosing) {
        m_retry.OnNetworkChanged(bAvailable);
    }
}
