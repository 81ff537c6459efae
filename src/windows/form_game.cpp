#include "windows/form_game.h"

#include <algorithm>

#include "forms/app_messages.h"
#include "forms/form_shared.h"
#include "platform/menu.h"
#include "ui/skin_image.h"
#include "ui/work_area.h"
#include "util/endpoints.h"
#include "util/own_addresses.h"

namespace {

constexpr DWORD kStyleClear = WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX;
constexpr DWORD kStyleSet = WS_SYSMENU | WS_MINIMIZEBOX;
constexpr RECT kInitialViewRect{308, 170, 910, 547};
constexpr COLORREF kTitleColour = RGB(255, 255, 0);
constexpr int32_t kWindowButtonTop = 1;
constexpr int32_t kLinkButtonTop = 5;
constexpr int32_t kSettingsGap = 20;
constexpr int32_t kLinkGap = 5;
constexpr WPARAM kMoveByMouse = SC_MOVE + 1;
// How much of the title bar's grip stays on the work area, however the window is dragged.
constexpr int32_t kMinimumGrip = 120;

std::wstring PlatformPage(const wchar_t* path) {
    return L"http://" + endpoints::PlatformHost() + path;
}

void SetUpButton(CVXButton& button, uint32_t normalId, uint32_t hoverId) {
    button.SetImages(nullptr, normalId, hoverId, hoverId);
    button.m_hCursor = IDC_HAND;
}

// Places button with its picture's size, its right edge gap pixels left of left; returns its
// left edge.
int32_t PlaceLeftOf(CVXButton& button, int32_t left, int32_t gap, int32_t top) {
    const int32_t x = left - gap - button.GetImageWidth();
    button.SetRect(RECT{x, top, x + button.GetImageWidth(), top + button.GetImageHeight()});
    return x;
}

}  // namespace

CFormGame::CFormGame(IWindowHost& host) : m_host(host) {}

CFormGame::~CFormGame() = default;

bool CFormGame::Init(const std::wstring& address) {
    Create(m_host.WindowClass(), m_host.Title(), nullptr, nullptr);
    ChangeWindowStyle(m_hWnd, GWL_STYLE, kStyleClear, kStyleSet);

    m_imgTitle.m_bLoadedFromPng = LoadSkinImage(nullptr, m_imgTitle.m_image, 219);
    m_imgTitle.m_bTransparent = true;
    AddControl(&m_imgTitle);

    SetUpButton(m_btnMinimize, 207, 208);
    SetUpButton(m_btnClose, 186, 187);
    SetUpButton(m_btnToggle, 205, 206);
    LoadSkinImage(nullptr, m_btnToggle.m_imgSelectedNormal, 209);
    LoadSkinImage(nullptr, m_btnToggle.m_imgSelectedHover, 210);
    LoadSkinImage(nullptr, m_btnToggle.m_imgSelectedPressed, 210);
    if (m_btnToggle.m_bSelected) {
        m_btnToggle.m_bSelected = false;
        m_btnToggle.SetState(CVXButton::StateReapply, true);
    }
    SetUpButton(m_btnHide, 184, 185);
    SetUpButton(m_btnSettings, 217, 218);
    SetUpButton(m_btnForum, 202, 203);
    SetUpButton(m_btnSite, 211, 212);
    SetUpButton(m_btnRecharge, 213, 214);
    SetUpButton(m_btnService, 215, 216);
    for (CVXButton* button : {&m_btnMinimize, &m_btnClose, &m_btnToggle, &m_btnHide, &m_btnSettings,
                              &m_btnForum, &m_btnSite, &m_btnRecharge, &m_btnService}) {
        AddControl(button);
    }

    m_imgLogo.m_bLoadedFromPng = LoadSkinImage(nullptr, m_imgLogo.m_image, 204);
    m_imgLogo.m_bTransparent = true;
    AddControl(&m_imgLogo);

    // The label measures its text through the window.
    m_lblTitle.m_hOwner = m_hWnd;
    m_lblTitle.SetText(L"Umbrath", true);
    m_lblTitle.SetTextColor(kTitleColour, true);
    AddControl(&m_lblTitle);

    m_host.CreateBrowser(m_view, m_hWnd, kInitialViewRect);
    m_view.WebNotify().AddHandler(this, &CFormGame::OnWebNotify);
    m_view.m_bBlockNewWindows = true;
    m_view.Navigate(address, std::string());
    m_retry.Init(m_view, m_lblRetry, address);
    AddControl(&m_lblRetry);
    return true;
}

