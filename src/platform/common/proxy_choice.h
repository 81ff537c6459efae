// How a transfer goes out, from the answer of the system's proxy resolver: an ordered list of
// proxy addresses such as "direct://", "http://proxy:3128" or "socks5://[::1]:1080", the first
// that can be used winning. Backend code shared by the HTTP backends; no library in it.
#pragma once

#include <string>
#include <vector>

namespace platform::proxy {

struct ProxyChoice {
    enum class Kind {
        kDirect,  // straight to the server
        kProxy,   // through m_strProxy
        kNone,    // the resolver named no way this client can take: the transfer fails
    };
    Kind m_kind = Kind::kNone;
    // The proxy in libcurl's spelling: "http://", "https://", "socks4://", "socks4a://" or
    // "socks5h://" (names resolved by the proxy, as GLib's SOCKS 5 client does), then the
    // resolver's user information, host and port as given.
    std::string m_strProxy;

    bool operator==(const ProxyChoice&) const = default;
};

// The first answer of a scheme that libcurl can use: "direct", "http", "https", "socks" (SOCKS
// 5), "socks5", "socks4a" and "socks4", schemes read without case. Answers of other schemes, or
// without a host, are passed over; a list with no usable answer gives kNone.
ProxyChoice ChooseProxy(const std::vector<std::string>& answers);

}  // namespace platform::proxy
