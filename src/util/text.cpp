#include "util/text.h"

#include <climits>

std::wstring EnsureTrailingBackslash(const std::wstring& text) {
    if (!text.empty() && text.back() != L'\\') {
        return text + L'\\';
    }
    return text;
}

std::wstring EnsureTrailingSeparator(const std::wstring& path) {
    if (path.empty() || path.back() == kPathSeparator || path.back() == L'/') {
        return path;
    }
    return path + kPathSeparator;
}

std::wstring EraseAll(const std::wstring& text, const std::wstring& pattern) {
    std::wstring result = text;
    // An empty pattern is found at every position and erases nothing, so the loop below would
    // never end.
    if (pattern.empty()) {
        return result;
    }
    std::size_t pos = result.find(pattern);
    while (pos != std::wstring::npos) {
        result.erase(pos, pattern.size());
        // Searching on from pos means a match formed across the cut is not seen: erasing "ab" from
        // "aabb" leaves "ab".
        pos = result.find(pattern, pos);
    }
    return result;
}

int32_t TextToInt(const std::wstring& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // At least one digit must follow the optional sign, so "-" and "abc" give 0, while "12abc"
    // gives 12.
    if (i >= n || text[i] < L'0' || text[i] > L'9') {
        return 0;
    }
    long long value = 0;
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The bound is one above INT32_MAX so that the digits of -2147483648 get through. Testing
        // after each digit also keeps value from overflowing, however long the text is.
        if (value > static_cast<long long>(INT32_MAX) + 1) {
            return 0;  // out of range: the extraction fails
        }
    }
    if (negative) {
        value = -value;
    }
    // Catches the one value the loop lets through without a minus sign, 2147483648.
    if (value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

std::vector<std::wstring> Split(wchar_t delimiter, const std::wstring& text) {
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t match = text.find(delimiter, start);
        if (match == std::wstring::npos) {
            break;
        }
        pieces.push_back(text.substr(start, match - start));
        start = match + 1;
    }
    // Adds the rest only if there is some: "a,,b," gives "a", "" and "b", and an empty text gives
    // no pieces.
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

namespace {
const char kHexDigits[] = "0123456789abcdef";
// Windows' wchar_t holds UTF-16 code units; elsewhere it holds whole code points.
constexpr bool kUtf16Wide = sizeof(wchar_t) == 2;
}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::wstring BytesToHex(const uint8_t (&bytes)[16]) {
    std::wstring out;
    out.reserve(32);
    for (uint8_t b : bytes) {
        out += static_cast<wchar_t>(kHexDigits[b >> 4]);
        out += static_cast<wchar_t>(kHexDigits[b & 0x0F]);
    }
    return out;
}

std::wstring QueryValue(const std::wstring& key, const std::wstring& address) {
    const std::wstring needle = key + L"=";
    const std::size_t pos = address.find(needle);
    if (pos == std::wstring::npos) {
        return std::wstring();
    }
    const std::size_t begin = pos + needle.size();
    const std::size_t end = address.find(L'&', begin);
    // Without a following '&' the value runs to the end: key "b" in "x?a=1&b=22" matches at 6,
    // begins at 8 and yields "22".
    return address.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

std::string ByteToHex(uint8_t byte) {
    std::string out(2, '0');
    out[0] = kHexDigits[byte >> 4];
    out[1] = kHexDigits[byte & 0x0F];
    return out;
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    // Three output bytes per input byte is the worst case, so the string does not grow again.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // char may be signed; without the cast, bytes from 0x80 up could turn negative in the
        // range tests.
        const auto b = static_cast<unsigned char>(ch);
        // Everything else is escaped, including '-', '_', '.' and '/'; a space becomes "%20", not
        // '+'.
        const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                           (b >= 'a' && b <= 'z') || b == '~' || b == '!' || b == '*' || b == '(' ||
                           b == ')' || b == '\'';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += ByteToHex(b);
        }
    }
    return out;
}

std::wstring PercentEncodeNonAscii(const std::wstring& address) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(address.size());
    const std::size_t n = address.size();
    std::size_t i = 0;
    while (i < n) {
        if (static_cast<uint32_t>(address[i]) < 0x80) {
            out += address[i++];
            continue;
        }
        // A whole run of other characters at once, so that a surrogate pair (Windows) stays
        // one character.
        const std::size_t start = i;
        while (i < n && static_cast<uint32_t>(address[i]) >= 0x80) {
            ++i;
        }
        // The run is converted as a whole and each resulting byte is escaped: U+00E9 becomes C3 A9
        // and so "%C3%A9".
        for (char ch : WideToUtf8(address.substr(start, i - start))) {
            const auto b = static_cast<unsigned char>(ch);
            out += L'%';
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0F];
        }
    }
    return out;
}

uint8_t HexPairToByte(char high, char low) {
    const int h = HexDigitValue(high);
    const int l = HexDigitValue(low);
    // A character that is not a hexadecimal digit counts as 0, so '4' and 'g' give 0x40. UrlDecode
    // checks both digits first and never gets that far.
    return static_cast<uint8_t>((h < 0 ? 0 : h) * 16 + (l < 0 ? 0 : l));
}

std::string UrlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '+') {
            // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it
            // stands.
            out += ' ';
        } else if (ch == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexPairToByte(text[i + 1], text[i + 2]));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto cp = static_cast<uint32_t>(text[i]);
        if constexpr (kUtf16Wide) {
            cp &= 0xFFFF;
            // A high surrogate followed by a low one is one code point beyond U+FFFF.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
                const auto low = static_cast<uint32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600. The extra step of i consumes the low half.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Lone surrogates and values beyond Unicode cannot be written as UTF-8.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // The lead byte carries the top bits and each following byte six more: U+00E9 gives
            // 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        std::size_t extra = 0;
        // Smallest code point that needs this sequence length; it exposes overlong forms such as
        // C0 80, which decodes to 0, below 0x80.
        uint32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            extra = 1;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            extra = 2;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            // A continuation byte with no lead byte before it, or a byte from 0xF8 up, cannot
            // start a sequence.
            out += L'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= n) {
                ok = false;
                break;
            }
            const auto bk = static_cast<unsigned char>(text[i + k]);
            if ((bk & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (bk & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += L'\uFFFD';
            // Only the lead byte is dropped and the next byte is examined afresh, so valid text
            // after a broken sequence survives: E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        if (kUtf16Wide && cp >= 0x10000) {
            // Reverses the pairing in WideToUtf8: 0x1F600 leaves 0xF600, whose upper ten bits give
            // D83D and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}
