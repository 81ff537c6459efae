// The background HTTP client: two worker threads take queued transfer requests in order,
// perform each as a GET or a POST, normally save the answer's body to a file, and report the
// beginning, the progress and the end of every request through a callback that runs on the
// worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

// Statuses handed to a DownloadCallback.
inline constexpr int32_t DL_STATUS_BEGIN = 1;     // nResult 0, pData 0
inline constexpr int32_t DL_STATUS_PROGRESS = 2;  // pData: percent of the announced length, 0-100
inline constexpr int32_t DL_STATUS_END = 3;       // nResult: the result; pData: the request

// Result codes.
inline constexpr int32_t DL_OK = 0;
inline constexpr int32_t DL_E_CANCELLED = -1;    // a stop was requested while the attempt ran
                                                 // (the worker's, or the request's own cancel)
inline constexpr int32_t DL_E_CONNECT = -2;      // no session, no server binding, bad address
                                                 // (also a scheme other than http or https)
inline constexpr int32_t DL_E_REQUEST = -3;      // the request could not be made or sent
inline constexpr int32_t DL_E_HTTP = -4;         // status 400 or above, no usable length, or
                                                 // redirections that go round or are refused
inline constexpr int32_t DL_E_CREATE_FILE = -5;  // the output file cannot be created, or its
                                                 // name holds a link or another user's file
inline constexpr int32_t DL_E_READ = -6;         // the answer broke off, came too slowly (also
                                                 // below nMinAverageRate) or announced more
                                                 // than nMaxLength
inline constexpr int32_t DL_E_WRITE = -7;        // the output file cannot be written

// Called at begin, progress and end of a request, on the worker thread; the result is unused.
using DownloadCallback = int (*)(void* pUserData, int32_t nKind, int32_t nStatus, int32_t nResult,
                                 intptr_t pData);

// One transfer.
struct DownloadRequest {
    std::wstring strUrl;       // absolute address
    std::wstring strFilePath;  // output file, or its folder with a naming flag; empty: no body
    std::unique_ptr<uint8_t[]> pPostData;  // body: present makes the request a POST
    uint32_t nPostLen = 0;
    int32_t nRetry = 0;  // further attempts after a failed attempt
    DownloadCallback pfnCallback = nullptr;
    void* pUserData = nullptr;
    int32_t nKind = 0;         // the caller's number, handed back unchanged
    int32_t bNameFromUrl = 0;  // output file = folder + last segment of the address
    int32_t bUniqueName = 0;   // output file = folder + new GUID + "_" + last segment
    int32_t bDeleteOnFail = 1;
    // Bounds of every attempt beyond the worker's limits: the longest body that is taken (a
    // longer announced length fails like a body that breaks off, and no file is made for it)
    // and the time one attempt may take at most, in seconds (0: no bound).
    uint32_t nMaxLength = UINT32_MAX;
    int32_t nTimeLimitSeconds = 0;
    // A bound of the whole body that grows with its announced length: an attempt fails once it
    // has run longer than nRateGraceSeconds plus the time the announced length takes at
    // nMinAverageRate bytes a second (0: no such bound). See AverageRateLimitMs.
    uint32_t nMinAverageRate = 0;
    uint32_t nRateGraceSeconds = 0;
    // Set by the caller, from any thread, to stop this request alone: a queued request ends
    // without a transfer, a running attempt ends at its next step, and either ends with
    // DL_E_CANCELLED and its end callback (its output file then deleted as for any failure).
    std::shared_ptr<const std::atomic<bool>> pCancel;
};

// The longest time, in milliseconds, that an attempt may take for a body of length bytes that
// must arrive at an average of at least minBytesPerSecond after graceSeconds (connection, the
// server's first answer): graceSeconds + length / minBytesPerSecond, rounded up. -1 when
// minBytesPerSecond is 0 (no bound).
int64_t AverageRateLimitMs(uint64_t length, uint32_t minBytesPerSecond, uint32_t graceSeconds);

// What the worker needs from the application: the referrer that an external page left for the
// next GET, and the adapter id that goes into the cookie set for that page. Called on worker
// threads.
class ITransferHost {
public:
    virtual ~ITransferHost() = default;
    // True, with the address, when a referrer is pending; consuming it is one step under the
    // lock that the external-page opener writes it under, so exactly one GET carries it.
    virtual bool TakePendingReferer(std::wstring& address) = 0;
    virtual std::wstring GetAdapterId() const = 0;
};

