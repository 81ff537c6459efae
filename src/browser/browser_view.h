// The browser view: the child window in which a form shows web pages. It drives a web engine
// (platform/web.h), applies the client's navigation and new-window policy and reports what
// happens as numbered notifications (browser/web_notify.h) to the window that owns it.
//
// The owner creates the view, subscribes with WebNotify().AddHandler, sets m_bBlockNewWindows
// and then calls Navigate. Handlers of WN_BEFORE_NAVIGATE and WN_OPEN_EXTERNAL read the
// address in question with GetCurrentUrl and may cancel the navigation by setting
// m_bCancelNavigation.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <cstdint>
#include <functional>

#include "browser/new_window_gate.h"
#include "browser/web_notify.h"
#include "platform/web.h"

class CBrowserView : public platform::web::IWebEngineEvents {
public:
    CBrowserView() = default;
    CBrowserView(const CBrowserView&) = delete;
    CBrowserView& operator=(const CBrowserView&) = delete;
    ~CBrowserView() override;

    // Creates the engine as a visible child of parent at bounds, refuses drops onto the page
    // and starts loading address (every owner passes "about:blank"). That first load is the
    // engine's own: it is not a Navigate of the view. False when the engine could not be made.
    bool Create(HWND parent, const RECT& bounds, const std::wstring& address);

    // The part of Create after the engine exists; the engine must report to this view.
    bool Attach(std::unique_ptr<platform::web::IWebEngine> pEngine, const std::wstring& address);

    // Records address as the current address and starts loading it; a non-empty postData is
    // sent as a form body. The first commit after it is reported as WN_NAVIGATE_COMPLETE.
    // False when there is no engine or, without post data, the load could not be started.
    bool Navigate(const std::wstring& address, const std::string& postData);

    void Refresh();
    // Lets the page and its process go while nobody sees the view; the next Navigate loads
    // afresh with the same cookies. Nothing is reported.
    void ReleasePage();
    void FocusPage();
    std::wstring GetCurrentUrl() const { return m_strCurrentUrl; }

    // Offers a queued keyboard (0x100 to 0x109) or mouse (0x200 to 0x20E) message to the
    // engine's accelerator handling, which takes only those aimed at the view; true when
    // consumed.
    bool PreTranslateMessage(const MSG& message);

    // The view's child window, positioned by its owner.
    void SetBounds(const RECT& bounds);
    void SetVisible(bool bVisible);

    bool IsCreated() const { return m_pEngine != nullptr; }
    CWebNotify& WebNotify() { return m_webNotify; }

    // Navigation tracking, for owners and tests.
    bool IsNavigatePending() const { return m_bNavigatePending; }
    platform::web::FrameId TopFrame() const { return m_pTopFrame; }
    bool IsDivertPending() const { return m_bDivertNext; }

    // The engine's reports.
    void OnBeforeNavigate(const std::wstring& address, bool& bCancel) override;
    void OnNewWindow(const platform::web::NewWindowRequest& request, bool& bCancel) override;
    void OnNavigateError(const std::wstring& address, platform::web::NavigateStatus status,
                         bool& bCancel) override;
    void OnNavigateComplete(platform::web::FrameId frame, const std::wstring& address) override;
    void OnDocumentComplete(platform::web::FrameId frame, const std::wstring& address) override;
    void OnTitleChange(const std::wstring& title) override;
    void OnPageGone() override;

    // Written by the owners: new-window requests are always refused (every owner sets it), and
    // the navigation being reported is cancelled (set by handlers during codes 7 and 10).
    bool m_bBlockNewWindows = false;
    bool m_bCancelNavigation = false;

    // Pages are shown without scroll bars.
    bool m_bHideScrollBars = true;

    // The clock the new-window bounds are counted on (milliseconds, monotonic); tests set
    // their own.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

private:
    // What Navigate records before the load starts.
    void BeginNavigation(const std::wstring& address);
    intptr_t AsLparam() { return reinterpret_cast<intptr_t>(this); }

    std::unique_ptr<platform::web::IWebEngine> m_pEngine;
    CWebNotify m_webNotify;
    // Set by Navigate; cleared by the first commit whose address is not "about:blank".
    bool m_bNavigatePending = false;
    // The frame of that commit; kNoFrame after Navigate.
    platform::web::FrameId m_pTopFrame = platform::web::kNoFrame;
    // Address of the latest Navigate or of the latest reported before-navigate.
    std::wstring m_strCurrentUrl;
    // The next reported before-navigate is diverted to the external browser.
    bool m_bDivertNext = false;
    // Bounds the page's new-window requests.
    CNewWindowGate m_newWindows;
    std::function<int64_t()> m_clock;
};

// The firing view carried in a notification's lparam (all codes but WN_TITLE_CHANGE).
inline CBrowserView* BrowserViewFromLparam(intptr_t lparam) {
    return reinterpret_cast<CBrowserView*>(lparam);
}

// The title carried in the lparam of WN_TITLE_CHANGE; valid only during the notification.
inline const wchar_t* TitleFromLparam(intptr_t lparam) {
    return reinterpret_cast<const wchar_t*>(lparam);
}
