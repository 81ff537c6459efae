#include "login/page_retry.h"

#include "login/form_login.h"
#include "platform/canvas.h"

namespace {

constexpr COLORREF kRetryColour = RGB(255, 255, 0);
// The night of the skin, so that the yellow text reads on whatever lies under the view.
constexpr COLORREF kRetryBand = RGB(13, 12, 23);
constexpr int32_t kRetryFontSize = 26;
constexpr int32_t kRetryWidth = 520;
constexpr int32_t kRetryHeight = 40;

}  // namespace

void CPageRetry::Init(CBrowserView& view, CVXLabel& label) {
    m_pView = &view;
    m_pLabel = &label;
    label.SetTextColor(kRetryColour, false);
    label.SetUnderline(1, false);
    label.SetFontSize(kRetryFontSize, 0, false);
    label.SetBackColor(kRetryBand, true);
    label.SetFormat(DT_CENTER | DT_SINGLELINE);
    label.m_hCursor = IDC_ARROW;
    label.SetRect(RECT{0, 0, 0, 0});
}

void CPageRetry::Place(const RECT& viewBounds) {
    if (!m_pLabel) {
        return;
    }
    const int32_t left = viewBounds.left + (RectWidth(viewBounds) - kRetryWidth) / 2;
    const int32_t top = viewBounds.top + (RectHeight(viewBounds) - kRetryHeight) / 2;
    m_pLabel->SetRect(RECT{left, top, left + kRetryWidth, top + kRetryHeight});
}

void CPageRetry::OnPageGone(int64_t nowMs) {
    if (!m_pView || !m_pLabel || m_bAsking) {
        return;
    }
    if (m_recovery.OnPageGone(nowMs) == PageLossAction::kReload) {
        m_pView->Refresh();
        return;
    }
    m_bAsking = true;
    m_pView->SetVisible(false);
    m_pLabel->SetText(kLoginErrorText, true);
    m_pLabel->m_hCursor = IDC_HAND;
}

bool CPageRetry::OnClick() {
    if (!m_bAsking) {
        return false;
    }
    m_bAsking = false;
    // As in the login window: the text says the check is running and stays behind the view.
    m_pLabel->SetText(kLoginCheckingText, true);
    m_pLabel->m_hCursor = IDC_ARROW;
    m_pView->Refresh();
    m_pView->SetVisible(true);
    return true;
}
