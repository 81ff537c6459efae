// CFormLogin: the client's main window while the player is not in the game. A 1100 x 750 form
// painted entirely in the colour key, so that the background window's picture shows through,
// with its buttons, a status text and the platform's login page in a browser view on top. It
// is owned by the background window and stands exactly over it.
#pragma once

#include <cstdint>
#include <string>

#include "browser/browser_view.h"
#include "forms/window_host.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"
#include "ui/label.h"

inline constexpr wchar_t kLoginErrorText[] = L"检测到您的网络异常，点击这里重试！";
inline constexpr wchar_t kLoginCheckingText[] = L"正在检测您的网络环境，请稍后...";

class CFormLogin : public CVXForm {
public:
    explicit CFormLogin(IWindowHost& host);
    ~CFormLogin() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    bool OnLButtonUp(WPARAM keys, const POINT& point) override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* message) override;

    // Creates the window owned by the background window, fills it and starts loading the
    // login page; the browser stays off-screen until the page commits.
    virtual bool Init();

    // A window without controls or browser, for the run modes that only receive messages.
    bool CreateBare();
    // Shows the window where nobody sees it, at (-2000, -2000).
    void ShowOffscreen();
    // Places and shows the window: the browser in its area, or in error mode the retry text
    // instead. Centred on the work area unless the player is retrying.
    void ShowLogin(bool bErrorMode);
    // The game window has opened: the hidden login page and its process are let go until the
    // return, which loads the page again.
    void EnterGame();
    // The game window has gone: the login page loads again. From now on load errors and
    // commits change nothing here, except those that bring back a page let go or lost.
    void ReturnFromGame();

    std::wstring GameUrl() const { return m_strGameUrl; }
    std::wstring SocialUrl() const { return m_strSocialUrl; }
    CBrowserView& View() { return m_view; }

    void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam);

    CVXImage m_imgBack;
    CVXButton m_btnClose;
    CVXButton m_btnMinimize;
    CVXButton m_btnSite;
    CVXButton m_btnService;
    CVXButton m_btnPay;
    CVXButton m_btnForum;
    CBrowserView m_view;
    CVXLabel m_lblStatus;
    bool m_bRetrying = false;
    std::wstring m_strGameUrl;
    bool m_bReturnedFromGame = false;
    std::wstring m_strLastUrl;
    std::wstring m_strSocialUrl;
    bool m_bInGame = false;
    bool m_bPageLost = false;

private:
    void SetLoginStyles();

    IWindowHost& m_host;
};
