/*
 * Checks the signed trailer at the end of a file and gives back the version text it carries.
 * VerifyTrailer reads the trailer first, laid out as signature, version field and magic, and turns
 * away a malformed one before hashing anything. It then feeds magic, version field and content to
 * libsodium's multi-part signing state in that order, which has to match the order used when
 * signing. The version reaches the caller only once the signature has verified.
 */
#include "platform/common/signature_trailer.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/signature.h"

namespace platform::signature {
namespace {

bool ParseKey(const std::string& hex, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    size_t length = 0;
    return hex.size() == 2 * crypto_sign_PUBLICKEYBYTES &&
           sodium_hex2bin(key, sizeof(key), hex.data(), hex.size(), nullptr, &length, nullptr) ==
               0 &&
           length == sizeof(key);
}

// The version text of a 32-byte field: printable characters, then only NUL bytes.
bool ParseVersionField(const unsigned char* field, std::string& version) {
    size_t length = 0;
    while (length < kVersionBytes && field[length] != 0) {
        ++length;
    }
    // Bytes after the first NUL must be NUL too, so "1.2", NUL, "x" is refused rather than read as
    // "1.2".
    for (size_t i = length; i < kVersionBytes; ++i) {
        if (field[i] != 0) {
            return false;
        }
    }
    version.assign(reinterpret_cast<const char*>(field), length);
    return IsSignableVersion(version);
}

}  // namespace

bool IsSignableVersion(const std::string& version) {
    if (version.empty() || version.size() > kVersionBytes) {
        return false;
    }
    for (const char c : version) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c <= 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

// Longer text is cut, not refused; IsSignableVersion does the refusing.
std::string VersionField(const std::string& version) {
    std::string field = version.substr(0, kVersionBytes);
    field.resize(kVersionBytes, '\0');
    return field;
}

bool VerifyTrailer(uint64_t fileSize, const ReadAtFunction& readAt,
                   const std::string& publisherKeyHex, std::string& version) {
    version.clear();
    if (sodium_init() < 0) {
        return false;
    }
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!ParseKey(publisherKeyHex, key) || fileSize < kTrailerBytes) {
        return false;
    }
    // Cannot wrap, as shorter files were refused above; a file that is all trailer has content 0
    // and skips the loop.
    const uint64_t content = fileSize - kTrailerBytes;
    unsigned char trailer[kTrailerBytes];
    if (!readAt(trailer, sizeof(trailer), content)) {
        return false;
    }
    const unsigned char* signature = trailer;
    const unsigned char* field = trailer + kSignatureBytes;
    const unsigned char* magic = field + kVersionBytes;
    std::string signedVersion;
    if (std::memcmp(magic, kTrailerMagic, kMagicBytes) != 0 ||
        !ParseVersionField(field, signedVersion)) {
        return false;
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, magic, kMagicBytes);
    crypto_sign_update(&state, field, kVersionBytes);
    std::vector<unsigned char> buffer(256 * 1024);
    for (uint64_t at = 0; at < content;) {
        // Content of 600 KiB is read as 256, 256 and 88 KiB.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(content - at, buffer.size()));
        if (!readAt(buffer.data(), want, at)) {
            return false;
        }
        crypto_sign_update(&state, buffer.data(), want);
        at += want;
    }
    if (crypto_sign_final_verify(&state, signature, key) != 0) {
        return false;
    }
    version = signedVersion;
    return true;
}

}  // namespace platform::signature
