// Windows bitmap decoding: uncompressed 24- and 32-bit pictures, with or without the file
// header. Plain byte parsing, so a backend whose system decoder would take more forms (run
// lengths, palettes, bit fields) gives the same answers as any other.
#include <cstdint>

#include "platform/image.h"

namespace platform::image {
namespace {

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> bytes, port::CImage& image) {
    image.Destroy();
    const uint8_t* p = bytes.data();
    const size_t size = bytes.size();
    size_t fileHeader = 0;
    if (size >= 14 && p[0] == 'B' && p[1] == 'M') {
        fileHeader = 14;
    }
    if (size < fileHeader + 40) {
        return false;
    }
    const uint8_t* info = p + fileHeader;
    const uint32_t infoSize = ReadLe32(info);
    const int32_t width = static_cast<int32_t>(ReadLe32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(ReadLe32(info + 8));
    const uint16_t planes = ReadLe16(info + 12);
    const uint16_t bits = ReadLe16(info + 14);
    const uint32_t compression = ReadLe32(info + 16);
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0 ||
        width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
        return false;
    }
    const bool bottomUp = rawHeight > 0;
    const int32_t height = bottomUp ? rawHeight : -rawHeight;
    // Without the file header the pixels follow the information header.
    const size_t offset = fileHeader != 0 ? ReadLe32(p + 10) : infoSize;
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (offset > size || (size - offset) / stride < static_cast<size_t>(height)) {
        return false;
    }
    if (!image.Create(width, height, bits, false)) {
        return false;
    }
    const size_t bytesPerPixel = bits / 8;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sourceRow = bottomUp ? height - 1 - y : y;
        const uint8_t* src = p + offset + static_cast<size_t>(sourceRow) * stride;
        uint8_t* dst = image.GetPixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = bits == 32 ? src[3] : 255;
            src += bytesPerPixel;
            dst += 4;
        }
    }
    return true;
}

}  // namespace platform::image
