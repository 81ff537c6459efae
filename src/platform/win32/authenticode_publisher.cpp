// The trusted publisher setting of the Windows client (authenticode_publisher.h).
#include "platform/win32/authenticode_publisher.h"

#include "util/text.h"

namespace platform::win32 {

// Turns the publisher setting into a thumbprint and subject by fixed position, giving nothing at
// the first mismatch; IsTrustedSigner then compares a signer with that result.
std::optional<TrustedPublisher> ParseTrustedPublisher(const std::string& setting) {
    constexpr size_t kDigits = 64;
    // The shortest setting that passes is 66 bytes: 64 digits, the space and one byte of subject.
    if (setting.size() < kDigits + 2 || setting[kDigits] != ' ') {
        return std::nullopt;
    }
    TrustedPublisher publisher;
    for (size_t i = 0; i < kDigits; i += 2) {
        const int high = HexDigitValue(setting[i]);
        const int low = HexDigitValue(setting[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Two digits make one byte: "3f" at i = 2 stores 3 * 16 + 15 = 63 in thumbprint[1].
        publisher.thumbprint[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    publisher.subject = Utf8ToWide(setting.substr(kDigits + 1));
    for (const wchar_t c : publisher.subject) {
        // U+FFFD is Unicode's replacement character, the usual mark of undecodable bytes.
        if (c < 0x20 || c == 0x7f || c == 0xfffd) {
            return std::nullopt;
        }
    }
    if (publisher.subject.front() == L' ' || publisher.subject.back() == L' ') {
        return std::nullopt;
    }
    return publisher;
}

bool IsTrustedSigner(const TrustedPublisher& trusted, const std::array<uint8_t, 32>& thumbprint,
                     const std::wstring& subject) {
    // A default-constructed TrustedPublisher has an empty subject, so it matches no signer, even
    // one whose subject is empty too.
    return !trusted.subject.empty() && thumbprint == trusted.thumbprint &&
           subject == trusted.subject;
}

}  // namespace platform::win32
