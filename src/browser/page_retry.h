// How the game and social login windows come back when their page is lost. When the process
// behind the page has gone (WN_PAGE_GONE) the page is reloaded once by itself; lost again within
// a short time, the view makes way for the login window's retry text. A load that fails (no
// link, a stalled server, F5 while the link is down) brings the retry text at once. A click on
// the text, or the network coming back while it stands, loads the page again.
#pragma once

#include <string>

#include "browser/browser_view.h"
#include "browser/page_recovery.h"
#include "platform/geometry.h"
#include "ui/label.h"

// The texts of the retry label, shared with the login window's status text.
inline constexpr wchar_t kLoginErrorText[] = L"检测到您的网络异常，点击这里重试！";
inline constexpr wchar_t kLoginCheckingText[] = L"正在检测您的网络环境，请稍后...";

// A label that covers the browser area: it paints the whole area in the skin's night and its
// text in the middle. Under the view it is what shows until the page has painted.
class CRetryLabel : public CVXLabel {
public:
    void Draw(HDC dc) override;

    bool m_bAsking = false;
};

class CPageRetry {
public:
    // Sets up label as the retry text of view, which is loading address: yellow, underlined,
    // 26 high, centred, saying that the page is being fetched. The owner adds the label to its
    // form, calls Place from its layout and hands on the view's notifications below.
    void Init(CBrowserView& view, CRetryLabel& label, const std::wstring& address);

    // The view stands at viewBounds: the label takes the same area.
    void Place(const RECT& viewBounds);

    // WN_PAGE_GONE of the view; nowMs from CPageRecovery::NowMs.
    void OnPageGone(int64_t nowMs);
    // WN_NAVIGATE_COMPLETE of the view: a page is there. From then on (and after a page
    // loss) a retry reloads the page; before, it loads the address again.
    void OnCommit() { m_bCommitted = true; }
    // WN_NAVIGATE_ERROR of the view: the page did not load; the player is asked.
    void OnLoadFailed();
    // The machine's network changed: back while the player is asked, the page loads again.
    void OnNetworkChanged(bool bAvailable);

    // A click released on the label. True when it was the retry text: the page loads again and
    // the view is back.
    bool OnClick();

    // False while the retry text stands in the view's place.
    bool ShowsView() const { return !m_pLabel || !m_pLabel->m_bAsking; }

private:
    void Ask();
    void Retry();

    CBrowserView* m_pView = nullptr;
    std::wstring m_strAddress;
    bool m_bCommitted = false;
    CRetryLabel* m_pLabel = nullptr;
    CPageRecovery m_recovery;
};
