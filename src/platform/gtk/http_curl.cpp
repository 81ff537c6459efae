// The http port over libcurl's easy interface: one easy handle per session, one perform per
// exchange, the answer handed over from the header and write callbacks, stops noticed in the
// progress callback.
#include <curl/curl.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/common/proxy_choice.h"
#include "platform/http.h"

namespace platform::http {
namespace {

// libcurl's receive buffer, allocated once per session: body pieces reach the worker straight
// from it, at most this size each. Below about 32 KiB the extra system calls per byte cost a
// third of the throughput on loopback (see docs/PERFORMANCE.md).
constexpr long kReceiveBufferBytes = 65536;

// The way out for address by GLib's rule, as the pages take it: GIO's default proxy resolver
// (the desktop's setting, the proxy variables in either case, SOCKS, PAC through libproxy).
// Runs on the worker thread; the resolver may block on a PAC script.
// GIO's desktop resolver ends the process when the desktop's proxy schema cannot be found (a
// session whose XDG_DATA_DIRS leaves out the system's schemas): without it there is no
// desktop setting to follow, and the transfers go direct.
GProxyResolver* DefaultResolver() {
    static GProxyResolver* const resolver = []() -> GProxyResolver* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(
                                                          source, "org.gnome.system.proxy", TRUE)
                                                    : nullptr;
        if (schema == nullptr) {
            return nullptr;
        }
        g_settings_schema_unref(schema);
        return g_proxy_resolver_get_default();
    }();
    return resolver;
}

proxy::ProxyChoice ResolveProxy(const std::string& address) {
    GProxyResolver* resolver = DefaultResolver();
    if (resolver == nullptr) {
        return proxy::ProxyChoice{proxy::ProxyChoice::Kind::kDirect, std::string()};
    }
    GError* error = nullptr;
    gchar** answers = g_proxy_resolver_lookup(resolver, address.c_str(), nullptr, &error);
    if (answers == nullptr) {
        g_clear_error(&error);
        return proxy::ProxyChoice{};
    }
    std::vector<std::string> list;
    for (gchar** answer = answers; *answer != nullptr; ++answer) {
        list.emplace_back(*answer);
    }
    g_strfreev(answers);
    return proxy::ChooseProxy(list);
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n')) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// Parses "HTTP/x[.y] NNN ..."; 0 when the line carries no status.
int StatusOf(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) {
        return 0;
    }
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        status = status * 10 + (c - '0');
    }
    return status;
}

// State of one perform, shared by the callbacks.
struct Exchange {
    using Clock = std::chrono::steady_clock;

    Exchange(IExchangeHandler& h, int stallSeconds)
        : handler(h), stallLimit(std::chrono::seconds(stallSeconds)), lastActivity(Clock::now()) {}

    IExchangeHandler& handler;
    const Clock::duration stallLimit;
    Clock::time_point lastActivity;  // when the peer last sent something
    curl_off_t lastReceived = 0;
    curl_off_t lastSent = 0;
    bool stalled = false;        // nothing arrived for stallLimit
    Response block;              // the header block being read, or the last complete one
    bool sawStatus = false;      // some status line arrived
    bool blockComplete = false;  // the blank line after block's headers arrived
    bool delivered = false;      // OnResponse was called
    bool aborted = false;        // the handler ended the exchange
    bool stopped = false;        // the handler asked for a stop

    // Hands the final answer's headers to the handler once. False when it ends the exchange.
    bool Deliver() {
        if (delivered) {
            return !aborted;
        }
        delivered = true;
        if (!handler.OnResponse(block)) {
            aborted = true;
            return false;
        }
        return true;
    }
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    ex->lastActivity = Exchange::Clock::now();
    if (ex->delivered) {
        return bytes;  // trailers after the body
    }
    const std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        ex->block = Response();
        ex->block.status = StatusOf(line);
        ex->sawStatus = true;
        ex->blockComplete = false;
        return bytes;
    }
    if (line == "\r\n" || line == "\n") {
        if (ex->block.status >= 100 && ex->block.status < 200) {
            return bytes;  // an interim answer; the real one follows
        }
        ex->blockComplete = true;
        // A redirection may be followed, and then its headers are not the final ones: those
        // are handed over with the first body piece or at the end instead.
        if (ex->block.status / 100 != 3 && !ex->Deliver()) {
            return 0;
        }
        return bytes;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !ex->block.headers.empty()) {
        std::string& value = ex->block.headers.back().second;
        value += ' ';
        value += Trim(line);
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        ex->block.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return bytes;
}

size_t OnBodyPiece(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    ex->lastActivity = Exchange::Clock::now();
    if (!ex->Deliver()) {
        return 0;
    }
    if (!ex->handler.OnBody(reinterpret_cast<const uint8_t*>(data), bytes)) {
        ex->aborted = true;
        return 0;
    }
    return bytes;
}

// Called at least about once a second, also while the peer is silent.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->handler.StopRequested()) {
        ex->stopped = true;
        return 1;
    }
    const auto now = Exchange::Clock::now();
    if (received != ex->lastReceived || sent != ex->lastSent) {
        ex->lastReceived = received;
        ex->lastSent = sent;
        ex->lastActivity = now;
    }
    if (now - ex->lastActivity >= ex->stallLimit) {
        ex->stalled = true;
        return 1;
    }
    return 0;
}

