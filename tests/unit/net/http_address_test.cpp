// Splitting addresses, request targets, output names and lengths of the transfer worker.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/http_address.h"
#include "system/environment.h"

namespace {

using transfer::UrlParts;

// Text beyond ASCII stands in a request target as the bytes of the system's code page (UTF-8
// on Linux, the ANSI code page on Windows), each one percent-encoded.
std::string EncodedInCodePage(const std::wstring& text) {
    std::string out;
    for (const unsigned char byte : ToNarrow(text)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", byte);
        out += hex;
    }
    return out;
}

TEST(SplitUrl, Parts) {
    struct Case {
        std::wstring url;
        std::wstring host;
        uint16_t port;
        std::wstring user;
        std::wstring password;
        std::wstring path;
    } cases[] = {
        {L"http://h/a/b?x=1", L"h", 80, L"", L"", L"/a/b?x=1"},
        {L"http://h:8080", L"h", 8080, L"", L"", L""},
        {L"https://h/x", L"h", 443, L"", L"", L"/x"},
        {L"HTTPS://h/x", L"h", 443, L"", L"", L"/x"},
        {L"http://u:p@h:81/x", L"h", 81, L"u", L"p", L"/x"},
        {L"http://u@h/x", L"h", 80, L"u", L"", L"/x"},
        {L"http://[::1]:9/x#f", L"::1", 9, L"", L"", L"/x#f"},
        {L"http://h?q=a/b", L"h", 80, L"", L"", L"?q=a/b"},
        {L"http://127.0.0.1:18605/ps.gif?e9=2018-11-06 09:05:03", L"127.0.0.1", 18605, L"", L"",
         L"/ps.gif?e9=2018-11-06 09:05:03"},
    };
    for (const Case& c : cases) {
        UrlParts parts;
        // ASSERT leaves the test at the first refused address, so the fields below are compared
        // only after a split that succeeded.
        ASSERT_TRUE(transfer::SplitUrl(c.url, parts)) << c.url.size();
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.userName, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.urlPath, c.path);
    }
}

// A port must be a decimal number from 1 to 65535, so an empty one, 0, 65536 and "8a" are all
// refused. A user name or password of 256 characters is refused as well.
TEST(SplitUrl, Refusals) {
    const std::wstring refused[] = {
        L"",
        L"h/x",
        L"://h/x",
        L"ht tp://h/x",
        L"http:///x",
        L"http://h:/x",
        L"http://h:0/x",
        L"http://h:65536/x",
        L"http://h:8a/x",
        L"http://[::1/x",
        L"http://" + std::wstring(1024, L'a') + L"/x",
        L"http://h/" + std::wstring(1023, L'p'),
        L"http://" + std::wstring(256, L'u') + L"@h/x",
        L"http://u:" + std::wstring(256, L'p') + L"@h/x",
    };
    for (const std::wstring& url : refused) {
        UrlParts parts;
        EXPECT_FALSE(transfer::SplitUrl(url, parts)) << url.substr(0, 40).size();
    }
    // These are the longest accepted lengths, one below the refused ones above: a host of 1023
    // characters, and a path of 1023, made of the slash and 1022 letters.
    UrlParts parts;
    EXPECT_TRUE(transfer::SplitUrl(L"http://" + std::wstring(1023, L'a') + L"/x", parts));
    EXPECT_TRUE(transfer::SplitUrl(L"http://h/" + std::wstring(1022, L'p'), parts));
}

TEST(RequestTarget, EncodesWhatMayNotStandRaw) {
    struct Case {
        std::wstring path;
        std::string target;
    } cases[] = {
        {L"", "/"},
        {L"?a=1", "/?a=1"},
        {L"/a b", "/a%20b"},
        {L"/x?e9=2018-11-06 09:05:03", "/x?e9=2018-11-06%2009:05:03"},
        {L"/q?\"<>\\^`{|}", "/q?%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {L"/r?r=http%3a%2f%2fx&k=v;w,(y)*!$'+@[]~-._", "/r?r=http%3a%2f%2fx&k=v;w,(y)*!$'+@[]~-._"},
        {L"/a#frag ment", "/a"},
        {L"/\u00e9", "/" + EncodedInCodePage(L"\u00e9")},
        {L"/a\u00e9b?\u00e9=\u00e9", "/a" + EncodedInCodePage(L"\u00e9") + "b?" +
                                         EncodedInCodePage(L"\u00e9") + "=" +
                                         EncodedInCodePage(L"\u00e9")},
    };
    ASSERT_FALSE(ToNarrow(L"\u00e9").empty());  // the cases mean something only if it converts
    for (const Case& c : cases) {
        EXPECT_EQ(transfer::RequestTarget(c.path), c.target);
    }
    EXPECT_EQ(transfer::EncodeForHeader(L"http://h/a b"), "http://h/a%20b");
}

TEST(ControlCharacters, AnyBelowSpaceOrDelete) {
    // Space and '~' are the printable neighbours of the two refused ranges, 0x01 to 0x1f and 0x7f.
    EXPECT_FALSE(transfer::HasControlCharacters(L"http://h/a b~"));
    for (wchar_t c : {L'\r', L'\n', L'\t', L'\x01', L'\x1f', L'\x7f'}) {
        EXPECT_TRUE(transfer::HasControlCharacters(std::wstring(L"http://h/") + c));
    }
    // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
    // end after "a".
    EXPECT_TRUE(transfer::HasControlCharacters(std::wstring(L"a\0b", 3)));
}

TEST(LastSegment, AfterTheLastSlash) {
    EXPECT_EQ(transfer::LastSegment(L"http://h/a/b/app.ini"), L"app.ini");
    EXPECT_EQ(transfer::LastSegment(L"http://h/a/get?x=1&y=2"), L"get?x=1&y=2");
    EXPECT_EQ(transfer::LastSegment(L"http://h/a?u=x/y"), L"y");
    EXPECT_EQ(transfer::LastSegment(L"http://h/a/"), L"");
    EXPECT_EQ(transfer::LastSegment(L"no slash"), L"");
}

// 4294967295 is the largest 32-bit value; one more must be refused and not wrap round to 0. Spaces
// around the digits are accepted, spaces between them and signs are not.
TEST(ContentLength, DigitsThatFitThirtyTwoBits) {
    struct Case {
        std::string text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},
        {" 1234 ", true, 1234},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // 7 is not an expected value of any row, so a parse that reports success without storing a
        // result is noticed.
        uint32_t value = 7;
        EXPECT_EQ(transfer::ParseContentLength(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
