/*
 * Pins down the string helpers of util/text.h through their results alone: separators, splitting,
 * number and hex parsing, URL escaping, and conversion between wide text and UTF-8. The tests
 * share no state and can run in any order. Bad input is expected to give a plain result instead of
 * an error: 0 for a number, the text itself for a broken escape, U+FFFD for damaged UTF-8.
 * Expectations that depend on the platform branch either on _WIN32 or on the width of wchar_t.
 */
#include <gtest/gtest.h>

#include "util/text.h"

TEST(TextHelpers, TrailingSeparators) {
    EXPECT_EQ(EnsureTrailingBackslash(L"C:\\x"), L"C:\\x\\");
    EXPECT_EQ(EnsureTrailingBackslash(L"C:\\x\\"), L"C:\\x\\");
    // Empty text stays empty in both helpers, so a missing path does not turn into the root
    // folder.
    EXPECT_EQ(EnsureTrailingBackslash(L""), L"");
    EXPECT_EQ(EnsureTrailingSeparator(L""), L"");
#ifdef _WIN32
    EXPECT_EQ(EnsureTrailingSeparator(L"C:\\Temp"), L"C:\\Temp\\");
    EXPECT_EQ(EnsureTrailingSeparator(L"C:\\Temp\\"), L"C:\\Temp\\");
    // On Windows a forward slash already counts as a separator, so no backslash is added after it.
    EXPECT_EQ(EnsureTrailingSeparator(L"C:/Temp/"), L"C:/Temp/");
#else
    EXPECT_EQ(EnsureTrailingSeparator(L"/tmp"), L"/tmp/");
    EXPECT_EQ(EnsureTrailingSeparator(L"/tmp/"), L"/tmp/");
    EXPECT_EQ(EnsureTrailingSeparator(L"/a\\"), L"/a\\/") << "a backslash is part of a name";
#endif
}

TEST(TextHelpers, EraseAll) {
    EXPECT_EQ(EraseAll(L"2018-11-06", L"-"), L"20181106");
    // Taking out the middle "ab" of "aabb" joins the outer letters into a new "ab", which is not
    // searched again.
    EXPECT_EQ(EraseAll(L"aabb", L"ab"), L"ab");  // a match made by the removal stays
    EXPECT_EQ(EraseAll(L"abc", L""), L"abc");
    EXPECT_EQ(EraseAll(L"---", L"-"), L"");
}

// Parsing stops at the first character that is no digit. A number outside the int32_t range gives
// 0, not the nearest limit: 2147483648 is one too many, while -2147483648 still fits.
TEST(TextHelpers, TextToInt) {
    const struct {
        const wchar_t* text;
        int32_t value;
    } cases[] = {
        {L"12abc", 12},
        {L" 7", 7},
        {L"x1", 0},
        {L"", 0},
        {L"-3000", -3000},
        {L"+5", 5},
        {L"3010", 3010},
        {L"2147483647", 2147483647},
        {L"2147483648", 0},
        {L"-2147483648", INT32_MIN},
        {L"99999999999999", 0},
        {L"-", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToInt(c.text), c.value) << "text: " << c.text;
    }
}

TEST(TextHelpers, Split) {
    using V = std::vector<std::wstring>;
    // Empty pieces at the start and in the middle are kept, but the one after a final separator is
    // dropped: four pieces here, not five.
    EXPECT_EQ(Split(L',', L",a,,b,"), (V{L"", L"a", L"", L"b"}));
    EXPECT_EQ(Split(L',', L"3000"), (V{L"3000"}));
    // Empty text gives no pieces at all, so a caller cannot count on a first element.
    EXPECT_EQ(Split(L',', L""), V{});
    EXPECT_EQ(Split(L'-', L"1-2-3000"), (V{L"1", L"2", L"3000"}));
    EXPECT_EQ(Split(L'-', L"3000-"), (V{L"3000"}));
    EXPECT_EQ(Split(L'-', L"-3000"), (V{L"", L"3000"}));
}

