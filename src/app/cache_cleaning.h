// Clearing the browser cache: the entry filter and the walk over an entry-by-entry URL cache
// (platform/url_cache.h). The game window's settings menu has the work done on a thread of its
// own (windows/cache_cleaner.h); the application does it in CGlobalModule::ClearCaches.
#pragma once

#include <string>

// True for an entry to delete: its source name contains neither "Cookie" nor "Visited"
// (case-sensitive, anywhere in the name), so cookies and history stay.
bool ShouldDeleteCacheEntry(const std::wstring& name);

// Walks the current user's URL cache and deletes the entries ShouldDeleteCacheEntry picks.
// Entries that cannot be deleted stay; nothing is reported. Blocks the calling thread for the
// length of the walk.
void ClearBrowserCache();
