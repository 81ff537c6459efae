#include "net/http_address.h"

#include "system/environment.h"
#include "util/address.h"

namespace transfer {
namespace {

bool ParsePort(const std::wstring& text, uint16_t& port) {
    // Five characters at most keep the value at 99999 or below, so the sum cannot overflow; the
    // range check after the loop then refuses 65536 and up. Leading zeros pass: "00080" gives 80.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// Bytes that stand raw in a request target: unreserved and reserved characters and '%'.
bool RawTargetByte(unsigned char b) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
        return true;
    }
    switch (b) {
        case '-':
        case '.':
        case '_':
        case '~':  // unreserved
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':  // gen-delims
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':  // sub-delims
        // '%' stays raw so that text already escaped is not escaped twice: "%20" would otherwise
        // go out as "%2520".
        case '%':
            return true;
        default:
            return false;
    }
}

std::string Encode(const std::wstring& text) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::string bytes = ToNarrow(text);
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // A plain char may be signed; without the cast a byte such as 0xE9 could be negative and
        // index outside kHex. As unsigned it gives E and 9, so "%E9".
        const auto b = static_cast<unsigned char>(ch);
        if (RawTargetByte(b)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace

bool SplitUrl(const std::wstring& url, UrlParts& parts) {
    parts = UrlParts();
    AddressParts split;
    if (!SplitAddress(url, split)) {
        return false;
    }
    parts.scheme = split.scheme;
    parts.host = split.host;
    parts.urlPath = split.Rest();
    if (split.bHasUserInfo) {
        const std::size_t sep = split.userInfo.find(L':');
        parts.userName = split.userInfo.substr(0, sep);
        if (sep != std::wstring::npos) {
            parts.password = split.userInfo.substr(sep + 1);
        }
    }
    if (parts.host.size() > MAX_HOST_CHARS || parts.userName.size() > MAX_CREDENTIAL_CHARS ||
        parts.password.size() > MAX_CREDENTIAL_CHARS || parts.urlPath.size() > MAX_URL_PATH_CHARS) {
        return false;
    }
    if (!split.portText.empty()) {
        if (!ParsePort(split.portText, parts.port)) {
            return false;
        }
    } else {
        parts.port = LowerAscii(parts.scheme) == L"https" ? 443 : 80;
    }
    return true;
}

std::wstring LowerScheme(const std::wstring& scheme) {
    return LowerAscii(scheme);
}

bool HasControlCharacters(const std::wstring& text) {
    for (wchar_t c : text) {
        if (static_cast<uint32_t>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string RequestTarget(const std::wstring& urlPath) {
    // Without a '#' find gives npos and the whole text is kept. "?a=1#top" becomes "/?a=1".
    std::wstring path = urlPath.substr(0, urlPath.find(L'#'));
    if (path.empty() || path.front() != L'/') {
        path.insert(path.begin(), L'/');
    }
    return Encode(path);
}

std::string EncodeForHeader(const std::wstring& address) {
    return Encode(address);
}

std::wstring LastSegment(const std::wstring& url) {
    const std::size_t slash = url.rfind(L'/');
    if (slash == std::wstring::npos) {
        return std::wstring();
    }
    return url.substr(slash + 1);
}

bool ParseContentLength(const std::string& value, uint32_t& length) {
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t')) {
        --end;
    }
    if (begin == end) {
        return false;
    }
    uint64_t total = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = value[i];
        if (c < '0' || c > '9') {
            return false;
        }
        total = total * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so total is at most 4294967295 before the next step and ten
        // times that fits easily in 64 bits. "4294967296" fails on its last digit, and length is
        // left untouched.
        if (total > 0xFFFFFFFFull) {
            return false;
        }
    }
    length = static_cast<uint32_t>(total);
    return true;
}

}  // namespace transfer
