// Downloads one large file from a local server through the transfer worker and, in the same
// run, with the curl command line, and compares throughput and the worker's peak memory.
//
//   transfer_bench [--size MiB] [--runs N] [--dir folder]
//
// Exit code 0 when the worker reaches at least 0.9 of curl's throughput and its peak resident
// memory grows by less than 4 MiB during the transfer; 1 otherwise; 2 on a setup failure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_downloader.h"

// Handed to posix_spawnp in ByCurl, so curl inherits this program's environment as main has
// changed it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;

// ---- the server, in a child process so that its buffers do not count ----

void ServeForever(int listenFd) {
    // Filled once and reused for every reply, so the server spends its time on sending and not on
    // making data.
    std::vector<char> pattern(kMiB);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<char>('a' + i % 26);
    }
    // Serves one connection at a time, which is enough because the transfers run one after
    // another. The loop has no exit; main ends the process with SIGTERM.
    for (;;) {
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // "GET /<bytes> HTTP/1.1"
        const std::size_t slash = head.find('/');
        // The path is the number of bytes wanted: "/1048576" asks for 1 MiB. The conversion stops
        // at the blank after the digits.
        const unsigned long long size = std::strtoull(head.c_str() + slash + 1, nullptr, 10);
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                                  "\r\nConnection: close\r\n\r\n";
        // Without MSG_NOSIGNAL, a client that hangs up early would raise SIGPIPE and end the
        // server; this way send fails and only this reply is dropped.
        bool ok = send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) > 0;
        for (unsigned long long sent = 0; ok && sent < size;) {
            // The last piece may be shorter than the pattern. As send may also take less than
            // offered, the loop counts what was accepted.
            const std::size_t piece =
                static_cast<std::size_t>(std::min<unsigned long long>(pattern.size(), size - sent));
            const ssize_t n = send(fd, pattern.data(), piece, MSG_NOSIGNAL);
            ok = n > 0;
            sent += ok ? static_cast<unsigned long long>(n) : 0;
        }
        close(fd);
    }
}

// ---- measurements ----

long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // The key must include the colon and start the line. For "VmRSS:", strtol skips the blanks
        // before the number and stops at the unit; -1 means that no line matched.
        if (line.rfind(key, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
        }
    }
    return -1;
}

bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    // On Linux, writing 5 here sets the peak resident size, VmHWM, back to the current size, so a
    // later reading does not include earlier peaks.
    out << "5";
    return static_cast<bool>(out);
}

struct Done {
    std::mutex lock;
    std::condition_variable cv;
    bool ended = false;
    int32_t result = 0;
    long progressCalls = 0;
};

int OnEvent(void* user, int32_t, int32_t status, int32_t result, intptr_t) {
    auto* done = static_cast<Done*>(user);
    if (status == DL_STATUS_PROGRESS) {
        ++done->progressCalls;
    } else if (status == DL_STATUS_END) {
        // Notifying under the lock matters: the waiter cannot return from ByWorker, and so destroy
        // this object, until the notification is done.
        std::lock_guard<std::mutex> lock(done->lock);
        done->ended = true;
        done->result = result;
        done->cv.notify_all();
    }
    return 0;
}

double ByWorker(CHttpDownloader& downloader, const std::string& url, const std::string& file,
                int32_t& result) {
    // Lives on this stack frame while the worker holds a pointer to it, so the function must not
    // return before the end event.
    Done done;
    DownloadRequest r;
    // Widens byte by byte, which is correct for ASCII text only.
    r.strUrl = std::wstring(url.begin(), url.end());
    r.strFilePath = std::wstring(file.begin(), file.end());
    r.pfnCallback = &OnEvent;
    r.pUserData = &done;
    // The clock starts before the request is queued, so the worker's time includes the hand-over
    // and the wake-up.
    const auto t0 = Clock::now();
    downloader.AddRequest(r);
    std::unique_lock<std::mutex> lock(done.lock);
    // The predicate covers both an end event that came before the wait and a wake-up without
    // cause.
    done.cv.wait(lock, [&] { return done.ended; });
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    result = done.result;
    return seconds;
}

