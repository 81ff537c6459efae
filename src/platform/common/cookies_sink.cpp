// The cookie-store port: holds the sink that the web backend installs. Cookies handed in
// before a sink exists are dropped.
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
    if (!sink) {
        return false;
    }
    (*sink)(address, name, data);  // called outside the lock: the sink may take its time
    return true;
}

}  // namespace platform::cookies
