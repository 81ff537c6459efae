/*
 * Runs a private X server and session bus for the tests and points this process's environment at
 * them, so StartSession must come before GTK opens its display. Children are started by Spawn; a
 * Process owns one pid and reaps it in Ended or Stop, while RunCapture reaps its own child.
 * WaitUntil turns GLib's default main context while it waits, so timers and D-Bus traffic go on
 * during Pump, Run and RunCapture.
 */
#include "session.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace guitest {

namespace {

Process g_xserver;
Process g_bus;
std::string g_busAddress;

// In the child: die with the test program, whatever happens to it.
void ChildSetup() {
    // The setting survives execvp, so it holds for the started program as well.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Returns the child's pid or -1. With outputFd the caller gets the read end of the child's output
// and must close it; otherwise the output is discarded. A program that cannot be executed shows up
// only as exit code 127.
pid_t Spawn(const std::vector<std::string>& argv, int* outputFd) {
    int pipeFds[2] = {-1, -1};
    // Both ends close on exec, so children started later do not inherit them. The copy that dup2
    // makes on standard output lacks the flag and stays open.
    if (outputFd && pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        ChildSetup();
        if (outputFd) {
            dup2(pipeFds[1], STDOUT_FILENO);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // test program.
        _exit(127);
    }
    if (outputFd) {
        // While the parent kept its write end open, reading would never meet the end of the
        // output.
        close(pipeFds[1]);
        if (pid < 0) {
            close(pipeFds[0]);
        } else {
            *outputFd = pipeFds[0];
        }
    }
    return pid;
}

// Reads a line from fd within the time; empty when nothing came.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        char c = 0;
        // Reading single bytes leaves whatever follows the newline in the pipe. At the end of
        // output or the deadline, the part read so far is returned.
        if (read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv) : m_pid(Spawn(argv, nullptr)) {}

Process Process::Adopt(pid_t pid) {
    Process process;
    process.m_pid = pid;
    return process;
}

Process::~Process() {
    Stop();
}

Process::Process(Process&& other) noexcept : m_pid(other.m_pid) {
    // The source gives up the pid, so its destructor does not stop the child that now belongs
    // here.
    other.m_pid = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Stop();
        m_pid = other.m_pid;
        other.m_pid = -1;
    }
    return *this;
}

// True also when there is no child. The exit code is stored only by the call that reaps the child,
// as -1 if a signal ended it; later calls leave code untouched.
bool Process::Ended(int* code) {
    if (m_pid <= 0) {
        return true;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) {
        return false;
    }
    // Once reaped, the pid may be given to another process, so it must not be signalled again.
    m_pid = -1;
    if (code) {
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return true;
}

void Process::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    // Allows about a second, 100 waits of 10 ms, before the kill that cannot be ignored.
    for (int i = 0; i < 100 && !Ended(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

bool StartSession() {
    int fd = -1;
    // Xvfb picks a free display and tells its number on the given descriptor.
    g_xserver = Process::Adopt(Spawn(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
        &fd));
    if (!g_xserver.Running()) {
        return false;
    }
    const std::string display = ReadLine(fd, std::chrono::seconds(20));
    close(fd);
    if (display.empty()) {
        return false;
    }
    // Xvfb reports only the number, so 99 becomes ":99".
    setenv("DISPLAY", (":" + display).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus: it would be started on the private bus.
    setenv("NO_AT_BRIDGE", "1", 1);

    g_bus =
        Process::Adopt(Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, &fd));
    if (!g_bus.Running()) {
        return false;
    }
    g_busAddress = ReadLine(fd, std::chrono::seconds(20));
    close(fd);
    if (g_busAddress.empty()) {
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.c_str(), 1);
    return true;
}

void StopSession() {
    g_bus.Stop();
    g_xserver.Stop();
}

const std::string& BusAddress() {
    return g_busAddress;
}

void SetBusAddress(const std::string& address) {
    g_busAddress = address;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The condition may have come true during the last wait, so it is asked once more.
            return done();
        }
        // Sleeps only when no event was ready, so a busy main context is served without delay.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

void Pump(std::chrono::milliseconds duration) {
    WaitUntil([] { return false; }, duration);
}

int RunCapture(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds timeout) {
    int fd = -1;
    const pid_t pid = Spawn(argv, &fd);
    if (pid < 0) {
        return -1;
    }
    // Reads must return at once when the pipe is empty, or they would hold up the main context and
    // the timeout.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    int status = 0;
    bool ended = false;
    WaitUntil(
        [&] {
            char buffer[512];
            ssize_t n = 0;
            // Emptying the pipe on each turn keeps a child with much output from blocking on a
            // full pipe and never ending.
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                output.append(buffer, static_cast<size_t>(n));
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        timeout);
    char buffer[512];
    ssize_t n = 0;
    // The child may have written between the last read and its exit, so the rest is collected
    // here.
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // On timeout the child is killed and reaped, and output keeps what had arrived.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    std::string ignored;
    return RunCapture(argv, ignored, timeout);
}

}  // namespace guitest
