// The embedded browser's cache on Windows: the WebBrowser control keeps what it downloads in
// WinINet's URL cache, which start-up installs behind the URL-cache port, so the client's own
// walk over that port (ClearBrowserCache, which 清理缓存 runs first) is the whole clearing and
// the control has no other cache. What is left here is the report, made on the thread that
// called ReportOnThisThread, through a message-only window of that thread.
#include "platform/win32/system.h"

#include <functional>
#include <memory>
#include <mutex>

#include "platform/browser_cache.h"
#include "platform/win32/internet_cache.h"

namespace platform::browser_cache {
namespace {

using Done = std::function<void()>;

constexpr UINT kCleared = WM_APP + 0x31;
constexpr wchar_t kReportClass[] = L"BriselCacheReport";

std::mutex g_lock;
::HWND g_report = nullptr;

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
    Report(std::move(done));
}

}  // namespace platform::browser_cache
