// Address handling of the transfer worker: splitting an absolute address into its parts, the
// request target that goes on the wire, the last segment that names an output file, and the
// Content-Length value. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace transfer {

// Longest host name and URL path (path and query) that an address may carry, and the longest
// user name and password, in characters.
inline constexpr std::size_t MAX_HOST_CHARS = 1023;
inline constexpr std::size_t MAX_URL_PATH_CHARS = 1023;
inline constexpr std::size_t MAX_CREDENTIAL_CHARS = 255;

struct UrlParts {
    std::wstring scheme;
    std::wstring host;  // without the brackets of an IPv6 literal
    uint16_t port = 0;
    std::wstring userName;
    std::wstring password;
    std::wstring urlPath;  // path, query and fragment as they stand; may be empty
};

// Splits "scheme://[user[:password]@]host[:port][/path][?query][#fragment]" without decoding
// anything. The port defaults to 443 for https and to 80 otherwise. False when the address has
// no scheme or host, a port that is not a number from 1 to 65535, or a part longer than its
// limit above.
bool SplitUrl(const std::wstring& url, UrlParts& parts);

// The scheme of an address in lower case: "http" and "https" are the ones the worker speaks.
std::wstring LowerScheme(const std::wstring& scheme);

// True when the text holds a control character (below U+0020, or U+007F): such text may never
// reach a request line or a header.
bool HasControlCharacters(const std::wstring& text);

// The request target for a URL path: the fragment dropped, a '/' put in front when the path
// does not start with one, the text turned into the system code page, and every byte that may
// not stand raw in a request target (space, " < > \ ^ ` { | }, bytes of 128 and above)
// percent-encoded in upper case. Everything else, '%' included, is kept as it is.
std::string RequestTarget(const std::wstring& urlPath);

// The same encoding for a whole address sent as a header value (the referrer).
std::string EncodeForHeader(const std::wstring& address);

// All text after the last '/' of the address, query included; empty when there is no '/'.
std::wstring LastSegment(const std::wstring& url);

// A Content-Length value as a 32-bit length: decimal digits only, surrounding blanks allowed.
// False for anything else, and for a value above 4294967295.
bool ParseContentLength(const std::string& value, uint32_t& length);

}  // namespace transfer
