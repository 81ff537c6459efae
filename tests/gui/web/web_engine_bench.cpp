// Start-up time and memory of one web view: the time from process start to the first commit
// of a page (served here, or the address given), and the proportional set size of this
// process with the web and network processes it started, once the page has completed.
//   web_engine_bench [address]
#include <dirent.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "test_http_server.h"
#include "web_test_host.h"

namespace {

// Takes the start time from field 22 of /proc/self/stat, which counts clock ticks since boot, and
// subtracts it from the boot clock. With 100 ticks a second, a start of 12345 means 123450 ms
// after boot, so the result is no finer than 10 ms.
double SinceProcessStartMs() {
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    // The process name in field 2 may hold blanks and brackets, so counting starts after the last
    // closing bracket. Skipping that and one blank leaves field 3 as the first one read.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long start = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            start = std::stoull(field);
        }
    }
    timespec now{};
    // CLOCK_BOOTTIME includes time spent suspended, as the kernel's start time does; a monotonic
    // clock would be off after a suspend.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - start * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int ParentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    // A process that ended since /proc was listed leaves no text to read. The -1 returned for it
    // matches no member of the family.
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    int parent = -1;
    fields >> state >> parent;
    return parent;
}

// Proportional size divides a shared page among the processes mapping it, so the sizes can be
// added up without counting shared libraries several times. Gives 0 when the file can't be read.
long PssKb(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        // The colon is part of the match, which keeps out longer names such as "Pss_Anon:".
        if (line.rfind("Pss:", 0) == 0) {
            return std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return 0;
}

std::string NameOf(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// This process and every process below it.
void PrintMemory() {
    std::set<int> family{static_cast<int>(getpid())};
    bool bGrew = true;
    // Scans until a pass adds nobody, because a child may be listed before its parent. With 500
    // starting 600 and 600 starting 550, the first pass meets 550 too early and adds 600, the
    // second adds 550, and the third ends the loop.
    while (bGrew) {
        bGrew = false;
        DIR* proc = opendir("/proc");
        while (dirent* entry = readdir(proc)) {
            // Names that aren't numbers give 0 and are passed over.
            const int pid = std::atoi(entry->d_name);
            if (pid > 0 && !family.count(pid) && family.count(ParentOf(pid))) {
                family.insert(pid);
                bGrew = true;
            }
        }
        closedir(proc);
    }
    long total = 0;
    for (int pid : family) {
        const long pss = PssKb(pid);
        total += pss;
        printf("  %-24s %7ld KiB\n", NameOf(pid).c_str(), pss);
    }
    printf("memory (PSS, all processes): %ld KiB\n", total);
}

}  // namespace

int main(int argc, char** argv) {
    gchar* home = g_dir_make_tmp("brisel-web-bench-XXXXXX", nullptr);
    // Set before GTK starts, because GLib remembers the user folders once they have been asked
    // for.
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    TestHttpServer server([](const TestRequest&) {
        TestResponse response;
        response.body =
            "<!DOCTYPE html><html><head><title>bench</title></head><body><p>A small page."
            "</p></body></html>";
        return response;
    });
    server.Start();
    const std::wstring address = Wide(argc > 1 ? argv[1] : server.Url("/page"));

    InstallTestHooks(false);
    TestTopWindow window(800, 600);
    RecordingListener listener;
    auto engine = platform::web::CreateWebEngine(window.Handle(), RECT{0, 0, 800, 600}, listener);
    if (!engine) {
        return 2;
    }
    printf("view created after process start: %.0f ms\n", SinceProcessStartMs());
    engine->Navigate(address, std::string(), std::wstring());
    if (!RunUntil([&] { return listener.Count(EngineEvent::kCommit) > 0; }, 30000)) {
        return 3;
    }
    printf("first commit after process start: %.0f ms\n", SinceProcessStartMs());
    RunUntil([&] { return listener.Count(EngineEvent::kDocument) > 0; }, 30000);
    printf("document complete after process start: %.0f ms\n", SinceProcessStartMs());
    RunFor(1000);
    PrintMemory();
    // The engine goes before the folder that holds its data is removed.
    engine.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    g_free(home);
    return 0;
}
