// The game window's cache-cleaning thread: what the window and the thread share, and the
// window's handle of the thread.
//
// The thread has the application clear the browser caches and waits for the end of the
// clearing, which may come back on the user-interface thread; only then does it post the
// completion message. So the window never waits for a thread that is still clearing, except
// when the form goes away: then it tells the thread that nobody waits for the clearing any more,
// and the thread ends without posting as soon as the host's call has returned.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "forms/window_host.h"
#include "platform/window.h"

// Made with std::make_shared: the end of the clearing may come after both the thread and the
// window are gone.
class CCacheCleanerJob : public std::enable_shared_from_this<CCacheCleanerJob> {
public:
    CCacheCleanerJob(HWND window, IWindowHost& host) : m_hWnd(window), m_host(host) {}
    CCacheCleanerJob(const CCacheCleanerJob&) = delete;
    CCacheCleanerJob& operator=(const CCacheCleanerJob&) = delete;

    // The window the completion message goes to.
    HWND Window() const { return m_hWnd; }

    // On the thread: asks the host to clear and waits for the end of the clearing; false when
    // the job was abandoned first.
    bool ClearAndWait();
    // On the thread, as its last step.
    void MarkEnded();

    // On the user-interface thread: nobody waits for the clearing any more.
    void Abandon();
    // On the user-interface thread: waits up to timeout for the thread's last step; true when
    // it was taken.
    bool WaitForEnd(std::chrono::milliseconds timeout);

private:
    const HWND m_hWnd;
    IWindowHost& m_host;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bCleared = false;
    bool m_bAbandoned = false;
    bool m_bEnded = false;
};

// The handle of the running cleaning thread, or none. Used on the user-interface thread only.
class CCleanerThread {
public:
    using Body = void (*)(const std::shared_ptr<CCacheCleanerJob>& job);

    CCleanerThread() = default;
    // A thread still running is abandoned and joined: it ends without touching the window.
    ~CCleanerThread();
    CCleanerThread(const CCleanerThread&) = delete;
    CCleanerThread& operator=(const CCleanerThread&) = delete;

    bool IsStored() const { return m_thread.joinable(); }
    // Starts body on a new thread with job and stores it; false when the thread could not be
    // started.
    bool Start(std::shared_ptr<CCacheCleanerJob> job, Body body);
    // Waits up to timeout for the stored thread's end; false without one or when it did not
    // end in time.
    bool Wait(std::chrono::milliseconds timeout);
    // Forgets the stored thread: joined when it has ended, left to end by itself otherwise
    // (it has nothing of the window's left to touch).
    void Close();

private:
    std::thread m_thread;
    std::shared_ptr<CCacheCleanerJob> m_pJob;
};
