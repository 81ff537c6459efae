// Entry point of the client.
#include <clocale>
#include <cstdio>

#include "app/client.h"
#include "app/global_module.h"
#include "app/run_mode.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/tray.h"
#include "platform/web_store.h"
#include "platform/window_backend.h"
#include "util/environment.h"

namespace {
// Constructed during static start-up, before main: reads the settings, advances the run
// counter, composes the login page address and creates the transfer worker.
CGlobalModule g_module;

std::wstring LoadTitle(uint32_t id) {
    std::wstring text = platform::resources::LoadString(id);
    if (text.size() > 99) {
        text.resize(99);
    }
    return text;
}
}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    // Without a display the windows are message targets only, which is all the silent runs need.
    const bool display = platform::window::InstallGtkWindowSystem();
    if (ChooseRunMode(GetWholeCommandLine()) == RunMode::Normal) {
        if (!display) {
            std::fprintf(stderr, "brisel: cannot open the display (is DISPLAY set?)\n");
            return 1;
        }
        // Cookies that transfers set for external pages land in the browsers' shared store.
        platform::web_store::InstallCookieSink();
        // The game window's tray icon and its menus.
        SetTraySystem(&platform::tray::DesktopTraySystem());
        SetMenuSystem(&platform::menu::DesktopMenuSystem());
    }
    g_module.m_szTitle = LoadTitle(103);
    g_module.m_szWindowClass = LoadTitle(109);
    RegisterFormClass(g_module.m_hInstance);
    return RunClient();
}
