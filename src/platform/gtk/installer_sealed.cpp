// Starting a verified installer from a sealed private copy (a memfd), directly or as root
// through pkexec and the elevation helper.
#include <fcntl.h>
#include <glib.h>
#include <linux/close_range.h>
#include <linux/magic.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <brisel_build_config.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/installer.h"
#include "platform/linux/signature_descriptor.h"
#include "platform/signature.h"
#include "util/text.h"

namespace platform::installer {
namespace {

// An installer larger than the client downloads is not copied either (the copy lives in memory
// while it runs).
constexpr off_t kMaxInstallerBytes = static_cast<off_t>(build_config::kMaxInstallerBytes);

// Kernel headers older than the executable-memfd flags (Debian 12's) lack them; the kernel
// answers EINVAL to a flag it does not know.
#ifndef MFD_NOEXEC_SEAL
#define MFD_NOEXEC_SEAL 0x0008U
#endif
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// The name the installer sees as its argv[0]: fixed, with no folder, so nothing the user picked
// reaches it (an installer that writes beside $0 writes in its working folder, "/").
constexpr char kInstallerArgv0[] = "KopaBriselUpgrade";
constexpr char kInstallerPath[] =
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Pseudo file systems of the kernel: their "regular files" are views of kernel state (reading
// /proc/kmsg takes the kernel's messages away), never a downloaded installer.
#ifndef CGROUP2_SUPER_MAGIC
#define CGROUP2_SUPER_MAGIC 0x63677270
#endif
#ifndef NSFS_MAGIC
#define NSFS_MAGIC 0x6e736673
#endif
bool IsPseudoFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
        case BPF_FS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case BINFMTFS_MAGIC:
        case NSFS_MAGIC:
        case 0x62656570:  // configfs
        case 0x65735543:  // fusectl
        case 0x19800202:  // mqueue
        case 0x67596969:  // rpc_pipefs
            return true;
        default:
            return false;
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// The file at path, opened once for reading: no link followed, nothing but a regular file
// (a FIFO or a device is not even opened) on an ordinary file system, the opened file the one
// that was looked at, and not larger than a copy may be.
int OpenRegular(const std::string& path) {
    struct stat before {};
    if (lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino || st.st_size > kMaxInstallerBytes) {
        close(fd);
        return -1;
    }
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0 || IsPseudoFileSystem(static_cast<long>(fs.f_type))) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A memfd that may be run. An executable one is asked for first: a kernel set to seal memfds
// against execution (vm.memfd_noexec 1) still gives one then. A kernel that does not know the
// flag (EINVAL) runs any memfd. A kernel that allows none (vm.memfd_noexec 2) is said once on
// standard error: the upgrade cannot start on this system, and nothing else would tell why.
int NewMemfd() {
    const int fd = memfd_create("KopaBriselUpgrade", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd >= 0) {
        return fd;
    }
    if (errno == EINVAL) {
        return memfd_create("KopaBriselUpgrade", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    }
    if (errno != EACCES && errno != EPERM) {
        return -1;  // out of descriptors or memory: a failure like any other
    }
    std::fputs(
        "brisel: the kernel allows no executable sealed copy of the installer "
        "(vm.memfd_noexec); the upgrade is not started\n",
        stderr);
    return -1;
}

// A private copy of everything source holds, sealed against any change and reopened read-only
// (a file open for writing cannot be run). -1 when it cannot be made.
int SealedCopy(int source) {
    Fd copy(NewMemfd());
    if (copy.Get() < 0) {
        return -1;
    }
    std::vector<char> buffer(256 * 1024);
    off_t total = 0;
    for (;;) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += n;
        if (total > kMaxInstallerBytes || !WriteAll(copy.Get(), buffer.data(), n)) {
            return -1;
        }
    }
    if (fchmod(copy.Get(), 0500) != 0 ||
        fcntl(copy.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
            0) {
        return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(copy.Get());
    return open(self.c_str(), O_RDONLY | O_CLOEXEC);
}

// The environment of the installer, who runs as root: a small one of its own, nothing of the
// user's (no variable the user set can steer a root process).
std::vector<std::string> RootEnvironment() {
    std::string home = "/";
    std::string name = "root";
    const uid_t uid = geteuid();
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        if (found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
        if (found->pw_name != nullptr && found->pw_name[0] != '\0') {
            name = found->pw_name;
        }
    }
    return {kInstallerPath, "HOME=" + home, "USER=" + name, "LOGNAME=" + name, "LANG=C.UTF-8"};
}

// The environment that pkexec is started with: the client's, without the compositing switch
// that the embedded browsers set for this process only (pkexec makes its own for the helper).
gchar** InstallerEnvironment() {
    gchar** env = g_get_environ();
    if (g_environ_getenv(env, "BRISEL_OWN_COMPOSITING_SETTING") != nullptr) {
        env = g_environ_unsetenv(env, "WEBKIT_DISABLE_COMPOSITING_MODE");
        env = g_environ_unsetenv(env, "BRISEL_OWN_COMPOSITING_SETTING");
    }
    return env;
}

// True when the copy is a script ("#!"): its interpreter reads it by its path, so it must stay
// open in the child.
bool IsScript(int fd) {
    char magic[2] = {};
    return pread(fd, magic, sizeof(magic), 0) == 2 && magic[0] == '#' && magic[1] == '!';
}

// The child's side of StartDescriptor, between fork and exec: only async-signal-safe calls.
// Standard input from devNull; descriptors 0 to 2 kept and every other one closed as the
// installer starts (close-on-exec); a script's copy kept as descriptor 3.
[[noreturn]] void ExecInstaller(int fd, bool script, int devNull, int report, char* const* argv,
                                char* const* envp) {
    // Nothing of the client's signal state either: no blocked signal, SIGPIPE as usual.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction normal {};
    normal.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &normal, nullptr);
    int error = 0;
    if (dup2(devNull, 0) < 0 || chdir("/") != 0) {
        error = errno;
    } else if (script) {
        // dup2 onto itself keeps close-on-exec: the flag is cleared by itself then.
        if ((fd == 3 ? fcntl(3, F_SETFD, 0) : dup2(fd, 3)) < 0 ||
            syscall(SYS_close_range, 4U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            error = errno;
        } else {
            execve("/proc/self/fd/3", argv, envp);
            error = errno;
        }
    } else if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        error = errno;
    } else {
        syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH);
        error = errno;
    }
    ssize_t ignored = write(report, &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

// Starts the sealed copy open at fd with a fixed argv[0] and the arguments, in "/", with the
// root environment and nothing open but descriptors 0 to 2 (standard input from /dev/null). A
// program is run from the copy's descriptor itself; a script keeps its own read-only copy as
// descriptor 3, the path its interpreter is given. An intermediate child leaves nothing to
// reap; true once the installer's exec has succeeded.
bool StartDescriptor(int fd, const std::vector<std::wstring>& arguments) {
    const bool script = IsScript(fd);
    std::vector<std::string> argv = {kInstallerArgv0};
    for (const std::wstring& a : arguments) {
        argv.push_back(WideToUtf8(a));
    }
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> environment = RootEnvironment();
    std::vector<char*> env;
    for (std::string& e : environment) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);

    Fd devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
    int pipeFds[2] = {-1, -1};
    if (devNull.Get() < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    const pid_t middle = fork();
    if (middle < 0) {
        return false;
    }
    if (middle == 0) {
        const pid_t child = fork();
        if (child == 0) {
            ExecInstaller(fd, script, devNull.Get(), writeEnd.Get(), args.data(), env.data());
        }
        _exit(child < 0 ? 1 : 0);
    }
    writeEnd.Reset();
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(middle, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != middle || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    // The pipe closes unread when the exec succeeded; the child's errno arrives when it failed.
    int error = 0;
    ssize_t n = 0;
    do {
        n = read(readEnd.Get(), &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

std::string ProgramFolder() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return {};
    }
    self[n] = '\0';
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}

// Root-owned and writable by no one else; folders with the sticky bit do not count as safe.
bool OnlyRootWrites(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder above the helper: root's and writable by no one else, or root's with the sticky bit
// (as /tmp), where others may add entries but never remove or rename root's.
bool OnlyRootReplaces(const struct stat& st) {
    return OnlyRootWrites(st) || (st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0);
}

}  // namespace

StartResult StartVerified(const std::wstring& path, const std::string& publisherKeyHex,
                          const AcceptVersion& accept, const std::vector<std::wstring>& arguments,
                          std::string* signedVersion) {
    if (signedVersion != nullptr) {
        signedVersion->clear();
    }
    const std::string file = WideToUtf8(path);
    Fd original(OpenRegular(file));
    if (original.Get() < 0) {
        return StartResult::NotVerified;
    }
    Fd copy(SealedCopy(original.Get()));
    original.Reset();
    if (copy.Get() < 0) {
        return StartResult::Failed;
    }
    std::string version;
    if (!signature::VerifyDescriptor(copy.Get(), publisherKeyHex, version)) {
        return StartResult::NotVerified;
    }
    if (signedVersion != nullptr) {
        *signedVersion = version;
    }
    if (!accept || !accept(version)) {
        return StartResult::NotVerified;
    }
    return StartDescriptor(copy.Get(), arguments) ? StartResult::Started : StartResult::Failed;
}

StartResult StartVerifiedElevated(const std::wstring& helper, const std::wstring& path,
                                  const std::string& version) {
    if (helper.empty() || path.empty() || version.empty()) {
        return StartResult::Failed;
    }
    const std::string helperPath = WideToUtf8(helper);
    const std::string file = WideToUtf8(path);
    const char* args[] = {"pkexec", helperPath.c_str(), file.c_str(), version.c_str(), nullptr};
    // pkexec stays a direct child: it refuses to serve once its parent has ended, and its exit
    // status (the helper's, once it has replaced itself by it) tells how the start went.
    GPid pid = 0;
    gchar** env = InstallerEnvironment();
    GError* error = nullptr;
    const gboolean ok =
        g_spawn_async(nullptr, const_cast<gchar**>(args), env,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                               G_SPAWN_STDIN_FROM_DEV_NULL),
                      nullptr, nullptr, &pid, &error);
    g_strfreev(env);
    if (error != nullptr) {
        g_error_free(error);
    }
    if (ok == FALSE) {
        return StartResult::Failed;
    }
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    g_spawn_close_pid(pid);
    if (done != pid || !WIFEXITED(status)) {
        return StartResult::Failed;
    }
    switch (WEXITSTATUS(status)) {
        case kHelperStarted:
            return StartResult::Started;
        case kHelperNotVerified:
            return StartResult::NotVerified;
        case 126:  // the user dismissed the question
        case 127:  // not authorised, or it could not be asked
            return StartResult::Declined;
        default:
            return StartResult::Failed;
    }
}

StartResult StartVerifiedAsAdministrator(const std::wstring& path,
                                         const std::string& publisherKeyHex,
                                         const AcceptVersion& accept,
                                         const std::vector<std::wstring>& /*arguments*/,
                                         std::string* signedVersion) {
    if (signedVersion != nullptr) {
        signedVersion->clear();
    }
    // The user is asked only for a file that the helper would start: the helper is given the
    // version the file is signed for, and starts nothing signed for another.
    std::string version;
    if (!signature::VerifyFile(path, publisherKeyHex, version)) {
        return StartResult::NotVerified;
    }
    if (signedVersion != nullptr) {
        *signedVersion = version;
    }
    if (!accept || !accept(version)) {
        return StartResult::NotVerified;
    }
    return StartVerifiedElevated(FindElevationHelper(), path, version);
}

bool IsInstallerFile(const std::string& path) {
    Fd fd(OpenRegular(path));
    return fd.Get() >= 0;
}

bool IsOnlyRootWritable(const std::string& path) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !OnlyRootWrites(st)) {
        return false;
    }
    std::string folder = path;
    for (;;) {
        const size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat dir {};
        if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !OnlyRootReplaces(dir)) {
            return false;
        }
        if (folder == "/") {
            return true;
        }
    }
}

std::wstring FindElevationHelper() {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        return {};
    }
    for (const std::string& candidate :
         {folder + "/../libexec/brisel/brisel-upgrade-helper", folder + "/brisel-upgrade-helper"}) {
        char resolved[PATH_MAX];
        if (realpath(candidate.c_str(), resolved) != nullptr && IsOnlyRootWritable(resolved)) {
            return Utf8ToWide(resolved);
        }
    }
    return {};
}

}  // namespace platform::installer
