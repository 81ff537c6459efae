// The shared store of the embedded browsers on Windows is WinINet's: the WebBrowser control in
// this process reads and writes the same cookies, so the cookie port's sink sets them there
// directly. WinINet may be called from any thread, so the sink does not hop to the loop: a
// cookie is in the store when SetCookie returns.
#include <string>

#include "platform/win32/system.h"

#include <wininet.h>

#include "platform/cookies.h"
#include "platform/web_store.h"
#include "platform/win32/web_events.h"

namespace platform::web_store {

void InstallCookieSink() {
    platform::cookies::InstallCookieSink([](const std::wstring& address, const std::wstring& name,
                                            const std::wstring& data) {
        // The host's own address, so that the cookie is the host's alone with path "/";
        // no attribute in the data, so that it lives for the session.
        const std::wstring target = platform::win32::web::CookieAddressOf(address);
        if (target.empty()) {
            return;
        }
        const std::wstring value = platform::win32::web::CookieDataOf(data);
        ::InternetSetCookieW(target.c_str(), name.empty() ? nullptr : name.c_str(), value.c_str());
    });
}

}  // namespace platform::web_store
