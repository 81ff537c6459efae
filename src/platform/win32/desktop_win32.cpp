// Windows backend of the desktop port: the shell's own "show the desktop" toggle.
#include <windows.h>
// (windows.h first: the COM headers need its types.)
#include <shldisp.h>

#include "platform/desktop.h"
#include "platform/window_backend.h"

namespace platform::desktop {

bool ToggleDesktop() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool initialised = SUCCEEDED(init);
    bool toggled = false;
    IShellDispatch4* shell = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch4,
                                   reinterpret_cast<void**>(&shell))) &&
        shell != nullptr) {
        toggled = SUCCEEDED(shell->ToggleDesktop());
        shell->Release();
    }
    if (initialised) {
        CoUninitialize();
    }
    return toggled;
}

}  // namespace platform::desktop

namespace platform::window {

// The start-up line of the window port; the window system itself is in window_win32.cpp.
const wchar_t* NoDesktopWindowsLine() {
    return L"brisel: cannot create the program's windows\n";
}

}  // namespace platform::window