TEST(TextHelpers, Hex) {
    uint8_t zeros[16] = {};
    EXPECT_EQ(BytesToHex(zeros), std::wstring(32, L'0'));
    // The eleven bytes not listed are zero; only the ten digits of the first five are compared.
    uint8_t bytes[16] = {0x00, 0x01, 0xab, 0xff, 0x10};
    EXPECT_EQ(BytesToHex(bytes).substr(0, 10), L"0001abff10");
    EXPECT_EQ(ByteToHex(0xAF), "af");
    // Digits of either case are read, though ByteToHex writes lower case only.
    EXPECT_EQ(HexPairToByte('A', 'f'), 0xAF);
}

TEST(TextHelpers, QueryValue) {
    EXPECT_EQ(QueryValue(L"wd_server", L"http://h/p?wd_server=12&x=1"), L"12");
    // An empty value and a missing name (two lines down) give the same result, so callers cannot
    // tell them apart.
    EXPECT_EQ(QueryValue(L"wd_server", L"http://h/p?a=1&wd_server="), L"");
    // The name also matches as the tail of a longer one.
    EXPECT_EQ(QueryValue(L"wd_server", L"http://h/p?xwd_server=7&a=1"), L"7");
    EXPECT_EQ(QueryValue(L"wd_server", L"http://h/p?a=1"), L"");
    // The value comes back still escaped; decoding is left to the caller.
    EXPECT_EQ(QueryValue(L"forward", L"?forward=a%2Fb"), L"a%2Fb");
}

TEST(TextHelpers, UrlEncodeDecode) {
    EXPECT_EQ(UrlEncode("a.b"), "a%2eb");
    EXPECT_EQ(UrlEncode("http://x/"), "http%3a%2f%2fx%2f");
    // A space becomes %20, not "+", and "-" and "_" are escaped too, as is the dot above.
    EXPECT_EQ(UrlEncode("~!*()'-_ "), "~!*()'%2d%5f%20");
    EXPECT_EQ(UrlEncode("\xE4\xB8\xAD"), "%e4%b8%ad");
    // "%41" is decoded to "A", while "%4g" and the final "%" are not full hex pairs and stay as
    // they are.
    EXPECT_EQ(UrlDecode("a+b%41%4g%"), "a bA%4g%");
    // A plus that comes out of %2B stays a plus; only a literal "+" turns into a space.
    EXPECT_EQ(UrlDecode("%2Fa%2Bb+c"), "/a+b c");
    EXPECT_EQ(UrlDecode("%zz"), "%zz");
    EXPECT_EQ(UrlDecode("a%4"), "a%4");
    EXPECT_EQ(UrlDecode("%e4%B8%ad"), "\xE4\xB8\xAD");
}

