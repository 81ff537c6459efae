// Port: the image object that skin pictures live in, and the decoders that fill it.
//
// An image is width x height pixels of four bytes each, top row first, rows GetPitch() bytes
// apart: the memory layout of cairo's ARGB32 on a little-endian machine (blue, green, red,
// alpha). A 24-bit image keeps alpha 255 and every drawing ignores that byte. A 32-bit image
// with the alpha flag carries an alpha channel: decoding leaves the colours as stored in the
// file (not premultiplied); PremultiplyAlpha (ui/skin_image.h) premultiplies them, which is
// what blending with per-pixel alpha expects.
//
// The drawing calls forward to the destination canvas (platform/canvas.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace port {

class ICanvas;
using HDC = ICanvas*;

// Blend operation and alpha format of AlphaBlend.
inline constexpr uint8_t AC_SRC_OVER = 0x00;
inline constexpr uint8_t AC_SRC_ALPHA = 0x01;
// Raster operation of StretchBlt: copy the source.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

class CImage {
public:
    // A new image of the given size with every byte zero (alpha bytes 255 for 24 bits).
    // False, and the image empty, for a size that is not positive, too large, or another depth.
    bool Create(int32_t width, int32_t height, int32_t bitsPerPixel, bool hasAlpha);
    void Destroy();

    bool IsNull() const { return m_pixels.empty(); }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    int32_t GetBPP() const { return m_nBitsPerPixel; }
    int32_t GetPitch() const { return m_nWidth * 4; }
    bool HasAlpha() const { return m_bHasAlpha; }

    uint8_t* GetBits() { return m_pixels.data(); }
    const uint8_t* GetBits() const { return m_pixels.data(); }
    // Address of pixel (x, y); null outside the image.
    uint8_t* GetPixelAddress(int32_t x, int32_t y);
    const uint8_t* GetPixelAddress(int32_t x, int32_t y) const;

    // Blends the source rectangle into the destination rectangle (scaling when they differ)
    // with the constant alpha, using the per-pixel alpha when the image has an alpha channel.
    bool AlphaBlend(HDC dc, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst, int32_t xSrc,
                    int32_t ySrc, int32_t wSrc, int32_t hSrc, uint8_t constantAlpha,
                    uint8_t blendOp = AC_SRC_OVER) const;
    // Copies the source rectangle, scaled, leaving out the pixels of exactly the key colour.
    bool TransparentBlt(HDC dc, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst,
                        int32_t xSrc, int32_t ySrc, int32_t wSrc, int32_t hSrc, COLORREF key) const;
    // Copies the source rectangle, scaled.
    bool StretchBlt(HDC dc, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst, int32_t xSrc,
                    int32_t ySrc, int32_t wSrc, int32_t hSrc, uint32_t rop = SRCCOPY) const;

    // Art of the same picture at scale times its size, for screens with scale device pixels to
    // a pixel: a PNG whose bytes outlive the image (an embedded resource). It is decoded when a
    // canvas of that scale first draws the image, premultiplied when premultiply is true (as
    // the image itself was), and shared by copies of the image. Create and Destroy drop it.
    void SetDetail(std::span<const uint8_t> png, int32_t scale, bool premultiply);
    // The art for that scale; null without any, or when it does not decode to exactly scale
    // times the image's size with the image's depth and alpha flag.
    const CImage* GetDetail(int32_t scale) const;

private:
    struct Detail;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerPixel = 0;
    bool m_bHasAlpha = false;
    std::vector<uint8_t> m_pixels;
    std::shared_ptr<Detail> m_pDetail;
};

}  // namespace port

namespace platform::image {

// Decodes a PNG: 32 bits with the alpha flag when the file carries alpha (an alpha channel or
// a transparency chunk), 24 bits otherwise. False, and the image empty, when it cannot.
bool DecodePng(std::span<const uint8_t> bytes, port::CImage& image);

// Decodes an uncompressed 24- or 32-bit Windows bitmap, with or without its file header, into
// an image without alpha of the same depth. False, and the image empty, when it cannot.
bool DecodeBmp(std::span<const uint8_t> bytes, port::CImage& image);

// Encodes an image as PNG: RGB for 24 bits, RGBA for 32 bits with alpha, whose colours are
// taken as premultiplied when premultiplied is true (as a canvas leaves them).
bool EncodePng(const port::CImage& image, bool premultiplied, std::vector<uint8_t>& out);
bool SavePng(const port::CImage& image, bool premultiplied, const std::wstring& path);

}  // namespace platform::image

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
