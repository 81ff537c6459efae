// The program's side of the web port: the functions of platform/web.h, web_store.h and
// browser_cache.h, forwarded to libbrisel-web.so once it is loaded (see web_module.h).
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/browser_cache.h"
#include "platform/gtk/gui_module.h"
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
    bool cookieSinkWanted = false;  // main thread only, as the folder
    bool cookieSinkInstalled = false;
    std::wstring cookieFolder;
};

Loader& TheLoader() {
    static Loader* loader = new Loader;  // the loading thread may outlive main
    return *loader;
}

const ModuleTable* Open() {
    void* module = gtkbackend::OpenProgramModule(kModuleFile, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    using Entry = const ModuleTable* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, kModuleEntry));
    const ModuleTable* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr || table->size != sizeof(ModuleTable)) {
        std::fprintf(stderr, "brisel: %s is not a module of this build\n", kModuleFile);
        return nullptr;
    }
    return table;  // stays loaded for the life of the process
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
        table->installCookieSink(loader.cookieFolder);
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

void InstallCookieSink(const std::wstring& cookieFolder) {
    gtkbackend::web::TheLoader().cookieSinkWanted = true;
    gtkbackend::web::TheLoader().cookieFolder = cookieFolder;
    gtkbackend::web::StartLoadingModule();
}

}  // namespace platform::web_store

namespace platform::browser_cache {

void InstallOnThisThread() {}

void ClearCache(std::function<void()> done) {
    if (const gtkbackend::web::ModuleTable* table = gtkbackend::web::Table()) {
        table->clearCache(std::move(done));
    }
}

}  // namespace platform::browser_cache
