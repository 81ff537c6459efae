// PNG decoding and encoding over libpng's simplified interface (bitmaps: common/image_bmp.cpp).
#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/image.h"
#include "util/text.h"

namespace platform::image {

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
