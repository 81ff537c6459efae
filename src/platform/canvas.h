// Port: the device context that controls paint into and measure text with.
//
// A canvas is a drawing surface with a small state (text colour, background colour and mode,
// selected font, clip) that SaveDC and RestoreDC keep on a stack. Canvases come from the window
// port (BeginPaint, GetDC) or from CreateImageCanvas for offscreen drawing. The free functions
// below take a possibly null HDC and then do nothing and report failure.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "platform/geometry.h"
#include "platform/image.h"

namespace port {

// DrawText format flags.
inline constexpr uint32_t DT_TOP = 0x00000000;
inline constexpr uint32_t DT_LEFT = 0x00000000;
inline constexpr uint32_t DT_CENTER = 0x00000001;
inline constexpr uint32_t DT_RIGHT = 0x00000002;
inline constexpr uint32_t DT_VCENTER = 0x00000004;
inline constexpr uint32_t DT_BOTTOM = 0x00000008;
inline constexpr uint32_t DT_WORDBREAK = 0x00000010;
inline constexpr uint32_t DT_SINGLELINE = 0x00000020;
inline constexpr uint32_t DT_EXPANDTABS = 0x00000040;
inline constexpr uint32_t DT_NOCLIP = 0x00000100;
inline constexpr uint32_t DT_CALCRECT = 0x00000400;
inline constexpr uint32_t DT_NOPREFIX = 0x00000800;

// Background modes.
inline constexpr int32_t TRANSPARENT = 1;
inline constexpr int32_t OPAQUE = 2;

// Font weights and families.
inline constexpr int32_t FW_DONTCARE = 0;
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;
inline constexpr uint32_t FF_SWISS = 0x20;

// A font: a description that the canvas resolves when it draws. The height is in pixels
// (its absolute value; 0 takes the default of 12). Faces "宋体" and "微软雅黑" (and the other
// names of the platform's Chinese faces) resolve to installed CJK faces.
struct FontObject {
    int32_t height = 0;
    int32_t weight = FW_DONTCARE;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::wstring face;
};
using HFONT = FontObject*;

inline HFONT CreateFont(int32_t height, int32_t weight, bool italic, bool underline,
                        const std::wstring& face) {
    return new (std::nothrow) FontObject{height, weight, italic, underline, false, face};
}
inline bool DeleteObject(HFONT font) {
    delete font;
    return font != nullptr;
}

class ICanvas {
public:
    virtual ~ICanvas() = default;

    // Pushes the state; returns the new depth (1 for the first save).
    virtual int32_t SaveDC() = 0;
    // Pops back to the state saved at depth level, or |level| saves back when level < 0.
    virtual bool RestoreDC(int32_t level) = 0;

    virtual COLORREF SetTextColor(COLORREF colour) = 0;
    virtual COLORREF SetBkColor(COLORREF colour) = 0;
    virtual int32_t SetBkMode(int32_t mode) = 0;
    // Selects a font (not owned) and returns the one selected before; null selects the default.
    virtual HFONT SelectFont(HFONT font) = 0;

    // Draws or, with DT_CALCRECT, measures text: then rect's right becomes left + width and its
    // bottom top + height. Returns the text height, 0 on failure.
    virtual int32_t DrawText(const std::wstring& text, RECT& rect, uint32_t format) = 0;

    // Limits later drawing to rect as well.
    virtual void IntersectClipRect(const RECT& rect) = 0;
    virtual void FillSolidRect(const RECT& rect, COLORREF colour) = 0;

    // The three primitives behind CImage's drawing calls, with the semantics given there.
    virtual bool AlphaBlend(const RECT& dst, const CImage& image, const RECT& src,
                            uint8_t constantAlpha, bool perPixelAlpha) = 0;
    virtual bool TransparentBlt(const RECT& dst, const CImage& image, const RECT& src,
                                COLORREF key) = 0;
    virtual bool StretchBlt(const RECT& dst, const CImage& image, const RECT& src) = 0;
};
using HDC = ICanvas*;

// A canvas that draws into the pixels of target, which must be a 24- or 32-bit image that
// outlives the canvas and keeps its size. Null for an empty image.
std::unique_ptr<ICanvas> CreateImageCanvas(CImage& target);
// The same for a picture of a scaled screen: target holds scale device pixels for every window
// pixel on each axis, and the canvas draws in window pixels, as a window's canvas does there.
std::unique_ptr<ICanvas> CreateImageCanvas(CImage& target, int32_t scale);

inline int32_t SaveDC(HDC dc) {
    return dc ? dc->SaveDC() : 0;
}
inline bool RestoreDC(HDC dc, int32_t level) {
    return dc ? dc->RestoreDC(level) : false;
}
inline COLORREF SetTextColor(HDC dc, COLORREF c) {
    return dc ? dc->SetTextColor(c) : 0;
}
inline COLORREF SetBkColor(HDC dc, COLORREF c) {
    return dc ? dc->SetBkColor(c) : 0;
}
inline int32_t SetBkMode(HDC dc, int32_t mode) {
    return dc ? dc->SetBkMode(mode) : 0;
}
inline HFONT SelectFont(HDC dc, HFONT font) {
    return dc ? dc->SelectFont(font) : nullptr;
}
inline int32_t DrawText(HDC dc, const std::wstring& text, RECT& rect, uint32_t format) {
    return dc ? dc->DrawText(text, rect, format) : 0;
}
inline void IntersectClipRect(HDC dc, const RECT& rect) {
    if (dc) {
        dc->IntersectClipRect(rect);
    }
}
inline void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
    if (dc) {
        dc->FillSolidRect(rect, colour);
    }
}

}  // namespace port

#ifndef BRISEL_PORT_QUALIFIED
// Everything but a backend that includes the system's own headers names the port unqualified.
using namespace port;
#endif
