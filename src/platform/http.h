// Port: one HTTP exchange at a time for the transfer worker. The Linux backend
// (platform/gtk/http_curl.cpp) drives libcurl's easy interface.
//
// The worker opens a session (the agent), binds it to one server (host, port, credentials),
// then runs exchanges on it. An exchange sends one request and hands the final answer back
// through a handler: first its status line and headers, then its body piece by piece. The
// handler can end the exchange at every call, and it is asked between steps and while the
// peer is silent whether a stop was requested. No network connection exists before an
// exchange runs; the connection is made when the request is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// The server that a session talks to. Host, user name and password are bytes as they stand in
// the address (an IPv6 literal keeps its brackets); no control characters. A secure endpoint
// is reached over TLS only, with the peer's certificate checked against the system's trusted
// certificates (SSL_CERT_FILE and SSL_CERT_DIR name other ones, as for OpenSSL), and its
// redirections are followed only to https addresses; a plain endpoint's redirections may go
// to http or https addresses.
//
// An exchange follows at most this many redirections; the next one fails it as a BadAnswer.
inline constexpr int kMaxRedirects = 10;

struct Endpoint {
    std::string host;
    uint16_t port = 80;
    std::string userName;
    std::string password;
    bool secure = false;
};

// Time limits of every exchange on a session. A connection that is not made within
// connectSeconds, an answer of which nothing arrives for stallSeconds, or one that comes
// slower than lowSpeedBytes a second for lowSpeedSeconds on end fails the exchange; so does an
// exchange that is not over after totalSeconds (0: no such limit).
struct Limits {
    int connectSeconds = 60;
    int stallSeconds = 60;
    int lowSpeedBytes = 1024;
    int lowSpeedSeconds = 30;
    int totalSeconds = 0;
};

// One request. The target is the path and query, already percent-encoded (printable ASCII
// only). Headers are complete "Name: value" lines without their line break. A POST sends
// exactly bodyLength bytes from body; a GET sends no body.
struct Request {
    bool post = false;
    std::string target;
    std::vector<std::string> headers;
    const uint8_t* body = nullptr;
    std::size_t bodyLength = 0;
};

// The final answer's status and headers (the answers of followed redirections and interim
// answers are not shown).
struct Response {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names and values, trimmed

    // The value of the first header of that name (case-insensitive), or null.
    const std::string* Find(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() && SameLetters(key, name)) {
                return &value;
            }
        }
        return nullptr;
    }

private:
    static bool SameLetters(std::string_view a, std::string_view b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i];
            char y = b[i];
            x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
            y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
            if (x != y) {
                return false;
            }
        }
        return true;
    }
};

// Receives the answer of one exchange, on the thread that runs the exchange.
class IExchangeHandler {
public:
    virtual ~IExchangeHandler() = default;
    // True ends the exchange with Outcome::Stopped. Asked often: keep it cheap.
    virtual bool StopRequested() = 0;
    // Called once, before any body piece, when the final answer's headers are complete (also
    // when the answer then fails or has no body). False ends the exchange (Outcome::Aborted).
    virtual bool OnResponse(const Response& response) = 0;
    // One piece of the body, in order. False ends the exchange (Outcome::Aborted).
    virtual bool OnBody(const uint8_t* data, std::size_t size) = 0;
};

enum class Outcome {
    Completed,   // the whole answer arrived
    Aborted,     // the handler ended the exchange
    Stopped,     // the handler asked for a stop
    NoAnswer,    // the request could not be sent or no answer came (connection refused, time-out,
                 // a TLS peer that cannot be trusted)
    BadAnswer,   // an answer came that is not valid HTTP (a broken status line or length), or
                 // its redirections went round more than kMaxRedirects times or to an address
                 // that is not allowed
    BodyFailed,  // the headers arrived, then the body broke off (early close, stall, bad framing)
};

class ISession {
public:
    virtual ~ISession() = default;
    // Binds the session to a server. False when the endpoint cannot be used.
    virtual bool Connect(const Endpoint& endpoint, const Limits& limits) = 0;
    // Sends the request to the bound server and hands the answer to the handler.
    virtual Outcome Exchange(const Request& request, IExchangeHandler& handler) = 0;
};

// A new session that sends the given agent text; null when none can be made.
std::unique_ptr<ISession> OpenSession(const std::string& agent);

}  // namespace platform::http
