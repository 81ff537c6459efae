#include "login/page_retry.h"

#include "login/form_login.h"
#include "platform/canvas.h"

namespace {

constexpr COLORREF kRetryColour = RGB(255, 255, 0);
// The night of the skin, the colour a view shows before its page paints.
constexpr COLORREF kRetryNight = RGB(13, 12, 23);
constexpr int32_t kRetryFontSize = 26;

}  // namespace

void CRetryLabel::Draw(HDC dc) {
    if (m_bAsking && m_bVisible) {
        FillSolidRect(dc, m_rcBounds, kRetryNight);
    }
    CVXLabel::Draw(dc);
}

void CPageRetry::Init(CBrowserView& view, CRetryLabel& label) {
    m_pView = &view;
    m_pLabel = &label;
    label.SetTextColor(kRetryColour, false);
    label.SetUnderline(1, false);
    label.SetFontSize(kRetryFontSize, 0, false);
    label.SetFormat(DT_CENTER | DT_SINGLELINE);
    label.m_hCursor = IDC_ARROW;
    label.SetRect(RECT{0, 0, 0, 0});
}

void CPageRetry::Place(const RECT& viewBounds) {
    if (m_pLabel) {
        m_pLabel->SetRect(viewBounds);
    }
}

void CPageRetry::OnPageGone(int64_t nowMs) {
    if (!m_pView || !m_pLabel || m_pLabel->m_bAsking) {
        return;
    }
    if (m_recovery.OnPageGone(nowMs) == PageLossAction::kReload) {
        m_pView->Refresh();
        return;
    }
    m_pLabel->m_bAsking = true;
    m_pView->SetVisible(false);
    m_pLabel->SetText(kLoginErrorText, true);
    m_pLabel->m_hCursor = IDC_HAND;
}

bool CPageRetry::OnClick() {
    if (!m_pLabel || !m_pLabel->m_bAsking) {
        return false;
    }
    m_pLabel->m_bAsking = false;
    // As in the login window: the text says the check is running and stays behind the view.
    m_pLabel->SetText(kLoginCheckingText, true);
    m_pLabel->m_hCursor = IDC_ARROW;
    m_pView->Refresh();
    m_pView->SetVisible(true);
    return true;
}
