// A small HTTP/1.1 server on 127.0.0.1 for the web engine tests: one thread per connection,
// "Connection: close" on every answer, a log of what it received.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestRequest {
    std::string method;
    std::string target;  // path and query
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

struct TestResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::string> headers;  // extra "Name: value" lines
    std::string body;
    int delayMs = 0;  // waited before answering
};

class TestHttpServer {
public:
    using Handler = std::function<TestResponse(const TestRequest&)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Start();
    int Port() const { return m_nPort; }
    std::string Url(const std::string& target) const;

    std::vector<TestRequest> Requests() const;
    int CountPath(const std::string& path) const;
    void ClearLog();

    // A port on 127.0.0.1 that nothing listens on.
    static int ClosedPort();

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler m_handler;
    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_acceptor;
    mutable std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::vector<TestRequest> m_log;
};

// The value of key in a query ("a=1&b=2"), percent-decoded; empty when absent.
std::string QueryParam(const std::string& query, const std::string& key);
