// When a page load that shows nothing yet is given up: the load has made no progress (no
// answer, no redirection, no data) for a bound of time. A load that keeps moving, however
// slowly, is never given up; once the page has committed it is on the screen and no longer
// watched. Times are milliseconds of a monotonic clock. Header only: the web module uses it.
#pragma once

#include <cstdint>

class CLoadWatch {
public:
    // The bound: a page load with no progress for this long is given up. Long enough for a
    // TCP connection that loses its first packets (retries after 1, 2 and 4 s) and a slow
    // first answer; short enough that a player on a dead or stalled link gets the retry text
    // while still looking at the window.
    static constexpr int64_t kStallMs = 15000;

    explicit CLoadWatch(int64_t stallMs = kStallMs) : m_nStallMs(stallMs) {}

    // A load started at nowMs; a load already watched starts afresh.
    void Start(int64_t nowMs) {
        m_bWatching = true;
        m_nLastProgressMs = nowMs;
    }
    // The load moved at nowMs (ignored while no load is watched).
    void Progress(int64_t nowMs) {
        if (m_bWatching && nowMs > m_nLastProgressMs) {
            m_nLastProgressMs = nowMs;
        }
    }
    // The load committed, failed or finished: it is not watched any more.
    void Stop() { m_bWatching = false; }

    bool Watching() const { return m_bWatching; }
    // True when a watched load has had no progress for the bound at nowMs. A clock that went
    // back counts as no time passed.
    bool Expired(int64_t nowMs) const {
        return m_bWatching && nowMs > m_nLastProgressMs && nowMs - m_nLastProgressMs >= m_nStallMs;
    }

private:
    int64_t m_nStallMs;
    bool m_bWatching = false;
    int64_t m_nLastProgressMs = 0;
};
