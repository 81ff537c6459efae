// Port: the embedded browser's cookie store, as seen from code that is not the browser. The web
// backend installs a sink at start-up; until one is installed, cookies handed in are dropped.
// The sink may be called on any thread (the transfer worker sets cookies from its own threads),
// so a sink that must run on the main loop hops there itself.
#pragma once

#include <functional>
#include <string>

namespace platform::cookies {

// Receives (address, name, data). An empty name means a cookie without a name: data is the
// whole cookie text.
using CookieSink = std::function<void(const std::wstring& address, const std::wstring& name,
                                      const std::wstring& data)>;

// Installs the sink (an empty one removes it). Safe on any thread.
void InstallCookieSink(CookieSink sink);

// Hands a cookie for the address to the installed sink. False when no sink is installed and
// the cookie was dropped.
bool SetCookie(const std::wstring& address, const std::wstring& name, const std::wstring& data);

}  // namespace platform::cookies
