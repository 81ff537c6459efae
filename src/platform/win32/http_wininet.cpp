// The http port over WinINet. WinINet's calls block until the peer answers or their own
// time-out passes, so every blocking step of an exchange runs on a helper thread while the
// exchange's thread watches the time limits and the handler's stop request; to end a step
// early it closes the request handle, which makes the blocked call return. The handler is
// only ever called on the exchange's thread.
#include <windows.h>
// (windows.h first: wininet.h needs its types.)
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kPieceBytes = 65536;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How long a step whose request was closed may take to return before it is left behind.
constexpr auto kAbandonAfter = std::chrono::seconds(1);

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

bool IsNoAnswerError(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_CANNOT_CONNECT:
        case ERROR_INTERNET_TIMEOUT:
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
        case ERROR_INTERNET_CONNECTION_ABORTED:
        case ERROR_INTERNET_CONNECTION_RESET:
        case ERROR_INTERNET_OPERATION_CANCELLED:
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        case ERROR_INTERNET_INVALID_CA:
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        case ERROR_INTERNET_SEC_CERT_REVOKED:
        case ERROR_INTERNET_SEC_CERT_ERRORS:
        case ERROR_INTERNET_SEC_INVALID_CERT:
            return true;
        default:
            return false;
    }
}

// The request handle, closed once, by whichever thread comes first.
class RequestHandle {
public:
    explicit RequestHandle(HINTERNET handle) : m_handle(handle) {}
    ~RequestHandle() { Close(); }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;

    HINTERNET Get() const { return m_handle.load(); }
    void Close() {
        if (HINTERNET handle = m_handle.exchange(nullptr)) {
            InternetCloseHandle(handle);
        }
    }

private:
    std::atomic<HINTERNET> m_handle;
};

// Runs one blocking step on a helper thread and waits for it on the calling thread.
// Runs one blocking step on a helper thread and waits for it on the calling thread. The step
// owns everything it touches (shared with the caller), so that a step which does not return
// when its request is closed can be left to finish on its own: Wine's WinINet, unlike
// Windows', lets a blocked read run until its receive time-out.
class StepRunner {
public:
    enum class Wait { Done, Stopped, TimedOut };

    // Waits until the step is done, the handler asks for a stop, or deadline passes; in the
    // last two cases the request is closed and the step is given a moment to return.
    static Wait Run(std::function<void()> step, IExchangeHandler& handler,
                    Clock::time_point deadline, const std::shared_ptr<RequestHandle>& request) {
        struct State {
            std::mutex lock;
            std::condition_variable changed;
            bool done = false;
        };
        auto state = std::make_shared<State>();
        std::thread worker([state, step = std::move(step)] {
            step();
            const std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->changed.notify_all();
        });
        Wait result = Wait::Done;
        std::unique_lock<std::mutex> hold(state->lock);
        while (!state->done) {
            state->changed.wait_for(hold, kPollInterval);
            if (state->done) {
                break;
            }
            hold.unlock();
            const bool stop = handler.StopRequested();
            const bool late = Clock::now() >= deadline;
            hold.lock();
            if (stop || late) {
                result = stop ? Wait::Stopped : Wait::TimedOut;
                hold.unlock();
                request->Close();
                hold.lock();
                state->changed.wait_for(hold, kAbandonAfter, [&] { return state->done; });
                break;
            }
        }
        const bool done = state->done;
        hold.unlock();
        if (done) {
            worker.join();
        } else {
            worker.detach();
        }
        return result;
    }
};

class WinInetSession final : public ISession {
public:
    explicit WinInetSession(HINTERNET internet) : m_internet(internet) {}
    ~WinInetSession() override {
        if (m_connection != nullptr) {
            InternetCloseHandle(m_connection);
        }
        InternetCloseHandle(m_internet);
    }

