#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/signature.h"
#include "util/text.h"

namespace {
class Signatures : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brisel-sig-XXXXXX";
        dir_ = mkdtemp(tmpl);
        ASSERT_EQ(Run("keygen " + dir_ + "/a.key " + dir_ + "/a.pub"), 0);
        ASSERT_EQ(Run("keygen " + dir_ + "/b.key " + dir_ + "/b.pub"), 0);
        keyA_ = Read(dir_ + "/a.pub");
        keyA_.pop_back();  // newline
        std::ofstream(dir_ + "/plain", std::ios::binary) << std::string(200000, 'x') << "end";
        ASSERT_EQ(Run("sign " + dir_ + "/a.key " + dir_ + "/plain " + dir_ + "/signed"), 0);
    }
    static int Run(const std::string& args) {
        return std::system((std::string(BRISEL_SIGN_TOOL) + " " + args + " >/dev/null").c_str());
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Verify(const std::string& name, const std::string& key) const {
        return platform::signature::VerifyFile(Utf8ToWide(dir_ + "/" + name), key);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string dir_;
    std::string keyA_;
};
}  // namespace

TEST_F(Signatures, OnlyAnIntactFileOfTheTrustedKeyVerifies) {
    EXPECT_TRUE(Verify("signed", keyA_));
    std::string keyB = Read(dir_ + "/b.pub");
    keyB.pop_back();
    EXPECT_FALSE(Verify("signed", keyB));  // another publisher
    EXPECT_FALSE(Verify("plain", keyA_));  // no trailer
    EXPECT_FALSE(Verify("missing", keyA_));
    EXPECT_FALSE(Verify("signed", "zz"));  // not a key

    const std::string good = Read(dir_ + "/signed");
    std::string tampered = good;
    tampered[1000] ^= 1;
    Write("tampered", tampered);
    EXPECT_FALSE(Verify("tampered", keyA_));
    Write("cut", good.substr(0, good.size() - 1));
    EXPECT_FALSE(Verify("cut", keyA_));
    Write("short", good.substr(good.size() - 10));
    EXPECT_FALSE(Verify("short", keyA_));
    Write("appended", good + "x");
    EXPECT_FALSE(Verify("appended", keyA_));
}
