// Port: is a downloaded installer signed by the publisher the client trusts, and for which
// version?
//
// A signed file is its content followed by a 104-byte trailer (docs/SIGNATURE.md):
//   64 bytes  Ed25519ph signature (libsodium's multi-part crypto_sign)
//   32 bytes  the version the file was signed for: dotted ASCII text padded with NUL bytes
//    8 bytes  "BRSIGv2\n"
// The signature covers the 8 magic bytes, then the 32 version bytes, then the content, so a
// signature made for one version cannot be carried over to another. The earlier trailer
// "BRSIGv1\n" (content only, no version) is refused. The trusted publisher is an Ed25519 public
// key given as 64 hexadecimal digits.
//
// On Windows (platform/win32/signature_win32.cpp) the file carries an Authenticode signature
// instead: the publisher text is the signing certificate's SHA-256 thumbprint and subject
// (platform/win32/authenticode_publisher.h), and the signed version is the file's FileVersion.
#pragma once

#include <cstddef>
#include <string>

namespace platform::signature {

inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr std::size_t kVersionBytes = 32;
inline constexpr std::size_t kMagicBytes = 8;
inline constexpr const char kTrailerMagic[] = "BRSIGv2\n";  // 8 bytes, no terminator stored
inline constexpr std::size_t kTrailerBytes = kSignatureBytes + kVersionBytes + kMagicBytes;

// A version text that can be signed: 1 to 32 printable ASCII characters without blanks.
bool IsSignableVersion(const std::string& version);

// The 32-byte version field of a trailer for version (which must be signable).
std::string VersionField(const std::string& version);

// True only when the file ends with a trailer of this format whose signature of everything
// else verifies under publisherKeyHex; version then holds the signed version text. A missing
// file, a short file, an old or damaged trailer or a bad key gives false and an empty version.
bool VerifyFile(const std::wstring& path, const std::string& publisherKeyHex, std::string& version);

}  // namespace platform::signature
