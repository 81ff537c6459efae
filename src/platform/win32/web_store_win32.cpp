// The shared store of the embedded browsers on Windows is WinINet's: the WebBrowser control in
// this process reads and writes the same cookies, so the cookie port's sink sets them there
// directly. WinINet may be called from any thread, so the sink does not hop to the loop: a
// cookie is in the store when SetCookie returns.
#include <string>

#include "platform/cookies.h"
#include "platform/web_store.h"
#include "platform/win32/web_backends.h"

namespace platform::web_store {

void InstallCookieSink(const std::wstring& /*cookieFolder*/) {
    platform::cookies::InstallCookieSink(
        [](const std::wstring& address, const std::wstring& name, const std::wstring& data) {
            platform::win32::web::SetBrowserCookie(address, name, data);
        });
}

}  // namespace platform::web_store
