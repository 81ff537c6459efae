// Port: is a downloaded installer signed by the publisher the client trusts?
//
// A signed file is its content followed by a 72-byte trailer: the 64-byte Ed25519ph signature
// (libsodium's multi-part crypto_sign) of the content, then the 8 bytes "BRSIGv1\n". The
// trusted publisher is an Ed25519 public key given as 64 hexadecimal digits.
#pragma once

#include <string>

namespace platform::signature {

inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr const char kTrailerMagic[] = "BRSIGv1\n";  // 8 bytes, no terminator stored
inline constexpr std::size_t kTrailerBytes = kSignatureBytes + 8;

// True only when the file ends with a trailer whose signature of everything before it verifies
// under publisherKeyHex. A missing file, a short file, a bad trailer or a bad key gives false.
bool VerifyFile(const std::wstring& path, const std::string& publisherKeyHex);

}  // namespace platform::signature
