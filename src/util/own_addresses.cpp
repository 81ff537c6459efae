#include "util/own_addresses.h"

#include "util/address.h"
#include "util/endpoints.h"

namespace {

// A marker "name=value" as one of the address's query parameters.
bool HasMarker(const std::wstring& address, const std::wstring& marker) {
    AddressParts parts;
    const std::size_t equals = marker.find(L'=');
    return SplitAddress(address, parts) && parts.bHasQuery &&
           HasQueryParameter(parts.query, marker.substr(0, equals), marker.substr(equals + 1));
}

}  // namespace

LoginPatterns LoginPatterns::FromHosts(const std::wstring& platformHost,
                                       const std::wstring& loginHost, const std::wstring& gameHost,
                                       const std::wstring& weChatOpenHost) {
    LoginPatterns patterns;
    patterns.m_strPlatformHost = platformHost;
    patterns.m_strLoginHost = loginHost;
    patterns.m_strGameHost = gameHost;
    patterns.m_strWeChatOpenHost = weChatOpenHost;
    return patterns;
}

const LoginPatterns& DefaultLoginPatterns() {
    static const LoginPatterns patterns =
        LoginPatterns::FromHosts(endpoints::PlatformHost(), endpoints::LoginHost(),
                                 endpoints::GameHost(), endpoints::WeChatOpenHost());
    return patterns;
}

bool IsOwnAddress(const std::wstring& address, const LoginPatterns& patterns) {
    AddressParts parts;
    return SplitWebAddress(address, parts) && !parts.bHasUserInfo &&
           (IsOnHost(parts, patterns.m_strPlatformHost) ||
            IsOnHost(parts, patterns.m_strLoginHost) || IsOnHost(parts, patterns.m_strGameHost));
}

bool IsEnterGameAddress(const std::wstring& address, const LoginPatterns& patterns) {
    return IsOwnAddress(address, patterns) && HasMarker(address, kEnterGameMarker);
}

bool IsReturnLoginAddress(const std::wstring& address, const LoginPatterns& patterns) {
    return IsOwnAddress(address, patterns) && HasMarker(address, kReturnLoginMarker);
}
