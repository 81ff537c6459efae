// The url_cache port over WinINet's URL cache.
//
// The port's entry record is smaller than the system's, so each entry is read into a buffer of
// the walk's own (grown as the system asks) and copied into the caller's buffer in the port's
// layout. An entry that does not fit the caller's buffer stays with the walk, and the next call
// of the same kind delivers it: a walk's first entry is read again by a new FindFirst, any
// other waits in the walk for the next FindNext.
#include "platform/win32/system.h"

#include <wininet.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/internet_cache.h"

namespace port {
struct UrlCacheFindObject {
    ::HANDLE system = nullptr;
    // An entry already read from the system that the caller's buffer could not hold.
    struct Entry {
        std::wstring source;
        std::wstring local;
        port::DWORD type = 0;
        port::DWORD size = 0;
    };
    std::optional<Entry> pending;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(4096);
};
}  // namespace port

namespace platform::url_cache {
namespace {

using Find = port::UrlCacheFindObject;
using Entry = port::UrlCacheFindObject::Entry;

Entry FromSystem(const ::INTERNET_CACHE_ENTRY_INFOW& info) {
    Entry entry;
    if (info.lpszSourceUrlName) {
        entry.source = info.lpszSourceUrlName;
    }
    if (info.lpszLocalFileName) {
        entry.local = info.lpszLocalFileName;
    }
    entry.type = info.CacheEntryType;
    entry.size = info.dwSizeLow;
    return entry;
}

port::DWORD NeededSize(const Entry& entry) {
    return static_cast<port::DWORD>(sizeof(port::INTERNET_CACHE_ENTRY_INFOW) +
                                    (entry.source.size() + 1 + entry.local.size() + 1) *
                                        sizeof(wchar_t));
}

// Into the caller's buffer, or false with the size it needs.
bool Deliver(const Entry& entry, port::INTERNET_CACHE_ENTRY_INFOW* info, port::DWORD* size) {
    const port::DWORD needed = NeededSize(entry);
    if (!info || *size < needed) {
        *size = needed;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    auto* texts = reinterpret_cast<wchar_t*>(info + 1);
    std::memcpy(texts, entry.source.c_str(), (entry.source.size() + 1) * sizeof(wchar_t));
    wchar_t* local = texts + entry.source.size() + 1;
    std::memcpy(local, entry.local.c_str(), (entry.local.size() + 1) * sizeof(wchar_t));
    info->dwStructSize = *size;
    info->lpszSourceUrlName = texts;
    info->lpszLocalFileName = local;
    info->CacheEntryType = entry.type;
    info->dwSizeLow = entry.size;
    return true;
}

// Reads the next system entry into the walk's buffer, growing it as the system asks: the
// entry, or nothing at the end of the cache or on an error.
template <typename Call>
std::optional<Entry> ReadSystem(Find& find, Call call) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto* info = reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOW*>(find.buffer.data());
        DWORD size = static_cast<DWORD>(find.buffer.size());
        info->dwStructSize = size;
        if (call(info, &size)) {
            return FromSystem(*info);
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= find.buffer.size()) {
            return std::nullopt;
        }
        find.buffer.assign(size, 0);
    }
    return std::nullopt;
}

class WinInetCache final : public port::IUrlCacheSystem {
public:
    port::HCACHEFIND FindFirst(const wchar_t* pattern, port::INTERNET_CACHE_ENTRY_INFOW* info,
                               port::DWORD* size) override {
        if (!size) {
            return nullptr;
        }
        Find* find = new (std::nothrow) Find;
        if (!find) {
            return nullptr;
        }
        const std::optional<Entry> entry =
            ReadSystem(*find, [&](::INTERNET_CACHE_ENTRY_INFOW* buffer, DWORD* bytes) {
                find->system = ::FindFirstUrlCacheEntryW(pattern, buffer, bytes);
                return find->system != nullptr;
            });
        // A first entry that does not fit is read again by the next FindFirst.
        if (!entry || !Deliver(*entry, info, size)) {
            const DWORD error = ::GetLastError();
            FindClose(find);
            ::SetLastError(error);
            return nullptr;
        }
        return find;
    }

    bool FindNext(port::HCACHEFIND find, port::INTERNET_CACHE_ENTRY_INFOW* info,
                  port::DWORD* size) override {
        if (!find || !size) {
            return false;
        }
        if (!find->pending) {
            find->pending =
                ReadSystem(*find, [&](::INTERNET_CACHE_ENTRY_INFOW* buffer, DWORD* bytes) {
                    return ::FindNextUrlCacheEntryW(find->system, buffer, bytes) != FALSE;
                });
            if (!find->pending) {
                return false;
            }
        }
        if (!Deliver(*find->pending, info, size)) {
            return false;
        }
        find->pending.reset();
        return true;
    }

    bool Delete(const wchar_t* name) override {
        return name && ::DeleteUrlCacheEntryW(name) != FALSE;
    }

    bool FindClose(port::HCACHEFIND find) override {
        if (!find) {
            return false;
        }
        const bool closed = !find->system || ::FindCloseUrlCache(find->system) != FALSE;
        delete find;
        return closed;
    }
};

}  // namespace

port::IUrlCacheSystem& SystemUrlCache() {
    static WinInetCache cache;
    return cache;
}

}  // namespace platform::url_cache
