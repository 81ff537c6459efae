// The shell port: programs are spawned through GLib with an argument vector (no command
// shell), addresses go to the user's default handler through GIO.
#include <gio/gio.h>
#include <glib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "util/text.h"

namespace platform::shell {
namespace {

// Spawns argv[0], found on PATH, with argv. With pid null the program is started through an
// intermediate child, so no zombie is left behind and nothing has to wait for it; otherwise it
// is a direct child whose pid is stored there and must be reaped by the caller.
// The environment for programs the client starts: without the compositing switch that the
// embedded browsers set for this process only (the user's browser keeps its own defaults).
gchar** ChildEnvironment() {
    gchar** env = g_get_environ();
    if (g_environ_getenv(env, "BRISEL_OWN_COMPOSITING_SETTING") != nullptr) {
        env = g_environ_unsetenv(env, "WEBKIT_DISABLE_COMPOSITING_MODE");
        env = g_environ_unsetenv(env, "BRISEL_OWN_COMPOSITING_SETTING");
    }
    return env;
}

bool Spawn(const std::vector<std::string>& argv, GPid* pid = nullptr) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int flags = G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL;
    if (pid != nullptr) {
        flags |= G_SPAWN_DO_NOT_REAP_CHILD;
    }
    GError* error = nullptr;
    gchar** env = ChildEnvironment();
    const gboolean ok = g_spawn_async(nullptr, args.data(), env, static_cast<GSpawnFlags>(flags),
                                      nullptr, nullptr, pid, &error);
    g_strfreev(env);
    if (error != nullptr) {
        g_error_free(error);
    }
    return ok != FALSE;
}

// The name the kernel gives process pid (the file name it last ran, cut to 15 bytes); empty when
// it cannot be read.
std::string ProcessName(GPid pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return {};
    }
    return line.substr(open + 1, close - open - 1);
}

// pkexec asks polkit, which may ask the user, and then either replaces itself by the program
// (execv: the process lives on under the program's name) or ends: 126 when the user dismissed
// the question, 127 when the request was not authorised or could not be asked. This waits for
// one of the two, however long the user takes to answer, and never for the program itself.
bool AwaitElevation(GPid pid) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            g_spawn_close_pid(pid);
            // Ended on its own: pkexec refused, or the program ran and has already ended.
            return WIFEXITED(status) && WEXITSTATUS(status) != 126 && WEXITSTATUS(status) != 127;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        const std::string name = ProcessName(pid);
        if (!name.empty() && name != "pkexec") {
            // The program runs in pkexec's place; GLib reaps it when it ends.
            g_child_watch_add(
                pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> Vector(const char* launcher, const std::wstring& program,
                                const std::vector<std::wstring>& arguments) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 2);
    if (launcher != nullptr) {
        argv.emplace_back(launcher);
    }
    argv.push_back(WideToUtf8(program));
    for (const std::wstring& a : arguments) {
        argv.push_back(WideToUtf8(a));
    }
    return argv;
}

}  // namespace

bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    if (program.empty()) {
        return false;
    }
    return Spawn(Vector(nullptr, program, arguments));
}

bool StartProgramElevated(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    if (program.empty()) {
        return false;
    }
    // pkexec must stay a child of this process: it refuses to serve once its parent has ended
    // (as the intermediate child of a detached start does at once), and its exit status tells
    // whether the elevation was allowed.
    GPid pid = 0;
    return Spawn(Vector("pkexec", program, arguments), &pid) && AwaitElevation(pid);
}

bool OpenWithDefaultHandler(const std::wstring& address) {
    if (address.empty()) {
        return false;
    }
    GError* error = nullptr;
    GAppLaunchContext* context = g_app_launch_context_new();
    if (g_getenv("BRISEL_OWN_COMPOSITING_SETTING") != nullptr) {
        g_app_launch_context_unsetenv(context, "WEBKIT_DISABLE_COMPOSITING_MODE");
        g_app_launch_context_unsetenv(context, "BRISEL_OWN_COMPOSITING_SETTING");
    }
    const gboolean ok =
        g_app_info_launch_default_for_uri(WideToUtf8(address).c_str(), context, &error);
    g_object_unref(context);
    if (error != nullptr) {
        g_error_free(error);
    }
    return ok != FALSE;
}

bool FileExists(const std::wstring& path) {
    return !path.empty() && g_file_test(WideToUtf8(path).c_str(), G_FILE_TEST_EXISTS) != FALSE;
}

}  // namespace platform::shell
