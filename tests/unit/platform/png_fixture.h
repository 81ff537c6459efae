// Small PNG files built byte by byte, so a test can show exactly which chunk or pixel a decoder
// gets wrong: the image data goes into stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png_fixture {

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A zlib stream of stored blocks.
inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = raw.size() - at > 65535 ? 65535 : raw.size() - at;
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, (b << 16) | a);
    return z;
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

inline void PutChunk(std::vector<uint8_t>& out, const Chunk& chunk) {
    PutBe32(out, static_cast<uint32_t>(chunk.data.size()));
    std::vector<uint8_t> typed(chunk.type.begin(), chunk.type.end());
    typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

inline Chunk Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    Chunk c{"IHDR", {}};
    PutBe32(c.data, width);
    PutBe32(c.data, height);
    c.data.insert(c.data.end(), {depth, colourType, 0, 0, 0});
    return c;
}

// A whole file: the header, the chunks given, the rows (each starting with its filter byte,
// 0 for none) as image data, the end.
inline std::vector<uint8_t> File(const Chunk& header, const std::vector<Chunk>& before,
                                 const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, header);
    for (const Chunk& c : before) {
        PutChunk(out, c);
    }
    PutChunk(out, {"IDAT", Deflate(rows)});
    PutChunk(out, {"IEND", {}});
    return out;
}

}  // namespace png_fixture