    bool Connect(const Endpoint& endpoint, const Limits& limits) override {
        if (endpoint.host.empty() || endpoint.port == 0) {
            return false;
        }
        for (const std::string* text : {&endpoint.host, &endpoint.userName, &endpoint.password}) {
            for (const char c : *text) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    return false;
                }
            }
        }
        if (m_connection != nullptr) {
            InternetCloseHandle(m_connection);
            m_connection = nullptr;
        }
        m_limits = limits;
        m_connection =
            OpenConnection(endpoint.host, endpoint.port, endpoint.userName, endpoint.password);
        if (m_connection == nullptr) {
            return false;
        }
        m_secure = endpoint.secure;
        return true;
    }

    // One exchange, following redirections here (WinINet's own following has no limit under
    // Wine): a 301, 302, 303, 307 or 308 with a Location goes on to that address, up to
    // kMaxRedirects times; a 303, or a 301 or 302 of a POST, goes on as a GET. From a secure
    // endpoint only https addresses are followed. Only the final answer reaches the handler.
    Outcome Exchange(const Request& request, IExchangeHandler& handler) override {
        if (m_connection == nullptr) {
            return Outcome::NoAnswer;
        }
        Request current = request;
        HINTERNET connection = m_connection;
        bool secure = m_secure;
        std::unique_ptr<void, void (*)(void*)> other(
            nullptr, [](void* h) { InternetCloseHandle(static_cast<HINTERNET>(h)); });
        for (int redirects = 0;; ++redirects) {
            std::string location;
            int status = 0;
            const Outcome outcome =
                ExchangeOnce(connection, secure, current, handler,
                             redirects < kMaxRedirects ? &location : nullptr, &status);
            if (location.empty()) {
                return outcome;
            }
            if (redirects == kMaxRedirects) {
                return Outcome::BadAnswer;
            }
            Target next;
            if (!Resolve(location, secure, next)) {
                return Outcome::BadAnswer;
            }
            if (!next.host.empty()) {
                HINTERNET opened = OpenConnection(next.host, next.port, "", "");
                if (opened == nullptr) {
                    return Outcome::NoAnswer;
                }
                other.reset(opened);
                connection = opened;
                secure = next.secure;
            }
            current.target = next.target;
            if (status == 303 || ((status == 301 || status == 302) && current.post)) {
                current.post = false;
                current.body = nullptr;
                current.bodyLength = 0;
            }
        }
    }