void CFormGame::Layout() {
    RECT client;
    ::GetClientRect(m_hWnd, client);
    m_szLaidOut = SIZE{RectWidth(client), RectHeight(client)};
    const int32_t w = RectWidth(client);
    const int32_t titleHeight = m_imgTitle.GetImageHeight();
    m_imgTitle.SetRect(RECT{0, 0, w, titleHeight});

    int32_t x = w;
    x = PlaceLeftOf(m_btnClose, x, 0, kWindowButtonTop);
    x = PlaceLeftOf(m_btnToggle, x, 0, kWindowButtonTop);
    x = PlaceLeftOf(m_btnMinimize, x, 0, kWindowButtonTop);
    x = PlaceLeftOf(m_btnHide, x, 0, kWindowButtonTop);
    x = PlaceLeftOf(m_btnSettings, x, kSettingsGap, kLinkButtonTop);
    x = PlaceLeftOf(m_btnService, x, kLinkGap, kLinkButtonTop);
    x = PlaceLeftOf(m_btnForum, x, kLinkGap, kLinkButtonTop);
    x = PlaceLeftOf(m_btnSite, x, kLinkGap, kLinkButtonTop);
    PlaceLeftOf(m_btnRecharge, x, kLinkGap, kLinkButtonTop);

    // The logo's bottom is its height, not 2 + height.
    const RECT logo{5, 2, 5 + m_imgLogo.GetImageWidth(), m_imgLogo.GetImageHeight()};
    m_imgLogo.SetRect(logo);
    m_lblTitle.SetRect(RECT{logo.right + 10, 5, logo.right + 310, 25});

    const RECT viewBounds{0, titleHeight, client.right, client.bottom};
    m_view.SetBounds(viewBounds);
    m_retry.Place(viewBounds);
    m_view.SetVisible(m_retry.ShowsView());
    ::UpdateWindow(m_hWnd);
}

void CFormGame::FillWorkArea() {
    RECT work;
    ::GetWorkArea(work);
    // Exactly the part of the screen that the panels leave free.
    ::SetWindowPos(m_hWnd, HWND_TOP, work.left, work.top, RectWidth(work), RectHeight(work),
                   SWP_SHOWWINDOW);
    Layout();
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::UpdateWindow(m_hWnd);
    m_bFillsWorkArea = true;
}

void CFormGame::RestoreSize() {
    RECT work;
    ::GetWorkArea(work);
    const RECT& b = m_rcBounds;
    const POINT at = CentreInWorkArea(work, RectWidth(b), RectHeight(b));
    RECT placed{at.x, at.y, at.x + RectWidth(b), at.y + RectHeight(b)};
    // On a work area smaller than the window its title bar still stays in reach.
    placed = KeepGripInWorkArea(placed, work, TitleGrip(RectWidth(b)), kMinimumGrip);
    ::SetWindowPos(m_hWnd, HWND_TOP, placed.left, placed.top, RectWidth(b), RectHeight(b),
                   SWP_SHOWWINDOW);
    Layout();
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::UpdateWindow(m_hWnd);
    m_bFillsWorkArea = false;
}

void CFormGame::ToggleSize() {
    // The toggle shows the size the window is about to leave: restore while it fills the work
    // area, maximise while it has its own size.
    if (m_btnToggle.m_bSelected != m_bFillsWorkArea) {
        m_btnToggle.m_bSelected = m_bFillsWorkArea;
        m_btnToggle.SetState(CVXButton::StateReapply, true);
    }
    if (m_bFillsWorkArea) {
        RestoreSize();
    } else {
        FillWorkArea();
    }
}

bool CFormGame::IsTitleArea(const CVXBaseControl* control) const {
    return control == &m_imgTitle || control == &m_lblTitle;
}

RECT CFormGame::TitleGrip(int32_t width) {
    // The buttons keep their distance from the right edge at every width.
    RECT client;
    ::GetClientRect(m_hWnd, client);
    const int32_t buttons = std::max(0, client.right - m_btnRecharge.GetRect().left);
    const int32_t height = std::max(1, m_imgTitle.GetImageHeight());
    return RECT{0, 0, std::max(1, width - buttons), height};
}