// The escapes use upper-case digits, unlike those of UrlEncode, and a "%" already in the text is
// not escaped again.
TEST(TextHelpers, PercentEncodeNonAsciiKeepsAsciiAndEncodesTheRestAsUtf8) {
    struct Case {
        const wchar_t* input;
        const wchar_t* expected;
    };
    const Case cases[] = {
        // ASCII of every kind stays byte for byte, escapes and odd characters included.
        {L"", L""},
        {L"http://h:1/p?a=1&b=%41%zz% +x#f", L"http://h:1/p?a=1&b=%41%zz% +x#f"},
        {L"\x01\t\x7F", L"\x01\t\x7F"},
        {L"http://h/?referer=\u6E20\u9053&frm=vmqt",
         L"http://h/?referer=%E6%B8%A0%E9%81%93&frm=vmqt"},
        {L"\u00E9", L"%C3%A9"},                // two-byte sequence
        {L"a\U0001F600b", L"a%F0%9F%98%80b"},  // beyond the basic plane
        {L"\xD800", L"%EF%BF%BD"},             // a lone surrogate is no text
        {L"Orlo\u6E38\u620F/x", L"Orlo%E6%B8%B8%E6%88%8F/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentEncodeNonAscii(c.input), c.expected) << WideToUtf8(c.input);
    }
    // Encoding twice changes nothing more: the result is ASCII.
    const std::wstring once = PercentEncodeNonAscii(L"http://h/\u6E20");
    EXPECT_EQ(PercentEncodeNonAscii(once), once);
}

TEST(TextHelpers, Utf8RoundTripAndDamage) {
    const std::wstring text = L"Orlo游戏 \U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              L"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xE6\xB8"), L"\uFFFD\uFFFD");  // cut sequence
    // These two bytes would spell "/" (0x2F) in a longer form than needed, which UTF-8 forbids.
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong form
}

// Both directions over the code-point boundaries and the characters outside the basic plane,
// which Windows' 2-byte wchar_t carries as surrogate pairs.
TEST(TextHelpers, Utf8ConversionTable) {
    struct Case {
        const wchar_t* wide;
        const char* utf8;
    };
    // The rows sit on both sides of each change in length: U+007F and U+0080 take one and two
    // bytes, U+07FF and U+0800 two and three, U+FFFF and U+10000 three and four. U+10FFFF is the
    // last code point.
    const Case cases[] = {
        {L"", ""},
        {L"Orlo游戏", "Orlo\xE6\xB8\xB8\xE6\x88\x8F"},
        {L"\u007F\u0080", "\x7F\xC2\x80"},
        {L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {L"\uFFFF", "\xEF\xBF\xBF"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"a\U0001F600b\U0001F600",
         "a\xF0\x9F\x98\x80"
         "b\xF0\x9F\x98\x80"},
        {L"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
    // One character beyond U+FFFF takes two code units on Windows and one elsewhere; a
    // conversion that cuts it to one unit loses it on Windows.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
}

TEST(TextHelpers, Utf8ConversionReplacesLoneSurrogatesAndDamage) {
    // Together the two halves make U+1F600: 0x10000 + 0x3D * 0x400 + 0x200.
    const wchar_t high = static_cast<wchar_t>(0xD83D);
    const wchar_t low = static_cast<wchar_t>(0xDE00);
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    const std::string pair = "\xF0\x9F\x98\x80";
    constexpr bool kUtf16 = sizeof(wchar_t) == 2;
    struct WideCase {
        std::wstring wide;
        std::string utf8;
    };
    // Only a high half directly followed by a low one forms a pair, so in high, high, low the
    // first is replaced alone.
    const WideCase wideCases[] = {
        {std::wstring(1, high), bad},
        {std::wstring(1, low), bad},
        {std::wstring{high, L'a'}, bad + "a"},
        {std::wstring{L'a', high}, "a" + bad},
        {std::wstring{low, high}, bad + bad},
        // A pair is one character in UTF-16 but two invalid code points in UTF-32.
        {std::wstring{high, low}, kUtf16 ? pair : bad + bad},
        {std::wstring{high, high, low}, kUtf16 ? bad + pair : bad + bad + bad},
    };
    for (const WideCase& c : wideCases) {
        SCOPED_TRACE(testing::PrintToString(WideToUtf8(c.wide)));
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    }
    const std::wstring r = L"\uFFFD";
    struct NarrowCase {
        const char* utf8;
        std::wstring wide;
    };
    // Each byte of a bad sequence gets its own U+FFFD, so the count of marks equals the count of
    // bytes. F4 90 80 80, for example, would be 0x110000, one past the limit, and gives four.
    const NarrowCase narrowCases[] = {
        {"\xED\xA0\xBD", r + r + r},          // a surrogate written as UTF-8
        {"\xED\xB8\x80", r + r + r},          // its low half
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
        {"\xF0\x9F\x98", r + r + r},          // cut four-byte sequence
        {"\xF0\x8F\xBF\xBF", r + r + r + r},  // overlong U+FFFF
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
    };
    for (const NarrowCase& c : narrowCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
}
