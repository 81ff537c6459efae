// CVXBaseControl: the root of the windowless controls. A control knows its rectangle in its
// form's client area, paints into the form's canvas when the form paints, and receives the
// mouse events that the form routes to it. It never owns a window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/window.h"

class CVXForm;

class CVXBaseControl {
public:
    CVXBaseControl() = default;
    CVXBaseControl(const CVXBaseControl&) = delete;
    CVXBaseControl& operator=(const CVXBaseControl&) = delete;
    virtual ~CVXBaseControl();

    // Mouse events: the message's key state and the point in client coordinates; true when
    // handled. The base sets the control's cursor and returns false.
    virtual bool OnLButtonDown(WPARAM keys, const POINT& point);
    virtual bool OnLButtonUp(WPARAM keys, const POINT& point);
    virtual bool OnMouseMove(WPARAM keys, const POINT& point);
    virtual bool OnLButtonDblClk(WPARAM keys, const POINT& point);
    virtual bool OnMouseWheel(WPARAM wParam, const POINT& point);
    virtual void Draw(HDC dc);
    virtual void SetRect(const RECT& rect);
    virtual void SetAnchorMargins(const RECT& margins);
    virtual RECT GetRect();
    virtual std::wstring GetClassName();
    // Applies the anchor rule, then moves the bounds by *offset when one is given.
    virtual void ReAnchor(const POINT* offset);
    virtual bool HitTest(const POINT& point);
    virtual void SetParentForm(CVXForm* form);
    virtual void SetVisible(bool visible, bool redraw);
    virtual void SetEnabled(bool enabled, bool redraw);
    // Repaints the bounds in the owner window at once, without erasing.
    virtual void Invalidate();
    virtual uint32_t OnNotify(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);

    RECT m_rcBounds;
    HWND m_hOwner = nullptr;
    HCURSOR m_hCursor = IDC_ARROW;
    CVXForm* m_pParentForm = nullptr;
    std::wstring m_strClassName = L"CVXBaseControl";
    std::wstring m_strAnchor;
    RECT m_rcAnchorMargins;
    bool m_bVisible = true;
    bool m_bEnabled = true;
};
