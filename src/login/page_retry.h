// How the game and social login windows come back when the process behind their browser
// view's page has gone (WN_PAGE_GONE): the page is reloaded once by itself; lost again within a
// short time, the view makes way for the login window's retry text, and a click on the text
// loads the page again.
#pragma once

#include "browser/browser_view.h"
#include "browser/page_recovery.h"
#include "platform/geometry.h"
#include "ui/label.h"

class CPageRetry {
public:
    // Sets up label as the retry text of view: yellow, underlined, 26 high, centred on a dark
    // band, empty until needed. The owner adds the label to its form and calls Place from its
    // layout.
    void Init(CBrowserView& view, CVXLabel& label);

    // The view stands at viewBounds: the text is centred in that area.
    void Place(const RECT& viewBounds);

    // WN_PAGE_GONE of the view; nowMs from CPageRecovery::NowMs.
    void OnPageGone(int64_t nowMs);

    // A click released on the label. True when it was the retry text: the page loads again and
    // the view is back.
    bool OnClick();

    // False while the retry text stands in the view's place.
    bool ShowsView() const { return !m_bAsking; }

private:
    CBrowserView* m_pView = nullptr;
    CVXLabel* m_pLabel = nullptr;
    CPageRecovery m_recovery;
    bool m_bAsking = false;
};
