// The login page address: the platform's login page with the client's query.
#pragma once

#include <cstdint>
#include <string>

// "http://" + PlatformHost + "/vmqt/wd/index.html"
std::wstring LoginPageBaseUrl();

// Appends "referer=…&frm=…&version=3000&installtime=…&runcount=…&curtime=…&showlogintype=3"
// (and "&regtimes=1" on the first run) to base, with "?" or "&" as base needs. Values go in
// as they are. The install date is the first ten characters of installTime without "-".
std::wstring ComposeLoginUrl(const std::wstring& base, const std::wstring& refer,
                             const std::wstring& uid, const std::wstring& installTime,
                             int32_t runCount, const std::wstring& currentTime);
