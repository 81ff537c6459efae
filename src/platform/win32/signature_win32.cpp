// Installer signature check on Windows: the same trailer as the Linux backend (one signing tool
// serves both), Ed25519ph over the magic, the signed version and the content, verified with
// libsodium (platform/common/signature_trailer.cpp), read from one open handle that nobody can
// write while it is held.
#include "platform/win32/signature_handle.h"

#include <algorithm>

#include "platform/common/signature_trailer.h"
#include "platform/signature.h"

namespace platform::signature {
namespace {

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

}  // namespace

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
    LONGLONG size = 0;
    if (!FileSize(file, size) || size < 0) {
        return false;
    }
    std::string signedVersion;
    const auto readAt = [file](unsigned char* data, size_t length, uint64_t offset) {
        return ReadAt(file, data, length, static_cast<LONGLONG>(offset));
    };
    if (!VerifyTrailer(static_cast<uint64_t>(size), readAt, publisherKeyHex, signedVersion)) {
        return false;
    }
    // Nobody can write the file while the handle is held; a size that changed all the same
    // (a file system that ignores share modes) fails as it does on Linux.
    LONGLONG after = 0;
    if (!FileSize(file, after) || after != size) {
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
