// The proxy resolver's answers turned into libcurl's proxy: which answer wins and how it is
// spelt.
#include "platform/common/proxy_choice.h"

#include <gtest/gtest.h>

namespace {

using platform::proxy::ChooseProxy;
using platform::proxy::ProxyChoice;
using Kind = ProxyChoice::Kind;

struct Case {
    const char* what;
    std::vector<std::string> answers;
    ProxyChoice expected;
};

TEST(ProxyChoice, FirstUsableAnswerWins) {
    const Case cases[] = {
        {"direct", {"direct://"}, {Kind::kDirect, ""}},
        {"direct in capitals", {"DIRECT://"}, {Kind::kDirect, ""}},
        {"http", {"http://proxy:3128"}, {Kind::kProxy, "http://proxy:3128"}},
        {"http, then direct as a fallback",
         {"http://proxy:3128", "direct://"},
         {Kind::kProxy, "http://proxy:3128"}},
        {"direct first", {"direct://", "http://proxy:3128"}, {Kind::kDirect, ""}},
        {"https proxy", {"https://proxy:443"}, {Kind::kProxy, "https://proxy:443"}},
        {"socks means SOCKS 5, names resolved by the proxy",
         {"socks://10.0.0.1:1080"},
         {Kind::kProxy, "socks5h://10.0.0.1:1080"}},
        {"socks5", {"socks5://proxy:1080"}, {Kind::kProxy, "socks5h://proxy:1080"}},
        {"socks4a", {"socks4a://proxy:1080"}, {Kind::kProxy, "socks4a://proxy:1080"}},
        {"socks4", {"socks4://proxy:1080"}, {Kind::kProxy, "socks4://proxy:1080"}},
        {"scheme without case", {"HTTP://Proxy:3128"}, {Kind::kProxy, "http://Proxy:3128"}},
        {"user information kept",
         {"http://user:pa%40ss@proxy:3128"},
         {Kind::kProxy, "http://user:pa%40ss@proxy:3128"}},
        {"IPv6 literal", {"socks5://[::1]:1080"}, {Kind::kProxy, "socks5h://[::1]:1080"}},
        {"closing slash dropped", {"http://proxy:3128/"}, {Kind::kProxy, "http://proxy:3128"}},
        {"unknown scheme passed over",
         {"ftp://proxy:21", "http://p:1"},
         {Kind::kProxy, "http://p:1"}},
        {"only unknown schemes", {"ftp://proxy:21", "gopher://x:70"}, {Kind::kNone, ""}},
        {"no answer at all", {}, {Kind::kNone, ""}},
        {"no scheme", {"proxy:3128", "direct://"}, {Kind::kDirect, ""}},
        {"empty scheme", {"://proxy:3128"}, {Kind::kNone, ""}},
        {"no host", {"http://", "http://:3128", "http://user@:3128"}, {Kind::kNone, ""}},
        {"a path is no proxy", {"http://proxy:3128/path"}, {Kind::kNone, ""}},
        {"blanks and control characters",
         {"http://pro xy:1", "http://p\r\nX: y"},
         {Kind::kNone, ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseProxy(c.answers), c.expected) << c.what;
    }
}

}  // namespace
