#include "browser/new_window_gate.h"

bool CNewWindowGate::AdmitWithin(std::deque<int64_t>& times, int limit, int64_t nowMs) {
    // A clock that went back leaves no request standing in the future.
    while (!times.empty() && (nowMs - times.front() >= kSecondMs || times.front() > nowMs)) {
        times.pop_front();
    }
    if (static_cast<int>(times.size()) >= limit) {
        return false;
    }
    times.push_back(nowMs);
    return true;
}

bool CNewWindowGate::Admit(bool bUserGesture, int64_t nowMs) {
    if (bUserGesture) {
        return AdmitWithin(m_gesturedTimes, kGesturedPerSecond, nowMs);
    }
    if (m_nUngesturedThisLoad >= kUngesturedPerLoad ||
        !AdmitWithin(m_ungesturedTimes, kUngesturedPerSecond, nowMs)) {
        return false;
    }
    ++m_nUngesturedThisLoad;
    return true;
}
