// Clearing the embedded browser's cache on Windows: the WebBrowser control keeps what it
// downloads in WinINet's URL cache, so clearing it is a walk over that cache that deletes every
// entry but cookies and history (their source names carry "Cookie:" and "Visited:", and their
// entry types say so as well). The walk runs on a thread of its own; its end is reported on the
// thread that called ReportOnThisThread, through a message-only window of that thread.
#include "platform/win32/system.h"

#include <wininet.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/browser_cache.h"
#include "platform/win32/internet_cache.h"

namespace platform::browser_cache {
namespace {

using Done = std::function<void()>;

constexpr UINT kCleared = WM_APP + 0x31;
constexpr wchar_t kReportClass[] = L"BriselCacheReport";

std::mutex g_lock;
::HWND g_report = nullptr;

bool Keep(const ::INTERNET_CACHE_ENTRY_INFOW& entry) {
    if (entry.CacheEntryType & (COOKIE_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY)) {
        return true;
    }
    const std::wstring_view name = entry.lpszSourceUrlName;
    return name.find(L"Cookie") != std::wstring_view::npos ||
           name.find(L"Visited") != std::wstring_view::npos;
}

// Reads an entry into buffer, growing it as the system asks.
template <typename Call>
bool Read(std::vector<unsigned char>& buffer, Call call) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto* info = reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
        DWORD size = static_cast<DWORD>(buffer.size());
        info->dwStructSize = size;
        if (call(info, &size)) {
            return true;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) {
            return false;
        }
        buffer.assign(size, 0);
    }
    return false;
}

void ClearUrlCache() {
    std::vector<unsigned char> buffer(4096);
    const auto entry = [&] {
        return reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    };
    ::HANDLE find = nullptr;
    bool more = Read(buffer, [&](::INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size) {
        find = ::FindFirstUrlCacheEntryW(nullptr, info, size);
        return find != nullptr;
    });
    while (more) {
        if (entry()->lpszSourceUrlName && !Keep(*entry())) {
            ::DeleteUrlCacheEntryW(entry()->lpszSourceUrlName);  // an entry in use stays
        }
        more = Read(buffer, [&](::INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size) {
            return ::FindNextUrlCacheEntryW(find, info, size) != FALSE;
        });
    }
    if (find) {
        ::FindCloseUrlCache(find);
    }
}

LRESULT CALLBACK ReportProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCleared) {
        std::unique_ptr<Done> done(reinterpret_cast<Done*>(lParam));
        if (*done) {
            (*done)();
        }
        return 0;
    }
    if (message == WM_DESTROY) {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_report == window) {
            g_report = nullptr;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Report(Done done) {
    auto boxed = std::make_unique<Done>(std::move(done));
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_report) {
            if (::PostMessageW(g_report, kCleared, 0, reinterpret_cast<LPARAM>(boxed.get()))) {
                boxed.release();  // the window's procedure owns it now
            }
            // A window that takes no more messages belongs to a thread that is ending: its
            // loop is gone, and the report with it.
            return;
        }
    }
    if (*boxed) {
        (*boxed)();
    }
}

}  // namespace

bool ReportOnThisThread() {
    const ::HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = ReportProc;
    type.hInstance = module;
    type.lpszClassName = kReportClass;
    if (!::RegisterClassExW(&type) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    ::HWND window = ::CreateWindowExW(0, kReportClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      module, nullptr);
    if (!window) {
        return false;
    }
    ::HWND previous;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        previous = g_report;
        g_report = window;
    }
    // Only a window of this thread may be destroyed here; one of another thread goes with it.
    if (previous && ::GetWindowThreadProcessId(previous, nullptr) == ::GetCurrentThreadId()) {
        ::DestroyWindow(previous);
    }
    return true;
}

void InstallOnThisThread() {
    port::SetUrlCacheSystem(&platform::url_cache::SystemUrlCache());
    ReportOnThisThread();
}

void ClearCache(std::function<void()> done) {
    auto job = std::make_shared<Done>(std::move(done));
    try {
        std::thread([job] {
            ClearUrlCache();
            Report(std::move(*job));
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the caller's thread clears.
        ClearUrlCache();
        Report(std::move(*job));
    }
}

}  // namespace platform::browser_cache
