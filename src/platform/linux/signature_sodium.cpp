// Installer signature check on Linux: the trailer (platform/common/signature_trailer.cpp) read
// from one open descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/signature_trailer.h"
#include "platform/linux/signature_descriptor.h"
#include "platform/signature.h"
#include "util/text.h"

namespace platform::signature {
namespace {

// Reads exactly size bytes at offset; false on an error or a file that ended early.
bool ReadAt(int fd, unsigned char* data, size_t size, off_t offset) {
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

}  // namespace

bool VerifyDescriptor(int fd, const std::string& publisherKeyHex, std::string& version) {
    version.clear();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return false;
    }
    std::string signedVersion;
    const auto readAt = [fd](unsigned char* data, size_t size, uint64_t offset) {
        return ReadAt(fd, data, size, static_cast<off_t>(offset));
    };
    if (!VerifyTrailer(static_cast<uint64_t>(st.st_size), readAt, publisherKeyHex, signedVersion)) {
        return false;
    }
    // A file that grew or shrank while it was read is not the file whose trailer was checked.
    struct stat after {};
    if (fstat(fd, &after) != 0 || after.st_size != st.st_size) {
        return false;
    }
    version = signedVersion;
    return true;
}

bool VerifyFile(const std::wstring& path, const std::string& publisherKeyHex,
                std::string& version) {
    version.clear();
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool ok = VerifyDescriptor(fd, publisherKeyHex, version);
    close(fd);
    return ok;
}

}  // namespace platform::signature
