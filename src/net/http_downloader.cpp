#include "net/http_downloader.h"

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "net/http_address.h"
#include "platform/cookies.h"
#include "platform/transfer_file.h"
#include "system/environment.h"
#include "util/text.h"

namespace {

constexpr char kAgent[] = "HTTPDownloader";
constexpr char kPostContentType[] =
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8;";
constexpr std::size_t kCookieDataChars = 28;
// Ten steps of 100 ms make a pause of about one second between attempts, cut up so that a stop is
// noticed within about a tenth of a second.
constexpr int kRetryPauseSteps = 10;
constexpr auto kRetryPauseStep = std::chrono::milliseconds(100);

bool Stopping(const CDownloadWorker* worker) {
    return worker->m_holder.m_bStop.load() != 0;
}

// The worker stops, or the caller has cancelled this request.
bool Stopping(const CDownloadWorker* worker, const DownloadRequest& r) {
    return Stopping(worker) || (r.pCancel != nullptr && r.pCancel->load());
}

// Runs the callback on the calling worker thread, so a slow callback holds up that worker's
// transfer and its answer to a stop.
void Notify(const DownloadRequest& r, int32_t status, int32_t result, intptr_t data) {
    if (r.pfnCallback != nullptr) {
        r.pfnCallback(r.pUserData, r.nKind, status, result, data);
    }
}

// An output name made of the last segment alone must stay inside its folder.
bool UsableFileName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L"..";
}

// The body side of one attempt: decides on the answer's headers, then writes the body.
class CAttempt final : public platform::http::IExchangeHandler {
public:
    CAttempt(CDownloadWorker* worker, DownloadRequest* request)
        : m_pWorker(worker), m_pRequest(request), m_start(std::chrono::steady_clock::now()) {}
    ~CAttempt() override { CloseFile(); }
    CAttempt(const CAttempt&) = delete;
    CAttempt& operator=(const CAttempt&) = delete;

    bool StopRequested() override {
        if (OutOfTime()) {
            Decide(DL_E_READ);
            return true;
        }
        return Stopping(m_pWorker, *m_pRequest);
    }

    bool OnResponse(const platform::http::Response& response) override {
        m_bResponded = true;
        if (response.status < 100 || response.status >= 400) {
            return Decide(DL_E_HTTP);
        }
        DownloadRequest& r = *m_pRequest;
        if (r.strFilePath.empty()) {
            return Decide(DL_OK);  // the body is not wanted
        }
        bool nameFromSegment = false;
        if (!m_pWorker->m_bFinalPath) {
            m_pWorker->m_bFinalPath = true;
            if (r.bNameFromUrl != 0) {
                r.strFilePath =
                    EnsureTrailingSeparator(r.strFilePath) + transfer::LastSegment(r.strUrl);
                nameFromSegment = true;
            } else if (r.bUniqueName != 0) {
                r.strFilePath = EnsureTrailingSeparator(r.strFilePath) + NewGuidString() + L"_" +
                                transfer::LastSegment(r.strUrl);
            }
        } else if (r.bNameFromUrl != 0) {
            nameFromSegment = true;
        }
        const std::string* lengthText = response.Find("Content-Length");
        if (lengthText == nullptr || !transfer::ParseContentLength(*lengthText, m_nLength)) {
            return Decide(DL_E_HTTP);
        }
        if (m_nLength > r.nMaxLength) {
            return Decide(DL_E_READ);
        }
        const int64_t limitMs =
            AverageRateLimitMs(m_nLength, r.nMinAverageRate, r.nRateGraceSeconds);
        if (limitMs >= 0) {
            m_bHasDeadline = true;
            m_deadline = m_start + std::chrono::milliseconds(limitMs);
        }
        if (Stopping(m_pWorker, r)) {
            return Decide(DL_E_CANCELLED);
        }
        if (nameFromSegment && !UsableFileName(transfer::LastSegment(r.strUrl))) {
            return Decide(DL_E_CREATE_FILE);
        }
        // Each piece goes to the file as it arrives, so a failing write shows at once.
        m_pFile = platform::transfer_file::Create(r.strFilePath);
        if (m_pFile == nullptr) {
            return Decide(DL_E_CREATE_FILE);
        }
        m_nRemaining = m_nLength;
        return true;
    }

