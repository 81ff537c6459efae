// Port: an entry-by-entry URL cache, in the shape of the one the Windows HTTP stack keeps for
// its embedded browser: a walk over the entries into the caller's buffer
// (FindFirstUrlCacheEntryW, FindNextUrlCacheEntryW, FindCloseUrlCache) and deletion by source
// name (DeleteUrlCacheEntryW).
//
// An entry comes as an INTERNET_CACHE_ENTRY_INFOW record at the start of the buffer, followed by
// the texts its pointers point to. A call whose buffer cannot hold the entry fails, reports the
// size needed through *size and leaves the walk where it was, so the same kind of call with a
// larger buffer reads that entry; at the end of the cache a call fails with *size unchanged.
//
// One process-wide IUrlCacheSystem serves the calls (SetUrlCacheSystem installs one, tests
// install a fake); the inert default is an empty cache. Linux has no such cache: its embedded
// browsers' caches are cleared whole (platform/browser_cache.h). Callable from any thread.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace port {

struct INTERNET_CACHE_ENTRY_INFOW {
    // The buffer's size, written by the caller.
    DWORD dwStructSize = 0;
    // The address the entry was fetched from, and the file that holds its body; both point into
    // the caller's buffer behind the record.
    const wchar_t* lpszSourceUrlName = nullptr;
    const wchar_t* lpszLocalFileName = nullptr;
    DWORD CacheEntryType = 0;
    DWORD dwSizeLow = 0;
};

// An open walk over the cache; null is none.
using HCACHEFIND = struct UrlCacheFindObject*;

class IUrlCacheSystem {
public:
    virtual ~IUrlCacheSystem() = default;

    // The first entry whose source name matches pattern (null: every entry) into info, which
    // has *size bytes: the walk's handle, or null when the call failed.
    virtual HCACHEFIND FindFirst(const wchar_t* /*pattern*/, INTERNET_CACHE_ENTRY_INFOW* /*info*/,
                                 DWORD* /*size*/) {
        return nullptr;
    }
    // The walk's next entry into info, as above.
    virtual bool FindNext(HCACHEFIND /*find*/, INTERNET_CACHE_ENTRY_INFOW* /*info*/,
                          DWORD* /*size*/) {
        return false;
    }
    // Removes the entry fetched from name; false when there is none or it is in use.
    virtual bool Delete(const wchar_t* /*name*/) { return false; }
    virtual bool FindClose(HCACHEFIND /*find*/) { return false; }
};

}  // namespace port

namespace platform::url_cache {
inline port::IUrlCacheSystem& InertSystem() {
    static port::IUrlCacheSystem none;
    return none;
}
inline port::IUrlCacheSystem*& CurrentSystem() {
    static port::IUrlCacheSystem* current = &InertSystem();
    return current;
}
}  // namespace platform::url_cache

namespace port {

// The system in use; never null.
inline IUrlCacheSystem& UrlCacheSystem() {
    return *platform::url_cache::CurrentSystem();
}
// Installs a system (null restores the inert default) and returns the one it replaces.
inline IUrlCacheSystem* SetUrlCacheSystem(IUrlCacheSystem* system) {
    IUrlCacheSystem* previous = platform::url_cache::CurrentSystem();
    platform::url_cache::CurrentSystem() = system ? system : &platform::url_cache::InertSystem();
    return previous;
}

inline HCACHEFIND FindFirstUrlCacheEntryW(const wchar_t* pattern, INTERNET_CACHE_ENTRY_INFOW* info,
                                          DWORD* size) {
    return UrlCacheSystem().FindFirst(pattern, info, size);
}
inline bool FindNextUrlCacheEntryW(HCACHEFIND find, INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size) {
    return UrlCacheSystem().FindNext(find, info, size);
}
inline bool DeleteUrlCacheEntryW(const wchar_t* name) {
    return UrlCacheSystem().Delete(name);
}
inline bool FindCloseUrlCache(HCACHEFIND find) {
    return UrlCacheSystem().FindClose(find);
}

}  // namespace port

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
