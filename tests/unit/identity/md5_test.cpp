/*
 * Checks the one-call Md5 and the incremental CMd5 against one shared table of messages and
 * digests. The first test hashes each message whole; the second feeds the same message in pieces
 * and then reuses the object for another message. Both compare lower-case hex text, since HexOf
 * turns the 16 raw bytes into the form the table holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "util/md5.h"
#include "util/text.h"

namespace {

std::wstring HexOf(const uint8_t (&digest)[16]) {
    return BytesToHex(digest);
}

struct Vector {
    std::string message;
    const wchar_t* digest;
};

// The test suite of RFC 1321, appendix A.5, then messages whose padding ends just before, on
// and after a block boundary.
const Vector kVectors[] = {
    {"", L"d41d8cd98f00b204e9800998ecf8427e"},
    {"a", L"0cc175b9c0f1b6a831c399e269772661"},
    {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     L"d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     L"57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), L"ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), L"3b0c8ac703f828b04c6c197006d17218"},
    {std::string(63, 'a'), L"b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), L"014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), L"c743a45e0d2e6a95cb859adae0248435"},
    {std::string(119, 'a'), L"8a7bd0732ed6a28ce75f6dabc90e1613"},
    {std::string(120, 'a'), L"5f61c0ccad4cac44c75ff505e1f1e537"},
    {std::string(1000, 'a'), L"cabe45dcc9ae5b66ba86600cca6b8ba8"},
};

TEST(Md5, DigestsOfKnownMessages) {
    for (const Vector& vector : kVectors) {
        uint8_t digest[16];
        Md5(vector.message, digest);
        EXPECT_EQ(HexOf(digest), vector.digest) << "length " << vector.message.size();
    }
}

TEST(Md5, PiecewiseUpdatesGiveTheWholeMessageDigestAndFinalResets) {
    for (const Vector& vector : kVectors) {
        // The sizes lie around the 64-byte block: 63 leaves a block one byte short and 65 runs one
        // byte over. A 65-byte message in pieces of 64 arrives as 64 and 1. The empty message
        // skips the inner loop, so Final runs there without any Update.
        for (size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            CMd5 md5;
            for (size_t at = 0; at < vector.message.size(); at += piece) {
                md5.Update(vector.message.data() + at, std::min(piece, vector.message.size() - at));
            }
            uint8_t digest[16];
            md5.Final(digest);
            EXPECT_EQ(HexOf(digest), vector.digest)
                << "length " << vector.message.size() << " piece " << piece;
            // The object is deliberately not constructed again: length or state left over from the
            // first message would change this digest.
            md5.Update("abc", 3);
            md5.Final(digest);
            EXPECT_EQ(HexOf(digest), L"900150983cd24fb0d6963f7d28e17f72");
        }
    }
}

}  // namespace