    bool OnBody(const uint8_t* data, std::size_t size) override {
        if (m_pFile == nullptr) {
            return Decide(DL_E_READ);
        }
        if (m_nRemaining == 0) {
            return Decide(DL_OK);  // bytes past the announced length are not taken
        }
        if (OutOfTime()) {
            return Decide(DL_E_READ);
        }
        if (Stopping(m_pWorker, *m_pRequest)) {
            return Decide(DL_E_CANCELLED);
        }
        const std::size_t take =
            size < m_nRemaining ? size : static_cast<std::size_t>(m_nRemaining);
        m_nRemaining -= static_cast<uint32_t>(take);
        uint64_t percent = (static_cast<uint64_t>(m_nLength - m_nRemaining) * 100u) / m_nLength;
        if (percent > 100) {
            percent = 100;
        }
        Notify(*m_pRequest, DL_STATUS_PROGRESS, 0, static_cast<intptr_t>(percent));
        if (!m_pFile->Write(data, take)) {
            return Decide(DL_E_WRITE);
        }
        if (take < size) {
            return Decide(DL_OK);
        }
        return true;
    }

    // The attempt's result once the exchange has returned.
    int32_t Finish(platform::http::Outcome outcome) {
        using platform::http::Outcome;
        int32_t result = DL_E_READ;
        if (m_bDecided) {
            result = m_nResult;
        } else {
            switch (outcome) {
                case Outcome::Completed:
                    // A completed exchange still fails when no headers came, or when the body
                    // ended short of its announced length.
                    result = !m_bResponded ? DL_E_HTTP : (m_nRemaining > 0 ? DL_E_READ : DL_OK);
                    break;
                case Outcome::Stopped:
                    result = DL_E_CANCELLED;
                    break;
                case Outcome::NoAnswer:
                    result = DL_E_REQUEST;
                    break;
                case Outcome::BadAnswer:
                    result = DL_E_HTTP;
                    break;
                case Outcome::Aborted:
                case Outcome::BodyFailed:
                    result = DL_E_READ;
                    break;
            }
        }
        // Closing can fail too, and then a finished download becomes DL_E_WRITE; an earlier error
        // is kept. The file is closed here, before WorkerLoop sends DL_STATUS_END or deletes it.
        if (!CloseFile() && result == DL_OK) {
            result = DL_E_WRITE;
        }
        return result;
    }

private:
    bool OutOfTime() const {
        return m_bHasDeadline && std::chrono::steady_clock::now() > m_deadline;
    }

    bool Decide(int32_t result) {
        m_bDecided = true;
        m_nResult = result;
        return false;
    }

    bool CloseFile() {
        if (m_pFile == nullptr) {
            return true;
        }
        const bool ok = m_pFile->Close();
        m_pFile.reset();
        return ok;
    }

    CDownloadWorker* m_pWorker;
    DownloadRequest* m_pRequest;
    std::unique_ptr<platform::transfer_file::IOutput> m_pFile;
    uint32_t m_nLength = 0;
    uint32_t m_nRemaining = 0;
    bool m_bResponded = false;
    bool m_bDecided = false;
    int32_t m_nResult = DL_OK;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_bHasDeadline = false;
};

