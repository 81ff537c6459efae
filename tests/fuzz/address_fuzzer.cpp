// The address splitter, the web-address test the navigation rules stand on, and the
// request-target and header encoders of the transfer worker.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "net/http_address.h"
#include "util/address.h"
#include "util/text.h"

namespace {

// Accepts 0x21 to 0x7E, so a space fails too. Bytes from 0x80 up fail whether char is signed
// (negative, caught by the first test) or unsigned (caught by the second). An empty string passes.
bool Printable(const std::string& s) {
    for (char c : s) {
        if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

// Content-Length read the slow, obvious way.
bool ReferenceLength(const std::string& text, uint32_t& length) {
    // Blanks and tabs around the number are allowed; text with nothing else in it, or empty, is no
    // length.
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return false;
    }
    const size_t end = text.find_last_not_of(" \t") + 1;
    const std::string digits = text.substr(begin, end - begin);
    // A sign or an inner blank fails here, as in "+5" or "1 2".
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // Leading zeros go first, so that the digit count bounds the value: "0004294967295" is
    // accepted, "4294967296" refused. Two strings of ten digits compare as text just as they do as
    // numbers, and stoull cannot overflow on what is left.
    const size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (significant.size() > 10 || (significant.size() == 10 && significant > "4294967295")) {
        return false;
    }
    length = static_cast<uint32_t>(std::stoull(significant));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Taken first, because the address uses up all the remaining bytes.
    const std::string lengthText = in.ConsumeRandomLengthString(32);
    const std::wstring url = Utf8ToWide(in.ConsumeRemainingBytesAsString());

    transfer::UrlParts parts;
    if (transfer::SplitUrl(url, parts)) {
        FUZZ_CHECK(!parts.scheme.empty() && !parts.host.empty() && parts.port != 0);
        FUZZ_CHECK(parts.host.size() <= transfer::MAX_HOST_CHARS &&
                   parts.urlPath.size() <= transfer::MAX_URL_PATH_CHARS &&
                   parts.userName.size() <= transfer::MAX_CREDENTIAL_CHARS &&
                   parts.password.size() <= transfer::MAX_CREDENTIAL_CHARS);
        // The 3 is for "://". The scheme must come back spelled as it was in the input.
        FUZZ_CHECK(url.compare(0, parts.scheme.size() + 3, parts.scheme + L"://") == 0);
        // The path must be the unchanged tail of the address. The size test comes first, as the
        // subtraction would otherwise wrap and compare would throw.
        FUZZ_CHECK(
            url.size() >= parts.urlPath.size() &&
            url.compare(url.size() - parts.urlPath.size(), std::wstring::npos, parts.urlPath) == 0);
        FUZZ_CHECK(parts.urlPath.empty() || parts.urlPath.find_first_of(L"/?#") == 0);
        FUZZ_CHECK(parts.host.find_first_of(L"/?#@") == std::wstring::npos);
        // The path may be empty or begin with '?' or '#', yet the target must still begin with a
        // slash and carry no fragment.
        const std::string target = transfer::RequestTarget(parts.urlPath);
        FUZZ_CHECK(!target.empty() && target.front() == '/');
        FUZZ_CHECK(Printable(target) && target.find('#') == std::string::npos);
    }
    AddressParts split;
    if (SplitWebAddress(url, split)) {
        // The splitter may keep the scheme's capitals, so it is lowered before the comparison.
        const std::wstring scheme = LowerAscii(split.scheme);
        FUZZ_CHECK(scheme == L"http" || scheme == L"https");
        FUZZ_CHECK(split.host.find_first_of(L"\\% /?#@") == std::wstring::npos);
        const std::wstring rest = split.Rest();
        FUZZ_CHECK(url.size() >= rest.size() &&
                   url.compare(url.size() - rest.size(), std::wstring::npos, rest) == 0);
        // An address is on its own host and port, and on no host with one more label.
        if (split.host.find(L':') == std::wstring::npos) {
            // For host h and port 80 the address must match "h:80" and must not match "x.h:80".
            const std::wstring port = split.portText.empty() ? L"" : L":" + split.portText;
            FUZZ_CHECK(IsOnHost(split, split.host + port));
            FUZZ_CHECK(!IsOnHost(split, L"x." + split.host + port));
        }
        std::wstring value;
        // The value must be strictly shorter than the query, which also holds the parameter's
        // name, and must stop at the next '&'.
        if (FindQueryParameter(split.query, L"forward", value)) {
            FUZZ_CHECK(value.size() < split.query.size() && value.find(L'&') == std::wstring::npos);
        }
    }
    // The encoders get the whole raw input here, including text that both splitters refuse.
    FUZZ_CHECK(Printable(transfer::RequestTarget(url)));
    FUZZ_CHECK(Printable(transfer::EncodeForHeader(url)));
    const std::wstring segment = transfer::LastSegment(url);
    FUZZ_CHECK(segment.find(L'/') == std::wstring::npos && segment.size() <= url.size());
    (void)transfer::HasControlCharacters(url);

    uint32_t length = 0;
    uint32_t expected = 0;
    const bool parsed = transfer::ParseContentLength(lengthText, length);
    // The verdicts are compared before the values, since expected is filled in only when the
    // reference accepts the text.
    FUZZ_CHECK(parsed == ReferenceLength(lengthText, expected));
    FUZZ_CHECK(!parsed || length == expected);
    return 0;
}
