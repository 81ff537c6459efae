// The ini module's file side over POSIX calls: flock for the lock, rename for the atomic
// replace, the mode bits and access(2) for the read-only check.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "platform/common/profile_file.h"
#include "util/text.h"

namespace platform::profile::file {
namespace {

// Symbolic links followed from a settings path to the file itself.
constexpr int kMaxLinks = 40;

// Reads a whole regular file; with noFollow a symbolic link in its place is unreadable. Opened
// without blocking, so that a pipe or device under the name is refused at once.
ReadResult ReadFile(const std::string& path, std::string& bytes, bool noFollow, struct stat* info) {
    bytes.clear();
    const int fd = open(path.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
        close(fd);
        return ReadResult::Unreadable;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    if (info != nullptr) {
        *info = st;
    }
    return ReadResult::Ok;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new temporary file beside path (mode 0600, never an existing name or a link).
int CreateTemp(const std::string& path, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + "." + NewTempSuffix();
        const int fd =
            open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The lock's record: a thread may take it again while it holds it.
struct HeldLock {
    int fd = -1;
    int depth = 0;
    pid_t owner = 0;  // a child made by fork inherits the record, not the lock
};

std::map<std::string, HeldLock>& HeldLocks() {
    thread_local std::map<std::string, HeldLock> held;
    return held;
}

}  // namespace

// Symbolic links are followed, a relative link from the folder it lies in.
std::string Resolve(const std::wstring& widePath) {
    std::string path = WideToUtf8(widePath);
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
            return std::string();
        }
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
    }
    return std::string();
}

ReadResult Read(const std::string& file, std::string& bytes) {
    return ReadFile(file, bytes, false, nullptr);
}

// A file this process may not write, or that nobody may write, is read-only: its write fails,
// as the profile functions fail on a file with the read-only attribute (root included).
ReadResult ReadForWrite(const std::string& file, std::string& bytes, bool& readOnly, Kept& kept) {
    struct stat st {};
    const ReadResult result = ReadFile(file, bytes, true, &st);
    readOnly = false;
    if (result == ReadResult::Ok) {
        readOnly =
            (st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0;
        kept.mode = st.st_mode & 07777;
        kept.owner = st.st_uid;
        kept.group = st.st_gid;
    }
    return result;
}

bool Replace(const std::string& file, const std::string& bytes, const Kept* old) {
    // A new settings file is the user's alone; an existing one keeps its mode.
    const mode_t mode = old != nullptr ? static_cast<mode_t>(old->mode) : 0600;
    std::string tmp;
    const int fd = CreateTemp(file, tmp);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A file of another user that root rewrites stays that user's file.
    if (ok && old != nullptr && geteuid() == 0 && (old->owner != 0 || old->group != 0)) {
        ok = fchown(fd, old->owner, old->group) == 0;
    }
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Only regular files of this user are touched.
void RemoveStaleTemps(const std::string& file) {
    const std::string dirPath = DirectoryOf(file);
    const std::string base = BaseName(file);
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        return;
    }
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempNameOf(entry->d_name, base)) {
            continue;
        }
        struct stat st {};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid()) {
            unlinkat(dirFd, entry->d_name, 0);
        }
    }
    closedir(dir);
}

bool AcquireLock(const std::string& file) {
    if (file.empty()) {
        return false;
    }
    auto& held = HeldLocks();
    if (auto it = held.find(file); it != held.end()) {
        if (it->second.owner == getpid()) {
            ++it->second.depth;
            return true;
        }
        close(it->second.fd);  // the parent's descriptor: closing this copy leaves its lock
        held.erase(it);
    }
    const std::string lockPath = file + ".lock";
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
    if (fd < 0 && errno == EACCES) {
        fd = open(lockPath.c_str(), O_RDONLY | kFlags);  // another user's lock
    }
    if (fd < 0) {
        return false;
    }
    // Only a regular file is a lock: a pipe or device planted under the name is refused.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) {
        fchmod(fd, st.st_mode & 07700);
    }
    // Polled rather than blocking, so that a process stopped while holding the lock costs a
    // bounded wait and a failed write, never a hang.
    const auto deadline = std::chrono::steady_clock::now() + LockWait();
    auto pause = std::chrono::microseconds(200);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    held[file] = HeldLock{fd, 1, getpid()};
    return true;
}

void ReleaseLock(const std::string& file) {
    auto& held = HeldLocks();
    auto it = held.find(file);
    if (it == held.end() || it->second.owner != getpid() || --it->second.depth > 0) {
        return;
    }
    close(it->second.fd);  // closing the only descriptor releases the flock
    held.erase(it);
}

}  // namespace platform::profile::file
