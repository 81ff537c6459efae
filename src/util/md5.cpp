/*
 * Computes a 16-byte digest over a message that may arrive in pieces. Update counts the bytes,
 * gathers partial input into 64-byte blocks and hands each full block to Transform, which folds it
 * into the four state words. Final sends the padding through Update as well, so the last block
 * takes the same path as the data, then writes the state out and resets it. The Md5 functions wrap
 * this sequence for a message held whole in memory.
 */
#include "util/md5.h"

#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, four per round.
constexpr unsigned kShift[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t RotateLeft(uint32_t value, unsigned count) {
    // count must stay between 1 and 31, because shifting a 32-bit value by 32 is undefined; kShift
    // holds 4 to 23.
    return (value << count) | (value >> (32 - count));
}

}  // namespace

CMd5::CMd5() {
    Reset();
}

void CMd5::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_nBytes = 0;
    m_nBuffered = 0;
}

void CMd5::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, low byte first, so neither host byte order nor alignment
        // matters: 01 02 03 04 gives 0x04030201.
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                // The multipliers 5, 3 and 7 are odd, so each round still reads all 16 words once;
                // here i = 16, 17, 18 picks words 1, 6, 11.
                k = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) % 16;
                break;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[k], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_nBytes += size;
    if (m_nBuffered > 0) {
        // With 60 bytes buffered and 10 arriving, 4 complete the block and the other 6 fall
        // through to the code below.
        const size_t take = size < 64 - m_nBuffered ? size : 64 - m_nBuffered;
        std::memcpy(m_buffer + m_nBuffered, bytes, take);
        m_nBuffered += take;
        bytes += take;
        size -= take;
        if (m_nBuffered < 64) {
            return;
        }
        Transform(m_buffer);
        m_nBuffered = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        Transform(bytes);
    }
    if (size > 0) {
        std::memcpy(m_buffer, bytes, size);
        m_nBuffered = size;
    }
}

void CMd5::Final(uint8_t (&digest)[16]) {
    // Taken before the padding goes through Update, which would add it to m_nBytes.
    const uint64_t bits = m_nBytes * 8;
    // One 0x80 byte, zeros up to 56 bytes into a block, then the bit length, low byte first.
    uint8_t padding[72] = {0x80};
    // Gives 1 to 64 bytes, so the 0x80 marker is always included and 72 bytes suffice. With 3
    // buffered it is 53 (3 + 53 + 8 = 64); with 60 it is also 60, filling two blocks (128).
    const size_t padLength = m_nBuffered < 56 ? 56 - m_nBuffered : 120 - m_nBuffered;
    for (int i = 0; i < 8; ++i) {
        padding[padLength + i] = uint8_t(bits >> (8 * i));
    }
    // The total is now a multiple of 64, so nothing stays buffered and m_state is complete.
    Update(padding, padLength + 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = uint8_t(m_state[i] >> (8 * j));
        }
    }
    Reset();
}

void Md5(const void* data, size_t size, uint8_t (&digest)[16]) {
    CMd5 md5;
    md5.Update(data, size);
    md5.Final(digest);
}

void Md5(const std::string& bytes, uint8_t (&digest)[16]) {
    Md5(bytes.data(), bytes.size(), digest);
}
