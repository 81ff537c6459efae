// Port: the cache of the embedded browsers. The Linux backend (platform/gtk/web_context.cpp)
// clears WebKit's website data of the cache kinds. On Windows the browser's cache is WinINet's
// URL cache, which the client's own walk over the url_cache port clears before it calls
// ClearCache; the Windows backend (platform/win32/browser_cache_win32.cpp) only reports.
#pragma once

#include <functional>

namespace platform::browser_cache {

// Clears the disk and memory caches that every embedded browser of the process shares and
// keeps cookies, history and the other website data. Callable from any thread; done (may be
// empty) runs on the user-interface thread once the caches are clear. The work starts from the
// user-interface loop, so nothing happens while no loop runs.
void ClearCache(std::function<void()> done);

// Makes the cache ready for ClearCache: call once on the user-interface thread at start-up,
// in a run that shows windows. Windows installs WinINet's URL cache behind the url_cache port
// (which the game window's cleaner walks) and makes this thread the one where ClearCache
// reports its end; WebKit's caches need nothing.
void InstallOnThisThread();

}  // namespace platform::browser_cache
