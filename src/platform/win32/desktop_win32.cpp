// Windows backend of the desktop port: the shell's own "show the desktop" toggle.
#include <windows.h>
// (windows.h first: the COM headers need its types.)
#include <shldisp.h>

#include "platform/desktop.h"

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
