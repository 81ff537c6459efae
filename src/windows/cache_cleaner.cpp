/*
 * Runs a cache clearing on its own thread and lets the window wait for it, abandon it or let it
 * go. Both sides share one job, whose flags change under m_lock and wake waiters through
 * m_changed. CCleanerThread keeps that job for as long as it stores the thread.
 */
#include "windows/cache_cleaner.h"

#include <system_error>
#include <utility>

bool CCacheCleanerJob::ClearAndWait() {
    // The callback's copy keeps the job alive even if the callback runs last.
    std::shared_ptr<CCacheCleanerJob> self = shared_from_this();
    // Called without m_lock, which the callback takes and may need before this call returns.
    m_host.ClearCaches([self] {
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_bCleared = true;
        self->m_changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return m_bCleared || m_bAbandoned; });
    return !m_bAbandoned;
}

void CCacheCleanerJob::MarkEnded() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnded = true;
    m_changed.notify_all();
}

void CCacheCleanerJob::Abandon() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bAbandoned = true;
    m_changed.notify_all();
}

bool CCacheCleanerJob::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [this] { return m_bEnded; });
}

CCleanerThread::~CCleanerThread() {
    if (!IsStored()) {
        return;
    }
    // Must precede the join, or ClearAndWait could keep it waiting.
    m_pJob->Abandon();
    m_thread.join();
}

bool CCleanerThread::Start(std::shared_ptr<CCacheCleanerJob> job, Body body) {
    if (IsStored() || !job) {
        return false;
    }
    try {
        m_thread = std::thread(body, job);
    } catch (const std::system_error&) {
        return false;
    }
    m_pJob = std::move(job);
    return true;
}

bool CCleanerThread::Wait(std::chrono::milliseconds timeout) {
    return IsStored() && m_pJob->WaitForEnd(timeout);
}

void CCleanerThread::Close() {
    if (!IsStored()) {
        return;
    }
    if (m_pJob->WaitForEnd(std::chrono::milliseconds(0))) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
    m_pJob.reset();
}
