// WinINet's stores as the ports see them: cookies set for the embedded browser, the URL cache
// walked entry by entry through the port's record, and the clearing that keeps cookies and
// history. The entries are made in the prefix's real cache with addresses of the test's own.
#include "platform/win32/system.h"

#include <gtest/gtest.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/cache_cleaning.h"
#include "platform/browser_cache.h"
#include "platform/cookies.h"
#include "platform/web_store.h"
#include "platform/win32/internet_cache.h"

namespace {

std::wstring Unique(const std::wstring& stem) {
    static int counter = 0;
    return stem + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

std::wstring CookiesFor(const std::wstring& address) {
    wchar_t text[4096] = {};
    DWORD size = sizeof text / sizeof text[0];
    if (!::InternetGetCookieW(address.c_str(), nullptr, text, &size)) {
        return {};
    }
    return text;
}

// The transfer worker's cookie for an external page, through the web backend's sink.
TEST(CookiesOnWindows, TheWebBackendsSinkPutsThemInTheBrowsersStore) {
    const std::wstring host = L"http://" + Unique(L"cookies-") + L".test";
    platform::web_store::InstallCookieSink(L"");
    EXPECT_TRUE(
        platform::cookies::SetCookie(host + L"/page?x=1", L"", L"0123456789abcdef0123456789ab"));
    EXPECT_TRUE(platform::cookies::SetCookie(host + L"/page", L"kind", L"union"));
    platform::cookies::InstallCookieSink({});
    const std::wstring stored = CookiesFor(host + L"/");
    EXPECT_NE(stored.find(L"0123456789abcdef0123456789ab"), std::wstring::npos) << stored;
    EXPECT_NE(stored.find(L"kind=union"), std::wstring::npos) << stored;
    // Without a sink a cookie is dropped.
    EXPECT_FALSE(platform::cookies::SetCookie(host + L"/", L"late", L"1"));
    EXPECT_EQ(CookiesFor(host + L"/").find(L"late"), std::wstring::npos);
}

TEST(CookiesOnWindows, AnInstalledSinkTakesThemInstead) {
    const std::wstring address = L"http://" + Unique(L"sink-") + L".test/";
    std::vector<std::wstring> seen;
    platform::cookies::InstallCookieSink(
        [&](const std::wstring& a, const std::wstring& n, const std::wstring& d) {
            seen.push_back(a + L"|" + n + L"|" + d);
        });
    EXPECT_TRUE(platform::cookies::SetCookie(address, L"", L"abc"));
    platform::cookies::InstallCookieSink({});
    EXPECT_EQ(seen, std::vector<std::wstring>{address + L"||abc"});
    EXPECT_EQ(CookiesFor(address), L"");
}

// Puts an entry for address into the URL cache, with a body file of a few bytes.
bool AddEntry(const std::wstring& address, DWORD type = NORMAL_CACHE_ENTRY) {
    wchar_t file[MAX_PATH] = {};
    if (!::CreateUrlCacheEntryW(address.c_str(), 0, L"", file, 0)) {
        return false;
    }
    HANDLE body = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = body != INVALID_HANDLE_VALUE && ::WriteFile(body, "body", 4, &written, nullptr);
    if (body != INVALID_HANDLE_VALUE) {
        ::CloseHandle(body);
    }
    FILETIME never{};
    return ok && ::CommitUrlCacheEntryW(address.c_str(), file, never, never, type, nullptr, 0,
                                        nullptr, nullptr);
}

bool InCache(const std::wstring& address) {
    DWORD size = 0;
    ::GetUrlCacheEntryInfoW(address.c_str(), nullptr, &size);
    return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// Every source name the port's walk reads, with buffers that start too small to hold any.
std::vector<std::wstring> WalkThroughThePort(port::IUrlCacheSystem& cache, int& tooSmall) {
    std::vector<std::wstring> names;
    std::vector<unsigned char> buffer(sizeof(port::INTERNET_CACHE_ENTRY_INFOW));
    const auto info = [&] {
        return reinterpret_cast<port::INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    };
    port::DWORD size = static_cast<port::DWORD>(buffer.size());
    port::HCACHEFIND find = cache.FindFirst(nullptr, info(), &size);
    if (!find) {
        if (size <= buffer.size()) {
            return names;  // an empty cache
        }
        ++tooSmall;
        buffer.resize(size);
        find = cache.FindFirst(nullptr, info(), &size);
        if (!find) {
            ADD_FAILURE() << "the first entry did not come with the size it asked for";
            return names;
        }
    }
    for (;;) {
        names.push_back(info()->lpszSourceUrlName);
        EXPECT_EQ(info()->dwStructSize, size);
        // Each entry's texts lie inside the caller's buffer.
        const auto* end = reinterpret_cast<const wchar_t*>(buffer.data() + buffer.size());
        EXPECT_LT(info()->lpszLocalFileName, end);
        size = static_cast<port::DWORD>(sizeof(port::INTERNET_CACHE_ENTRY_INFOW));
        if (cache.FindNext(find, info(), &size)) {
            continue;
        }
        if (size <= sizeof(port::INTERNET_CACHE_ENTRY_INFOW)) {
            break;  // the end: the size stays
        }
        ++tooSmall;
        buffer.resize(size);
        if (!cache.FindNext(find, info(), &size)) {
            ADD_FAILURE() << "an entry did not come with the size it asked for";
            break;
        }
    }
    EXPECT_TRUE(cache.FindClose(find));
    return names;
}

TEST(UrlCacheOnWindows, TheWalkDeliversEveryEntryIntoTheCallersBufferWithTheSizeItNeeds) {
    const std::wstring base = L"http://" + Unique(L"walk-") + L".test/";
    // An address long enough that its record needs more than the walk's first 4096 bytes.
    const std::vector<std::wstring> addresses = {base + L"a.js", base + L"b.png",
                                                 base + std::wstring(3000, L'x')};
    for (const std::wstring& a : addresses) {
        ASSERT_TRUE(AddEntry(a)) << testing::PrintToString(a);
    }
    int tooSmall = 0;
    const std::vector<std::wstring> names =
        WalkThroughThePort(platform::url_cache::SystemUrlCache(), tooSmall);
    const std::set<std::wstring> seen(names.begin(), names.end());
    EXPECT_EQ(seen.size(), names.size()) << "an entry came twice";
    for (const std::wstring& a : addresses) {
        EXPECT_EQ(seen.count(a), 1u) << "missing " << testing::PrintToString(a.substr(0, 60));
    }
    EXPECT_GE(tooSmall, static_cast<int>(addresses.size()));
    EXPECT_TRUE(platform::url_cache::SystemUrlCache().Delete(addresses[0].c_str()));
    EXPECT_FALSE(InCache(addresses[0]));
    EXPECT_FALSE(platform::url_cache::SystemUrlCache().Delete(addresses[0].c_str()));
    EXPECT_FALSE(platform::url_cache::SystemUrlCache().FindNext(nullptr, nullptr, nullptr));
}

// The client's own walk (app/cache_cleaning.cpp) over the port, with WinINet's cache installed
// behind it as the client's start-up installs it.
void ClearBrowserCacheThroughThePort() {
    port::IUrlCacheSystem* previous =
        port::SetUrlCacheSystem(&platform::url_cache::SystemUrlCache());
    ClearBrowserCache();
    port::SetUrlCacheSystem(previous);
}

TEST(UrlCacheOnWindows, TheClientsOwnWalkClearsWinInetsCacheThroughThePort) {
    const std::wstring base = L"http://" + Unique(L"client-walk-") + L".test/";
    const std::vector<std::wstring> deleted = {base + std::wstring(3000, L'z'), base + L"a.js",
                                               base + L"cookie.png"};
    const std::vector<std::wstring> kept = {base + L"Cookie.png", base + L"Visited/b.js"};
    for (const std::wstring& a : deleted) {
        ASSERT_TRUE(AddEntry(a));
    }
    for (const std::wstring& a : kept) {
        ASSERT_TRUE(AddEntry(a));
    }
    ClearBrowserCacheThroughThePort();
    for (const std::wstring& a : deleted) {
        EXPECT_FALSE(InCache(a)) << testing::PrintToString(a.substr(0, 60));
    }
    for (const std::wstring& a : kept) {
        EXPECT_TRUE(InCache(a)) << testing::PrintToString(a);
    }
    // An empty walk ends as well: everything left is kept.
    ClearBrowserCacheThroughThePort();
    for (const std::wstring& a : kept) {
        EXPECT_TRUE(InCache(a)) << testing::PrintToString(a);
    }
}

// Runs the clearing as 清理缓存 does (the client's walk, then the browser cache's report) and
// waits for its report, pumping this thread's messages.
bool ClearAndWait(std::thread::id& reportedOn) {
    std::atomic<bool> done{false};
    ClearBrowserCacheThroughThePort();
    platform::browser_cache::ClearCache([&] {
        reportedOn = std::this_thread::get_id();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        ::Sleep(5);
    }
    return done;
}

// Runs first: no thread has been chosen in this process yet, so the caller hears the end at
// once, on its own thread (in the client, the cleaner's thread).
TEST(ClearingTheBrowserCache, WithoutAChosenThreadTheCallerHearsTheEnd) {
    const std::wstring address = L"http://" + Unique(L"unbound-") + L".test/a.js";
    ASSERT_TRUE(AddEntry(address));
    std::thread::id reportedOn;
    ASSERT_TRUE(ClearAndWait(reportedOn));
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
    EXPECT_FALSE(InCache(address));
}

TEST(ClearingTheBrowserCache, KeepsCookiesAndHistoryAndReportsOnTheChosenThread) {
    const std::wstring host = Unique(L"clear-") + L".test";
    const std::wstring base = L"http://" + host + L"/";
    const std::vector<std::wstring> deleted = {base + L"game.js", base + L"cookie/lower.png",
                                               base + L"visited.css",
                                               base + std::wstring(3000, L'y')};
    const std::vector<std::wstring> kept = {base + L"Cookie/upper.png", base + L"?Visited=1"};
    for (const std::wstring& a : deleted) {
        ASSERT_TRUE(AddEntry(a));
    }
    for (const std::wstring& a : kept) {
        ASSERT_TRUE(AddEntry(a));
    }
    // A stored cookie of the browser's (one with an expiry is kept on disk).
    ASSERT_TRUE(::InternetSetCookieW(base.c_str(), L"session",
                                     L"kept; expires=Sat, 01-Jan-2050 00:00:00 GMT"));

    ASSERT_TRUE(platform::browser_cache::ReportOnThisThread());
    std::thread::id reportedOn;
    ASSERT_TRUE(ClearAndWait(reportedOn));
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
    for (const std::wstring& a : deleted) {
        EXPECT_FALSE(InCache(a)) << testing::PrintToString(a.substr(0, 60));
    }
    for (const std::wstring& a : kept) {
        EXPECT_TRUE(InCache(a)) << testing::PrintToString(a);
    }
    EXPECT_NE(CookiesFor(base).find(L"session=kept"), std::wstring::npos);

    // A second clearing has nothing to delete and still reports.
    ASSERT_TRUE(ClearAndWait(reportedOn));
}

}  // namespace
