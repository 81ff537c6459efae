#include "browser/page_retry.h"

#include "platform/canvas.h"

namespace {

constexpr COLORREF kRetryColour = RGB(255, 255, 0);
// The night of the skin, the colour a view shows before its page paints.
constexpr COLORREF kRetryNight = RGB(13, 12, 23);
constexpr int32_t kRetryFontSize = 26;

}  // namespace

void CRetryLabel::Draw(HDC dc) {
    if (m_bVisible) {
        FillSolidRect(dc, m_rcBounds, kRetryNight);
    }
    CVXLabel::Draw(dc);
}

void CPageRetry::Init(CBrowserView& view, CRetryLabel& label, const std::wstring& address) {
    m_pView = &view;
    m_pLabel = &label;
    m_strAddress = address;
    label.SetTextColor(kRetryColour, false);
    label.SetUnderline(1, false);
    label.SetFontSize(kRetryFontSize, 0, false);
    label.SetFormat(DT_CENTER | DT_SINGLELINE);
    label.m_hCursor = IDC_ARROW;
    label.SetRect(RECT{0, 0, 0, 0});
    // Seen through the view until its page paints.
    label.SetText(kLoginCheckingText, false);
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
    // The lost page is reloaded by its own address, whatever became of it since.
    m_bCommitted = true;
    if (m_recovery.OnPageGone(nowMs) == PageLossAction::kReload) {
        m_pView->Refresh();
        return;
    }
    Ask();
}

void CPageRetry::OnLoadFailed() {
    if (!m_pView || !m_pLabel || m_pLabel->m_bAsking) {
        return;
    }
    Ask();
}

void CPageRetry::OnNetworkChanged(bool bAvailable) {
    if (bAvailable && m_pLabel && m_pLabel->m_bAsking) {
        Retry();
    }
}

bool CPageRetry::OnClick() {
    if (!m_pLabel || !m_pLabel->m_bAsking) {
        return false;
    }
    Retry();
    return true;
}

void CPageRetry::Ask() {
    m_pLabel->m_bAsking = true;
    m_pView->SetVisible(false);
    m_pLabel->SetText(kLoginErrorText, true);
    m_pLabel->m_hCursor = IDC_HAND;
}

void CPageRetry::Retry() {
    m_pLabel->m_bAsking = false;
    // As in the login window: the text says the check is running and stays behind the view.
    m_pLabel->SetText(kLoginCheckingText, true);
    m_pLabel->m_hCursor = IDC_ARROW;
    // A page that never came has nothing to reload: its address is loaded again.
    if (m_bCommitted) {
        m_pView->Refresh();
    } else {
        m_pView->Navigate(m_strAddress, std::string());
    }
    m_pView->SetVisible(true);
}