private:
    struct Target {
        std::string host;  // empty: the same server
        uint16_t port = 0;
        bool secure = false;
        std::string target;
    };

    // A Location as the next request's server and target: an absolute http or https address,
    // or a path on the same server. Bytes outside printable ASCII are percent-encoded; false
    // for other schemes, a move from https to http, and what cannot be split.
    static bool Resolve(const std::string& location, bool secure, Target& next) {
        std::string encoded;
        for (const char c : location) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                return false;
            }
            if (byte > 0x7F || byte == ' ') {
                static const char kHex[] = "0123456789ABCDEF";
                encoded += '%';
                encoded += kHex[byte >> 4];
                encoded += kHex[byte & 15];
            } else {
                encoded += c;
            }
        }
        if (encoded.empty()) {
            return false;
        }
        if (encoded.front() == '/' && (encoded.size() < 2 || encoded[1] != '/')) {
            next.target = encoded;
            return true;
        }
        const std::size_t colon = encoded.find("://");
        if (colon == std::string::npos) {
            return false;
        }
        std::string scheme = encoded.substr(0, colon);
        for (char& c : scheme) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (scheme != "http" && scheme != "https") {
            return false;
        }
        next.secure = scheme == "https";
        if (secure && !next.secure) {
            return false;
        }
        const std::size_t hostStart = colon + 3;
        const std::size_t pathStart = encoded.find_first_of("/?#", hostStart);
        std::string authority = encoded.substr(
            hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
        if (authority.find('@') != std::string::npos) {
            return false;  // credentials are not carried over to another address
        }
        next.port = next.secure ? 443 : 80;
        const std::size_t portAt = authority.rfind(':');
        if (portAt != std::string::npos && authority.find(']', portAt) == std::string::npos) {
            const std::string digits = authority.substr(portAt + 1);
            authority.resize(portAt);
            if (!digits.empty()) {
                if (digits.size() > 5 ||
                    digits.find_first_not_of("0123456789") != std::string::npos) {
                    return false;
                }
                const unsigned long port = std::strtoul(digits.c_str(), nullptr, 10);
                if (port == 0 || port > 65535) {
                    return false;
                }
                next.port = static_cast<uint16_t>(port);
            }
        }
        if (authority.empty()) {
            return false;
        }
        next.host = authority;
        next.target = pathStart == std::string::npos ? "/" : encoded.substr(pathStart);
        if (next.target.front() != '/') {
            next.target.insert(next.target.begin(), '/');
        }
        const std::size_t fragment = next.target.find('#');
        if (fragment != std::string::npos) {
            next.target.resize(fragment);
        }
        return true;
    }

    HINTERNET OpenConnection(const std::string& address, uint16_t port, const std::string& user,
                             const std::string& password) const {
        // WinINet takes an IPv6 literal without its brackets.
        std::string host = address;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        HINTERNET connection = InternetConnectA(
            m_internet, host.c_str(), port, user.empty() ? nullptr : user.c_str(),
            password.empty() ? nullptr : password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
        if (connection == nullptr) {
            return nullptr;
        }
        DWORD connect =
            static_cast<DWORD>(m_limits.connectSeconds > 0 ? m_limits.connectSeconds : 60) * 1000;
        DWORD receive =
            static_cast<DWORD>(m_limits.stallSeconds > 0 ? m_limits.stallSeconds : 60) * 1000;
        InternetSetOptionA(connection, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof(connect));
        InternetSetOptionA(connection, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof(receive));
        InternetSetOptionA(connection, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof(receive));
        return connection;
    }

    // One request and its answer. With location given, a redirection answer is not handed to
    // the handler: its Location is stored there (and its status in status) instead.
    Outcome ExchangeOnce(HINTERNET connection, bool secure, const Request& request,
                         IExchangeHandler& handler, std::string* location, int* status) {
        if (handler.StopRequested()) {
            return Outcome::Stopped;
        }
        // No cache, no cookies, no dialogs; a secure endpoint over TLS with the certificate
        // checked, and WinINet refuses a redirection from https to http by itself.
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES |
                      INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_AUTO_REDIRECT;
        if (secure) {
            flags |= INTERNET_FLAG_SECURE;
        }
        auto handle = std::make_shared<RequestHandle>(
            HttpOpenRequestA(connection, request.post ? "POST" : "GET",
                             request.target.empty() ? "/" : request.target.c_str(), nullptr,
                             nullptr, nullptr, flags, 0));
        if (handle->Get() == nullptr) {
            return Outcome::NoAnswer;
        }
        // What the sending step reads and writes, kept alive by the step itself.
        struct Send {
            std::string headers;
            std::vector<uint8_t> body;
            BOOL sent = FALSE;
            DWORD error = 0;
        };
        auto send = std::make_shared<Send>();
        for (const std::string& line : request.headers) {
            send->headers += line;
            send->headers += "\r\n";
        }
        if (request.post && request.body != nullptr) {
            send->body.assign(request.body, request.body + request.bodyLength);
        }
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = m_limits.totalSeconds > 0
                                          ? start + std::chrono::seconds(m_limits.totalSeconds)
                                          : Clock::time_point::max();
        const auto stall =
            std::chrono::seconds(m_limits.stallSeconds > 0 ? m_limits.stallSeconds : 60);
        const auto connect =
            std::chrono::seconds(m_limits.connectSeconds > 0 ? m_limits.connectSeconds : 60);

        const StepRunner::Wait sending = StepRunner::Run(
            [send, handle] {
                send->sent = HttpSendRequestA(
                    handle->Get(), send->headers.empty() ? nullptr : send->headers.c_str(),
                    static_cast<DWORD>(send->headers.size()),
                    send->body.empty() ? nullptr : send->body.data(),
                    static_cast<DWORD>(send->body.size()));
                send->error = send->sent ? 0 : GetLastError();
            },
            handler, std::min(end, SendDeadline(connect + stall)), handle);
        if (sending == StepRunner::Wait::Stopped) {
            return Outcome::Stopped;
        }
        if (sending == StepRunner::Wait::TimedOut || !send->sent) {
            return sending == StepRunner::Wait::TimedOut || IsNoAnswerError(send->error)
                       ? Outcome::NoAnswer
                       : Outcome::BadAnswer;
        }

        Response response;
        if (!ReadHead(handle->Get(), response)) {
            return Outcome::BadAnswer;
        }
        const int code = response.status;
        if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
            const std::string* to = response.Find("Location");
            if (to != nullptr && !to->empty()) {
                if (location == nullptr) {
                    return Outcome::BadAnswer;  // one redirection too many
                }
                *location = *to;
                *status = code;
                return Outcome::Completed;
            }
        }
        if (!handler.OnResponse(response)) {
            return Outcome::Aborted;
        }
        long long expected = -1;
        if (const std::string* length = response.Find("Content-Length")) {
            expected = std::strtoll(length->c_str(), nullptr, 10);
        }

        struct Read {
            std::string piece = std::string(kPieceBytes, '\0');
            DWORD got = 0;
            BOOL ok = FALSE;
        };
        auto read = std::make_shared<Read>();
        long long received = 0;
        Clock::time_point slowSince = Clock::now();
        long long slowBytes = 0;
        for (;;) {
            if (handler.StopRequested()) {
                return Outcome::Stopped;
            }
            read->got = 0;
            const StepRunner::Wait reading = StepRunner::Run(
                [read, handle] {
                    // InternetReadFile waits until the whole buffer is filled or the answer
                    // ends, so a peer that trickles would show no progress and a stop or
                    // low-speed check would come only after 64 KiB: ask for what has arrived
                    // (waiting for at least a byte or the end) and read just that.
                    DWORD available = 0;
                    if (!InternetQueryDataAvailable(handle->Get(), &available, 0, 0)) {
                        read->ok = FALSE;
                        return;
                    }
                    read->ok = available == 0 ||
                               InternetReadFile(handle->Get(), read->piece.data(),
                                                std::min(available, kPieceBytes), &read->got);
                },
                handler, std::min(end, Clock::now() + stall), handle);
            if (reading == StepRunner::Wait::Stopped) {
                return Outcome::Stopped;
            }
            if (reading == StepRunner::Wait::TimedOut || !read->ok) {
                return Outcome::BodyFailed;
            }
            const DWORD got = read->got;
            if (got == 0) {
                break;
            }
            received += got;
            if (!handler.OnBody(reinterpret_cast<const uint8_t*>(read->piece.data()), got)) {
                return Outcome::Aborted;
            }
            // Slower than lowSpeedBytes a second for lowSpeedSeconds on end fails the exchange.
            slowBytes += got;
            const auto now = Clock::now();
            if (m_limits.lowSpeedSeconds > 0 &&
                now - slowSince >= std::chrono::seconds(m_limits.lowSpeedSeconds)) {
                const auto seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(now - slowSince).count();
                if (slowBytes < static_cast<long long>(m_limits.lowSpeedBytes) * seconds) {
                    return Outcome::BodyFailed;
                }
                slowSince = now;
                slowBytes = 0;
            }
        }
        // A body that ends before its announced length broke off.
        if (expected >= 0 && received < expected) {
            return Outcome::BodyFailed;
        }
        return Outcome::Completed;
    }

    // Sending lasts until the head of the answer has arrived. WinINet does not tell how much of
    // the head came meanwhile; a head is far smaller than the low-speed window's bytes, so one
    // that is not complete within that window has come slower than the low-speed limit.
    Clock::time_point SendDeadline(std::chrono::seconds bound) const {
        if (m_limits.lowSpeedSeconds > 0 && m_limits.lowSpeedBytes > 0) {
            bound = std::min(bound, std::chrono::seconds(m_limits.lowSpeedSeconds));
        }
        return Clock::now() + bound;
    }

    static bool ReadHead(HINTERNET request, Response& response) {
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                            &size, nullptr) ||
            status < 100 || status > 999) {
            return false;
        }
        response.status = static_cast<int>(status);
        std::string raw(4096, '\0');
        size = static_cast<DWORD>(raw.size());
        if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr)) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
                return false;
            }
            raw.assign(size + 1, '\0');
            if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr)) {
                return false;
            }
        }
        raw.resize(size);
        // The first line is the status line.
        std::size_t at = raw.find('\n');
        while (at != std::string::npos && at + 1 < raw.size()) {
            const std::size_t next = raw.find('\n', at + 1);
            const std::string_view line(raw.data() + at + 1,
                                        (next == std::string::npos ? raw.size() : next) - at - 1);
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos && colon > 0) {
                response.headers.emplace_back(Trim(line.substr(0, colon)),
                                              Trim(line.substr(colon + 1)));
            }
            at = next;
        }
        return true;
    }

    HINTERNET m_internet;
    HINTERNET m_connection = nullptr;
    bool m_secure = false;
    Limits m_limits;
};

}  // namespace

std::unique_ptr<ISession> OpenSession(const std::string& agent) {
    HINTERNET internet =
        InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (internet == nullptr) {
        return nullptr;
    }
    return std::make_unique<WinInetSession>(internet);
}

}  // namespace platform::http
