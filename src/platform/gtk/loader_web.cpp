// The program's side of the web port: the functions of platform/web.h, web_store.h and
// browser_cache.h, forwarded to libbrisel-web.so once it is loaded (see web_module.h).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/browser_cache.h"
#include "platform/gtk/web_module.h"
#include "platform/web_store.h"

namespace gtkbackend::web {
namespace {

struct Loader {
    std::mutex lock;
    std::condition_variable loaded;
    bool started = false;
    bool finished = false;
    const ModuleTable* table = nullptr;
    bool cookieSinkWanted = false;  // main thread only
    bool cookieSinkInstalled = false;
};

Loader& TheLoader() {
    static Loader* loader = new Loader;  // the loading thread may outlive main
    return *loader;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

const ModuleTable* Open() {
    const std::string folder = ProgramFolder();
    // Beside the program in the build tree, in the program's library folder once installed.
    const std::string candidates[] = {folder + kModuleFile,
                                      folder + BRISEL_WEB_MODULE_FROM_BINDIR + kModuleFile};
    std::string errors;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) {
            continue;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            errors += error != nullptr ? error : path.c_str();
            continue;
        }
        using Entry = const ModuleTable* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, kModuleEntry));
        const ModuleTable* table = entry != nullptr ? entry() : nullptr;
        if (table != nullptr && table->size == sizeof(ModuleTable)) {
            return table;  // stays loaded for the life of the process
        }
        errors += path + ": not a web module of this build";
        dlclose(module);
    }
    std::fprintf(stderr, "brisel: the web module cannot be loaded: %s\n",
                 errors.empty() ? kModuleFile : errors.c_str());
    return nullptr;
}

const ModuleTable* Table() {
    StartLoadingModule();
    Loader& loader = TheLoader();
    std::unique_lock<std::mutex> lock(loader.lock);
    loader.loaded.wait(lock, [&loader] { return loader.finished; });
    return loader.table;
}

// The cookie sink goes in with the first use of the module on the user-interface thread,
// which comes before any transfer of a run that shows windows.
const ModuleTable* TableWithCookieSink() {
    const ModuleTable* table = Table();
    Loader& loader = TheLoader();
    if (table != nullptr && loader.cookieSinkWanted && !loader.cookieSinkInstalled) {
        loader.cookieSinkInstalled = true;
        table->installCookieSink();
    }
    return table;
}

}  // namespace

void StartLoadingModule() {
    Loader& loader = TheLoader();
    {
        std::lock_guard<std::mutex> lock(loader.lock);
        if (loader.started) {
            return;
        }
        loader.started = true;
    }
    std::thread([&loader] {
        const ModuleTable* table = Open();
        std::lock_guard<std::mutex> lock(loader.lock);
        loader.table = table;
        loader.finished = true;
        loader.loaded.notify_all();
    }).detach();
}

}  // namespace gtkbackend::web

namespace platform::web {

void PreloadWebEngine() {
    gtkbackend::web::StartLoadingModule();
}

std::unique_ptr<IWebEngine> CreateWebEngine(HWND parent, const RECT& bounds,
                                            IWebEngineEvents& events) {
    const gtkbackend::web::ModuleTable* table = gtkbackend::web::TableWithCookieSink();
    return table != nullptr ? table->createWebEngine(parent, bounds, events) : nullptr;
}

}  // namespace platform::web

namespace platform::web_store {

void InstallCookieSink() {
    gtkbackend::web::TheLoader().cookieSinkWanted = true;
    gtkbackend::web::StartLoadingModule();
}

}  // namespace platform::web_store

namespace platform::browser_cache {

void ClearCache(std::function<void()> done) {
    if (const gtkbackend::web::ModuleTable* table = gtkbackend::web::Table()) {
        table->clearCache(std::move(done));
    }
}

}  // namespace platform::browser_cache