void CFormGame::KeepInReach() {
    RECT window;
    RECT work;
    if (!::GetWindowRect(m_hWnd, window) || !::GetWorkArea(work)) {
        return;
    }
    const RECT reachable =
        KeepGripInWorkArea(window, work, TitleGrip(RectWidth(window)), kMinimumGrip);
    if (reachable != window) {
        ::MoveWindow(m_hWnd, reachable.left, reachable.top, RectWidth(reachable),
                     RectHeight(reachable), false);
    }
}

bool CFormGame::OnLButtonDown(WPARAM keys, const POINT& point) {
    m_bMouseDown = true;
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    m_ptPress = point;
    ::GetWindowRect(m_hWnd, m_rcDrag);
    if (!IsTitleArea(control)) {
        return control->OnLButtonDown(keys, point);
    }
    // While it covers the work area the window cannot be moved.
    if (!m_bFillsWorkArea) {
        ::SendMessage(m_hWnd, WM_SYSCOMMAND, kMoveByMouse, 0);
        // A move that returns with the button up took the release for itself: the window sees
        // none. Still taken for down, the pointer's next arrival on the title bar with the
        // button pressed again would be a hand drag from this press, throwing the window back
        // to where it stood then.
        if (::GetAsyncKeyState(VK_LBUTTON) == 0) {
            m_bMouseDown = false;
        }
        KeepInReach();
    }
    return true;
}

bool CFormGame::OnMouseMove(WPARAM keys, const POINT& point) {
    CVXForm::OnMouseMove(keys, point);
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    // Drags by hand whenever the system's move loop is not running. The point of a leave is
    // nowhere the pointer went: followed, it threw the window 600 pixels to the left.
    if (IsTitleArea(control) && !m_bFillsWorkArea && m_bMouseDown && !m_bLeaving &&
        ::GetAsyncKeyState(VK_LBUTTON) != 0) {
        OffsetRect(m_rcDrag, point.x - m_ptPress.x, point.y - m_ptPress.y);
        RECT work;
        if (::GetWorkArea(work)) {
            m_rcDrag =
                KeepGripInWorkArea(m_rcDrag, work, TitleGrip(RectWidth(m_rcDrag)), kMinimumGrip);
        }
        ::MoveWindow(m_hWnd, m_rcDrag.left, m_rcDrag.top, RectWidth(m_rcDrag), RectHeight(m_rcDrag),
                     false);
        ::UpdateWindow(m_hWnd);
    }
    return control->OnMouseMove(keys, point);
}

bool CFormGame::OnMouseLeave(WPARAM keys, const POINT& point) {
    m_bLeaving = true;
    const bool bHandled = CVXForm::OnMouseLeave(keys, point);
    m_bLeaving = false;
    return bHandled;
}

bool CFormGame::OnLButtonUp(WPARAM keys, const POINT& point) {
    m_bMouseDown = false;
    CVXBaseControl* control = FindControlAt(point);
    if (!control) {
        return false;
    }
    control->OnLButtonUp(keys, point);

    if (control == &m_btnMinimize) {
        ::ShowWindow(m_hWnd, SW_MINIMIZE);
    } else if (control == &m_btnToggle) {
        ToggleSize();
    } else if (control == &m_btnClose) {
        if (ConfirmExit()) {
            Close();
        }
    } else if (control == &m_btnService) {
        m_host.OpenExternal(PlatformPage(L"/kefu.html?gid=1076"));
    } else if (control == &m_btnRecharge) {
        m_host.OpenExternal(m_host.PayUrl());
    } else if (control == &m_btnSite) {
        m_host.OpenExternal(PlatformPage(L"/vmqt.html"));
    } else if (control == &m_btnForum) {
        m_host.OpenExternal(PlatformPage(L"/bbs.html?gid=1076"));
    } else if (control == &m_btnSettings) {
        ShowSettingsMenu();
    } else if (control == &m_btnHide) {
        HideToTray();
    } else if (control == &m_lblRetry) {
        return m_retry.OnClick();
    } else {
        return false;
    }
    return true;
}

bool CFormGame::OnLButtonDblClk(WPARAM /*keys*/, const POINT& point) {
    if (!IsTitleArea(FindControlAt(point))) {
        return false;
    }
    ToggleSize();
    return true;
}

void CFormGame::OnActivate() {
    Layout();
}

