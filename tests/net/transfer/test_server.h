// A small HTTP server on 127.0.0.1 for the transfer tests. It listens on an ephemeral port,
// serves every connection on a thread of its own with a handler that the test supplies, and
// records every request it read. Handlers may misbehave on purpose: wrong or missing lengths,
// early closes, silence, slow trickles. Given a TLS identity it speaks https instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testnet {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive); found tells whether there was one.
    std::string Header(const std::string& name, bool* found = nullptr) const;
    int CountHeader(const std::string& name) const;
};

class TestServer;
class TlsIdentity;

// One accepted connection, as a handler sees it.
class Connection {
public:
    Connection(TestServer& server, int fd, void* tls = nullptr)
        : m_server(server), m_fd(fd), m_tls(tls) {}
    // Sends all bytes; false when the peer went away or the server stops.
    bool Send(const std::string& bytes);
    // Sends a complete answer with Content-Length and "Connection: close".
    bool Reply(int status, const std::string& body, const std::string& extraHeaders = "");
    // Sleeps in small steps; false when the server stops meanwhile.
    bool Pause(std::chrono::milliseconds time);
    // Waits until the peer closes the connection or the time runs out; true when it closed.
    bool WaitForPeerClose(std::chrono::milliseconds time);
    bool Stopping() const;

private:
    TestServer& m_server;
    int m_fd;
    void* m_tls;  // the connection's SSL*, or null for plain HTTP
};

class TestServer {
public:
    using Handler = std::function<void(const RecordedRequest&, Connection&)>;

    explicit TestServer(Handler handler, const TlsIdentity* tls = nullptr);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" (https with TLS) followed by the target.
    std::wstring Url(const std::wstring& target) const;
    // What each connection sent before the server stopped reading its head (at most 4 KiB);
    // also for connections that sent no HTTP at all.
    std::vector<std::string> RawHeads() const;

    std::vector<RecordedRequest> Requests() const;
    // Waits until at least count requests were read; false when the time ran out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds time) const;
    // Connections accepted so far (also those that sent nothing).
    int Accepted() const { return m_accepted.load(); }

    // A gate that handlers can wait at until the test opens it (one Open lets one waiter pass).
    bool WaitAtGate(std::chrono::milliseconds time);
    void OpenGate(int count = 1);
    int WaitingAtGate() const;

    bool Stopping() const { return m_stopping.load(); }

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler m_handler;
    const TlsIdentity* m_tls;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<RecordedRequest> m_requests;
    std::vector<std::string> m_rawHeads;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openFds;
    int m_gateTokens = 0;
    int m_gateWaiters = 0;
};

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago); 0 when none was had.
uint16_t UnusedPort();

// A wide address for a narrow one (test addresses are ASCII).
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace testnet
