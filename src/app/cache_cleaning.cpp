// The browser cache: the entry filter, the walk over the URL cache and the clearing the game
// window asks for.
#include "app/cache_cleaning.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "app/global_module.h"
#include "platform/browser_cache.h"
#include "platform/url_cache.h"

namespace {

constexpr DWORD kFirstBufferSize = 4096;

}  // namespace

bool ShouldDeleteCacheEntry(const std::wstring& name) {
    return name.find(L"Cookie") == std::wstring::npos &&
           name.find(L"Visited") == std::wstring::npos;
}

void ClearBrowserCache() {
    DWORD size = kFirstBufferSize;
    HCACHEFIND find = nullptr;
    // A failed call is tried once more with the size it reported; two failures in a row end
    // the walk. Too small a buffer, the end of the cache and any other error look alike.
    bool failedOnce = false;
    for (;;) {
        // The record itself always fits, whatever size a failed call reported.
        size = std::max<DWORD>(size, sizeof(INTERNET_CACHE_ENTRY_INFOW));
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
        if (!buffer) {
            break;
        }
        auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.get());
        info->dwStructSize = size;
        DWORD reported = size;
        bool ok;
        if (!find) {
            find = FindFirstUrlCacheEntryW(nullptr, info, &reported);
            ok = find != nullptr;
        } else {
            ok = FindNextUrlCacheEntryW(find, info, &reported);
        }
        while (ok) {
            failedOnce = false;
            if (info->lpszSourceUrlName && ShouldDeleteCacheEntry(info->lpszSourceUrlName)) {
                DeleteUrlCacheEntryW(info->lpszSourceUrlName);
            }
            reported = size;
            ok = FindNextUrlCacheEntryW(find, info, &reported);
        }
        if (failedOnce) {
            break;
        }
        failedOnce = true;
        size = reported;
    }
    if (find) {
        FindCloseUrlCache(find);
    }
}

void CGlobalModule::ClearCaches(std::function<void()> done) {
    // The URL cache where the platform keeps one (none on Linux), then the embedded browsers'
    // own caches, whose end comes back through done.
    ClearBrowserCache();
    platform::browser_cache::ClearCache(std::move(done));
}
