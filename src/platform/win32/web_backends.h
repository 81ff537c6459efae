// The web engines of the Windows backend. platform::web::CreateWebEngine (web_engine_win32.cpp)
// is the one place that chooses among them; an engine over WebView2 joins there as a second
// kind once its SDK can be had.
#pragma once

#include <memory>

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

}  // namespace platform::win32::web
