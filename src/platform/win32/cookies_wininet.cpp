// The cookie-store port on Windows. The embedded browser (the WebBrowser control) keeps its
// cookies in WinINet's store, the one InternetSetCookieW writes: so a cookie handed in while no
// sink is installed goes straight there rather than being dropped. A sink, once installed (a
// web backend with a store of its own, or a test), takes every cookie instead.
#include <windows.h>

#include <wininet.h>

#include <memory>
#include <mutex>

#include "platform/cookies.h"

namespace platform::cookies {
namespace {

std::mutex g_lock;
std::shared_ptr<const CookieSink> g_sink;

}  // namespace

void InstallCookieSink(CookieSink sink) {
    std::shared_ptr<const CookieSink> next;
    if (sink) {
        next = std::make_shared<const CookieSink>(std::move(sink));
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_sink = std::move(next);
}

bool SetCookie(const std::wstring& address, const std::wstring& name, const std::wstring& data) {
    std::shared_ptr<const CookieSink> sink;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        sink = g_sink;
    }
    if (sink) {
        (*sink)(address, name, data);  // called outside the lock: the sink may take its time
        return true;
    }
    if (address.empty()) {
        return false;
    }
    // Without a name, data is the whole cookie text.
    return ::InternetSetCookieW(address.c_str(), name.empty() ? nullptr : name.c_str(),
                                data.c_str()) != FALSE;
}

}  // namespace platform::cookies
