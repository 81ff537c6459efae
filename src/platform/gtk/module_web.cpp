// The entry of libbrisel-web.so: the web port's functions of this module, for the loader.
#include "platform/browser_cache.h"
#include "platform/gtk/web_module.h"
#include "platform/web_store.h"

extern "C" __attribute__((visibility("default"))) const gtkbackend::web::ModuleTable*
brisel_web_module_table() {
    static const gtkbackend::web::ModuleTable table{
        sizeof(gtkbackend::web::ModuleTable),
        &platform::web::CreateWebEngine,
        &platform::web_store::InstallCookieSink,
        &platform::browser_cache::ClearCache,
    };
    return &table;
}
