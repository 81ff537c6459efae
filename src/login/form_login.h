// CFormLogin: the client's main window while the player is not in the game. A 1100 x 750 form
// painted entirely in the colour key, so that the background window's picture shows through,
// with its buttons, a status text and the platform's login page in a browser view on top. It
// is owned by the background window and stands exactly over it.
#pragma once

#include <cstdint>
#include <string>

#include "browser/browser_view.h"
#include "browser/page_retry.h"
#include "forms/window_host.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"
#include "ui/label.h"

class CFormLogin : public CVXForm {
public:
    explicit CFormLogin(IWindowHost& host);
    ~CFormLogin() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    bool OnLButtonUp(WPARAM keys, const POINT& point) override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* message) override;
    // The controls, then the skin's night where the view stands: a view shows nothing of its
    // own until its page has painted, and the key colour would show through.
    void Draw(HDC dc) override;

    // Creates the window owned by the background window, fills it and starts loading the
    // login page; the browser stays off-screen until the page commits.
    virtual bool Init();

    // A window without controls or browser, for the run modes that only receive messages.
    bool CreateBare();
    // Shows the window where nobody sees it, at (-2000, -2000).
    void ShowOffscreen();
    // Places and shows the window: the browser in its area, or in error mode the retry text
    // instead. Centred on the work area the first time it is placed; it stays where it stands
    // after that (the player may have moved it).
    void ShowLogin(bool bErrorMode);
    // Shows the window and its background on the work area at start-up, while the login page
    // is still being fetched: the status text says that the network is being checked, and the
    // view stays off-screen until the page commits.
    void ShowConnecting();
    // The machine's network changed: back while the error mode stands, the page is fetched
    // again as after a click on the retry text.
    void OnNetworkChanged(bool bAvailable);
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
    // The window has been placed on the work area once.
    bool m_bPlaced = false;
    // The view stands in its area (not off-screen).
    bool m_bViewPlaced = false;

private:
    void SetLoginStyles();
    bool InErrorMode();
    // The retry of the error mode: the login page is fetched again.
    void Retry();
    void PlaceView(bool bInArea);
    // The start of both showings: the window's style for the top-most setting, the work area
    // and the window's client area; returns the top-most setting.
    int32_t StartShowing(RECT& work, RECT& client);
    // Shows the window: centred on the work area the first time, where it stands after that.
    void PlaceWindow(const RECT& work, const RECT& client, int32_t topMost);

    IWindowHost& m_host;
};
