// The WinINet backend of the http port against a loopback server of the test's own that
// answers as it is told: well, cut short, or not at all.
#include <winsock2.h>
// (winsock2.h before windows.h.)
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace {

using namespace platform::http;
using Clock = std::chrono::steady_clock;

// Accepts one connection, reads the request (head and announced body), sends the answer, then
// either closes or keeps the connection open and silent until the server is destroyed.
class ScriptedServer {
public:
    ScriptedServer(std::string answer, bool closeAfter)
        : m_answer(std::move(answer)), m_close(closeAfter) {
        // Winsock must be started before the first socket call. The zeroed address leaves the port
        // at 0, which lets the system choose a free one, and getsockname reads it back. Listening
        // begins before the thread starts, so a client may connect as soon as the constructor
        // returns; the system queues it until accept.
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 1);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        // The order matters: the flag ends the silent wait in Serve, and closing the listener ends
        // an accept that no client ever answered. Without both, join could wait forever.
        // WSACleanup comes last, when the thread no longer uses its sockets.
        m_done = true;
        closesocket(m_listener);
        m_thread.join();
        WSACleanup();
    }

    uint16_t Port() const { return m_port; }
    // What the client sent; empty when it has not finished sending within 30 s.
    std::string Request() {
        for (int i = 0; i < 3000 && !m_served; ++i) {
            Sleep(10);
        }
        // The request text is read only once the flag is set. Serve writes the text before setting
        // the atomic flag and not afterwards, so no lock is needed.
        return m_served ? m_request : std::string();
    }

private:
    void Serve() {
        SOCKET peer = accept(m_listener, nullptr, nullptr);
        if (peer == INVALID_SOCKET) {
            // Reached when the listener is closed before a client came. Setting the flag releases
            // anyone waiting in Request, who then gets an empty string.
            m_served = true;
            return;
        }
        char buffer[4096];
        // Stays npos until the blank line after the headers has arrived, then holds the full
        // length of the request. With the blank line found at 120 and a body of 10, it becomes 120
        // + 4 + 10 = 134.
        std::size_t need = std::string::npos;
        while (need == std::string::npos || m_request.size() < need) {
            const int n = recv(peer, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            m_request.append(buffer, static_cast<std::size_t>(n));
            // One recv may end anywhere, even inside the blank line, so the search runs over
            // everything received so far.
            const std::size_t head = m_request.find("\r\n\r\n");
            if (head != std::string::npos && need == std::string::npos) {
                std::size_t body = 0;
                const std::size_t at = m_request.find("Content-Length: ");
                // A match behind the head belongs to the body and does not count. The 16 is the
                // length of the searched text, and stoul stops at the line end after the digits.
                if (at != std::string::npos && at < head) {
                    body = std::stoul(m_request.substr(at + 16));
                }
                need = head + 4 + body;
            }
        }
        // Set before the answer goes out, so a client that has its answer finds the request ready.
        m_served = true;
        send(peer, m_answer.data(), static_cast<int>(m_answer.size()), 0);
        while (!m_close && !m_done) {
            Sleep(20);
        }
        closesocket(peer);
    }

    std::string m_answer;
    bool m_close;
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::string m_request;
    std::atomic<bool> m_served{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

struct Recorder : IExchangeHandler {
    // The latest possible time means that no stop is requested unless a test sets an earlier one.
    Clock::time_point stopAt = Clock::time_point::max();
    Response response;
    int responses = 0;
    std::string body;
    bool StopRequested() override { return Clock::now() >= stopAt; }
    bool OnResponse(const Response& r) override {
        response = r;
        ++responses;
        return true;
    }
    bool OnBody(const uint8_t* data, std::size_t size) override {
        body.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
};

Outcome Exchange(uint16_t port, const Request& request, Recorder& recorder, Limits limits = {}) {
    // The session lives for this one exchange. What the callbacks saw outlives it in the caller's
    // recorder.
    std::unique_ptr<ISession> session = OpenSession("brisel-test");
    EXPECT_NE(session, nullptr);
    Endpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = port;
    EXPECT_TRUE(session->Connect(endpoint, limits));
    return session->Exchange(request, recorder);
}

TEST(HttpOnWindows, AnswersArriveWholeAndPostsGoOutExactly) {
    // The header has capitals and extra blanks around its value; the checks below expect a lookup
    // that ignores case and a trimmed value.
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Part:  one \r\n\r\nhello",
                          true);
    Recorder recorder;
    Request request;
    request.post = true;
    request.target = "/statistics?a=1";
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    // The zero byte in the middle shows that the body goes out by its length, not as a C string: 6
    // + 1 + 3 = 10 bytes. The request only points into this string, so it must outlive the
    // exchange.
    const std::string payload = std::string("k=v&z=", 6) + std::string(1, '\0') + "end";
    request.body = reinterpret_cast<const uint8_t*>(payload.data());
    request.bodyLength = payload.size();
    EXPECT_EQ(Exchange(server.Port(), request, recorder), Outcome::Completed);
    EXPECT_EQ(recorder.responses, 1);
    EXPECT_EQ(recorder.response.status, 200);
    ASSERT_NE(recorder.response.Find("x-part"), nullptr);
    EXPECT_EQ(*recorder.response.Find("x-part"), "one");
    EXPECT_EQ(recorder.body, "hello");
    const std::string sent = server.Request();
    EXPECT_EQ(sent.rfind("POST /statistics?a=1 HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nUser-Agent: brisel-test\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - payload.size()), payload);
}

TEST(HttpOnWindows, ABodyOfManyPiecesArrivesInOrder) {
    std::string body(300000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Steps of 7 visit all 26 letters before repeating (a, h, o, v, c and so on), so
        // neighbouring bytes differ and a misplaced piece is likely to show.
        body[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    ScriptedServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
        true);
    Recorder recorder;
    EXPECT_EQ(Exchange(server.Port(), Request{}, recorder), Outcome::Completed);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(recorder.body == body);
}

TEST(HttpOnWindows, FailuresHaveTheirOutcome) {
    {
        SCOPED_TRACE("a body shorter than announced");
        ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true);
        Recorder recorder;
        EXPECT_EQ(Exchange(server.Port(), Request{}, recorder), Outcome::BodyFailed);
        // The headers were complete, so the response is reported once although the body then
        // fails.
        EXPECT_EQ(recorder.responses, 1);
    }
    {
        SCOPED_TRACE("a peer that falls silent past the stall limit");
        ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false);
        Recorder recorder;
        Limits limits;
        limits.stallSeconds = 1;
        const auto start = Clock::now();
        EXPECT_EQ(Exchange(server.Port(), Request{}, recorder, limits), Outcome::BodyFailed);
        // Well below the default limit of a minute, so this passes only if the shorter stall limit
        // is obeyed.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    }
    {
        SCOPED_TRACE("nobody listening");
        // A server that lives for one expression provides a port that was free a moment ago and is
        // closed again before the exchange.
        uint16_t port = 0;
        { port = ScriptedServer("", true).Port(); }
        Recorder recorder;
        Limits limits;
        limits.connectSeconds = 5;
        EXPECT_EQ(Exchange(port, Request{}, recorder, limits), Outcome::NoAnswer);
        EXPECT_EQ(recorder.responses, 0);
    }
}

// With the empty answer the server accepts, reads the request and sends nothing, so the client is
// still waiting for headers when the stop comes. The second case has the headers and 3 of 100
// bytes by then.
TEST(HttpOnWindows, AStopEndsTheExchangeWhileThePeerIsSilent) {
    const struct {
        const char* what;
        std::string answer;
    } cases[] = {
        {"before the headers", ""},
        {"inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server(c.answer, false);
        Recorder recorder;
        recorder.stopAt = Clock::now() + std::chrono::milliseconds(300);
        const auto start = Clock::now();
        EXPECT_EQ(Exchange(server.Port(), Request{}, recorder), Outcome::Stopped);
        // The limits are a minute; the stop must not wait for them.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    }
}

}  // namespace
