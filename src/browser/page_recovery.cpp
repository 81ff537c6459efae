#include "browser/page_recovery.h"

#include <chrono>

PageLossAction CPageRecovery::OnPageGone(int64_t nowMs) {
    // Only the automatic reload starts the short time: a reload the player asked for does not
    // earn the page another one.
    if (m_bReloaded && nowMs - m_nReloadedAtMs < m_nShortTimeMs) {
        return PageLossAction::kAskPlayer;
    }
    m_bReloaded = true;
    m_nReloadedAtMs = nowMs;
    return PageLossAction::kReload;
}

int64_t CPageRecovery::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