class CurlSession final : public ISession {
public:
    CurlSession(CURL* curl, std::string agent) : m_curl(curl), m_agent(std::move(agent)) {}
    ~CurlSession() override { curl_easy_cleanup(m_curl); }
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    bool Connect(const Endpoint& endpoint, const Limits& limits) override {
        if (endpoint.host.empty()) {
            return false;
        }
        const bool literal6 = endpoint.host.find(':') != std::string::npos;
        std::string origin;
        origin.reserve(endpoint.host.size() + 16);
        origin.append(endpoint.secure ? "https://" : "http://");
        origin.append(literal6 ? "[" : "");
        origin.append(endpoint.host);
        origin.append(literal6 ? "]:" : ":");
        origin.append(std::to_string(endpoint.port));
        // The origin alone must make a valid address.
        CURLU* url = curl_url();
        if (url == nullptr) {
            return false;
        }
        const CURLUcode parsed = curl_url_set(url, CURLUPART_URL, (origin + "/").c_str(), 0);
        curl_url_cleanup(url);
        if (parsed != CURLUE_OK) {
            return false;
        }
        m_origin = origin;
        m_endpoint = endpoint;
        m_limits = limits;
        return true;
    }

    Outcome Exchange(const Request& request, IExchangeHandler& handler) override {
        if (m_origin.empty()) {
            return Outcome::NoAnswer;
        }
        curl_easy_reset(m_curl);
        curl_slist* headers = nullptr;
        bool listOk = true;
        for (const std::string& line : request.headers) {
            curl_slist* grown = curl_slist_append(headers, line.c_str());
            listOk = listOk && grown != nullptr;
            headers = grown != nullptr ? grown : headers;
        }
        // The body goes out at once, without waiting for a "100 Continue".
        curl_slist* grown = curl_slist_append(headers, "Expect:");
        listOk = listOk && grown != nullptr;
        headers = grown != nullptr ? grown : headers;
        if (!listOk) {
            curl_slist_free_all(headers);
            return Outcome::NoAnswer;
        }

        struct Exchange state(handler, m_limits.stallSeconds);
        const std::string address = m_origin + request.target;
        // The resolver decides alone: libcurl's own reading of the proxy variables (lower
        // case only) is switched off by naming the proxy, or none, every time.
        const proxy::ProxyChoice way = ResolveProxy(address);
        if (way.m_kind == proxy::ProxyChoice::Kind::kNone) {
            curl_slist_free_all(headers);
            return Outcome::NoAnswer;
        }
        CURL* c = m_curl;
        curl_easy_setopt(c, CURLOPT_PROXY, way.m_strProxy.c_str());
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        curl_easy_setopt(c, CURLOPT_URL, address.c_str());
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
        // A secure exchange never falls back to clear text, not even through a redirection;
        // a plain one may move up to TLS.
        const char* protocols = m_endpoint.secure ? "https" : "http,https";
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
            curl_easy_setopt(c, CURLOPT_CAINFO, file);
        }
        if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
            curl_easy_setopt(c, CURLOPT_CAPATH, dir);
        }
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_USERAGENT, m_agent.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        if (!m_endpoint.userName.empty() || !m_endpoint.password.empty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, m_endpoint.userName.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, m_endpoint.password.c_str());
        }
        if (request.post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.bodyLength));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS,
                             request.body != nullptr ? static_cast<const void*>(request.body)
                                                     : static_cast<const void*>(""));
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_limits.connectSeconds));
        if (m_limits.lowSpeedBytes > 0 && m_limits.lowSpeedSeconds > 0) {
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_limits.lowSpeedBytes));
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(m_limits.lowSpeedSeconds));
        }
        if (m_limits.totalSeconds > 0) {
            curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(m_limits.totalSeconds));
        }
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &state);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBodyPiece);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);

        const CURLcode code = curl_easy_perform(c);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_slist_free_all(headers);

        if (state.stopped) {
            return Outcome::Stopped;
        }
        if (state.aborted) {
            return Outcome::Aborted;
        }
        if (state.stalled || code == CURLE_OPERATION_TIMEDOUT) {
            return state.delivered ? Outcome::BodyFailed : Outcome::NoAnswer;
        }
        if (code == CURLE_TOO_MANY_REDIRECTS ||
            (code == CURLE_UNSUPPORTED_PROTOCOL && state.blockComplete)) {
            // Redirections that go round, or lead to an address of a protocol not allowed
            // here: the last one is no final answer.
            return Outcome::BadAnswer;
        }
        if (code == CURLE_OK) {
            if (!state.sawStatus) {
                return Outcome::BadAnswer;
            }
            if (!state.Deliver()) {
                return Outcome::Aborted;
            }
            return Outcome::Completed;
        }
        if (state.delivered) {
            return Outcome::BodyFailed;
        }
        if (state.blockComplete) {
            // A redirection answer that was not followed after all, then broke off.
            return state.Deliver() ? Outcome::BodyFailed : Outcome::Aborted;
        }
        if (state.sawStatus || code == CURLE_WEIRD_SERVER_REPLY ||
            code == CURLE_UNSUPPORTED_PROTOCOL) {
            return Outcome::BadAnswer;
        }
        return Outcome::NoAnswer;
    }

private:
    CURL* m_curl;
    std::string m_agent;
    std::string m_origin;
    Endpoint m_endpoint;
    Limits m_limits;
};

}  // namespace

std::unique_ptr<ISession> OpenSession(const std::string& agent) {
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return nullptr;
    }
    return std::make_unique<CurlSession>(curl, agent);
}

}  // namespace platform::http
