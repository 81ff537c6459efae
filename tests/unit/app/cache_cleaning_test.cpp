// Clearing the browser cache: which entries go, and the walk over an entry-by-entry URL cache,
// against a fake cache that hands out records the way the platform's does (a record that does
// not fit fails with the size it needs and the walk stays where it was).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/cache_cleaning.h"
#include "platform/url_cache.h"

namespace {

// Checks which cache entries are deleted and how ClearBrowserCache walks the cache to find them.
// The name rule is tested on its own with a table. The walk runs against FakeUrlCache, which puts
// itself in place of the system's cache while it lives, serves the entries a test lists and logs
// the calls made to it. Tests fill entries and inUse first, call ClearBrowserCache, then compare
// the logs with the expected order, buffer sizes and number of closes.
TEST(ShouldDeleteCacheEntry, KeepsCookiesAndHistoryAndDeletesTheRest) {
    struct Case {
        const wchar_t* name;
        bool bDelete;
    };
    const Case cases[] = {
        {L"Cookie:player@127.0.0.1/", false},
        {L"Visited:player@http://127.0.0.1:18603/game/play.html", false},
        {L"http://127.0.0.1:18603/game/scene.js", true},
        {L"http://127.0.0.1:18603/static/emblem.svg", true},
        {L"https://cdn.example/hero.png?v=3", true},
        // The words count anywhere in the name, only as written.
        {L"http://127.0.0.1:18603/game/play.html?from=Cookie", false},
        {L"http://127.0.0.1:18603/Visited/list.js", false},
        {L"http://127.0.0.1:18603/xCookiex", false},
        {L"http://127.0.0.1:18603/cookie/visited.js", true},
        {L"http://127.0.0.1:18603/COOKIE", true},
        {L"cookie:player@127.0.0.1/", true},
        {L"Cooki", true},
        {L"", true},
    };
    // The name is printed on failure because the table rows have no other label.
    for (const Case& c : cases) {
        EXPECT_EQ(ShouldDeleteCacheEntry(c.name), c.bDelete) << testing::PrintToString(c.name);
    }
}

// Serves entries in list order from one position that FindFirst resets and successful reads
// advance. Both find calls go through Read, so they share the same size rules and the same log. It
// supports a single walk at a time.
class FakeUrlCache : public IUrlCacheSystem {
public:
    struct Entry {
        std::wstring name;
        std::wstring file;
    };
    struct Call {
        bool bFirst;
        DWORD size;  // as passed in
        bool bOk;
    };

    // SetUrlCacheSystem returns the system it replaces; keeping that lets the destructor put it
    // back, so one test's fake does not reach the next.
    FakeUrlCache() : m_previous(SetUrlCacheSystem(this)) {}
    ~FakeUrlCache() override { SetUrlCacheSystem(m_previous); }

    // The size of an entry's record with its texts.
    static DWORD RecordSize(const Entry& e) {
        // The record is followed by both texts, each with its terminating null, hence the two + 1.
        // The lengths are in characters and must be multiplied by the size of wchar_t to give
        // bytes.
        return static_cast<DWORD>(sizeof(INTERNET_CACHE_ENTRY_INFOW) +
                                  (e.name.size() + 1 + e.file.size() + 1) * sizeof(wchar_t));
    }

    HCACHEFIND FindFirst(const wchar_t* pattern, INTERNET_CACHE_ENTRY_INFOW* info,
                         DWORD* size) override {
        // A null pattern asks for the whole cache; a filter would hide entries from the walk.
        EXPECT_EQ(pattern, nullptr);
        m_position = 0;
        // No handle is given out when the first read fails, whether the buffer was too small or
        // the cache is empty, so the caller has nothing to close.
        return Read(true, info, size) ? Handle() : nullptr;
    }
    bool FindNext(HCACHEFIND find, INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size) override {
        EXPECT_EQ(find, Handle());
        // The walk must not go on after its handle was closed.
        EXPECT_EQ(closes, 0);
        return Read(false, info, size);
    }
    bool Delete(const wchar_t* name) override {
        // Logged before the outcome is known, so deleted lists the attempts, including those
        // refused because the entry is in use.
        deleted.push_back(name);
        return inUse.count(name) == 0;
    }
    bool FindClose(HCACHEFIND find) override {
        EXPECT_EQ(find, Handle());
        ++closes;
        return true;
    }

