/*
 * Paints one picture into the control's bounds, deciding for each axis separately whether the
 * insets cut it into fixed edges and a stretched middle. Draw works out the slices and hands each
 * pair of rectangles to one local helper, which picks the blit from the transparency and PNG
 * flags. Nothing here loads the picture, so m_image, the flags and the insets must be set from
 * outside.
 */
#include "ui/image_control.h"

CVXImage::CVXImage() {
    m_strClassName = L"CVXImage";
}

CVXImage::~CVXImage() {
    m_image.Destroy();
}

int32_t CVXImage::GetImageWidth() {
    return m_image.IsNull() ? 0 : m_image.GetWidth();
}

int32_t CVXImage::GetImageHeight() {
    return m_image.IsNull() ? 0 : m_image.GetHeight();
}

void CVXImage::Draw(HDC dc) {
    if (!m_bVisible || m_image.IsNull()) {
        return;
    }
    const int32_t L = m_rcBounds.left, T = m_rcBounds.top, R = m_rcBounds.right,
                  B = m_rcBounds.bottom;
    const int32_t W = m_image.GetWidth(), H = m_image.GetHeight();
    const int32_t l = m_nInsetLeft, t = m_nInsetTop, r = m_nInsetRight, b = m_nInsetBottom;
    // The middle must keep at least one pixel in both picture and bounds, or the axis is not
    // sliced. With insets of 10 and 10, a picture 30 wide in bounds 100 wide stretches 10 source
    // columns over 80; in bounds 20 wide, 20 < 20 fails.
    const bool sliceX = l + r > 0 && l + r < W && l + r < R - L;
    const bool sliceY = t + b > 0 && t + b < H && t + b < B - T;

    // One piece: destination (x, y, w, h) from source (x, y, w, h).
    auto piece = [&](int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                     int32_t sw, int32_t sh) {
        if (!m_bTransparent) {
            m_image.StretchBlt(dc, dx, dy, dw, dh, sx, sy, sw, sh);
        } else if (m_bLoadedFromPng) {
            // The constant 255 leaves per-pixel alpha as the only fading; colours must already be
            // premultiplied, as LoadSkinImage does for a PNG.
            m_image.AlphaBlend(dc, dx, dy, dw, dh, sx, sy, sw, sh, 255);
        } else {
            m_image.TransparentBlt(dc, dx, dy, dw, dh, sx, sy, sw, sh, SKIN_COLOR_KEY);
        }
    };

    if (sliceX && sliceY) {
        const int32_t midW = (R - L) - (l + r), midH = (B - T) - (t + b);
        const int32_t srcMidW = W - (l + r), srcMidH = H - (t + b);
        piece(L, T, l, t, 0, 0, l, t);
        piece(L + l, T, midW, t, l, 0, srcMidW, t);
        piece(R - r, T, r, t, W - r, 0, r, t);
        piece(L, T + t, l, midH, 0, t, l, srcMidH);
        piece(L + l, T + t, midW, midH, l, t, srcMidW, srcMidH);
        piece(R - r, T + t, r, midH, W - r, t, r, srcMidH);
        piece(L, B - b, l, b, 0, H - b, l, b);
        piece(L + l, B - b, midW, b, l, H - b, srcMidW, b);
        piece(R - r, B - b, r, b, W - r, H - b, r, b);
    } else if (sliceX) {
        piece(L, T, l, B - T, 0, 0, l, H);
        piece(L + l, T, (R - L) - (l + r), B - T, l, 0, W - (l + r), H);
        piece(R - r, T, r, B - T, W - r, 0, r, H);
    } else if (sliceY) {
        piece(L, T, R - L, t, 0, 0, W, t);
        piece(L, T + t, R - L, (B - T) - (t + b), 0, t, W, H - (t + b));
        piece(L, B - b, R - L, b, 0, H - b, W, b);
    } else {
        // Whole picture over the whole bounds, in either mode.
        piece(L, T, R - L, B - T, 0, 0, W, H);
    }
}
