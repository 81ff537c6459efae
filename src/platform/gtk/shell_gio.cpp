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

// Spawns argv[0], found on PATH, with argv, through an intermediate child, so no zombie is left
// behind and nothing has to wait for it.
bool Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
    GError* error = nullptr;
    gchar** env = ChildEnvironment();
    const gboolean ok =
        g_spawn_async(nullptr, args.data(), env, flags, nullptr, nullptr, nullptr, &error);
    g_strfreev(env);
    if (error != nullptr) {
        g_error_free(error);
    }
    return ok != FALSE;
}

std::vector<std::string> Vector(const std::wstring& program,
                                const std::vector<std::wstring>& arguments) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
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
    return Spawn(Vector(program, arguments));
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
