// How many new windows a page may ask for. A page that asks by itself (a timer, its own
// loading, a script not run by the player's click or key) gets a few per page load and one a
// second; what the player's own gestures ask for gets a few a second. Requests beyond that are
// refused without a word, so a page calling window.open in a loop starts no storm of external
// browsers and reports.
#pragma once

#include <cstdint>
#include <deque>

class CNewWindowGate {
public:
    // Requests without a user gesture admitted per page load and per second.
    static constexpr int kUngesturedPerLoad = 3;
    static constexpr int kUngesturedPerSecond = 1;
    // Requests of user gestures admitted per second.
    static constexpr int kGesturedPerSecond = 4;
    static constexpr int64_t kSecondMs = 1000;

    // A new document committed in the view's top frame: the per-load count starts again.
    void OnPageLoad() { m_nUngesturedThisLoad = 0; }

    // Whether a request at nowMs (milliseconds of a monotonic clock) may go on; an admitted
    // request counts against the bounds, a refused one does not.
    bool Admit(bool bUserGesture, int64_t nowMs);

private:
    static bool AdmitWithin(std::deque<int64_t>& times, int limit, int64_t nowMs);

    int m_nUngesturedThisLoad = 0;
    std::deque<int64_t> m_ungesturedTimes;  // admitted within the last second
    std::deque<int64_t> m_gesturedTimes;
};
