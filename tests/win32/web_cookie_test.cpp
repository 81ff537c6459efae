// Cookies that the cookie port hands to the web backend land in WinINet's store, which the
// WebBrowser control shares: read back here as a page of that host would send them.
#include "platform/win32/system.h"

#include <wininet.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/web_backends.h"

namespace {

using platform::win32::web::SetBrowserCookie;

// The Cookie header WinINet would send to address; empty when none.
std::wstring CookiesFor(const std::wstring& address) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (!::InternetGetCookieW(address.c_str(), nullptr, buffer, &size)) {
        return std::wstring();
    }
    return buffer;
}

TEST(BrowserCookie, ASessionCookieOfTheHostForEveryPath) {
    ASSERT_TRUE(SetBrowserCookie(L"http://cookies.test:8080/deep/page?q=1", L"ref",
                                 L"abc; path=/deep; domain=.test"));
    // Any path of the host, on any port; the attributes were left out.
    EXPECT_EQ(CookiesFor(L"http://cookies.test/"), L"ref=abc");
    EXPECT_EQ(CookiesFor(L"http://cookies.test:8080/other/x"), L"ref=abc");
    EXPECT_EQ(CookiesFor(L"http://neighbour.test/"), L"");
}

TEST(BrowserCookie, ANamelessCookieIsTheBareData) {
    ASSERT_TRUE(SetBrowserCookie(L"http://nameless.test/x", L"", L"0123456789abcdef0123456789ab"));
    EXPECT_EQ(CookiesFor(L"http://nameless.test/"), L"0123456789abcdef0123456789ab");
}

TEST(BrowserCookie, AddressesWithoutAWebHostAreDropped) {
    for (const wchar_t* address : {L"", L"nohost", L"file:///C:/x", L"http:///x", L"ftp://h/"}) {
        EXPECT_FALSE(SetBrowserCookie(address, L"n", L"v")) << address;
    }
}

}  // namespace
