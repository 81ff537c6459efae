// The demo installer: tells how it was started and exits. It writes, on standard error, lines
// that begin with "demo-installer: ": its argv[0], its working folder, its environment (one line
// a variable), its open descriptors, and last the user id it ran as with its arguments.
//
// Like many installers it also appends that last line to "demo-installer.log" beside $0 when
// argv[0] names a folder: an installer started with a path the user chose would write there.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

extern char** environ;

namespace {

std::string OpenDescriptors() {
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        list += (list.empty() ? "" : ",") + std::string(entry->d_name);
    }
    closedir(dir);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string argv0 = argc > 0 ? argv[0] : "";
    char cwd[PATH_MAX] = "?";
    if (getcwd(cwd, sizeof(cwd)) == nullptr) {
        cwd[0] = '?';
        cwd[1] = '\0';
    }
    std::string record = "uid=" + std::to_string(geteuid()) +
                         " time=" + std::to_string(static_cast<long long>(std::time(nullptr))) +
                         " args=";
    for (int i = 1; i < argc; ++i) {
        record += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    std::fprintf(stderr, "demo-installer: argv0=%s\n", argv0.c_str());
    std::fprintf(stderr, "demo-installer: cwd=%s\n", cwd);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::fprintf(stderr, "demo-installer: env %s\n", *e);
    }
    std::fprintf(stderr, "demo-installer: fds=%s\n", OpenDescriptors().c_str());
    std::fprintf(stderr, "demo-installer: %s\n", record.c_str());
    std::fflush(stderr);

    const std::size_t slash = argv0.rfind('/');
    if (slash == std::string::npos) {
        return 0;
    }
    const std::string dir = slash == 0 ? "/" : argv0.substr(0, slash);
    FILE* log = std::fopen((dir + "/demo-installer.log").c_str(), "a");
    if (log == nullptr) {
        return 0;
    }
    std::fprintf(log, "%s\n", record.c_str());
    std::fclose(log);
    return 0;
}
