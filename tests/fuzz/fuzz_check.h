// What the fuzz targets share: a check that stops the run with a message when a property does not
// hold, and a private scratch folder for targets that work on files.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

namespace fuzz {

// A folder of this process for the files a target works on: in memory (/dev/shm) where there is
// one, since the ini module syncs every write to the disk; removed when the run ends normally.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string parent = access("/dev/shm", W_OK) == 0      ? "/dev/shm"
                             : base != nullptr && *base != '\0' ? base
                                                                : "/tmp";
        std::string tmpl = parent + "/brisel-fuzz-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        return tmpl;
    }();
    static const bool cleaned = [] {
        std::atexit([] {
            if (DIR* d = opendir(ScratchDir().c_str())) {
                while (const dirent* e = readdir(d)) {
                    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) {
                        unlinkat(dirfd(d), e->d_name, 0);
                    }
                }
                closedir(d);
            }
            rmdir(ScratchDir().c_str());
        });
        return true;
    }();
    (void)cleaned;
    return dir;
}

inline void PutFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace fuzz