// The curl command line's own total time (-w %{time_total}), so that starting the program is
// not counted against it; status is its exit status.
double ByCurl(const std::string& url, const std::string& file, int& status) {
    std::vector<std::string> args = {"curl", "-s", "-o", file, "-w", "%{time_total}", url};
    // These pointers refer to the strings in args, which must stay unchanged until the program is
    // started. The list ends with a null pointer, as posix_spawnp requires.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        status = -1;
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The download goes to the file, so the only thing curl writes into the pipe is its time.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop would never see the end of
    // the data.
    close(out[1]);
    std::string text;
    char buffer[256];
    // Reading to the end before waitpid means curl cannot block on a full pipe. If the start
    // failed, there is no writer left and the loop ends at once.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (spawned != 0) {
        status = -1;
        return 0;
    }
    // Zero means a normal exit with code 0; main counts anything else as a failed transfer.
    waitpid(pid, &status, 0);
    return std::strtod(text.c_str(), nullptr);
}

double Median(std::vector<double> v) {
    // Sorts a copy, so the caller's run order stays. With an even count it takes the upper middle
    // value: the third smallest of 4. The list must not be empty.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t sizeMiB = 256;
    int runs = 3;
    std::string dir;
    // Options are read in pairs. An unknown name is skipped together with its value, and a last
    // name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--size") {
            sizeMiB = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (key == "--runs") {
            // At least one run, because Median needs a value.
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (key == "--dir") {
            dir = argv[i + 1];
        }
    }
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        dir = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    }
    // Both libcurl and the curl program obey these variables, and a proxy between them and the
    // local server would distort the comparison. They are cleared before any thread or child
    // process exists.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }

    const int listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 lets the system choose; getsockname then puts the real port into addr for the address
    // built below.
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd, 8) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 2;
    }
    // Forks before the downloader starts its threads, since a child gets only the thread that
    // called fork.
    const pid_t server = fork();
    if (server == 0) {
        ServeForever(listenFd);
        _exit(0);
    }
    // The child keeps its own copy, so the port stays open.
    close(listenFd);

    const std::size_t bytes = sizeMiB * kMiB;
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    // The size is the path that ServeForever parses: 256 MiB becomes "/268435456".
    const std::string url = base + std::to_string(bytes);
    const std::string file = dir + "/brisel-bench-" + std::to_string(getpid()) + ".bin";

    CHttpDownloader downloader(nullptr);
    downloader.Start();
    // Warm-up: threads, libcurl and the page cache of both programs.
    int32_t result = 0;
    int status = 0;
    ByWorker(downloader, base + std::to_string(kMiB), file, result);
    ByCurl(base + std::to_string(kMiB), file, status);
    std::remove(file.c_str());

    std::vector<double> worker;
    std::vector<double> curl;
    long growthKiB = 0;
    bool failed = false;
    for (int run = 0; run < runs; ++run) {
        // The order matters: current size, reset of the peak, transfer, then the new peak. The
        // largest difference over the runs is what counts.
        const long rssBefore = StatusKiB("VmRSS:");
        const bool reset = ResetPeak();
        worker.push_back(ByWorker(downloader, url, file, result));
        const long peak = StatusKiB("VmHWM:");
        if (reset) {
            growthKiB = std::max(growthKiB, peak - rssBefore);
        }
        failed = failed || result != DL_OK;
        // Removed after each transfer, so that both programs start by creating a new file.
        std::remove(file.c_str());

        curl.push_back(ByCurl(url, file, status));
        failed = failed || status != 0;
        std::remove(file.c_str());
        std::printf("run %d: worker %.3f s (%.0f MiB/s), curl %.3f s (%.0f MiB/s)\n", run + 1,
                    worker.back(), sizeMiB / worker.back(), curl.back(), sizeMiB / curl.back());
    }
    downloader.StopAll();
    // The server never ends by itself; waitpid then collects it so that no zombie remains.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    const double workerRate = sizeMiB / Median(worker);
    const double curlRate = sizeMiB / Median(curl);
    // The size cancels out: with medians of 0.25 s for the worker and 0.24 s for curl, 1024
    // against about 1067 MiB/s gives 0.96, which passes.
    const double ratio = workerRate / curlRate;
    std::printf("file %zu MiB in %s, %d runs (medians)\n", sizeMiB, dir.c_str(), runs);
    std::printf("worker  %.0f MiB/s\ncurl    %.0f MiB/s\nratio   %.2f (needs >= 0.90)\n",
                workerRate, curlRate, ratio);
    std::printf("peak memory growth of the worker: %.2f MiB (needs < 4)\n", growthKiB / 1024.0);
    // Tested only after the figures are printed, and before the verdict, since times of failed
    // transfers prove nothing.
    if (failed) {
        std::printf("a transfer failed\n");
        return 2;
    }
    return ratio >= 0.9 && growthKiB < 4 * 1024 ? 0 : 1;
}
