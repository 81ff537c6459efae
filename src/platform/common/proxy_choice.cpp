#include "platform/common/proxy_choice.h"

#include <cctype>
#include <string_view>

namespace platform::proxy {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// libcurl's scheme for a resolver's scheme; empty when libcurl has none.
std::string_view CurlScheme(const std::string& scheme) {
    if (scheme == "http") {
        return "http";
    }
    if (scheme == "https") {
        return "https";
    }
    if (scheme == "socks" || scheme == "socks5") {
        return "socks5h";
    }
    if (scheme == "socks4a") {
        return "socks4a";
    }
    if (scheme == "socks4") {
        return "socks4";
    }
    return {};
}

// Something that can stand for a host: not empty, no blank or control character, no path.
bool UsableAuthority(std::string_view authority) {
    if (authority.empty()) {
        return false;
    }
    for (const char c : authority) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F || c == '/' || c == '?' || c == '#') {
            return false;
        }
    }
    // The host, after any user information, must not be empty.
    const std::size_t at = authority.rfind('@');
    const std::string_view host =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

}  // namespace

ProxyChoice ChooseProxy(const std::vector<std::string>& answers) {
    for (const std::string& answer : answers) {
        const std::size_t mark = answer.find("://");
        if (mark == std::string::npos || mark == 0) {
            continue;
        }
        const std::string scheme = Lower(std::string_view(answer).substr(0, mark));
        if (scheme == "direct") {
            return ProxyChoice{ProxyChoice::Kind::kDirect, std::string()};
        }
        const std::string_view curl = CurlScheme(scheme);
        if (curl.empty()) {
            continue;
        }
        std::string_view authority = std::string_view(answer).substr(mark + 3);
        // GLib writes proxies as "scheme://host:port", sometimes with a closing slash.
        if (!authority.empty() && authority.back() == '/') {
            authority.remove_suffix(1);
        }
        if (!UsableAuthority(authority)) {
            continue;
        }
        std::string proxy(curl);
        proxy += "://";
        proxy += authority;
        return ProxyChoice{ProxyChoice::Kind::kProxy, std::move(proxy)};
    }
    return ProxyChoice{};
}

}  // namespace platform::proxy
