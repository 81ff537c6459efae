// Installer signature check on Windows: the same trailer as the Linux backend (one signing tool
// serves both), Ed25519ph over the magic, the signed version and the content, verified with
// libsodium, read from one open handle that nobody can write while it is held.
#include "platform/win32/signature_handle.h"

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

// Reads exactly size bytes at offset; false on an error or a file that ended early.
bool ReadAt(::HANDLE file, unsigned char* data, size_t size, LONGLONG offset) {
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
        DWORD got = 0;
        if (!::ReadFile(file, data, want, &got, &at) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool FileSize(::HANDLE file, LONGLONG& size) {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file, &value)) {
        return false;
    }
    size = value.QuadPart;
    return true;
}

// The version text of a 32-byte field: printable characters, then only NUL bytes.
bool ParseVersionField(const unsigned char* field, std::string& version) {
    size_t length = 0;
    while (length < kVersionBytes && field[length] != 0) {
        ++length;
    }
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
        if (c <= 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

std::string VersionField(const std::string& version) {
    std::string field = version.substr(0, kVersionBytes);
    field.resize(kVersionBytes, '\0');
    return field;
}

::HANDLE OpenHeld(const std::wstring& path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) {
        return INVALID_HANDLE_VALUE;
    }
    const ::HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD notRegular =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & notRegular) != 0) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool VerifyHandle(::HANDLE file, const std::string& publisherKeyHex, std::string& version) {
    version.clear();
    if (sodium_init() < 0) {
        return false;
    }
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    LONGLONG size = 0;
    if (!ParseKey(publisherKeyHex, key) || !FileSize(file, size) ||
        size < static_cast<LONGLONG>(kTrailerBytes)) {
        return false;
    }
    const LONGLONG content = size - static_cast<LONGLONG>(kTrailerBytes);
    unsigned char trailer[kTrailerBytes];
    if (!ReadAt(file, trailer, sizeof(trailer), content)) {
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
    for (LONGLONG at = 0; at < content;) {
        const size_t want = static_cast<size_t>(
            std::min<LONGLONG>(content - at, static_cast<LONGLONG>(buffer.size())));
        if (!ReadAt(file, buffer.data(), want, at)) {
            return false;
        }
        crypto_sign_update(&state, buffer.data(), want);
        at += static_cast<LONGLONG>(want);
    }
    // Nobody can write the file while the handle is held; a size that changed all the same
    // (a file system that ignores share modes) fails as it does on Linux.
    LONGLONG after = 0;
    if (!FileSize(file, after) || after != size ||
        crypto_sign_final_verify(&state, signature, key) != 0) {
        return false;
    }
    version = signedVersion;
    return true;
}

bool VerifyFile(const std::wstring& path, const std::string& publisherKeyHex,
                std::string& version) {
    version.clear();
    const ::HANDLE file = OpenHeld(path);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = VerifyHandle(file, publisherKeyHex, version);
    ::CloseHandle(file);
    return ok;
}

}  // namespace platform::signature
