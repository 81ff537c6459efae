// CVXLabel: one line of text in the control's rectangle, with its own font and colours,
// optional hover effects and shortening with "...".
#pragma once

#include <cstdint>
#include <string>

#include "ui/base_control.h"

class CVXLabel : public CVXBaseControl {
public:
    CVXLabel();
    ~CVXLabel() override;

    bool OnMouseMove(WPARAM keys, const POINT& point) override;
    void Draw(HDC dc) override;

    // Setters with a redraw argument repaint the label at once when it is true. Those that
    // change the text or the font first widen an auto-width label to 800 pixels, so that the
    // next measurement is not limited by its old width.
    virtual void SetText(const std::wstring& text, bool redraw = true);
    // Font height = height when it is positive, else size (less 5 for the face "微软雅黑").
    virtual void SetFontSize(int32_t size, int32_t height = 0, bool redraw = true);
    virtual void SetFontFace(const std::wstring& face, bool redraw = true);
    virtual void SetHoverUnderline(uint32_t normal, uint32_t hover, bool redraw = true);
    virtual void SetUnderline(uint32_t underline, bool redraw = true);
    virtual std::wstring GetText();
    virtual void SetStateColors(COLORREF normal, COLORREF hover, COLORREF selected,
                                bool redraw = true);
    virtual void SetHoverColors(COLORREF normal, COLORREF hover, bool redraw = true);
    virtual void SetTextColor(COLORREF colour, bool redraw = true);
    virtual void SetDisabledColor(COLORREF colour);
    virtual void SetBackColor(COLORREF colour, bool opaque);
    // Adopts font; the label deletes it when it is replaced and on destruction.
    virtual void SetFont(HFONT font);
    // DrawText flags of the final drawing; flags other than 0 switch auto width off.
    virtual void SetFormat(uint32_t flags);
    virtual void SetAutoWidth(bool on, int32_t maxWidth);
    // The whole text's width measured through the owner window (cached until SetText),
    // limited by the maximum width when one is set.
    virtual int32_t GetTextWidth();
    virtual void SetBold(bool bold, bool redraw = true);
    virtual void SetEllipsisTail(int32_t count);

    std::wstring m_strText;
    int32_t m_nFontHeight = 12;
    std::wstring m_strFontFace = L"宋体";
    uint32_t m_dwUnderline = 0;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBack = RGB(0, 0, 0);
    bool m_bOpaqueBack = false;
    HFONT m_hFont = nullptr;
    bool m_bFontOutdated = false;
    uint32_t m_uFormat = 0;
    bool m_bAutoWidth = true;
    int32_t m_nMaxWidth = 0;
    int32_t m_nTextWidth = -1;
    int32_t m_nWeight = 0;
    int32_t m_nEllipsisTail = 0;
    bool m_bHoverEffects = false;
    bool m_bSelectedColorEnabled = false;
    bool m_bHovered = false;
    uint32_t m_dwHoverUnderline = 0;
    uint32_t m_dwNormalUnderline = 0;
    COLORREF m_crSelected = RGB(0, 0, 0);
    COLORREF m_crHover = RGB(0, 0, 0);
    COLORREF m_crNormal = RGB(0, 0, 0);
    COLORREF m_crDisabled = RGB(170, 170, 170);

protected:
    // Creates the font again when it is missing or outdated.
    void EnsureFont();
    // Draws the text in the bounds. A button's text keeps a transparent background, never
    // changes the width and keeps the ellipsis tail when it is shortened.
    void DrawLabelText(HDC dc, bool asButton);

private:
    void WidenForMeasuring();
};
