// The client's own addresses (platform, login and game hosts) and the markers that the
// platform's pages put in them: the address tests that the login rules and the game window share.
#pragma once

#include <string>

// Address markers and query keys of the page-to-client protocol.
inline constexpr wchar_t kEnterGameMarker[] = L"wd_entergame=1";
inline constexpr wchar_t kUserNameKey[] = L"wd_username=";
inline constexpr wchar_t kServerKey[] = L"wd_server";
inline constexpr wchar_t kReturnLoginMarker[] = L"wd_returnlogin=1";
inline constexpr wchar_t kForwardKey[] = L"forward";

// The hosts the rules' addresses are on (host settings such as "127.0.0.1:18603").
struct LoginPatterns {
    std::wstring m_strPlatformHost;
    std::wstring m_strLoginHost;
    std::wstring m_strGameHost;
    std::wstring m_strWeChatOpenHost;

    static LoginPatterns FromHosts(const std::wstring& platformHost, const std::wstring& loginHost,
                                   const std::wstring& gameHost,
                                   const std::wstring& weChatOpenHost);
};

// The hosts this client was built with.
const LoginPatterns& DefaultLoginPatterns();

// An http or https address on the platform, login or game host, without user information:
// the only addresses a rule loads into a view or takes a marker from.
bool IsOwnAddress(const std::wstring& address, const LoginPatterns& patterns);

// One of the client's own addresses whose query has the parameter "wd_entergame=1".
bool IsEnterGameAddress(const std::wstring& address, const LoginPatterns& patterns);

// One of the client's own addresses whose query has the parameter "wd_returnlogin=1".
bool IsReturnLoginAddress(const std::wstring& address,
                          const LoginPatterns& patterns = DefaultLoginPatterns());
