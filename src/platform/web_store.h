// Port: the data store that every embedded browser of the process shares (cookies and
// caches), seen from start-up.
#pragma once

#include <string>

namespace platform::web_store {

// Makes the cookie port (platform/cookies.h) set its cookies in the embedded browsers' cookie
// store. Call once on the user-interface thread at start-up, before any transfer can set a
// cookie and before the first web view; cookies set from a worker thread land once the
// user-interface loop runs.
//
// cookieFolder is the folder (with its trailing separator) where a store that lives in a file
// of the client's keeps it (Linux: cookies.sqlite, made the user's alone); empty keeps the
// cookies in memory. A store that the system keeps (WinINet's on Windows) does not use it.
//
// A cookie (address, name, data) becomes a session cookie (no expiry) named name (empty: a
// cookie without a name, sent as the bare data) whose value is data taken as it is, for the
// address's host alone, path "/". Addresses without a host are dropped.
void InstallCookieSink(const std::wstring& cookieFolder);

}  // namespace platform::web_store
