#include "util/address.h"

namespace {

bool SchemeChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'+' || c == L'-' || c == L'.';
}

bool AllDigits(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
    }
    return true;
}

// The port's number, 0 when the text is not one from 1 to 65535.
uint32_t PortNumber(const std::wstring& text) {
    if (text.empty() || !AllDigits(text)) {
        return 0;
    }
    uint32_t value = 0;
    for (wchar_t c : text) {
        value = value * 10 + static_cast<uint32_t>(c - L'0');
        if (value > 65535) {
            return 0;
        }
    }
    return value;
}

// What a browser reads as the end of an authority or drops from it.
bool BreaksAuthority(wchar_t c) {
    return c == L'\\' || c == L' ' || static_cast<uint32_t>(c) < 0x20 || c == 0x7F || c == 0x00A0 ||
           c == 0x3000 || c == 0xFEFF;
}

uint32_t DefaultPort(const std::wstring& lowerScheme) {
    if (lowerScheme == L"http") {
        return 80;
    }
    if (lowerScheme == L"https") {
        return 443;
    }
    return 0;
}

}  // namespace

std::wstring AddressParts::Rest() const {
    std::wstring rest = path;
    if (bHasQuery) {
        rest += L'?';
        rest += query;
    }
    if (bHasFragment) {
        rest += L'#';
        rest += fragment;
    }
    return rest;
}

std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

bool SplitAddress(const std::wstring& address, AddressParts& parts) {
    parts = AddressParts();
    const std::size_t colon = address.find(L"://");
    if (colon == std::wstring::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!SchemeChar(address[i])) {
            return false;
        }
    }
    parts.scheme = address.substr(0, colon);
    const std::size_t authorityStart = colon + 3;
    std::size_t authorityEnd = address.find_first_of(L"/?#", authorityStart);
    if (authorityEnd == std::wstring::npos) {
        authorityEnd = address.size();
    }
    std::wstring authority = address.substr(authorityStart, authorityEnd - authorityStart);

    std::wstring rest = address.substr(authorityEnd);
    const std::size_t hash = rest.find(L'#');
    if (hash != std::wstring::npos) {
        parts.bHasFragment = true;
        parts.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    const std::size_t question = rest.find(L'?');
    if (question != std::wstring::npos) {
        parts.bHasQuery = true;
        parts.query = rest.substr(question + 1);
        rest.erase(question);
    }
    parts.path = rest;

    const std::size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) {
        parts.bHasUserInfo = true;
        parts.userInfo = authority.substr(0, at);
        authority.erase(0, at + 1);
    }
    if (!authority.empty() && authority.front() == L'[') {
        const std::size_t close = authority.find(L']');
        if (close == std::wstring::npos) {
            return false;
        }
        parts.host = authority.substr(1, close - 1);
        const std::wstring after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != L':' || after.size() == 1) {
                return false;
            }
            parts.portText = after.substr(1);
        }
    } else {
        const std::size_t sep = authority.rfind(L':');
        parts.host = authority.substr(0, sep);
        if (sep != std::wstring::npos) {
            parts.portText = authority.substr(sep + 1);
            if (parts.portText.empty()) {
                return false;
            }
        }
    }
    return !parts.host.empty();
}

bool SplitWebAddress(const std::wstring& address, AddressParts& parts) {
    if (!SplitAddress(address, parts)) {
        return false;
    }
    const std::wstring scheme = LowerAscii(parts.scheme);
    if (scheme != L"http" && scheme != L"https") {
        return false;
    }
    for (wchar_t c : parts.userInfo) {
        if (BreaksAuthority(c)) {
            return false;
        }
    }
    for (wchar_t c : parts.host) {
        if (BreaksAuthority(c) || c == L'%') {
            return false;
        }
    }
    return parts.portText.empty() || PortNumber(parts.portText) != 0;
}

bool IsOnHost(const AddressParts& parts, const std::wstring& host) {
    // The setting is a host and an optional port, never an IPv6 literal with brackets.
    std::wstring name = host;
    uint32_t port = 0;
    const std::size_t sep = host.rfind(L':');
    if (sep != std::wstring::npos) {
        port = PortNumber(host.substr(sep + 1));
        if (port == 0) {
            return false;
        }
        name = host.substr(0, sep);
    }
    const uint32_t defaultPort = DefaultPort(LowerAscii(parts.scheme));
    if (port == 0) {
        port = defaultPort;
    }
    const uint32_t partsPort = parts.portText.empty() ? defaultPort : PortNumber(parts.portText);
    return !name.empty() && partsPort != 0 && partsPort == port &&
           LowerAscii(parts.host) == LowerAscii(name);
}

bool FindQueryParameter(const std::wstring& query, const std::wstring& name, std::wstring& value) {
    std::size_t begin = 0;
    while (begin <= query.size()) {
        std::size_t end = query.find(L'&', begin);
        if (end == std::wstring::npos) {
            end = query.size();
        }
        const std::wstring piece = query.substr(begin, end - begin);
        const std::size_t equals = piece.find(L'=');
        if (piece.substr(0, equals) == name) {
            value = equals == std::wstring::npos ? std::wstring() : piece.substr(equals + 1);
            return true;
        }
        begin = end + 1;
    }
    return false;
}

bool HasQueryParameter(const std::wstring& query, const std::wstring& name,
                       const std::wstring& value) {
    std::size_t begin = 0;
    while (begin <= query.size()) {
        std::size_t end = query.find(L'&', begin);
        if (end == std::wstring::npos) {
            end = query.size();
        }
        if (query.compare(begin, end - begin, name + L"=" + value) == 0) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}
