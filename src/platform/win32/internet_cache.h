// WinINet's URL cache, where the embedded browser (the WebBrowser control) keeps what it
// downloads, and the clearing of it.
#pragma once

#include "platform/url_cache.h"

namespace platform::url_cache {

// The current user's URL cache behind the url_cache port. Install it at start-up with
// port::SetUrlCacheSystem(&platform::url_cache::SystemUrlCache()); callable from any thread.
port::IUrlCacheSystem& SystemUrlCache();

}  // namespace platform::url_cache

namespace platform::browser_cache {

// Makes the calling thread the one where ClearCache reports its end: call it once on the
// user-interface thread at start-up. The report comes through a message-only window of this
// thread's, so it needs the thread's message loop. Until then the end is reported on the
// thread that cleared the cache, right after the clearing. False when the window cannot be
// made.
bool ReportOnThisThread();

}  // namespace platform::browser_cache
