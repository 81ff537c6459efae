/*
 * Supplies the default behaviour of a windowless control, for derived controls to override piece
 * by piece. The mouse handlers at most set the cursor and report the event as unhandled. HitTest
 * combines bounds, visibility and enabled state, so a hidden or disabled control is never hit.
 * ReAnchor reads the owner's current width, so a right-anchored control needs m_hOwner first.
 */
#include "ui/base_control.h"

CVXBaseControl::~CVXBaseControl() = default;

bool CVXBaseControl::OnLButtonDown(WPARAM /*keys*/, const POINT& /*point*/) {
    ::SetCursor(m_hCursor);
    return false;
}

bool CVXBaseControl::OnLButtonUp(WPARAM /*keys*/, const POINT& /*point*/) {
    ::SetCursor(m_hCursor);
    return false;
}

bool CVXBaseControl::OnMouseMove(WPARAM /*keys*/, const POINT& point) {
    if (m_bVisible && m_bEnabled && HitTest(point)) {
        ::SetCursor(m_hCursor);
    }
    return false;
}

bool CVXBaseControl::OnLButtonDblClk(WPARAM /*keys*/, const POINT& /*point*/) {
    return false;
}

bool CVXBaseControl::OnMouseWheel(WPARAM /*wParam*/, const POINT& /*point*/) {
    return false;
}

void CVXBaseControl::Draw(HDC /*dc*/) {}

void CVXBaseControl::SetRect(const RECT& rect) {
    m_rcBounds = rect;
}

void CVXBaseControl::SetAnchorMargins(const RECT& margins) {
    m_rcAnchorMargins = margins;
    ReAnchor(nullptr);
}

RECT CVXBaseControl::GetRect() {
    return m_rcBounds;
}

std::wstring CVXBaseControl::GetClassName() {
    return m_strClassName;
}

void CVXBaseControl::ReAnchor(const POINT* offset) {
    if (m_strAnchor == L"right") {
        RECT client;
        ::GetClientRect(m_hOwner, client);
        // Both horizontal margins are distances from the right edge: in a client 400 wide, left
        // 100 and right 10 give bounds from 300 to 390. Top and bottom are used unchanged.
        const int32_t width = RectWidth(client);
        SetRect(RECT{width - m_rcAnchorMargins.left, m_rcAnchorMargins.top,
                     width - m_rcAnchorMargins.right, m_rcAnchorMargins.bottom});
    }
    // A right-anchored control was just rebuilt from its margins, so offsets do not add up over
    // calls; with another anchor they do.
    if (offset) {
        OffsetRect(m_rcBounds, offset->x, offset->y);
    }
}

bool CVXBaseControl::HitTest(const POINT& point) {
    return m_bVisible && m_bEnabled && PtInRect(m_rcBounds, point);
}

void CVXBaseControl::SetParentForm(CVXForm* form) {
    m_pParentForm = form;
}

void CVXBaseControl::SetVisible(bool visible, bool redraw) {
    if (m_bVisible == visible) {
        return;
    }
    // Set before the repaint, since RDW_UPDATENOW paints within Invalidate and a Draw may read the
    // flag.
    m_bVisible = visible;
    if (redraw) {
        Invalidate();
    }
}

void CVXBaseControl::SetEnabled(bool enabled, bool redraw) {
    if (m_bEnabled == enabled) {
        return;
    }
    m_bEnabled = enabled;
    if (redraw) {
        Invalidate();
    }
}

void CVXBaseControl::Invalidate() {
    ::RedrawWindow(m_hOwner, &m_rcBounds, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
}

uint32_t CVXBaseControl::OnNotify(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/, uint32_t /*d*/,
                                  uint32_t /*e*/) {
    return 0;
}
