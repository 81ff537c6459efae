// Entry point of the client.
#include <clocale>
#include <string>
#include <vector>

#include "app/client.h"
#include "app/global_module.h"
#include "app/run_mode.h"
#include "forms/form_shared.h"
#include "platform/browser_cache.h"
#include "platform/env.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/tray.h"
#include "platform/web.h"
#include "platform/web_store.h"
#include "platform/window_backend.h"
#include "system/environment.h"
#include "system/settings.h"
#include "ui/work_area.h"
#include "util/text.h"

namespace {

std::wstring LoadTitle(uint32_t id) {
    std::wstring text = platform::resources::LoadString(id);
    if (text.size() > 99) {
        text.resize(99);
    }
    return text;
}

int RunProgram(const std::vector<std::wstring>& arguments) {
    const std::wstring line = GetWholeCommandLine();
    const StartRequest request = ReadArguments(line, arguments);
    for (const std::wstring& unknown : request.unknown) {
        platform::env::WriteToTerminal(L"brisel: unknown argument ignored: " + unknown + L"\n",
                                       true);
    }
    // Help and version touch nothing: no settings, no network, no display.
    if (request.action == StartRequest::Action::Help) {
        platform::env::WriteToTerminal(Utf8ToWide(HelpText()), false);
        return 0;
    }
    if (request.action == StartRequest::Action::Version) {
        platform::env::WriteToTerminal(Utf8ToWide(VersionText()), false);
        return 0;
    }

    if (ChooseRunMode(line) == RunMode::Normal) {
        // A start that cannot open a window is not a run: it ends before the settings are read,
        // so the run counter stays where it was.
        if (!platform::window::InstallDesktopWindowSystem()) {
            platform::env::WriteToTerminal(platform::window::NoDesktopWindowsLine(), true);
            return 1;
        }
        // On a screen too small for the login pair every window of the client is drawn smaller,
        // so that the whole pair, its page and its buttons stand on the work area.
        if (RECT work; GetWorkArea(work)) {
            SetFitResolution(FitResolution(work, kLoginPairSize));
        }
        // The web engine's libraries bind on a thread of their own while the windows are made.
        platform::web::PreloadWebEngine();
        // Cookies that transfers set for external pages land in the browsers' shared store,
        // which keeps them (where it has a file of its own) beside the settings.
        platform::web_store::InstallCookieSink(GetAppDataDir());
        // The game window's tray icon and its menus.
        SetTraySystem(&platform::tray::DesktopTraySystem());
        SetMenuSystem(&platform::menu::DesktopMenuSystem());
        // The embedded browsers' cache, which the game window's 清理缓存 clears; the end of a
        // clearing reaches this thread.
        platform::browser_cache::InstallOnThisThread();
    } else {
        // The silent runs only need windows that receive messages: no toolkit, even when a
        // display is there.
        platform::window::InstallMessageWindowSystem();
    }

    // Reads the settings, advances the run counter, composes the login page address and
    // creates the transfer worker.
    CGlobalModule module;
    module.m_szTitle = LoadTitle(103);
    module.m_szWindowClass = LoadTitle(109);
    RegisterFormClass(module.m_hInstance);
    return RunClient();
}

}  // namespace

#ifdef _WIN32
// The wide entry point (-municode): the arguments as the system split them, in UTF-16.
int wmain(int argc, wchar_t** argv) {
    std::setlocale(LC_ALL, "");
    return RunProgram(std::vector<std::wstring>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#else
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(ToWide(argv[i]));
    }
    return RunProgram(arguments);
}
#endif