// Auto-reset event: one Set releases one Wait; created not signalled.
class CWakeEvent {
public:
    void Set();
    // True when signalled, false when the time ran out.
    bool Wait(int timeoutMs);

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bSignalled = false;
};

// Owns one thread that runs an entry function with one argument.
class CThreadHolder {
public:
    using EntryFunction = uint32_t (*)(void* argument);

    CThreadHolder() = default;
    // Asks the thread to end and waits for it without a time limit.
    virtual ~CThreadHolder();
    CThreadHolder(const CThreadHolder&) = delete;
    CThreadHolder& operator=(const CThreadHolder&) = delete;

    void SetEntry(EntryFunction entry, void* argument);
    // Clears m_bStop and starts the thread; false when no thread could be started.
    bool StartThread();
    // Waits up to timeoutMs for the thread to end; true when it has ended (or never ran).
    bool WaitForEnd(int timeoutMs);
    // Lets a thread that did not end go on by itself; this holder no longer waits for it.
    void Detach();

    // 1 while no thread runs and when the thread is asked to end; 0 while it may run.
    std::atomic<int32_t> m_bStop{1};

private:
    void Trampoline();

    std::thread m_thread;
    EntryFunction m_pfnEntry = nullptr;
    void* m_pArgument = nullptr;
    std::mutex m_endLock;
    std::condition_variable m_endCv;
    bool m_bEnded = false;
};

class CHttpDownloader;

// One worker: its thread, its wake event, and what its transfers need, copied from the
// downloader when the worker starts so that a stopped worker needs nothing else of it.
class CDownloadWorker {
public:
    CThreadHolder m_holder;
    CHttpDownloader* m_pOwner = nullptr;
    CWakeEvent m_wake;
    ITransferHost* m_pHost = nullptr;
    platform::http::Limits m_limits;
    std::function<void()> m_onRetryPause;
    bool m_bFinalPath = false;  // the current request's output path has its final form
};

class CHttpDownloader {
public:
    explicit CHttpDownloader(ITransferHost* host = nullptr);
    ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader&) = delete;
    CHttpDownloader& operator=(const CHttpDownloader&) = delete;

    // Creates the worker threads once; true when at least one worker runs.
    bool Start();
    bool IsStarted() const;
    // Queues a deep copy of the request and wakes the workers; false when no copy could be
    // made (the request is dropped then).
    bool AddRequest(const DownloadRequest& request);
    // Removes and returns the oldest queued request, or null.
    std::unique_ptr<DownloadRequest> TakeNext();
    // Stops every worker: a running transfer ends as cancelled without its end callback.
    // Queued requests stay queued.
    void StopAll();

    // Connect and stall limits of every transfer (60 s each unless set); takes effect for
    // workers started afterwards.
    void SetLimits(const platform::http::Limits& limits);
    // Called on a worker thread as each pause between two attempts begins (tests act inside
    // the pause with it); takes effect for workers started afterwards.
    void SetRetryPauseObserver(std::function<void()> observer);

    uint32_t WorkerLoop(CDownloadWorker* worker);
    // One attempt of the request. Uses nothing of the downloader but the worker's copies.
    static int32_t Transfer(CDownloadWorker* worker, DownloadRequest* request);

    static constexpr int WORKER_COUNT = 2;
    static constexpr int IDLE_WAKE_MS = 10000;
    static constexpr int STOP_WAIT_MS = 5000;

private:
    static uint32_t WorkerEntry(void* argument);

    ITransferHost* const m_pHost;
    std::mutex m_queueLock;  // guards m_queue
    std::deque<std::unique_ptr<DownloadRequest>> m_queue;
    // Guards the worker list, the started flag and the limits: a completion handler may queue
    // (and start) from a worker thread while the main thread stops the workers.
    mutable std::mutex m_workersLock;
    bool m_bStarted = false;
    int m_nWorkerCount = WORKER_COUNT;
    std::vector<std::unique_ptr<CDownloadWorker>> m_workers;
    platform::http::Limits m_limits;
    std::function<void()> m_onRetryPause;
};
