// What a window does when the process behind its browser view's page has gone (a crash, the
// memory limit, a kill): the page is reloaded once by itself, and when it is lost again within
// a short time of that reload the player is asked instead, with a retry text, so that a page
// that cannot live is not reloaded over and over.
#pragma once

#include <cstdint>

enum class PageLossAction {
    kReload,     // load the page again now
    kAskPlayer,  // hide the view and show the retry text; a click on it loads the page again
};

class CPageRecovery {
public:
    // How long after an automatic reload a new loss counts as the page failing again.
    static constexpr int64_t kShortTimeMs = 30000;

    explicit CPageRecovery(int64_t shortTimeMs = kShortTimeMs) : m_nShortTimeMs(shortTimeMs) {}

    // The page was lost at nowMs (milliseconds of a monotonic clock).
    PageLossAction OnPageGone(int64_t nowMs);

    // Milliseconds of the steady clock, for callers.
    static int64_t NowMs();

private:
    int64_t m_nShortTimeMs;
    bool m_bReloaded = false;
    int64_t m_nReloadedAtMs = 0;
};
