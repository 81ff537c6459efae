// The entry of libbrisel-gui.so: the window backend's functions of this module, for the loader.
#include "platform/gtk/gui_module.h"
#include "platform/window_backend.h"

extern "C" __attribute__((visibility("default"))) const gtkbackend::GuiModuleTable*
brisel_gui_module_table() {
    static const gtkbackend::GuiModuleTable table{
        sizeof(gtkbackend::GuiModuleTable),
        &platform::window::InstallDesktopWindowSystem,
        &platform::tray::DesktopTraySystem,
        &platform::menu::DesktopMenuSystem,
    };
    return &table;
}
