// The web engines of the Windows backend. platform::web::CreateWebEngine (web_engine_win32.cpp)
// is the one place that chooses among them; an engine over WebView2 joins there as a second
// kind once its SDK can be had.
#pragma once

#include <memory>
#include <string>

#include "platform/web.h"

namespace platform::win32::web {

// The WebBrowser control (MSHTML) in an in-place OLE container of our own, in a child window
// of parent. Null when OLE cannot be set up on this thread or the control cannot be made.
std::unique_ptr<platform::web::IWebEngine> CreateBrowserControlEngine(
    port::HWND parent, const port::RECT& bounds, platform::web::IWebEngineEvents& events);

// Binds the control's libraries (ieframe, mshtml) on a thread of its own; harmless to skip.
void PreloadBrowserControl();
// Waits for PreloadBrowserControl to end, if it was started.
void AwaitBrowserControlPreload();

// Sets a session cookie in the store that the control shares with WinINet: for the address's
// host alone, path "/", named name (empty: a cookie without a name, the bare data), with data
// up to its first ';' as the value. False when the address has no http or https host, or the
// store refused it. Callable on any thread.
bool SetBrowserCookie(const std::wstring& address, const std::wstring& name,
                      const std::wstring& data);

}  // namespace platform::win32::web
