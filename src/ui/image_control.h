// CVXImage: one skin picture stretched over the control's bounds, whole or cut into three or
// nine slices so that corners and borders keep their size while the middle stretches.
#pragma once

#include <cstdint>

#include "platform/image.h"
#include "ui/base_control.h"

class CVXImage : public CVXBaseControl {
public:
    CVXImage();
    ~CVXImage() override;

    void Draw(HDC dc) override;

    // The picture's size, 0 while it is empty.
    virtual int32_t GetImageWidth();
    virtual int32_t GetImageHeight();

    bool m_bLoadedFromPng = false;
    CImage m_image;
    // Transparent: blended (a PNG) or drawn with the colour key; opaque: copied.
    bool m_bTransparent = true;
    int32_t m_nInsetLeft = 0;
    int32_t m_nInsetTop = 0;
    int32_t m_nInsetRight = 0;
    int32_t m_nInsetBottom = 0;
};
