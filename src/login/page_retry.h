// How the game and social login windows come back when the process behind their browser
// view's page has gone (WN_PAGE_GONE): the page is reloaded once by itself; lost again within a
// short time, the view makes way for the login window's retry text, and a click on the text
// loads the page again.
#pragma once

#include "browser/browser_view.h"
#include "browser/page_recovery.h"
#include "platform/geometry.h"
#include "ui/label.h"

// A label that covers the browser area: while it asks, it paints the whole area in the skin's
// night and its text in the middle.
class CRetryLabel : public CVXLabel {
public:
    void Draw(HDC dc) override;

    bool m_bAsking = false;
};

class CPageRetry {
public:
    // Sets up label as the retry text of view: yellow, underlined, 26 high, centred, empty
    // until needed. The owner adds the label to its form and calls Place from its layout.
    void Init(CBrowserView& view, CRetryLabel& label);

    // The view stands at viewBounds: the label takes the same area.
    void Place(const RECT& viewBounds);

    // WN_PAGE_GONE of the view; nowMs from CPageRecovery::NowMs.
    void OnPageGone(int64_t nowMs);

    // A click released on the label. True when it was the retry text: the page loads again and
    // the view is back.
    bool OnClick();

    // False while the retry text stands in the view's place.
    bool ShowsView() const { return !m_pLabel || !m_pLabel->m_bAsking; }

private:
    CBrowserView* m_pView = nullptr;
    CRetryLabel* m_pLabel = nullptr;
    CPageRecovery m_recovery;
};
