// The web backend as a module of its own (internal to src/platform/gtk). WebKit and the many
// libraries under it take longer to bind than the rest of the program together, so the
// program does not link them: loader_web.cpp opens libbrisel-web.so (module_web.cpp and the
// web_*.cpp files) on a thread of its own as soon as a run is known to show windows, and the
// runs that show nothing never load it. The module uses the program's own copies of
// everything else (the program exports its symbols), so there is one window system, one set
// of hooks and one cookie port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/web.h"

namespace gtkbackend::web {

struct ModuleTable {
    uint32_t size;  // sizeof(ModuleTable) of the build that made the module
    std::unique_ptr<platform::web::IWebEngine> (*createWebEngine)(
        HWND parent, const RECT& bounds, platform::web::IWebEngineEvents& events);
    void (*installCookieSink)(const std::wstring& cookieFolder);
    void (*clearCache)(std::function<void()> done);
};

inline constexpr char kModuleFile[] = "libbrisel-web.so";
inline constexpr char kModuleEntry[] = "brisel_web_module_table";

// Starts loading the module on a thread of its own; later calls do nothing. The first use of
// the web port waits for the load to end.
void StartLoadingModule();

}  // namespace gtkbackend::web
