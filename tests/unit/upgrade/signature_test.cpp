/*
 * Runs the signing tool named by BRISEL_SIGN_TOOL through the shell and judges its output with
 * sig::VerifyFile. SetUp gives each test a fresh temporary folder with two key pairs and a file
 * signed with the first, so nothing one test writes reaches another. The tests damage, replace or
 * rewrap that material and expect a refusal, or pass the tool odd versions and look at its exit
 * status.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/signature.h"
#include "util/text.h"

namespace sig = platform::signature;

namespace {
class Signatures : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brisel-sig-XXXXXX";
        // mkdtemp fills in the X's in place, so the template must be a writable array and not a
        // string literal.
        dir_ = mkdtemp(tmpl);
        ASSERT_EQ(Run("keygen " + dir_ + "/a.key " + dir_ + "/a.pub"), 0);
        ASSERT_EQ(Run("keygen " + dir_ + "/b.key " + dir_ + "/b.pub"), 0);
        keyA_ = Read(dir_ + "/a.pub");
        keyA_.pop_back();  // newline
        // 200000 bytes plus "end" make the 200003 counted on below. The unnamed stream closes at
        // the end of the statement, before the tool reads the file.
        std::ofstream(dir_ + "/plain", std::ios::binary) << std::string(200000, 'x') << "end";
        ASSERT_EQ(Run("sign " + dir_ + "/a.key 3.0.1.0 " + dir_ + "/plain " + dir_ + "/signed"), 0);
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    // Returns the raw status of std::system, a wait status and not an exit code, so callers only
    // compare it with 0. The shell splits args at blanks.
    static int Run(const std::string& args) {
        return std::system(
            (std::string(BRISEL_SIGN_TOOL) + " " + args + " >/dev/null 2>&1").c_str());
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The version starts out filled, so a refusal must clear it: each failed verification also
    // checks that no version is handed out.
    bool Verify(const std::string& name, const std::string& key,
                std::string* version = nullptr) const {
        std::string v = "left over";
        const bool ok = sig::VerifyFile(Utf8ToWide(dir_ + "/" + name), key, v);
        if (!ok) {
            EXPECT_EQ(v, "") << name;
        }
        if (version != nullptr) {
            *version = v;
        }
        return ok;
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string dir_;
    std::string keyA_;
};
}  // namespace

TEST_F(Signatures, OnlyAnIntactFileOfTheTrustedKeyVerifies) {
    std::string version;
    EXPECT_TRUE(Verify("signed", keyA_, &version));
    EXPECT_EQ(version, "3.0.1.0");
    std::string keyB = Read(dir_ + "/b.pub");
    keyB.pop_back();
    EXPECT_FALSE(Verify("signed", keyB));  // another publisher
    EXPECT_FALSE(Verify("plain", keyA_));  // no trailer
    EXPECT_FALSE(Verify("missing", keyA_));
    EXPECT_FALSE(Verify("signed", "zz"));  // not a key

    const std::string good = Read(dir_ + "/signed");
    ASSERT_EQ(good.size(), 200003 + sig::kTrailerBytes);
    // The trailer is signature, version field, magic: stepping back over the last two from the end
    // gives the version's first byte.
    const size_t field = good.size() - sig::kMagicBytes - sig::kVersionBytes;
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"tampered",
         [&] {
             std::string s = good;
             // Turns one 'x' (0x78) into 'y' (0x79); size and trailer stay the same.
             s[1000] ^= 1;
             return s;
         }()},
        {"cut", good.substr(0, good.size() - 1)},
        {"short", good.substr(good.size() - 10)},
        {"trailer only", good.substr(good.size() - sig::kTrailerBytes)},
        {"appended", good + "x"},
        // The version is part of what is signed: another version in its place does not verify.
        {"other version",
         [&] {
             std::string s = good;
             // Both versions have 7 characters, so the padding and the file size do not change.
             s.replace(field, 7, "9.9.9.9");
             return s;
         }()},
        // Bytes after the version's padding are not a version field.
        {"junk in padding",
         [&] {
             std::string s = good;
             s[field + 20] = 'x';
             return s;
         }()},
        {"empty version",
         [&] {
             std::string s = good;
             s.replace(field, sig::kVersionBytes, std::string(sig::kVersionBytes, '\0'));
             return s;
         }()},
    };
    for (const auto& d : damaged) {
        Write(d.name, d.bytes);
        EXPECT_FALSE(Verify(d.name, keyA_)) << d.name;
    }
}

TEST_F(Signatures, TheEarlierTrailerWithoutAVersionIsRefused) {
    // Content, then the Ed25519ph signature of the content alone, then "BRSIGv1\n": a trailer
    // the same publisher once made.
    ASSERT_GE(sodium_init(), 0);
    // The secret key file is raw bytes, with no newline to take off. It pairs with keyA_, so a
    // refusal below cannot come from a wrong key.
    const std::string secret = Read(dir_ + "/a.key");
    ASSERT_EQ(secret.size(), crypto_sign_SECRETKEYBYTES);
    const std::string content = Read(dir_ + "/plain");
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(content.data()),
                       content.size());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_final_create(&state, signature, nullptr,
                             reinterpret_cast<const unsigned char*>(secret.data()));
    const std::string old =
        content + std::string(reinterpret_cast<const char*>(signature), sizeof(signature)) +
        "BRSIGv1\n";
    Write("old", old);
    EXPECT_FALSE(Verify("old", keyA_));
    // Nor does the old signature pass when wrapped into a new trailer.
    Write("rewrapped",
          content + std::string(reinterpret_cast<const char*>(signature), sizeof(signature)) +
              sig::VersionField("3.0.1.0") + sig::kTrailerMagic);
    // The layout and magic are the current ones here; the signature fails because it does not
    // cover the version.
    EXPECT_FALSE(Verify("rewrapped", keyA_));
}

TEST_F(Signatures, OnlyARegularFileOpenedWithoutFollowingALinkIsRead) {
    ASSERT_EQ(symlink((dir_ + "/signed").c_str(), (dir_ + "/link").c_str()), 0);
    // The target verifies under its own name, so the link itself causes the refusal.
    EXPECT_FALSE(Verify("link", keyA_));
    // A FIFO with no writer would block an ordinary open: refused at once instead.
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(Verify("fifo", keyA_));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    EXPECT_FALSE(Verify("folder", keyA_));
}

TEST_F(Signatures, TheToolSignsOnlyAVersionThatFitsTheTrailer) {
    const struct {
        std::string version;
        bool ok;
    } cases[] = {
        {"3.0.1.0", true},  {std::string(32, '9'), true}, {std::string(33, '9'), false},
        {"''", false},  // empty
        {"'3.0 1'", false},
    };
    // Versions go into the command as written, so '' reaches the tool as an empty argument and
    // '3.0 1' as one argument with a blank. The runs of 32 and 33 nines sit on either side of the
    // length limit.
    for (const auto& c : cases) {
        const int status =
            Run("sign " + dir_ + "/a.key " + c.version + " " + dir_ + "/plain " + dir_ + "/out");
        EXPECT_EQ(status == 0, c.ok) << c.version;
    }
    // The old form without a version is refused, not taken as a file name.
    EXPECT_NE(Run("sign " + dir_ + "/a.key " + dir_ + "/plain " + dir_ + "/old-form"), 0);
    EXPECT_NE(access((dir_ + "/old-form").c_str(), F_OK), 0);
}
