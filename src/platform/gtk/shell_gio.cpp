// The shell port: programs are spawned through GLib with an argument vector (no command
// shell), addresses go to the user's default handler through GIO.
#include <gio/gio.h>
#include <glib.h>

#include <string>
#include <vector>

#include "platform/shell.h"
#include "util/text.h"

namespace platform::shell {
namespace {

bool Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an intermediate
    // child, so no zombie is left behind and nothing has to wait for it.
    const gboolean ok =
        g_spawn_async(nullptr, args.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                      nullptr, nullptr, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return ok != FALSE;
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
    return Spawn(Vector("pkexec", program, arguments));
}

bool OpenWithDefaultHandler(const std::wstring& address) {
    if (address.empty()) {
        return false;
    }
    GError* error = nullptr;
    const gboolean ok =
        g_app_info_launch_default_for_uri(WideToUtf8(address).c_str(), nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return ok != FALSE;
}

bool FileExists(const std::wstring& path) {
    return !path.empty() && g_file_test(WideToUtf8(path).c_str(), G_FILE_TEST_EXISTS) != FALSE;
}

}  // namespace platform::shell
