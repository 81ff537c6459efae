// The window backend as a module of its own (internal to src/platform/gtk): GTK and the
// libraries under it are bound only by runs that show windows (loader_window.cpp). Like the web
// module (web_module.h), it takes everything else of the project from the program.
#pragma once

#include <cstdint>

#include "platform/menu.h"
#include "platform/tray.h"

namespace gtkbackend {

struct GuiModuleTable {
    uint32_t size;  // sizeof(GuiModuleTable) of the build that made the module
    bool (*installGtkWindowSystem)();
    ITraySystem& (*desktopTraySystem)();
    IMenuSystem& (*desktopMenuSystem)();
};

inline constexpr char kGuiModuleFile[] = "libbrisel-gui.so";
inline constexpr char kGuiModuleEntry[] = "brisel_gui_module_table";

// Opens a module of the program, beside it or in its library folder; null, and a line on
// standard error, when it cannot.
void* OpenProgramModule(const char* file, int flags);

}  // namespace gtkbackend