    std::vector<Entry> entries;
    std::set<std::wstring> inUse;  // cannot be deleted
    std::vector<Call> calls;
    std::vector<std::wstring> read;  // names handed out, in order
    std::vector<std::wstring> deleted;
    int closes = 0;

private:
    // The fake's own address serves as the handle: it is never null, and FindNext and FindClose
    // can check that they got the same one back.
    HCACHEFIND Handle() { return reinterpret_cast<HCACHEFIND>(this); }

    bool Read(bool bFirst, INTERNET_CACHE_ENTRY_INFOW* info, DWORD* size) {
        // The caller has to set dwStructSize to the full buffer size before each try, also after
        // growing the buffer.
        EXPECT_EQ(info->dwStructSize, *size);
        // Logged as failed at first; only a read that reaches the end of this method turns bOk to
        // true.
        calls.push_back({bFirst, *size, false});
        if (m_position >= entries.size()) {
            return false;  // the end: the size stays
        }
        const Entry& e = entries[m_position];
        const DWORD needed = RecordSize(e);
        // The position does not move here, so a retry with the reported size gets the same entry.
        if (*size < needed) {
            *size = needed;
            return false;
        }
        // The texts behind the record, in the caller's buffer.
        auto* text = reinterpret_cast<wchar_t*>(info + 1);
        std::memcpy(text, e.name.c_str(), (e.name.size() + 1) * sizeof(wchar_t));
        info->lpszSourceUrlName = text;
        text += e.name.size() + 1;
        std::memcpy(text, e.file.c_str(), (e.file.size() + 1) * sizeof(wchar_t));
        info->lpszLocalFileName = text;
        info->dwSizeLow = 100;
        read.push_back(e.name);
        calls.back().bOk = true;
        ++m_position;
        return true;
    }