void CFormGame::OnSize() {
    CVXForm::OnSize();
    RECT client;
    ::GetClientRect(m_hWnd, client);
    if (!IsRectEmpty(client) &&
        (RectWidth(client) != m_szLaidOut.cx || RectHeight(client) != m_szLaidOut.cy)) {
        Layout();
    }
}

void CFormGame::OnMove() {
    // The window manager's last move of a drag may come after the drag has ended; while the
    // button is down the pointer is still placing the window.
    if (!m_bFillsWorkArea && ::GetAsyncKeyState(VK_LBUTTON) == 0) {
        KeepInReach();
    }
}

bool CFormGame::ConfirmExit() {
    return ::MessageBox(m_hWnd, kInGameQuestion, kQuestionCaption, MB_YESNO | MB_DEFBUTTON2) ==
           IDYES;
}

LRESULT CFormGame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Asked before the form's dispatch, which would close at once.
    if (message == WM_CLOSE) {
        if (::MessageBox(m_hWnd, kExitGameQuestion, kQuestionCaption, MB_YESNO | MB_DEFBUTTON2) ==
            IDYES) {
            Close();
        }
        return 0;
    }
    if (CVXForm::WindowProc(window, message, wParam, lParam) == 0) {
        return 0;
    }
    switch (message) {
        case WM_DESTROY:
            m_bClosing = true;
            RemoveTrayIcon();
            return 0;
        case WM_GAME_CLOSE:
            Close();
            return 0;
        case WM_GAME_TRAYNOTIFY:
            OnTrayNotify(lParam);
            return 0;
        case WM_COMMAND:
            // A choice in the tray menu that a panel drew for the icon.
            OnTrayCommand(LOWORD(wParam));
            return 0;
        case WM_GAME_CACHECLEARED:
            OnCacheCleared();
            return 0;
        default:
            return ::DefWindowProc(window, message, wParam, lParam);
    }
}

bool CFormGame::PreTranslateMessage(MSG* message) {
    if (!message || !(IsKeyboardMessage(message->message) || IsMouseMessage(message->message))) {
        return false;
    }
    return m_view.PreTranslateMessage(*message);
}

void CFormGame::OnNetworkChanged(bool bAvailable) {
    if (!m_bClosing) {
        m_retry.OnNetworkChanged(bAvailable);
    }
}

void CFormGame::OnWebNotify(unsigned code, unsigned /*wparam*/, intptr_t lparam) {
    if (m_bClosing) {
        return;
    }
    switch (code) {
        case WN_BEFORE_NAVIGATE:
            // The game page asks to go back to the login window. The window is destroyed once
            // the browser's callback is over.
            if (IsReturnLoginAddress(m_view.GetCurrentUrl())) {
                m_bClosing = true;
                ::PostMessage(m_hWnd, WM_GAME_CLOSE, 0, 0);
            }
            break;
        case WN_TITLE_CHANGE:
            if (const wchar_t* title = TitleFromLparam(lparam)) {
                m_lblTitle.SetText(title, true);
            }
            break;
        case WN_OPEN_EXTERNAL:
            m_host.OpenExternal(m_view.GetCurrentUrl());
            break;
        case WN_PAGE_GONE:
            m_retry.OnPageGone(CPageRecovery::NowMs());
            break;
        case WN_NAVIGATE_COMPLETE:
            m_retry.OnCommit();
            break;
        case WN_NAVIGATE_ERROR:
            // The first load, or a reload (F5) while the link is down: the old page would
            // stay with no sign that it failed.
            m_retry.OnLoadFailed();
            break;
        default:
            break;
    }
}

namespace {

constexpr uint32_t kProgramIcon = 151;
constexpr UINT kTrayIconId = 156;
constexpr wchar_t kTrayTip[] = L"Umbrath";
constexpr uint32_t kSettingsMenu = 149;
constexpr uint32_t kTrayMenu = 156;
constexpr UINT kCommandRefresh = 32774;
constexpr UINT kCommandClearCache = 32778;
constexpr UINT kCommandOpen = 32781;
constexpr UINT kCommandExit = 32782;
constexpr wchar_t kCacheClearedNotice[] = L"缓存清理完毕！";
// How long the window waits for the cache cleaner to end once it has reported back.
constexpr int32_t kCleanerEndWait = 5000;

// The first popup of menu resource id, detached from the loaded menu; null without one.
HMENU LoadFirstPopup(uint32_t id) {
    HMENU menu = ::LoadMenu(nullptr, id);
    if (!menu) {
        return nullptr;
    }
    HMENU popup = ::GetSubMenu(menu, 0);
    if (popup) {
        ::RemoveMenu(menu, 0, MF_BYPOSITION);
    }
    ::DestroyMenu(menu);
    return popup;
}

// Shows the popup at a screen point and waits for the choice: its command, 0 when dismissed.
UINT TrackPopup(HMENU popup, const POINT& at, HWND owner) {
    const int32_t command =
        ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
    ::DestroyMenu(popup);
    return static_cast<UINT>(command);
}

}  // namespace

