// Output files of transfers on POSIX: created with O_EXCL | O_NOFOLLOW, or reopened without
// following a link and checked through the open descriptor before they are emptied.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/transfer_file.h"
#include "util/text.h"

namespace platform::transfer_file {
namespace {

class Output final : public IOutput {
public:
    explicit Output(int fd) : m_fd(fd) {}
    ~Output() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool Write(const uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool Close() override {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int m_fd;
};

// An existing name: usable only as a plain file of the caller's own with no other name.
int ReopenOwn(const char* path) {
    // Non-blocking, so that a pipe planted under the name cannot hold the worker.
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1 || ::ftruncate(fd, 0) != 0 ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<IOutput> Create(const std::wstring& path) {
    const std::string name = WideToUtf8(path);
    if (name.empty()) {
        return nullptr;
    }
    // The name may come and go between the two opens; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        int fd = ::open(name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            fd = ReopenOwn(name.c_str());
            if (fd < 0 && errno == ENOENT) {
                continue;
            }
        }
        if (fd < 0) {
            return nullptr;
        }
        return std::make_unique<Output>(fd);
    }
    return nullptr;
}

bool RemoveOwn(const std::wstring& path) {
    const std::string name = WideToUtf8(path);
    struct stat st {};
    if (name.empty() || ::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return false;
    }
    return ::unlink(name.c_str()) == 0;
}

}  // namespace platform::transfer_file