std::unique_ptr<DownloadRequest> CopyRequest(const DownloadRequest& source) {
    try {
        auto copy = std::make_unique<DownloadRequest>();
        copy->strUrl = source.strUrl;
        copy->strFilePath = source.strFilePath;
        if (source.pPostData != nullptr && source.nPostLen > 0) {
            copy->pPostData = std::make_unique<uint8_t[]>(source.nPostLen);
            std::memcpy(copy->pPostData.get(), source.pPostData.get(), source.nPostLen);
            copy->nPostLen = source.nPostLen;
        }
        copy->nRetry = source.nRetry;
        copy->pfnCallback = source.pfnCallback;
        copy->pUserData = source.pUserData;
        copy->nKind = source.nKind;
        copy->bNameFromUrl = source.bNameFromUrl;
        copy->bUniqueName = source.bUniqueName;
        copy->bDeleteOnFail = source.bDeleteOnFail;
        copy->nMaxLength = source.nMaxLength;
        copy->nTimeLimitSeconds = source.nTimeLimitSeconds;
        copy->nMinAverageRate = source.nMinAverageRate;
        copy->nRateGraceSeconds = source.nRateGraceSeconds;
        copy->pCancel = source.pCancel;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

}  // namespace

int64_t AverageRateLimitMs(uint64_t length, uint32_t minBytesPerSecond, uint32_t graceSeconds) {
    if (minBytesPerSecond == 0) {
        return -1;
    }
    const uint64_t bodyMs = (length * 1000u + minBytesPerSecond - 1) / minBytesPerSecond;
    return static_cast<int64_t>(graceSeconds) * 1000 + static_cast<int64_t>(bodyMs);
}

// ---- CWakeEvent ----

void CWakeEvent::Set() {
    {
        // The flag is set under the lock Wait holds while testing it, so a signal cannot slip in
        // between the test and the sleep.
        std::lock_guard<std::mutex> lock(m_lock);
        m_bSignalled = true;
    }
    m_cv.notify_one();
}

// Returns at once when Set came earlier. Several Sets before a Wait count as one, which is enough
// because WorkerLoop empties the queue before it waits again.
bool CWakeEvent::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    const bool signalled =
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bSignalled; });
    m_bSignalled = false;
    return signalled;
}

// ---- CThreadHolder ----

CThreadHolder::~CThreadHolder() {
    m_bStop = 1;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CThreadHolder::SetEntry(EntryFunction entry, void* argument) {
    m_pfnEntry = entry;
    m_pArgument = argument;
}

bool CThreadHolder::StartThread() {
    // Both flags are reset before the thread exists; done afterwards, this could wipe out the end
    // mark of a thread that finished quickly.
    m_bStop = 0;
    {
        std::lock_guard<std::mutex> lock(m_endLock);
        m_bEnded = false;
    }
    try {
        m_thread = std::thread(&CThreadHolder::Trampoline, this);
    } catch (const std::system_error&) {
        m_bStop = 1;
        std::lock_guard<std::mutex> lock(m_endLock);
        m_bEnded = true;
        return false;
    }
    return true;
}

void CThreadHolder::Trampoline() {
    if (m_pfnEntry != nullptr) {
        m_pfnEntry(m_pArgument);
    }
    {
        std::lock_guard<std::mutex> lock(m_endLock);
        m_bEnded = true;
    }
    m_endCv.notify_all();
}

// std::thread has no timed join, so the wait is for m_bEnded, which Trampoline sets once the entry
// function has returned. False leaves the thread running and still joinable; StopAll then detaches
// it.
bool CThreadHolder::WaitForEnd(int timeoutMs) {
    if (!m_thread.joinable()) {
        return true;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(m_endLock);
        ended = m_endCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return m_bEnded; });
    }
    if (ended) {
        // The thread may still be about to notify m_endCv; joining keeps the holder alive until it
        // has finished.
        m_thread.join();
    }
    return ended;
}

void CThreadHolder::Detach() {
    if (m_thread.joinable()) {
        m_thread.detach();
    }
}

// ---- CHttpDownloader ----

CHttpDownloader::CHttpDownloader(ITransferHost* host) : m_pHost(host) {}

CHttpDownloader::~CHttpDownloader() {
    StopAll();
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Requests that no worker has taken are dropped without a callback.
    m_queue.clear();
}

