/*
 * Draws a line of text with a font that is built late: font setters store values and raise
 * m_bFontOutdated, and EnsureFont recreates the font when text is next drawn or measured.
 * DrawLabelText measures, fits an auto-width label to its text, shortens what still overflows and
 * centres the result vertically. Mouse moves switch underline and colour through the same setters.
 * GetTextWidth measures outside painting and caches its result.
 */
#include "ui/label.h"

namespace {

constexpr int32_t kMeasuringWidth = 800;
// A shortened text is the first candidate that reaches this close to the right edge.
constexpr int32_t kShortenSlack = 16;
const std::wstring kEllipsis = L"...";

}  // namespace

CVXLabel::CVXLabel() {
    m_strClassName = L"CVXLabel";
}

CVXLabel::~CVXLabel() {
    DeleteObject(m_hFont);
    m_hFont = nullptr;
}

void CVXLabel::EnsureFont() {
    // Several setter calls in a row cost one font, since they only raise the flag. The old font
    // must not be selected in a device context when it is deleted here; both callers select it
    // afterwards and put the previous font back.
    if (m_hFont && !m_bFontOutdated) {
        return;
    }
    DeleteObject(m_hFont);
    m_hFont = CreateFont(m_nFontHeight, m_nWeight, false, m_dwUnderline != 0, m_strFontFace);
    m_bFontOutdated = false;
}

void CVXLabel::WidenForMeasuring() {
    if (m_bAutoWidth) {
        // The bounds stay this wide until a non-button draw sets the right edge from the measured
        // width, so code reading m_rcBounds in between sees 800.
        m_rcBounds.right = m_rcBounds.left + kMeasuringWidth;
    }
}

bool CVXLabel::OnMouseMove(WPARAM /*keys*/, const POINT& point) {
    const bool hit = HitTest(point);
    // Comes before the hover check, so a label without hover effects still sets its cursor.
    if (m_bVisible && m_bEnabled && hit) {
        ::SetCursor(m_hCursor);
    }
    if (!m_bHoverEffects) {
        return false;
    }
    // m_bHovered remembers the last side, so the setters run only when the mouse crosses the edge.
    // Leaving is noticed through a move whose point lies outside the label.
    if (hit && !m_bHovered) {
        m_bHovered = true;
        SetUnderline(m_dwHoverUnderline, false);
        SetTextColor(m_crHover, true);
    } else if (!hit && m_bHovered) {
        m_bHovered = false;
        SetUnderline(m_dwNormalUnderline, false);
        SetTextColor(m_crNormal, true);
    }
    return false;
}

void CVXLabel::Draw(HDC dc) {
    if (!m_bVisible) {
        return;
    }
    DrawLabelText(dc, false);
}

void CVXLabel::DrawLabelText(HDC dc, bool asButton) {
    const int32_t saved = ::SaveDC(dc);
    int32_t previousMode;
    if (m_bOpaqueBack && !asButton) {
        ::SetBkColor(dc, m_crBack);
        previousMode = ::SetBkMode(dc, OPAQUE);
    } else {
        previousMode = ::SetBkMode(dc, TRANSPARENT);
    }
    const COLORREF previousColour = ::SetTextColor(dc, m_bEnabled ? m_crText : m_crDisabled);
    EnsureFont();
    const HFONT previousFont = SelectFont(dc, m_hFont);

    std::wstring text = m_strText;
    RECT measured = m_rcBounds;
    int32_t height = ::DrawText(dc, text, measured, DT_CALCRECT);
    const int32_t width = RectWidth(measured);

    if (m_bAutoWidth && !asButton) {
        // With a limit of 120 and a text 200 wide, the right edge lands at left + 120, so
        // measured.right lies beyond it and the shortening below runs. Without a limit both edges
        // match and the text stays whole.
        const bool limited = m_nMaxWidth > 0 && m_nMaxWidth < width;
        m_rcBounds.right = m_rcBounds.left + (limited ? m_nMaxWidth : width);
    }

    if (measured.right > m_rcBounds.right && !text.empty()) {
        const size_t length = text.size();
        const size_t tail =
            asButton && m_nEllipsisTail > 0 ? static_cast<size_t>(m_nEllipsisTail) : 0;
        // A tail as long as the text leaves nothing to cut, so the text stays whole; the check
        // also keeps length - tail from wrapping below zero.
        if (tail < length) {
            const std::wstring ending = kEllipsis + text.substr(length - tail);
            std::wstring candidate;
            // Candidates grow from the bare ending by one character at a time. With the right edge
            // at 100, candidates ending at 78 and 86 give 94 and 102, so the second is taken. The
            // rectangle is reset each time because DT_CALCRECT overwrites it.
            for (size_t i = 0; tail + i < length; ++i) {
                candidate = text.substr(0, i) + ending;
                measured = m_rcBounds;
                const int32_t candidateHeight = ::DrawText(dc, candidate, measured, DT_CALCRECT);
                if (asButton) {
                    height = candidateHeight;
                }
                if (measured.right + kShortenSlack > m_rcBounds.right) {
                    break;
                }
            }
            text = candidate;
        }
    }

    RECT target = m_rcBounds;
    // Shrinks top and bottom equally to centre the text: bounds 30 high with text 12 high lose 9
    // on each side. Text 4 taller than the bounds grows the rectangle by 2 on each side instead.
    InflateRect(target, 0, -((RectHeight(m_rcBounds) - height) / 2));
    ::DrawText(dc, text, target, m_uFormat);

    SelectFont(dc, previousFont);
    ::SetTextColor(dc, previousColour);
    ::SetBkMode(dc, previousMode);
    ::RestoreDC(dc, saved);
}

