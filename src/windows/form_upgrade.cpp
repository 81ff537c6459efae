/*
 * Builds a small frameless window out of two labels, a status line and a clickable cancel text,
 * and paints its own background and edge behind them. Init sets up both labels before it shows the
 * window, and SetStatus can then be called as often as the status changes. A click on the cancel
 * text and a WM_CLOSE both end in Cancel, which passes the request to the owner's callback once.
 * The window stays open after that, with the cancel text disabled.
 */
#include "windows/form_upgrade.h"

#include <utility>

#include "forms/form_shared.h"
#include "platform/canvas.h"

namespace {

constexpr RECT kWindowRect{0, 0, 320, 110};
// Both labels are centred on x = 160, half the window's width of 320, so a new width means moving
// them as well.
constexpr RECT kStatusRect{20, 22, 300, 52};
constexpr RECT kCancelRect{130, 66, 190, 92};
// The skin's night and its yellow, as the login window's status text.
constexpr COLORREF kNight = RGB(13, 12, 23);
constexpr COLORREF kFrame = RGB(96, 84, 40);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kCancelHover = RGB(255, 255, 255);
constexpr COLORREF kDimmed = RGB(150, 150, 120);
constexpr DWORD kStyleClear = WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX;
constexpr DWORD kStyleSet = WS_SYSMENU | WS_MINIMIZEBOX;
constexpr WPARAM kMoveByMouse = SC_MOVE + 1;

}  // namespace

CFormUpgrade::CFormUpgrade(IWindowHost& host, std::function<void()> cancel)
    : m_host(host), m_fnCancel(std::move(cancel)) {}

CFormUpgrade::~CFormUpgrade() = default;

bool CFormUpgrade::Init(const std::wstring& status) {
    SetRect(kWindowRect);
    Create(m_host.WindowClass(), m_host.Title(), nullptr, nullptr);
    ChangeWindowStyle(m_hWnd, GWL_STYLE, kStyleClear, kStyleSet);
    // The only window of the client while it is shown: in the taskbar, above the others.
    ChangeWindowStyle(m_hWnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW, WS_EX_APPWINDOW);

    m_lblStatus.SetRect(kStatusRect);
    m_lblStatus.SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    m_lblStatus.SetFontSize(18, 0, false);
    m_lblStatus.SetTextColor(kYellow, false);
    m_lblStatus.SetDisabledColor(kDimmed);
    AddControl(&m_lblStatus);

    m_lblCancel.SetRect(kCancelRect);
    m_lblCancel.SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    m_lblCancel.SetFontSize(18, 0, false);
    m_lblCancel.SetHoverColors(kYellow, kCancelHover, false);
    m_lblCancel.SetUnderline(1, false);
    m_lblCancel.SetDisabledColor(kDimmed);
    m_lblCancel.SetText(L"取消", false);
    m_lblCancel.m_hCursor = IDC_HAND;
    AddControl(&m_lblCancel);

    // Set before the window is shown, so that its first painting already has the text.
    SetStatus(status);
    ShowCentered(SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    return true;
}

void CFormUpgrade::SetStatus(const std::wstring& status) {
    // Reports that lead to the same text cost no repaint.
    if (m_lblStatus.GetText() != status) {
        m_lblStatus.SetText(status, true);
    }
}

void CFormUpgrade::Draw(HDC dc) {
    // m_rcBounds gives the size, and drawing starts at (0, 0). At 320 by 110 the second fill is
    // {1, 1, 319, 109}, which leaves a frame one pixel wide. The base form draws last, since
    // either fill would cover it.
    const RECT whole{0, 0, RectWidth(m_rcBounds), RectHeight(m_rcBounds)};
    FillSolidRect(dc, whole, kFrame);
    FillSolidRect(dc, RECT{1, 1, whole.right - 1, whole.bottom - 1}, kNight);
    CVXForm::Draw(dc);
}

bool CFormUpgrade::OnLButtonDown(WPARAM keys, const POINT& point) {
    CVXBaseControl* control = FindControlAt(point);
    // A press here must not start a move: the move loop can swallow the button's release, and
    // OnLButtonUp cancels on that release.
    if (control == &m_lblCancel) {
        return true;
    }
    // The window has no caption: it is moved from anywhere else.
    ::SendMessage(m_hWnd, WM_SYSCOMMAND, kMoveByMouse, 0);
    return CVXForm::OnLButtonDown(keys, point);
}

bool CFormUpgrade::OnLButtonUp(WPARAM /*keys*/, const POINT& point) {
    if (FindControlAt(point) == &m_lblCancel) {
        Cancel();
        return true;
    }
    return false;
}

void CFormUpgrade::Cancel() {
    if (m_bCancelled) {
        return;
    }
    // Set before the callback runs, so a second click, a later WM_CLOSE or a call from inside the
    // callback returns at once.
    m_bCancelled = true;
    m_lblCancel.SetEnabled(false, true);
    m_lblCancel.m_hCursor = IDC_ARROW;
    // Calling an empty std::function would throw.
    if (m_fnCancel) {
        m_fnCancel();
    }
}

LRESULT CFormUpgrade::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Tested ahead of the base form's dispatch, which would close the window at once.
    if (message == WM_CLOSE) {
        // Closed by the window manager: the download stops; the application closes the window
        // once it has.
        Cancel();
        return 0;
    }
    if (CVXForm::WindowProc(window, message, wParam, lParam) == 0) {
        return 0;
    }
    return ::DefWindowProc(window, message, wParam, lParam);
}