bool CHttpDownloader::Start() {
    std::lock_guard<std::mutex> lock(m_workersLock);
    if (m_bStarted) {
        return true;
    }
    for (int i = 0; i < m_nWorkerCount; ++i) {
        std::unique_ptr<CDownloadWorker> worker(new (std::nothrow) CDownloadWorker());
        if (worker == nullptr) {
            continue;
        }
        worker->m_pOwner = this;
        worker->m_pHost = m_pHost;
        worker->m_limits = m_limits;
        worker->m_onRetryPause = m_onRetryPause;
        worker->m_holder.SetEntry(&CHttpDownloader::WorkerEntry, worker.get());
        if (!worker->m_holder.StartThread()) {
            continue;  // the worker is destroyed at once
        }
        m_workers.push_back(std::move(worker));
    }
    m_bStarted = !m_workers.empty();
    return m_bStarted;
}

bool CHttpDownloader::IsStarted() const {
    std::lock_guard<std::mutex> lock(m_workersLock);
    return m_bStarted;
}

bool CHttpDownloader::AddRequest(const DownloadRequest& request) {
    std::unique_ptr<DownloadRequest> copy = CopyRequest(request);
    if (copy == nullptr) {
        return false;
    }
    {
        // Queued before the wake-up: the other way round a worker could find the queue empty and
        // sleep up to IDLE_WAKE_MS with the request waiting. A request added before Start stays in
        // the queue until there are workers.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(std::move(copy));
    }
    std::lock_guard<std::mutex> lock(m_workersLock);
    for (const auto& worker : m_workers) {
        worker->m_wake.Set();
    }
    return true;
}

std::unique_ptr<DownloadRequest> CHttpDownloader::TakeNext() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) {
        return nullptr;
    }
    std::unique_ptr<DownloadRequest> head = std::move(m_queue.front());
    m_queue.pop_front();
    return head;
}

void CHttpDownloader::StopAll() {
    std::vector<std::unique_ptr<CDownloadWorker>> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        // Taken out under the lock and waited for without it, so a callback that calls AddRequest
        // or IsStarted meanwhile is not held up by the waits. The queue is left alone, and the
        // workers of a later Start pick up what is in it.
        workers.swap(m_workers);
        m_bStarted = false;
    }
    // Every worker is told first, so that the waits below overlap.
    for (const auto& worker : workers) {
        worker->m_holder.m_bStop = 1;
        worker->m_wake.Set();
    }
    for (auto& worker : workers) {
        if (!worker->m_holder.WaitForEnd(STOP_WAIT_MS)) {
            // Still inside a transfer or a callback: it is not killed. It goes on alone and
            // ends when it sees its stop flag; its record stays allocated for it.
            worker->m_holder.Detach();
            worker.release();
        }
    }
}

void CHttpDownloader::SetLimits(const platform::http::Limits& limits) {
    std::lock_guard<std::mutex> lock(m_workersLock);
    // Workers got their copy in Start, so new limits reach only those started later.
    m_limits = limits;
}

void CHttpDownloader::SetRetryPauseObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(m_workersLock);
    m_onRetryPause = std::move(observer);
}

uint32_t CHttpDownloader::WorkerEntry(void* argument) {
    auto* worker = static_cast<CDownloadWorker*>(argument);
    return worker->m_pOwner->WorkerLoop(worker);
}

