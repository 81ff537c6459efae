#include "test_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tls_identity.h"

#ifdef _WIN32
// Winsock: sockets are kept in an int like descriptors (their values are small). The Windows
// build has no OpenSSL, so its servers speak plain HTTP only; these stand in for the TLS calls,
// which are never reached there because no TLS context exists.
struct SSL;
struct SSL_CTX;
constexpr int SSL_ERROR_WANT_READ = 2;
constexpr int SSL_ERROR_WANT_WRITE = 3;
constexpr int SHUT_RDWR = SD_BOTH;
inline int SSL_pending(const SSL*) {
    return 0;
}
inline int SSL_read(SSL*, void*, int) {
    return -1;
}
inline int SSL_write(SSL*, const void*, int) {
    return -1;
}
inline int SSL_get_error(const SSL*, int) {
    return 1;
}
inline int SSL_accept(SSL*) {
    return -1;
}
inline SSL* SSL_new(SSL_CTX*) {
    return nullptr;
}
inline int SSL_set_fd(SSL*, int) {
    return 0;
}
inline int SSL_shutdown(SSL*) {
    return 0;
}
inline void SSL_free(SSL*) {}
#endif

namespace testnet {
namespace {

#ifdef _WIN32
SOCKET Sock(int fd) {
    return static_cast<SOCKET>(fd);
}

void StartSockets() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

int PollOne(int fd, short events, int ms) {
    WSAPOLLFD p{Sock(fd), events, 0};
    return WSAPoll(&p, 1, ms);
}

ssize_t RecvSome(int fd, char* data, std::size_t size) {
    const int n = recv(Sock(fd), data, static_cast<int>(size), 0);
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? -1 : (n < 0 ? 0 : n);
}

ssize_t SendSome(int fd, const char* data, std::size_t size) {
    return send(Sock(fd), data, static_cast<int>(size), 0);
}

int OpenSocket() {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

int AcceptOne(int listener) {
    const SOCKET s = accept(Sock(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

void CloseSocket(int fd) {
    closesocket(Sock(fd));
}

void SetNonBlocking(int fd) {
    u_long on = 1;
    ioctlsocket(Sock(fd), FIONBIO, &on);
}
#else
int Sock(int fd) {
    return fd;
}

void StartSockets() {}

int PollOne(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, ms);
}

ssize_t RecvSome(int fd, char* data, std::size_t size) {
    const ssize_t n = recv(fd, data, size, 0);
    return n < 0 && (errno == EINTR || errno == EAGAIN) ? -1 : (n < 0 ? 0 : n);
}

ssize_t SendSome(int fd, const char* data, std::size_t size) {
    return send(fd, data, size, MSG_NOSIGNAL);
}

int OpenSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int AcceptOne(int listener) {
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void CloseSocket(int fd) {
    close(fd);
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
#endif

constexpr auto kStep = std::chrono::milliseconds(20);
// Time allowed for one handshake and, separately, for each call of ReadUntil, so head and body get
// their own share.
constexpr int kReadLimitMs = 5000;

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) {
        --e;
    }
    return s.substr(b, e - b);
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// One read of at most size bytes, waiting up to 20 ms: > 0 bytes read, 0 the peer closed,
// -1 nothing yet. TLS connections run on non-blocking sockets.
ssize_t ReadSome(int fd, SSL* ssl, char* data, std::size_t size) {
    if (ssl == nullptr || SSL_pending(ssl) == 0) {
        if (PollOne(fd, POLLIN, 20) <= 0) {
            return -1;
        }
    }
    if (ssl == nullptr) {
        return RecvSome(fd, data, size);
    }
    const int n = SSL_read(ssl, data, static_cast<int>(size));
    if (n > 0) {
        return n;
    }
    const int error = SSL_get_error(ssl, n);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? -1 : 0;
}

// Reads until the predicate on the buffer holds, the peer closes, or the time runs out.
bool ReadUntil(int fd, SSL* ssl, std::string& buffer, const std::function<bool()>& done,
               const std::atomic<bool>& stopping) {
    // The limit covers the whole read and not each chunk, so a slow peer can't stretch it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    char chunk[4096];
    while (!done()) {
        if (stopping.load() || std::chrono::steady_clock::now() > limit) {
            return false;
        }
        const ssize_t n = ReadSome(fd, ssl, chunk, sizeof chunk);
        if (n < 0) {
            continue;
        }
        if (n == 0) {
            return done();
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

// The server side of the TLS handshake on a non-blocking socket; false when it failed.
bool Handshake(int fd, SSL* ssl, const std::atomic<bool>& stopping) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    while (!stopping.load() && std::chrono::steady_clock::now() < limit) {
        const int result = SSL_accept(ssl);
        if (result == 1) {
            return true;
        }
        const int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return false;
        }
        PollOne(fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 20);
    }
    return false;
}

}  // namespace

// Returns the first header of that name, whatever its case. A missing and an empty header both
// give an empty string; found tells them apart.
std::string RecordedRequest::Header(const std::string& name, bool* found) const {
    for (const auto& [key, value] : headers) {
        if (SameNoCase(key, name)) {
            if (found != nullptr) {
                *found = true;
            }
            return value;
        }
    }
    if (found != nullptr) {
        *found = false;
    }
    return std::string();
}

int RecordedRequest::CountHeader(const std::string& name) const {
    int count = 0;
    for (const auto& header : headers) {
        count += SameNoCase(header.first, name) ? 1 : 0;
    }
    return count;
}

bool Connection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    auto* ssl = static_cast<SSL*>(m_tls);
    while (sent < bytes.size()) {
        if (m_server.Stopping()) {
            return false;
        }
        if (ssl != nullptr) {
            const int n =
                SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                return false;
            }
            PollOne(m_fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 20);
            continue;
        }
        const ssize_t n = SendSome(m_fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// extraHeaders goes in as it is, so each header in it must end with its own CRLF. The connection
// is announced as closing because Serve handles a single request on it.
bool Connection::Reply(int status, const std::string& body, const std::string& extraHeaders) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += extraHeaders;
    head += "Connection: close\r\n\r\n";
    return Send(head + body);
}

bool Connection::Pause(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        if (m_server.Stopping()) {
            return false;
        }
        std::this_thread::sleep_for(kStep);
    }
    return !m_server.Stopping();
}

// Reads and throws away what arrives, since a close shows up just after the pending bytes have
// been read.
bool Connection::WaitForPeerClose(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    char sink[1024];
    while (std::chrono::steady_clock::now() < until && !m_server.Stopping()) {
        if (ReadSome(m_fd, static_cast<SSL*>(m_tls), sink, sizeof sink) == 0) {
            return true;
        }
    }
    return false;
}

bool Connection::Stopping() const {
    return m_server.Stopping();
}

TestServer::TestServer(Handler handler, const TlsIdentity* tls)
    : m_handler(std::move(handler)), m_tls(tls) {
    StartSockets();
    m_listenFd = OpenSocket();
    if (m_listenFd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(Sock(m_listenFd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(Sock(m_listenFd), 16) != 0) {
        CloseSocket(m_listenFd);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof addr;
    getsockname(Sock(m_listenFd), reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread(&TestServer::AcceptLoop, this);
}

TestServer::~TestServer() {
    m_stopping = true;
    m_changed.notify_all();
    m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int fd : m_openFds) {
            shutdown(Sock(fd), SHUT_RDWR);
        }
        connections.swap(m_connections);
    }
    for (auto& t : connections) {
        t.join();
    }
    CloseSocket(m_listenFd);
}

std::wstring TestServer::Url(const std::wstring& target) const {
    return std::wstring(m_tls != nullptr ? L"https" : L"http") + L"://127.0.0.1:" +
           std::to_wstring(m_port) + target;
}

std::vector<std::string> TestServer::RawHeads() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rawHeads;
}

std::vector<RecordedRequest> TestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

// A request counts once its head and body have been read, before the handler runs, so true does
// not mean that it was answered.
bool TestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds time) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, time, [&] { return m_requests.size() >= count; });
}

// Holds a handler until the test gives a token, and each pass uses one up. Tokens are counted, so
// OpenGate(2) ahead of time lets two later callers through without waiting.
bool TestServer::WaitAtGate(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_gateWaiters;
    m_changed.notify_all();
    const bool passed =
        m_changed.wait_for(lock, time, [&] { return m_gateTokens > 0 || m_stopping.load(); });
    --m_gateWaiters;
    // A stop also ends the wait, but without a token, and then the result is false.
    if (passed && m_gateTokens > 0) {
        --m_gateTokens;
        return true;
    }
    return false;
}

void TestServer::OpenGate(int count) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_gateTokens += count;
    }
    m_changed.notify_all();
}

int TestServer::WaitingAtGate() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_gateWaiters;
}

