// The desktop the tray and menu tests run on: a private X server (Xvfb) and a private session
// bus, started once for the test program, plus helpers to run desktop tools (trayer, xdotool)
// while the GLib main context keeps turning.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace guitest {

// Starts Xvfb and dbus-daemon and points DISPLAY and DBUS_SESSION_BUS_ADDRESS at them; false
// when either could not be started. Stop ends both.
bool StartSession();
void StopSession();
const std::string& BusAddress();
// For programs that run on a bus started by someone else.
void SetBusAddress(const std::string& address);

// Turns the default main context until done() holds or the time is up; returns done().
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Turns the default main context for a while.
void Pump(std::chrono::milliseconds duration);

// A program started in the background, ended (SIGTERM) when the object goes.
class Process {
public:
    Process() = default;
    explicit Process(const std::vector<std::string>& argv);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;

    // Takes over a child started elsewhere.
    static Process Adopt(pid_t pid);

    bool Running() const { return m_pid > 0; }
    // Whether it has ended (reaping it), with its exit code in *code.
    bool Ended(int* code = nullptr);
    void Stop();

private:
    pid_t m_pid = -1;
};

// Runs a program to its end while the main context turns; its exit code, or -1.
int Run(const std::vector<std::string>& argv,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Its standard output as well.
int RunCapture(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace guitest
