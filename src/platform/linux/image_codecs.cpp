// PNG (libpng's simplified interface) and Windows bitmap decoding, PNG encoding.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/image.h"
#include "util/text.h"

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

bool DecodePng(std::span<const uint8_t> bytes, CImage& image) {
    image.Destroy();
    if (bytes.empty()) {
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        png_image_free(&png);
        return false;
    }
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_BGRA;
    if (png.width > 0x7FFFFFFF || png.height > 0x7FFFFFFF ||
        !image.Create(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height),
                      hasAlpha ? 32 : 24, hasAlpha)) {
        png_image_free(&png);
        return false;
    }
    if (!png_image_finish_read(&png, nullptr, image.GetBits(), image.GetPitch(), nullptr)) {
        png_image_free(&png);
        image.Destroy();
        return false;
    }
    if (!hasAlpha) {
        // The decoder fills alpha with 255 already; a 24-bit image keeps it that way.
        for (int32_t i = 3; i < image.GetPitch() * image.GetHeight(); i += 4) {
            image.GetBits()[i] = 255;
        }
    }
    return true;
}

bool DecodeBmp(std::span<const uint8_t> bytes, CImage& image) {
    image.Destroy();
    const uint8_t* p = bytes.data();
    size_t size = bytes.size();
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
    // Uncompressed only (BI_RGB; BI_BITFIELDS with the standard masks is not worth the code).
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0 ||
        width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
        return false;
    }
    const bool bottomUp = rawHeight > 0;
    const int32_t height = bottomUp ? rawHeight : -rawHeight;
    size_t offset = fileHeader + infoSize;
    if (fileHeader != 0) {
        offset = ReadLe32(p + 10);
    }
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (offset > size || stride == 0 || (size - offset) / stride < static_cast<size_t>(height)) {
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

bool EncodePng(const CImage& image, bool premultiplied, std::vector<uint8_t>& out) {
    out.clear();
    if (image.IsNull()) {
        return false;
    }
    const int32_t w = image.GetWidth();
    const int32_t h = image.GetHeight();
    const bool alpha = image.GetBPP() == 32 && image.HasAlpha();
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * channels);
    uint8_t* dst = rows.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = image.GetPixelAddress(0, y);
        for (int32_t x = 0; x < w; ++x, src += 4) {
            uint8_t b = src[0], g = src[1], r = src[2];
            const uint8_t a = src[3];
            if (alpha && premultiplied) {
                auto unmultiply = [a](uint8_t c) -> uint8_t {
                    if (a == 0) {
                        return 0;
                    }
                    const unsigned v = (c * 255u + a / 2u) / a;
                    return static_cast<uint8_t>(v > 255 ? 255 : v);
                };
                b = unmultiply(b);
                g = unmultiply(g);
                r = unmultiply(r);
            }
            *dst++ = r;
            *dst++ = g;
            *dst++ = b;
            if (alpha) {
                *dst++ = a;
            }
        }
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, rows.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rows.data(), 0, nullptr)) {
        png_image_free(&png);
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool SavePng(const CImage& image, bool premultiplied, const std::wstring& path) {
    std::vector<uint8_t> bytes;
    if (!EncodePng(image, premultiplied, bytes)) {
        return false;
    }
    FILE* file = std::fopen(WideToUtf8(path).c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace platform::image