    IUrlCacheSystem* m_previous;
    size_t m_position = 0;
};

// An address long enough that its record needs more than the first buffer.
std::wstring LongAddress(const wchar_t* path, size_t length) {
    // The padding letter forms neither of the protected words, so these addresses remain ones that
    // must be deleted, whatever their length.
    std::wstring address = std::wstring(L"http://127.0.0.1:18603") + path + L"?";
    address.append(length, L'q');
    return address;
}

TEST(ClearBrowserCache, AFirstEntryLargerThanTheBufferIsReadAgainAndTheWalkGoesOn) {
    FakeUrlCache cache;
    const std::wstring big = LongAddress(L"/game/scene.js", 3000);
    cache.entries = {{big, L"/cache/a"},
                     {L"Cookie:player@127.0.0.1/", L"/cache/b"},
                     {L"http://127.0.0.1:18603/static/emblem.svg", L"/cache/c"},
                     {L"Visited:player@http://127.0.0.1:18603/game/play.html", L""},
                     {L"http://127.0.0.1:18603/game/play.html?from=Cookie", L"/cache/d"},
                     {L"http://127.0.0.1:18603/static/umbrath.css", L"/cache/e"}};
    cache.inUse = {L"http://127.0.0.1:18603/static/emblem.svg"};
    const DWORD bigSize = FakeUrlCache::RecordSize(cache.entries[0]);
    // Guards the test's premise: if the record fitted in the first buffer, the retry of FindFirst
    // would not be exercised.
    ASSERT_GT(bigSize, 4096u);

    ClearBrowserCache();

    // One successful read for each entry: a skipped entry would make the count smaller.
    EXPECT_EQ(cache.read.size(), cache.entries.size());
    // An entry that is in use stays, and the walk goes on after it.
    EXPECT_EQ(cache.deleted,
              (std::vector<std::wstring>{big, L"http://127.0.0.1:18603/static/emblem.svg",
                                         L"http://127.0.0.1:18603/static/umbrath.css"}));
    // The next lines index the first two calls, so the test stops here if they are not there.
    ASSERT_GE(cache.calls.size(), 2u);
    EXPECT_TRUE(cache.calls[0].bFirst);
    EXPECT_EQ(cache.calls[0].size, 4096u);
    EXPECT_FALSE(cache.calls[0].bOk);
    EXPECT_TRUE(cache.calls[1].bFirst);
    EXPECT_EQ(cache.calls[1].size, bigSize);
    EXPECT_TRUE(cache.calls[1].bOk);
    // The rest with the grown buffer, up to the end, which is tried twice.
    for (size_t i = 2; i < cache.calls.size(); ++i) {
        EXPECT_FALSE(cache.calls[i].bFirst);
        EXPECT_EQ(cache.calls[i].size, bigSize);
    }
    // Two calls for the first entry, one for each of the other five, and two at the end: 9 in all.
    EXPECT_EQ(cache.calls.size(), 2 + (cache.entries.size() - 1) + 2);
    EXPECT_EQ(cache.closes, 1);
}

// Here the first entry fits, so the buffer has to grow during FindNext, and twice. The short last
// entry shows that the buffer keeps its largest size instead of going back to 4096.
TEST(ClearBrowserCache, LargeEntriesFurtherOnAreReadAgainWithTheSizeTheyNeed) {
    FakeUrlCache cache;
    const std::wstring first = L"http://127.0.0.1:18603/game/play.html";
    const std::wstring large = LongAddress(L"/game/scene.js", 2500);
    const std::wstring larger = LongAddress(L"/game/scene.js", 5000);
    const std::wstring last = L"http://127.0.0.1:18603/static/umbrath.css";
    cache.entries = {
        {first, L"/cache/a"}, {large, L"/cache/b"}, {larger, L"/cache/c"}, {last, L"/cache/d"}};
    const DWORD largeSize = FakeUrlCache::RecordSize(cache.entries[1]);
    const DWORD largerSize = FakeUrlCache::RecordSize(cache.entries[2]);

    ClearBrowserCache();

    EXPECT_EQ(cache.deleted, (std::vector<std::wstring>{first, large, larger, last}));
    struct Expected {
        bool bFirst;
        DWORD size;
        bool bOk;
    };
    // Four good reads, one failed read before each of the two growths, and two failures at the end
    // make eight calls.
    const std::vector<Expected> expected = {
        {true, 4096, true},         {false, 4096, false},       {false, largeSize, true},
        {false, largeSize, false},  {false, largerSize, true},  {false, largerSize, true},
        {false, largerSize, false}, {false, largerSize, false},
    };
    ASSERT_EQ(cache.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cache.calls[i].bFirst, expected[i].bFirst);
        EXPECT_EQ(cache.calls[i].size, expected[i].size);
        EXPECT_EQ(cache.calls[i].bOk, expected[i].bOk);
    }
    EXPECT_EQ(cache.closes, 1);
}

// With no entries FindFirst fails with the size unchanged; it is tried once more with the same
// 4096 bytes and then the walk gives up.
TEST(ClearBrowserCache, AnEmptyCacheDeletesNothing) {
    FakeUrlCache cache;
    ClearBrowserCache();
    ASSERT_EQ(cache.calls.size(), 2u);
    EXPECT_TRUE(cache.calls[0].bFirst);
    EXPECT_TRUE(cache.calls[1].bFirst);
    EXPECT_EQ(cache.calls[1].size, 4096u);
    EXPECT_TRUE(cache.deleted.empty());
    // No walk was opened, so none is closed.
    EXPECT_EQ(cache.closes, 0);
}

}  // namespace
