// The image object: pixel storage and the drawing calls, which forward to the canvas.
#include <cstring>
#include <memory>

#include "platform/canvas.h"
#include "platform/image.h"

namespace {
// Large enough for any skin picture, small enough that width * height * 4 stays far from
// overflowing.
constexpr int64_t kMaxPixels = int64_t{1} << 26;
}  // namespace

bool CImage::Create(int32_t width, int32_t height, int32_t bitsPerPixel, bool hasAlpha) {
    Destroy();
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels ||
        (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return false;
    }
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (bitsPerPixel == 24) {
        for (size_t i = 3; i < m_pixels.size(); i += 4) {
            m_pixels[i] = 255;
        }
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerPixel = bitsPerPixel;
    m_bHasAlpha = bitsPerPixel == 32 && hasAlpha;
    return true;
}

void CImage::Destroy() {
    m_pDetail.reset();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBitsPerPixel = 0;
    m_bHasAlpha = false;
}

uint8_t* CImage::GetPixelAddress(int32_t x, int32_t y) {
    if (IsNull() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
        return nullptr;
    }
    return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(GetPitch()) +
           static_cast<size_t>(x) * 4;
}

const uint8_t* CImage::GetPixelAddress(int32_t x, int32_t y) const {
    return const_cast<CImage*>(this)->GetPixelAddress(x, y);
}

bool CImage::AlphaBlend(HDC dc, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst,
                        int32_t xSrc, int32_t ySrc, int32_t wSrc, int32_t hSrc,
                        uint8_t constantAlpha, uint8_t blendOp) const {
    if (!dc || IsNull() || blendOp != AC_SRC_OVER) {
        return false;
    }
    return dc->AlphaBlend(RECT{xDst, yDst, xDst + wDst, yDst + hDst}, *this,
                          RECT{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc}, constantAlpha, m_bHasAlpha);
}

bool CImage::TransparentBlt(HDC dc, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst,
                            int32_t xSrc, int32_t ySrc, int32_t wSrc, int32_t hSrc,
                            COLORREF key) const {
    if (!dc || IsNull()) {
        return false;
    }
    return dc->TransparentBlt(RECT{xDst, yDst, xDst + wDst, yDst + hDst}, *this,
                              RECT{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc}, key);
}

bool CImage::StretchBlt(HDC dc, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst,
                        int32_t xSrc, int32_t ySrc, int32_t wSrc, int32_t hSrc,
                        uint32_t rop) const {
    if (!dc || IsNull() || rop != SRCCOPY) {
        return false;
    }
    return dc->StretchBlt(RECT{xDst, yDst, xDst + wDst, yDst + hDst}, *this,
                          RECT{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc});
}

struct CImage::Detail {
    std::span<const uint8_t> png;
    int32_t scale = 1;
    bool premultiply = false;
    bool decoded = false;
    std::unique_ptr<CImage> image;  // null when the art does not fit
};

void CImage::SetDetail(std::span<const uint8_t> png, int32_t scale, bool premultiply) {
    m_pDetail.reset();
    if (IsNull() || scale < 2 || png.empty()) {
        return;
    }
    m_pDetail = std::make_shared<Detail>();
    m_pDetail->png = png;
    m_pDetail->scale = scale;
    m_pDetail->premultiply = premultiply;
}

const CImage* CImage::GetDetail(int32_t scale) const {
    if (!m_pDetail || m_pDetail->scale != scale) {
        return nullptr;
    }
    Detail& detail = *m_pDetail;
    if (!detail.decoded) {
        detail.decoded = true;
        auto art = std::make_unique<CImage>();
        if (platform::image::DecodePng(detail.png, *art) &&
            int64_t{art->GetWidth()} == int64_t{m_nWidth} * scale &&
            int64_t{art->GetHeight()} == int64_t{m_nHeight} * scale &&
            art->GetBPP() == m_nBitsPerPixel && art->HasAlpha() == m_bHasAlpha) {
            if (detail.premultiply && art->GetBPP() == 32) {
                // As the picture itself was premultiplied: truncating.
                uint8_t* p = art->GetBits();
                for (size_t i = 0; i + 3 < art->m_pixels.size(); i += 4) {
                    for (size_t c = 0; c < 3; ++c) {
                        p[i + c] = static_cast<uint8_t>(p[i + c] * p[i + 3] / 255);
                    }
                }
            }
            detail.image = std::move(art);
        }
    }
    return detail.image.get();
}
