// Splitting an absolute address into its parts, for everything that must know where an address
// points rather than what it mentions: the transfer worker's requests, the navigation rules and
// the browser view's scheme policy. Pure functions, nothing decoded.
#pragma once

#include <cstdint>
#include <string>

struct AddressParts {
    std::wstring scheme;    // as it stands (compare with LowerAscii)
    std::wstring userInfo;  // before the last '@' of the authority; empty when none
    bool bHasUserInfo = false;
    std::wstring host;      // without the brackets of an IPv6 literal
    std::wstring portText;  // digits after the host's ':'; empty when none
    std::wstring path;      // from the first '/' after the authority up to '?' or '#'
    std::wstring query;     // after the first '?' up to '#', without the '?'
    bool bHasQuery = false;
    std::wstring fragment;  // after the first '#', without it
    bool bHasFragment = false;

    // Path, query and fragment as they stood in the address.
    std::wstring Rest() const;
};

// Splits "scheme://[userinfo@]host[:port][/path][?query][#fragment]". The authority ends at the
// first '/', '?' or '#'; user information ends at its last '@'. False when the address has no
// scheme of letters, digits, '+', '-' and '.' before "://", no host, an IPv6 literal without
// its ']' or with something but a port after it, or a ':' without digits after it.
bool SplitAddress(const std::wstring& address, AddressParts& parts);

// ASCII letters in lower case; everything else unchanged.
std::wstring LowerAscii(std::wstring text);

// An address of the web as the browser loads it: "http" or "https" (either case), a host that
// holds nothing a browser would read as the end of the authority or turn into another host
// ('\', white space, control characters, '%'), and a port, when given, from 1 to 65535. The
// parts of such an address are where a browser goes; anything else is not a web address.
bool SplitWebAddress(const std::wstring& address, AddressParts& parts);

// True when parts (from SplitWebAddress) are on host, a host setting such as "example.test" or
// "127.0.0.1:18603": names compared without case, ports as numbers, the scheme's default port
// (80, 443) standing for no port.
bool IsOnHost(const AddressParts& parts, const std::wstring& host);

// The value of the first parameter of a query ("a=1&b=2") whose name is exactly name; false
// when there is none. A parameter without '=' has an empty value. Nothing is decoded.
bool FindQueryParameter(const std::wstring& query, const std::wstring& name, std::wstring& value);

// True when one of the query's parameters is exactly "name=value".
bool HasQueryParameter(const std::wstring& query, const std::wstring& name,
                       const std::wstring& value);