void CFormGame::AddTrayIcon(HICON icon) {
    m_nidTray.hWnd = m_hWnd;
    m_nidTray.uID = kTrayIconId;
    m_nidTray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nidTray.uCallbackMessage = WM_GAME_TRAYNOTIFY;
    m_nidTray.hIcon = icon;
    m_nidTray.szTip = kTrayTip;
    m_bTrayIconShown = ::Shell_NotifyIcon(NIM_ADD, &m_nidTray);
    // Panels that draw the icon's menu themselves offer the same two commands.
    if (m_bTrayIconShown) {
        if (HMENU popup = LoadFirstPopup(kTrayMenu)) {
            ::Shell_SetNotifyIconMenu(&m_nidTray, popup);
            ::DestroyMenu(popup);
        }
    }
}

void CFormGame::HideToTray() {
    // Hidden even when the desktop has no tray to show the icon in.
    AddTrayIcon(::LoadIcon(nullptr, kProgramIcon));
    ::ShowWindow(m_hWnd, SW_HIDE);
}

bool CFormGame::RemoveTrayIcon() {
    if (!m_bTrayIconShown) {
        return false;
    }
    m_nidTray.uFlags = 0;
    return ::Shell_NotifyIcon(NIM_DELETE, &m_nidTray);
}

void CFormGame::OnTrayNotify(LPARAM event) {
    switch (event) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            ::ShowWindow(m_hWnd, SW_SHOW);
            RemoveTrayIcon();
            break;
        case WM_RBUTTONUP:
            ShowTrayMenu();
            break;
        default:
            break;
    }
}

bool CFormGame::ShowTrayMenu() {
    HMENU popup = LoadFirstPopup(kTrayMenu);
    if (!popup) {
        return false;
    }
    POINT cursor;
    ::GetCursorPos(cursor);
    return OnTrayCommand(TrackPopup(popup, cursor, m_hWnd));
}

bool CFormGame::OnTrayCommand(UINT command) {
    switch (command) {
        case kCommandOpen:
            ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
            RemoveTrayIcon();
            return true;
        case kCommandExit:
            if (::MessageBox(m_hWnd, kExitGameQuestion, kQuestionCaption,
                             MB_YESNO | MB_DEFBUTTON2) != IDYES) {
                return false;
            }
            RemoveTrayIcon();
            Close();
            return true;
        default:
            return false;
    }
}

bool CFormGame::ShowSettingsMenu() {
    HMENU popup = LoadFirstPopup(kSettingsMenu);
    if (!popup) {
        return false;
    }
    // Just below the settings button.
    const RECT button = m_btnSettings.GetRect();
    POINT corner{button.left, button.bottom};
    ::ClientToScreen(m_hWnd, corner);
    switch (TrackPopup(popup, corner, m_hWnd)) {
        case kCommandRefresh:
            m_view.Refresh();
            return true;
        case kCommandClearCache:
            StartCacheCleaner();
            return true;
        default:
            return false;
    }
}

void CFormGame::StartCacheCleaner() {
    // One cleaning at a time.
    if (m_hCleanerThread.IsStored()) {
        return;
    }
    m_hCleanerThread.Start(std::make_shared<CCacheCleanerJob>(m_hWnd, m_host), &CacheCleanerThread);
}

void CFormGame::CacheCleanerThread(const std::shared_ptr<CCacheCleanerJob>& job) {
    if (job->ClearAndWait()) {
        ::PostMessage(job->Window(), WM_GAME_CACHECLEARED, 0, 0);
    }
    job->MarkEnded();
}

void CFormGame::OnCacheCleared() {
    m_hCleanerThread.Wait(std::chrono::milliseconds(kCleanerEndWait));
    m_hCleanerThread.Close();
    ::MessageBox(m_hWnd, kCacheClearedNotice, kQuestionCaption, MB_OK);
}