uint32_t CHttpDownloader::WorkerLoop(CDownloadWorker* worker) {
    while (!Stopping(worker)) {
        std::unique_ptr<DownloadRequest> r = TakeNext();
        if (r == nullptr) {
            worker->m_wake.Wait(IDLE_WAKE_MS);
            continue;
        }
        worker->m_bFinalPath = false;
        Notify(*r, DL_STATUS_BEGIN, 0, 0);

        int32_t result = DL_OK;
        bool attempted = false;
        if (!Stopping(worker) && r->pCancel != nullptr && r->pCancel->load()) {
            result = DL_E_CANCELLED;  // cancelled while it was queued
        } else if (!Stopping(worker)) {
            int32_t attempt = 0;
            for (;;) {
                attempted = true;
                result = Transfer(worker, r.get());
                if (result == DL_OK) {
                    break;
                }
                ++attempt;
                if (Stopping(worker, *r)) {
                    break;
                }
                if (attempt <= r->nRetry) {
                    if (worker->m_onRetryPause) {
                        worker->m_onRetryPause();
                    }
                    for (int step = 0; step < kRetryPauseSteps && !Stopping(worker, *r); ++step) {
                        std::this_thread::sleep_for(kRetryPauseStep);
                    }
                }
                if (Stopping(worker, *r) || attempt > r->nRetry) {
                    break;
                }
            }
        }
        if (!Stopping(worker)) {
            Notify(*r, DL_STATUS_END, result, reinterpret_cast<intptr_t>(r.get()));
        }
        const bool succeeded = attempted && result == DL_OK;
        if (!succeeded && !r->strFilePath.empty() && r->bDeleteOnFail != 0) {
            // Only a file of the worker's own user goes; a failure to delete is ignored.
            platform::transfer_file::RemoveOwn(r->strFilePath);
        }
        r.reset();
        if (Stopping(worker)) {
            break;
        }
    }
    return 0;
}

int32_t CHttpDownloader::Transfer(CDownloadWorker* worker, DownloadRequest* request) {
    DownloadRequest& r = *request;
    // Control characters never reach a request line or a header.
    if (transfer::HasControlCharacters(r.strUrl)) {
        return DL_E_REQUEST;
    }
    transfer::UrlParts parts;
    if (!transfer::SplitUrl(r.strUrl, parts)) {
        return DL_E_CONNECT;
    }
    const std::wstring scheme = transfer::LowerScheme(parts.scheme);
    if (scheme != L"http" && scheme != L"https") {
        return DL_E_CONNECT;
    }
    std::unique_ptr<platform::http::ISession> session = platform::http::OpenSession(kAgent);
    if (session == nullptr) {
        return DL_E_CONNECT;
    }
    if (Stopping(worker, r)) {
        return DL_E_CANCELLED;
    }
    platform::http::Endpoint endpoint;
    endpoint.host = WideToUtf8(parts.host);
    endpoint.port = parts.port;
    endpoint.userName = WideToUtf8(parts.userName);
    endpoint.password = WideToUtf8(parts.password);
    endpoint.secure = scheme == L"https";
    platform::http::Limits limits = worker->m_limits;
    if (r.nTimeLimitSeconds > 0 &&
        (limits.totalSeconds <= 0 || r.nTimeLimitSeconds < limits.totalSeconds)) {
        limits.totalSeconds = r.nTimeLimitSeconds;
    }
    if (!session->Connect(endpoint, limits)) {
        return DL_E_CONNECT;
    }
    if (Stopping(worker, r)) {
        return DL_E_CANCELLED;
    }

    platform::http::Request http;
    http.target = transfer::RequestTarget(parts.urlPath);
    if (r.pPostData != nullptr && r.nPostLen > 0) {
        http.post = true;
        http.body = r.pPostData.get();
        http.bodyLength = r.nPostLen;
        http.headers.emplace_back(kPostContentType);
    } else {
        std::wstring referer;
        if (worker->m_pHost != nullptr && worker->m_pHost->TakePendingReferer(referer)) {
            // A referrer that holds control characters can never be sent; it is used up here
            // rather than failing every later GET.
            if (transfer::HasControlCharacters(referer)) {
                return DL_E_REQUEST;
            }
            http.headers.push_back("Referer: " + transfer::EncodeForHeader(referer));
            const std::wstring adapterId = worker->m_pHost->GetAdapterId();
            platform::cookies::SetCookie(referer, std::wstring(),
                                         adapterId.substr(0, kCookieDataChars));
        }
    }
    if (Stopping(worker, r)) {
        return DL_E_CANCELLED;
    }

    CAttempt attempt(worker, request);
    const platform::http::Outcome outcome = session->Exchange(http, attempt);
    return attempt.Finish(outcome);
}