void TestServer::AcceptLoop() {
    while (!m_stopping.load()) {
        if (PollOne(m_listenFd, POLLIN, 20) <= 0) {
            continue;
        }
        const int fd = AcceptOne(m_listenFd);
        if (fd < 0) {
            continue;
        }
        ++m_accepted;
        std::lock_guard<std::mutex> lock(m_lock);
        m_openFds.push_back(fd);
        m_connections.emplace_back(&TestServer::Serve, this, fd);
    }
}

void TestServer::Serve(int fd) {
    SSL* ssl = nullptr;
    bool ready = true;
    if (m_tls != nullptr) {
        SetNonBlocking(fd);
        ssl = SSL_new(static_cast<SSL_CTX*>(m_tls->ServerContext()));
        ready = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && Handshake(fd, ssl, m_stopping);
    }
    std::string buffer;
    // A head ends with an empty line; one that does not start like a request line is no HTTP
    // (a TLS handshake, for one) and is not waited for.
    const bool gotHead = ready &&
                         ReadUntil(
                             fd, ssl, buffer,
                             [&] {
                                 return buffer.find("\r\n\r\n") != std::string::npos ||
                                        (!buffer.empty() && (buffer[0] < 'A' || buffer[0] > 'Z'));
                             },
                             m_stopping) &&
                         buffer.find("\r\n\r\n") != std::string::npos;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_rawHeads.push_back(buffer.substr(0, 4096));
    }
    if (gotHead) {
        RecordedRequest request;
        const std::size_t headEnd = buffer.find("\r\n\r\n");
        const std::string head = buffer.substr(0, headEnd);
        std::string rest = buffer.substr(headEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t s1 = requestLine.find(' ');
        const std::size_t s2 = requestLine.rfind(' ');
        request.method = requestLine.substr(0, s1);
        request.target = s1 != s2 ? requestLine.substr(s1 + 1, s2 - s1 - 1) : std::string();
        while (lineEnd != std::string::npos) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(
                lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                request.headers.emplace_back(Trim(line.substr(0, colon)),
                                             Trim(line.substr(colon + 1)));
            }
            lineEnd = next;
        }
        bool hasLength = false;
        const std::string lengthText = request.Header("Content-Length", &hasLength);
        const std::size_t length = hasLength ? std::stoul(lengthText) : 0;
        ReadUntil(
            fd, ssl, rest, [&] { return rest.size() >= length; }, m_stopping);
        request.body = rest.substr(0, length);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(request);
        }
        m_changed.notify_all();
        Connection connection(*this, fd, ssl);
        m_handler(request, connection);
    }
    if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_openFds.begin(); it != m_openFds.end(); ++it) {
            if (*it == fd) {
                m_openFds.erase(it);
                break;
            }
        }
        CloseSocket(fd);
    }
}

uint16_t UnusedPort() {
    StartSockets();
    const int fd = OpenSocket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool bound = bind(Sock(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       getsockname(Sock(fd), reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    CloseSocket(fd);
    return bound ? ntohs(addr.sin_port) : 0;
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Keeps the low byte of each character and does not encode UTF-8, so it suits ASCII text such as
// the addresses compared in the tests.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace testnet
