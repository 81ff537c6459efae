// The demo installer: records how it was started and exits. The record is one line appended
// to "demo-installer.log" beside the program: the user id it ran as and its arguments. The
// client runs a private copy of the downloaded file, so "beside the program" is the folder of
// argv[0], the path it was downloaded to; /proc/self/exe only when argv[0] names no folder.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    char self[PATH_MAX];
    const std::string argv0 = argc > 0 ? argv[0] : "";
    const ssize_t n = argv0.find('/') != std::string::npos
                          ? 0
                          : readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string dir = ".";
    if (argv0.find('/') != std::string::npos) {
        dir = argv0.substr(0, argv0.rfind('/'));
        if (dir.empty()) {
            dir = "/";
        }
    } else if (n > 0) {
        self[n] = '\0';
        dir = self;
        dir = dir.substr(0, dir.rfind('/'));
    }
    FILE* log = std::fopen((dir + "/demo-installer.log").c_str(), "a");
    if (log == nullptr) {
        return 1;
    }
    std::fprintf(log, "uid=%u time=%lld args=", static_cast<unsigned>(geteuid()),
                 static_cast<long long>(std::time(nullptr)));
    for (int i = 1; i < argc; ++i) {
        std::fprintf(log, "%s%s", i > 1 ? " " : "", argv[i]);
    }
    std::fprintf(log, "\n");
    std::fclose(log);
    return 0;
}
