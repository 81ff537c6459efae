// CFormQQLogin: the small window in which the player logs in through QQ, Weibo or WeChat. A
// title bar with its text and a close button, thin borders, and a browser view showing the
// outside service. It is owned by the login window; when the service hands back to the
// platform's game-server entry, it passes the result to the login window's view and closes.
#pragma once

#include <string>

#include "browser/browser_view.h"
#include "browser/page_retry.h"
#include "forms/window_host.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"
#include "ui/label.h"

inline constexpr wchar_t kSocialAccountTitle[] = L"帐号安全登录";
inline constexpr wchar_t kSocialWeChatTitle[] = L"微信扫码极速进入";

// Posted by the social login window to itself: close now that the browser's callback is over.
inline constexpr UINT WM_SOCIAL_CLOSE = WM_USER + 240;

class CFormQQLogin : public CVXForm {
public:
    explicit CFormQQLogin(IWindowHost& host);
    ~CFormQQLogin() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    bool OnLButtonUp(WPARAM keys, const POINT& point) override;
    bool OnMouseMove(WPARAM keys, const POINT& point) override;
    // Lays the window out again and repaints it whole at every change of size.
    void OnSize() override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* message) override;

    // Creates the window owned by the login window and starts loading address; kind is the
    // lParam of WM_OPEN_SOCIAL_LOGIN (1 WeChat, otherwise QQ or Weibo).
    virtual bool Init(const std::wstring& address, long kind);

    // Centres the window on the work area with the bounds' size and shows it; false without a
    // window.
    bool CentreShow();
    // Places the title bar, borders, close button and browser for the current client size.
    void Layout();

    void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam);
    // The machine's network changed (the application hands it on); see CPageRetry.
    void OnNetworkChanged(bool bAvailable);

    // True once the window is closing or gone: its notifications are ignored from then on.
    bool IsClosing() const { return m_bClosing; }

    CVXImage m_imgTitle;
    CVXImage m_imgLeft;
    CVXImage m_imgRight;
    CVXImage m_imgBottom;
    CVXButton m_btnClose;
    CVXLabel m_lblTitle;
    CBrowserView m_view;
    // Stands in the view's place when its page has been lost twice in a short time.
    CRetryLabel m_lblRetry;
    CPageRetry m_retry;

private:
    // Closes from inside a browser callback: the window is destroyed once the callback is over.
    void CloseLater();

    IWindowHost& m_host;
    bool m_bClosing = false;
};
