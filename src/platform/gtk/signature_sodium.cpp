// Installer signature check with libsodium: Ed25519ph over the magic, the signed version and the
// content; the trailer at the end of the file.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/gtk/signature_descriptor.h"
#include "platform/signature.h"
#include "util/text.h"

namespace platform::signature {
namespace {

// Decides whether an installer carries a valid signature by the given publisher key, and hands
// back its signed version only then. VerifyFile opens the path and passes the descriptor to
// VerifyDescriptor, which reads the trailer from the end of the file, checks its magic and version
// field, then feeds magic, field and content to libsodium in that order. The hex key must decode
// to exactly the key length, so a short, long or non-hex one fails before the file is read.
bool ParseKey(const std::string& hex, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    size_t length = 0;
    return hex.size() == 2 * crypto_sign_PUBLICKEYBYTES &&
           sodium_hex2bin(key, sizeof(key), hex.data(), hex.size(), nullptr, &length, nullptr) ==
               0 &&
           length == sizeof(key);
}

// Reads exactly size bytes at offset; false on an error or a file that ended early.
bool ReadAt(int fd, unsigned char* data, size_t size, off_t offset) {
    // pread may return less than asked, so the loop moves on by what it got; 0 with bytes still
    // wanted means the file ended early.
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The version text of a 32-byte field: printable characters, then only NUL bytes.
bool ParseVersionField(const unsigned char* field, std::string& version) {
    size_t length = 0;
    while (length < kVersionBytes && field[length] != 0) {
        ++length;
    }
    // With the text 1.2 the length is 3 and the other 29 bytes must be NUL; a field filled to its
    // last byte has no NUL and passes this loop. An all-NUL field gives an empty text, which
    // IsSignableVersion refuses.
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
        // Bytes from 0x80 up are refused whether char is signed (they are negative then) or
        // unsigned.
        if (c <= 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

std::string VersionField(const std::string& version) {
    // Longer text is cut here, so a version should pass IsSignableVersion first if
    // ParseVersionField is to give it back unchanged.
    std::string field = version.substr(0, kVersionBytes);
    field.resize(kVersionBytes, '\0');
    return field;
}

bool VerifyDescriptor(int fd, const std::string& publisherKeyHex, std::string& version) {
    version.clear();
    if (sodium_init() < 0) {
        return false;
    }
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    struct stat st {};
    if (!ParseKey(publisherKeyHex, key) || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(kTrailerBytes)) {
        return false;
    }
    const off_t content = st.st_size - static_cast<off_t>(kTrailerBytes);
    unsigned char trailer[kTrailerBytes];
    if (!ReadAt(fd, trailer, sizeof(trailer), content)) {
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
    std::vector<unsigned char> buffer(64 * 1024);
    // Content of 150000 bytes goes in as 65536, 65536 and 18928; a file that is nothing but the
    // trailer skips the loop.
    for (off_t at = 0; at < content;) {
        const size_t want =
            static_cast<size_t>(std::min<off_t>(content - at, static_cast<off_t>(buffer.size())));
        if (!ReadAt(fd, buffer.data(), want, at)) {
            return false;
        }
        crypto_sign_update(&state, buffer.data(), want);
        at += static_cast<off_t>(want);
    }
    // A file that grew or shrank while it was read is not the file whose trailer was checked.
    struct stat after {};
    if (fstat(fd, &after) != 0 || after.st_size != st.st_size ||
        crypto_sign_final_verify(&state, signature, key) != 0) {
        return false;
    }
    version = signedVersion;
    return true;
}

bool VerifyFile(const std::wstring& path, const std::string& publisherKeyHex,
                std::string& version) {
    version.clear();
    // O_NONBLOCK keeps a FIFO from blocking the open, and the S_ISREG test then rejects it;
    // O_NOFOLLOW refuses a symbolic link as the last path component.
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool ok = VerifyDescriptor(fd, publisherKeyHex, version);
    close(fd);
    return ok;
}

}  // namespace platform::signature
