// A cookie into WinINet's store, which the WebBrowser control of this process shares.
#include <string>

#include "platform/win32/system.h"

#include <wininet.h>

#include "platform/win32/web_backends.h"
#include "platform/win32/web_events.h"

namespace platform::win32::web {

bool SetBrowserCookie(const std::wstring& address, const std::wstring& name,
                      const std::wstring& data) {
    // The host's own address, so that the cookie is the host's alone with path "/"; no
    // attribute in the data, so that it lives for the session only.
    const std::wstring target = CookieAddressOf(address);
    if (target.empty()) {
        return false;
    }
    const std::wstring value = CookieDataOf(data);
    return ::InternetSetCookieW(target.c_str(), name.empty() ? nullptr : name.c_str(),
                                value.c_str()) != FALSE;
}

}  // namespace platform::win32::web