void CVXLabel::SetText(const std::wstring& text, bool redraw) {
    WidenForMeasuring();
    m_strText = text;
    m_bFontOutdated = true;
    // -1 marks the cached width as unknown, so the next GetTextWidth measures again.
    m_nTextWidth = -1;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetFontSize(int32_t size, int32_t height, bool redraw) {
    WidenForMeasuring();
    if (height > 0) {
        m_nFontHeight = height;
    } else if (m_strFontFace == L"微软雅黑") {
        // The face is read now, not when the font is built: size 17 gives 12 only if this face was
        // set before the call.
        m_nFontHeight = size - 5;
    } else {
        m_nFontHeight = size;
    }
    m_bFontOutdated = true;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetFontFace(const std::wstring& face, bool redraw) {
    WidenForMeasuring();
    m_strFontFace = face;
    m_bFontOutdated = true;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetHoverUnderline(uint32_t normal, uint32_t hover, bool redraw) {
    m_bHoverEffects = true;
    m_dwNormalUnderline = normal;
    m_dwHoverUnderline = hover;
    m_dwUnderline = normal;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetUnderline(uint32_t underline, bool redraw) {
    m_dwUnderline = underline;
    m_bFontOutdated = true;
    if (redraw) {
        Invalidate();
    }
}

std::wstring CVXLabel::GetText() {
    return m_strText;
}

void CVXLabel::SetStateColors(COLORREF normal, COLORREF hover, COLORREF selected, bool redraw) {
    m_bHoverEffects = true;
    m_bSelectedColorEnabled = true;
    m_crNormal = normal;
    m_crHover = hover;
    m_crSelected = selected;
    m_crText = normal;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetHoverColors(COLORREF normal, COLORREF hover, bool redraw) {
    m_bHoverEffects = true;
    m_crNormal = normal;
    m_crHover = hover;
    m_crText = normal;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetTextColor(COLORREF colour, bool redraw) {
    if (m_crText == colour) {
        return;
    }
    m_crText = colour;
    m_bFontOutdated = true;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetDisabledColor(COLORREF colour) {
    m_crDisabled = colour;
}

void CVXLabel::SetBackColor(COLORREF colour, bool opaque) {
    if (m_crBack == colour) {
        return;
    }
    m_crBack = colour;
    m_bOpaqueBack = opaque;
    Invalidate();
}

void CVXLabel::SetFont(HFONT font) {
    // Passing the font already held must not delete it, because the same handle stays in use.
    if (font != m_hFont) {
        DeleteObject(m_hFont);
    }
    m_hFont = font;
}

void CVXLabel::SetFormat(uint32_t flags) {
    m_uFormat = flags;
    if (flags != 0) {
        m_bAutoWidth = false;
    }
}

void CVXLabel::SetAutoWidth(bool on, int32_t maxWidth) {
    m_bAutoWidth = on;
    m_nMaxWidth = maxWidth;
}

int32_t CVXLabel::GetTextWidth() {
    if (m_nTextWidth >= 0) {
        return m_nTextWidth;
    }
    const HDC dc = ::GetDC(m_hOwner);
    const int32_t saved = ::SaveDC(dc);
    const int32_t previousMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::SetTextColor(dc, m_crText);
    EnsureFont();
    const HFONT previousFont = SelectFont(dc, m_hFont);
    RECT measured = m_rcBounds;
    measured.right = measured.left;  // stays so when nothing could be measured
    ::DrawText(dc, m_strText, measured, DT_CALCRECT);
    SelectFont(dc, previousFont);
    ::SetTextColor(dc, previousColour);
    ::SetBkMode(dc, previousMode);
    ::RestoreDC(dc, saved);
    ::ReleaseDC(m_hOwner, dc);

    int32_t width = RectWidth(measured);
    if (m_nMaxWidth != 0 && m_nMaxWidth < width) {
        width = m_nMaxWidth;
    }
    m_nTextWidth = width;
    return width;
}

void CVXLabel::SetBold(bool bold, bool redraw) {
    const int32_t weight = bold ? FW_BOLD : 0;
    if (m_nWeight == weight) {
        return;
    }
    m_nWeight = weight;
    m_bFontOutdated = true;
    if (redraw) {
        Invalidate();
    }
}

void CVXLabel::SetEllipsisTail(int32_t count) {
    // Applies to button text only: with 4, "report2024" may shorten to "re...2024". No repaint is
    // requested here.
    m_nEllipsisTail = count;
}
