// The trusted publisher of the Windows client: the certificate that must have signed an
// installer's Authenticode signature, named by its SHA-256 thumbprint and its subject.
//
// The setting is one text: 64 hexadecimal digits (the thumbprint, either case), one space, and
// the subject as Windows writes it for people, without quotes: its parts from the last to the
// first, "CN=Orlo Demo Publisher, O=Orlo", as the certificate's details show it (CertNameToStrW
// with CERT_X500_NAME_STR, CERT_NAME_STR_REVERSE_FLAG and CERT_NAME_STR_NO_QUOTING_FLAG). Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::win32 {

struct TrustedPublisher {
    std::array<uint8_t, 32> thumbprint{};
    std::wstring subject;
};

// The setting's parts; nothing for a text of another form (no subject, a thumbprint of
// another length or with other characters, a NUL or control character in the subject).
std::optional<TrustedPublisher> ParseTrustedPublisher(const std::string& setting);

// Whether a signer's certificate (its SHA-256 thumbprint and subject) is the trusted publisher:
// both must be equal, the subject exactly.
bool IsTrustedSigner(const TrustedPublisher& trusted, const std::array<uint8_t, 32>& thumbprint,
                     const std::wstring& subject);

}  // namespace platform::win32
