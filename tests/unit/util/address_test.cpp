/*
 * Runs address texts through the parser and checks both the pieces it returns and the decisions
 * built on them. SplitAddress cuts a text into an AddressParts, SplitWebAddress does the same
 * under stricter rules, and IsOnHost compares parts already filled by a successful split with a
 * host text. The query functions work on the bare query, without its '?'. Each test walks a table
 * of cases or a list of addresses and shares no state with the others.
 */
#include "util/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.h"

namespace {

// Delimiters are dropped from the parts, except that the path keeps its leading '/'. Scheme and
// host come back in the case they were written in, and an IPv6 host loses its brackets: "[::1]:81"
// gives host "::1" and port "81".
TEST(SplitAddress, Parts) {
    struct Case {
        const wchar_t* address;
        const wchar_t *scheme, *userInfo, *host, *port, *path, *query, *fragment;
        bool bQuery, bFragment, bUserInfo;
    };
    // Whichever of '?' and '#' comes first decides: in "h?a/b" the slash belongs to the query, and
    // in "h#x?y" the '?' belongs to the fragment and no query is reported.
    const std::vector<Case> cases = {
        {L"http://h/p?q=1#f", L"http", L"", L"h", L"", L"/p", L"q=1", L"f", true, true, false},
        {L"HTTPS://u:pw@H:8443", L"HTTPS", L"u:pw", L"H", L"8443", L"", L"", L"", false, false,
         true},
        {L"http://h?a/b", L"http", L"", L"h", L"", L"", L"a/b", L"", true, false, false},
        {L"http://h#x?y", L"http", L"", L"h", L"", L"", L"", L"x?y", false, true, false},
        {L"http://h/p?", L"http", L"", L"h", L"", L"/p", L"", L"", true, false, false},
        // User information ends at the last '@' of the authority, which ends at '/', '?', '#'.
        {L"http://a@b@c/d@e", L"http", L"a@b", L"c", L"", L"/d@e", L"", L"", false, false, true},
        {L"http://h/x?u=http://g@e/", L"http", L"", L"h", L"", L"/x", L"u=http://g@e/", L"", true,
         false, false},
        {L"http://[::1]:81/", L"http", L"", L"::1", L"81", L"/", L"", L"", false, false, false},
        {L"file://host/etc/x", L"file", L"", L"host", L"", L"/etc/x", L"", L"", false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.address));
        AddressParts parts;
        // A refused split ends the test here, because the checks below mean something only for
        // filled parts.
        ASSERT_TRUE(SplitAddress(c.address, parts));
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.userInfo, c.userInfo);
        EXPECT_EQ(parts.bHasUserInfo, c.bUserInfo);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.portText, c.port);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.query, c.query);
        EXPECT_EQ(parts.bHasQuery, c.bQuery);
        EXPECT_EQ(parts.fragment, c.fragment);
        EXPECT_EQ(parts.bHasFragment, c.bFragment);
        // What follows the authority comes back as it stood.
        const std::wstring address = c.address;
        EXPECT_EQ(address.substr(address.size() - parts.Rest().size()), parts.Rest());
    }
}

TEST(SplitAddress, Refusals) {
    for (const wchar_t* address :
         {L"", L"h/p", L"://h/", L"ht tp://h/", L"http:/h", L"http://", L"http:///p",
          L"http://u@/p", L"http://h:/p", L"http://[::1/", L"http://[::1]x/", L"http://[::1]:/",
          L"javascript:alert(1)", L"data:text/html,x", L"file:///etc/hostname", L"about:blank"}) {
        SCOPED_TRACE(WideToUtf8(address));
        AddressParts parts;
        EXPECT_FALSE(SplitAddress(address, parts));
    }
}

