/*
 * Accepts loopback TCP connections, reads one HTTP request from each, logs it and sends back what
 * a caller-supplied handler returns. Start has to run before Url gives a usable address, because
 * the port is chosen there. The accept thread passes a connection to a new worker, which parses
 * and logs the request, calls the handler, waits out the requested delay and writes the answer.
 * One mutex guards both the log and the list of workers. An atomic stop flag is checked between
 * short polls, so that the destructor can join the threads.
 */
#include "test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads the two characters after a percent sign as hex, so "shared%3Done" becomes "shared=one". A
// percent sign with fewer than two characters after it is copied as it stands.
std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

std::string QueryParam(const std::string& query, const std::string& key) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        // Without an equals sign the whole pair is compared, so a bare key matches and gives an
        // empty string, just as an absent key does. The first match wins.
        if (pair.substr(0, equals) == key) {
            return equals == std::string::npos ? std::string() : Decode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return {};
}

TestHttpServer::TestHttpServer(Handler handler) : m_handler(std::move(handler)) {}

// The acceptor is joined first, so no worker can be added once the list is taken.
TestHttpServer::~TestHttpServer() {
    m_bStop = true;
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    std::vector<std::thread> workers;
    {
        // The list is moved out under the lock but joined without it: a worker takes the same lock
        // to log its request and would otherwise deadlock with this join.
        std::lock_guard<std::mutex> lock(m_lock);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (m_nListen >= 0) {
        close(m_nListen);
    }
}

bool TestHttpServer::Start() {
    m_nListen = socket(AF_INET, SOCK_STREAM, 0);
    if (m_nListen < 0) {
        return false;
    }
    int one = 1;
    setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_nListen, 64) != 0) {
        return false;
    }
    // The port was left at 0 for the kernel to choose, so the number has to be read back after
    // bind.
    socklen_t length = sizeof(address);
    getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &length);
    m_nPort = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

std::string TestHttpServer::Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + target;
}

std::vector<TestRequest> TestHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

int TestHttpServer::CountPath(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(std::count_if(m_log.begin(), m_log.end(),
                                          [&](const TestRequest& r) { return r.path == path; }));
}

void TestHttpServer::ClearLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

// Lets the kernel pick a free port by binding to port 0, notes the number and closes the socket
// without ever calling listen on it.
int TestHttpServer::ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

void TestHttpServer::AcceptLoop() {
    while (!m_bStop) {
        // The 50 ms limit brings the loop back to the stop flag even when nobody connects.
        pollfd waiting{m_nListen, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int fd = accept(m_nListen, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void TestHttpServer::Serve(int fd) {
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (headerEnd == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           !m_bStop) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            close(fd);
            return;
        }
        data.append(buffer, static_cast<size_t>(n));
        // The whole buffer is searched again after each read, because the blank line may be split
        // between two reads.
        headerEnd = data.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos) {
        close(fd);
        return;
    }

    TestRequest request;
    const std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    // lineEnd stands on the CRLF before the next header line, so each line starts at lineEnd + 2.
    // The last line has no CRLF of its own in head, which makes next npos and ends the loop.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(
            lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Names are lowered so that lookups such as "content-length" work however the client
            // wrote them. A repeated header replaces the earlier value.
            request.headers[Lower(line.substr(0, colon))] = value;
        }
        lineEnd = next;
    }
    // The read that brought the end of the headers may have brought part of the body too; the loop
    // below fetches the rest.
    request.body = data.substr(headerEnd + 4);
    const auto length = request.headers.find("content-length");
    if (length != request.headers.end()) {
        const size_t want = std::strtoul(length->second.c_str(), nullptr, 10);
        while (request.body.size() < want && !m_bStop) {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            request.body.append(buffer, static_cast<size_t>(n));
        }
    }
    {
        // Logged before the handler and the delay, so a test can see that a request has arrived
        // while its answer is still held back.
        std::lock_guard<std::mutex> lock(m_lock);
        m_log.push_back(request);
    }

    // Runs on the worker thread without the lock, so a handler can be called for several
    // connections at once.
    const TestResponse response = m_handler(request);
    // Slept in 20 ms steps so that stopping the server cuts a long delay short.
    for (int waited = 0; waited < response.delayMs && !m_bStop; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      Reason(response.status) + "\r\nContent-Type: " + response.contentType +
                      "\r\nContent-Length: " + std::to_string(response.body.size()) +
                      "\r\nConnection: close\r\n";
    for (const std::string& header : response.headers) {
        out += header + "\r\n";
    }
    out += "\r\n" + response.body;
    size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a write to a connection the browser has dropped into an error return;
        // without it SIGPIPE would end the test program.
        const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    close(fd);
}
