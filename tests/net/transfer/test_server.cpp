#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testnet {
namespace {

constexpr auto kStep = std::chrono::milliseconds(20);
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

// Reads until the predicate on the buffer holds, the peer closes, or the time runs out.
bool ReadUntil(int fd, std::string& buffer, const std::function<bool()>& done,
               const std::atomic<bool>& stopping) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    char chunk[4096];
    while (!done()) {
        if (stopping.load() || std::chrono::steady_clock::now() > limit) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return done();
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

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
    while (sent < bytes.size()) {
        if (m_server.Stopping()) {
            return false;
        }
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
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

bool Connection::WaitForPeerClose(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    char sink[1024];
    while (std::chrono::steady_clock::now() < until && !m_server.Stopping()) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            const ssize_t n = recv(m_fd, sink, sizeof sink, 0);
            if (n <= 0) {
                return true;
            }
        }
    }
    return false;
}

bool Connection::Stopping() const {
    return m_server.Stopping();
}

TestServer::TestServer(Handler handler) : m_handler(std::move(handler)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, 16) != 0) {
        close(m_listenFd);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof addr;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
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
            shutdown(fd, SHUT_RDWR);
        }
        connections.swap(m_connections);
    }
    for (auto& t : connections) {
        t.join();
    }
    close(m_listenFd);
}

std::wstring TestServer::Url(const std::wstring& target) const {
    return L"http://127.0.0.1:" + std::to_wstring(m_port) + target;
}

std::vector<RecordedRequest> TestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

bool TestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds time) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, time, [&] { return m_requests.size() >= count; });
}

bool TestServer::WaitAtGate(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_gateWaiters;
    m_changed.notify_all();
    const bool passed =
        m_changed.wait_for(lock, time, [&] { return m_gateTokens > 0 || m_stopping.load(); });
    --m_gateWaiters;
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
        pollfd p{m_listenFd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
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
    std::string buffer;
    const bool gotHead = ReadUntil(
        fd, buffer, [&] { return buffer.find("\r\n\r\n") != std::string::npos; }, m_stopping);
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
            fd, rest, [&] { return rest.size() >= length; }, m_stopping);
        request.body = rest.substr(0, length);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(request);
        }
        m_changed.notify_all();
        Connection connection(*this, fd);
        m_handler(request, connection);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_openFds.begin(); it != m_openFds.end(); ++it) {
            if (*it == fd) {
                m_openFds.erase(it);
                break;
            }
        }
        close(fd);
    }
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace testnet
