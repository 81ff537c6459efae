// The one WebKit context that every web view of the process uses (internal to
// src/platform/gtk).
#pragma once

#include <webkit2/webkit2.h>

namespace gtkbackend::web {

// Created on the first call, on the user-interface thread: cookies kept in the folder that
// start-up hands to platform::web_store::InstallCookieSink and accepted from every site, caches
// under the user's cache folder, downloads refused.
WebKitWebContext* SharedContext();

}  // namespace gtkbackend::web