// Only http and https, and only authorities a browser reads the same way.
TEST(SplitWebAddress, OnlyPlainWebAddresses) {
    struct Case {
        const wchar_t* address;
        bool bWeb;
    };
    // The scheme is matched without case, and a port must be a whole number from 1 to 65535, so
    // 65535 passes while 65536, 0 and "8x" do not. Blanks, tabs, backslashes and '%' in the
    // authority are refused, the backslash even inside the user information.
    const std::vector<Case> cases = {
        {L"http://h/", true},
        {L"HtTpS://h:443/x", true},
        {L"http://u:p@h/", true},
        {L"http://h:65535/", true},
        {L"http://h:65536/", false},
        {L"http://h:0/", false},
        {L"http://h:8x/", false},
        {L"ftp://h/", false},
        {L"file://h/etc/x", false},
        {L"blob:http://h/1", false},
        {L"javascript://h/%0Aalert(1)", false},
        {L"http://h\\@g/", false},  // a browser ends the authority at the backslash
        {L"http://h g/", false},
        {L"http://h\t/", false},
        {L"http://h%2eg/", false},
        {L"http://a\\b@h/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.address));
        AddressParts parts;
        EXPECT_EQ(SplitWebAddress(c.address, parts), c.bWeb);
    }
}

// A port missing from the address counts as its scheme's default, so https without a port is on
// ":443" but not on ":80". Names must match whole: a longer name that begins with the host, or one
// with a trailing dot, is another host. An empty host text, or one ending in a bare ':', matches
// nothing.
TEST(IsOnHost, NamesWithoutCasePortsAsNumbers) {
    struct Case {
        const wchar_t* address;
        const wchar_t* host;
        bool bOn;
    };
    const std::vector<Case> cases = {
        {L"http://127.0.0.1:18603/x", L"127.0.0.1:18603", true},
        {L"http://127.0.0.1:018603/x", L"127.0.0.1:18603", true},
        {L"http://127.0.0.1/x", L"127.0.0.1:18603", false},
        {L"http://127.0.0.1:18604/x", L"127.0.0.1:18603", false},
        {L"http://Game.Example/x", L"game.example", true},
        {L"http://game.example:80/x", L"game.example", true},
        {L"https://game.example/x", L"game.example:443", true},
        {L"https://game.example/x", L"game.example:80", false},
        {L"http://game.example/x", L"game.example:80", true},
        {L"http://game.example.evil.example/x", L"game.example", false},
        {L"http://127.0.0.1:18603.evil.example/x", L"127.0.0.1:18603", false},
        {L"http://evil.example/game.example", L"game.example", false},
        {L"http://game.example./x", L"game.example", false},
        {L"http://game.example/x", L"", false},
        {L"http://game.example/x", L"game.example:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.address) + " on " + WideToUtf8(c.host));
        AddressParts parts;
        ASSERT_TRUE(SplitAddress(c.address, parts));
        EXPECT_EQ(IsOnHost(parts, c.host), c.bOn);
    }
}

// Parameters are separated by '&', and the first '=' in each ends its name, so "forward=a=b" has
// the value "a=b". Names are compared whole and with case, the first match wins, and values come
// back undecoded: "x%26y" stays as it is.
TEST(QueryParameters, WholeNamesAndValues) {
    struct Case {
        const wchar_t* query;
        const wchar_t* name;
        bool bFound;
        const wchar_t* value;
    };
    const std::vector<Case> cases = {
        {L"a=1&forward=x%26y&b=2", L"forward", true, L"x%26y"},
        {L"xforward=1&forward=2", L"forward", true, L"2"},
        {L"forward=1&forward=2", L"forward", true, L"1"},
        {L"forward", L"forward", true, L""},
        {L"forward=", L"forward", true, L""},
        {L"a=forward=1", L"forward", false, L"untouched"},
        {L"Forward=1", L"forward", false, L"untouched"},
        {L"", L"forward", false, L"untouched"},
        {L"&&forward=a=b", L"forward", true, L"a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.query));
        // The marker separates two outcomes: a missing parameter leaves the caller's text alone,
        // while one found without a value overwrites it with an empty text.
        std::wstring value = L"untouched";
        EXPECT_EQ(FindQueryParameter(c.query, c.name, value), c.bFound);
        EXPECT_EQ(value, c.value);
    }
    // Unlike FindQueryParameter, which would stop at the first value "0", this looks at later
    // parameters of the same name too. The value is compared whole, so "12" is not "1".
    EXPECT_TRUE(HasQueryParameter(L"wd_entergame=0&wd_entergame=1", L"wd_entergame", L"1"));
    EXPECT_FALSE(HasQueryParameter(L"wd_entergame=12", L"wd_entergame", L"1"));
    EXPECT_FALSE(HasQueryParameter(L"x=wd_entergame=1", L"wd_entergame", L"1"));
    EXPECT_FALSE(HasQueryParameter(L"xwd_entergame=1", L"wd_entergame", L"1"));
    EXPECT_TRUE(HasQueryParameter(L"a&wd_entergame=1", L"wd_entergame", L"1"));
}

}  // namespace
