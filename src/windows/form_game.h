// CFormGame: the window the game runs in. A borderless form with a skinned title bar of its
// own (logo, the game's name, five link buttons and four window buttons) above a browser view
// showing the game page. It fills the work area when it opens; its toggle switches between that
// and a centred window of its own size.
#pragma once

#include <memory>
#include <string>

#include "browser/browser_view.h"
#include "browser/page_retry.h"
#include "forms/window_host.h"
#include "platform/tray.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"
#include "ui/label.h"
#include "windows/cache_cleaner.h"

inline constexpr wchar_t kInGameQuestion[] = L"正在游戏中，确认退出？";

// Posted by the game window to itself: close now that the browser's callback is over.
inline constexpr UINT WM_GAME_CLOSE = WM_USER + 241;

class CFormGame : public CVXForm {
public:
    explicit CFormGame(IWindowHost& host);
    ~CFormGame() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    bool OnLButtonUp(WPARAM keys, const POINT& point) override;
    bool OnMouseMove(WPARAM keys, const POINT& point) override;
    // Tells the controls that the mouse left, without dragging the window.
    bool OnMouseLeave(WPARAM keys, const POINT& point) override;
    bool OnLButtonDblClk(WPARAM keys, const POINT& point) override;
    void OnActivate() override;
    // A size that the window manager gives (a tiling one keeps the window in its tile) is laid
    // out like the window's own.
    void OnSize() override;
    // A window moved by the window manager comes back to where its title bar can be grabbed.
    void OnMove() override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* message) override;

    // Asks "正在游戏中，确认退出？"; true on Yes.
    virtual bool ConfirmExit();
    // Creates the hidden window and starts loading the game page.
    virtual bool Init(const std::wstring& address);

    // Places the title bar's controls from the right edge and the browser below the bar.
    void Layout();
    // Covers the work area (the taskbar stays visible).
    void FillWorkArea();
    // Back to the bounds' size, centred on the work area.
    void RestoreSize();
    void ToggleSize();
    bool FillsWorkArea() const { return m_bFillsWorkArea; }

    void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam);
    // The machine's network changed (the application hands it on); see CPageRetry.
    void OnNetworkChanged(bool bAvailable);

    // The tray icon and the two menus.
    void AddTrayIcon(HICON icon);
    void HideToTray();
    bool RemoveTrayIcon();
    void OnTrayNotify(LPARAM event);
    bool ShowTrayMenu();
    // Carries out a command of the tray menu, whichever menu it was chosen in; true when the
    // window was shown or closed.
    bool OnTrayCommand(UINT command);
    bool ShowSettingsMenu();
    // Starts the cache-cleaning worker unless one is running.
    void StartCacheCleaner();
    // The worker's body: has the caches cleared, then posts WM_GAME_CACHECLEARED to the window.
    static void CacheCleanerThread(const std::shared_ptr<CCacheCleanerJob>& job);
    // The cache cleaner has reported back.
    void OnCacheCleared();

    CVXImage m_imgTitle;
    CVXButton m_btnClose;
    CVXButton m_btnMinimize;
    CVXButton m_btnToggle;
    CVXButton m_btnHide;
    CVXButton m_btnSettings;
    CVXButton m_btnForum;
    CVXButton m_btnSite;
    CVXButton m_btnRecharge;
    CVXButton m_btnService;
    CVXImage m_imgLogo;
    CVXLabel m_lblTitle;
    CBrowserView m_view;
    // Stands in the view's place when its page has been lost twice in a short time.
    CRetryLabel m_lblRetry;
    CPageRetry m_retry;
    // The tray icon's record, kept for the window's life (its size field set from the start).
    NOTIFYICONDATAW m_nidTray;
    bool m_bTrayIconShown = false;
    // The running cache-cleaning worker, or none.
    CCleanerThread m_hCleanerThread;
    // The left button went down in this window and has not come up here yet.
    bool m_bMouseDown = false;
    // The window rectangle on the screen, taken at the press and moved while dragging.
    RECT m_rcDrag;
    POINT m_ptPress;
    bool m_bFillsWorkArea = false;

private:
    bool IsTitleArea(const CVXBaseControl* control) const;
    // The part of the title bar that moves the window (left of the link buttons), in window
    // coordinates, for a window of the given width.
    RECT TitleGrip(int32_t width);
    // Moves the window back to where its title bar can be grabbed, if it is not there.
    void KeepInReach();

    IWindowHost& m_host;
    bool m_bClosing = false;
    bool m_bLeaving = false;  // the form's leave is telling the controls the mouse is at (0, 0)
    SIZE m_szLaidOut{0, 0};   // the client size of the last layout
};
