/*
 * Runs a popup window and the list of windowless controls inside it. WindowProc decodes each
 * message and calls a handler; mouse moves and wheel turns go on to the control that FindControlAt
 * returns, and painting goes to each control's Draw. List order is stacking order: painting runs
 * forwards and hit testing backwards, so the control added last is on top. Create has to come
 * before AddControl, which copies the window handle into the control. The list holds plain
 * pointers and deletes nothing, so a control has to outlive its place in it.
 */
#include "ui/form.h"

#include <algorithm>

#include "ui/work_area.h"

namespace {

constexpr DWORD kHoverTimeMs = 300;
constexpr int32_t kCornerDepth = 10;
constexpr int32_t kEdgeDepth = 5;

}  // namespace

CVXForm::~CVXForm() {
    m_controls.clear();
}

bool CVXForm::OnLButtonDown(WPARAM /*keys*/, const POINT& /*point*/) {
    ::SetFocus(m_hWnd);
    return true;
}

bool CVXForm::OnMouseMove(WPARAM keys, const POINT& point) {
    TrackMouse();
    // Controls away from the mouse are told first, so that a button left behind drops its hover
    // look and the cursor set last is that of the control under the mouse. A control covered at
    // this point by a higher one gets no event.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        if (!(*it)->HitTest(point)) {
            (*it)->OnMouseMove(keys, point);
        }
    }
    if (CVXBaseControl* control = FindControlAt(point)) {
        return control->OnMouseMove(keys, point);
    }
    return false;
}

bool CVXForm::OnMouseWheel(WPARAM wParam, const POINT& point) {
    if (CVXBaseControl* control = FindControlAt(point)) {
        return control->OnMouseWheel(wParam, point);
    }
    return false;
}

void CVXForm::Draw(HDC dc) {
    for (CVXBaseControl* control : m_controls) {
        control->Draw(dc);
    }
}

void CVXForm::ReAnchor(const POINT* offset) {
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        (*it)->ReAnchor(offset);
    }
}

bool CVXForm::AddControl(CVXBaseControl* control) {
    if (!control) {
        return false;
    }
    control->m_hOwner = m_hWnd;
    control->SetParentForm(this);
    m_controls.push_back(control);
    return true;
}

bool CVXForm::RemoveControl(CVXBaseControl* control) {
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end()) {
        return false;
    }
    m_controls.erase(it);
    return true;
}

bool CVXForm::OnMouseLeave(WPARAM keys, const POINT& point) {
    // Leaving is played as a move to the given point, so buttons elsewhere return to normal.
    // Setting m_bTracking first keeps TrackMouse from asking for tracking again, unless a hover
    // was seen; clearing it lets the next move start afresh.
    m_bTracking = true;
    OnMouseMove(keys, point);
    m_bTracking = false;
    return true;
}

bool CVXForm::OnMouseHover(WPARAM /*keys*/, const POINT& /*point*/) {
    m_bHoverSeen = true;
    return true;
}

void CVXForm::OnSize() {
    ReAnchor(nullptr);
    UpdateWindowRegion();
}

void CVXForm::OnMove() {}

void CVXForm::OnActivate() {}

void CVXForm::TrackMouse() {
    // A request in force is not repeated at each move. After a hover message, m_bHoverSeen lets
    // one move through to renew it.
    if (m_bTracking && !m_bHoverSeen) {
        return;
    }
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = kHoverTimeMs;
    ::TrackMouseEvent(track);
    m_bTracking = true;
    m_bHoverSeen = false;
}

void CVXForm::StartSizing(int32_t edge, HWND window) {
    if (!window) {
        window = m_hWnd;
    }
    // Showing window contents while dragging is switched off for the sizing and put back only if
    // it was on. SendMessage returns once the command is handled, so the setting is not restored
    // too early.
    const bool showContents = ::GetDragFullWindows();
    if (showContents) {
        ::SetDragFullWindows(false);
    }
    ::SendMessage(window, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(edge), 0);
    if (showContents) {
        ::SetDragFullWindows(true);
    }
}

bool CVXForm::Create(const std::wstring& className, const std::wstring& title, HINSTANCE instance,
                     HWND parent) {
    if (m_hWnd) {
        return true;
    }
    m_hWnd = ::CreateWindowEx(0, className, title, WS_POPUP, m_rcBounds.left, m_rcBounds.top,
                              RectWidth(m_rcBounds), RectHeight(m_rcBounds), parent, instance);
    ::SetWindowText(m_hWnd, L"Umbrath");
    return m_hWnd != nullptr;
}

bool CVXForm::ShowCentered(int32_t showCommand) {
    if (!m_hWnd) {
        return false;
    }
    RECT work;
    RECT client;
    ::GetWorkArea(work);
    ::GetClientRect(m_hWnd, client);
    // Centred in the part of the screen that the panels leave free.
    const POINT at = CentreInWorkArea(work, RectWidth(client), RectHeight(client));
    ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE);
    ::ShowWindow(m_hWnd, showCommand);
    ::UpdateWindow(m_hWnd);
    return true;
}

void CVXForm::Hide() {
    ::ShowWindow(m_hWnd, SW_HIDE);
}

void CVXForm::Minimize() {
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
}

void CVXForm::RestoreAndActivate() {
    // Only a minimised window is restored here, since SW_RESTORE would also take a maximised one
    // back to its normal size.
    if (::IsIconic(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_RESTORE);
    }
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_hWnd);
}

bool CVXForm::Close() {
    if (m_hWnd) {
        ::DestroyWindow(m_hWnd);
    }
    return true;
}

void CVXForm::InvalidateControls() {
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        (*it)->Invalidate();
    }
}

void CVXForm::Reserved() {}

HWND CVXForm::GetHwnd() {
    return m_hWnd;
}

LRESULT CVXForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_MOVE:
            OnMove();
            return 0;
        case WM_SIZE:
            OnSize();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                OnActivate();
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(window, paint);
            Draw(dc);
            ::EndPaint(window, paint);
            return 0;
        }
        case WM_CLOSE:
            Close();
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(wParam, point);
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(wParam, point);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(wParam, point);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(wParam, point);
            return 0;
        // The wheel message gives its point in screen coordinates, unlike the other mouse
        // messages, while HitTest works in client coordinates.
        case WM_MOUSEWHEEL:
            ::ScreenToClient(window, point);
            OnMouseWheel(wParam, point);
            return 0;
        case WM_MOUSEHOVER:
            OnMouseHover(wParam, point);
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave(wParam, POINT{0, 0});
            return 0;
        default:
            return 1;
    }
}

bool CVXForm::PreTranslateMessage(MSG* /*message*/) {
    return true;
}

CVXBaseControl* CVXForm::FindControlAt(const POINT& point) {
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        // HitTest fails for hidden and disabled controls, so a lower control at the same point is
        // found instead.
        if ((*it)->HitTest(point)) {
            return *it;
        }
    }
    return nullptr;
}

void CVXForm::UpdateWindowRegion() {
    RECT client;
    ::GetClientRect(m_hWnd, client);
    // The right and bottom of a region are exclusive: a client of 800 by 600 gives 801 and 601,
    // which covers it fully.
    const RECT region{0, 0, RectWidth(client) + 1, RectHeight(client) + 1};
    ::SetWindowRgn(m_hWnd, &region, true);
}

bool CVXForm::ResizeHitTest(const POINT& point, bool start) {
    const int32_t x = point.x, y = point.y;
    // WindowProc passes (0, 0) when the mouse leaves; without this test that point would count as
    // the top-left corner.
    if (x == 0 && y == 0) {
        return false;
    }
    if (CVXBaseControl* control = FindControlAt(point)) {
        const std::wstring name = control->GetClassName();
        // Buttons near the border keep the mouse for themselves; controls with other class names
        // let the resize band through.
        if (name == L"CVXButton" || name == L"CVXIconButton") {
            return false;
        }
    }
    RECT client;
    ::GetClientRect(m_hWnd, client);
    const int32_t w = client.right, h = client.bottom;

    struct Zone {
        bool hit;
        HCURSOR cursor;
        int32_t edge;
    };
    // The first hit wins, so corners come before edges: in a 400 by 300 client, (8, 4) gives 4,
    // the top-left corner, although y <= 5 also matches the top edge, 3. StartSizing adds the
    // number to SC_SIZE.
    const Zone zones[] = {
        {x <= kCornerDepth && y <= kCornerDepth, IDC_SIZENWSE, 4},
        {x >= w - kCornerDepth && y >= h - kCornerDepth, IDC_SIZENWSE, 8},
        {x >= w - kCornerDepth && y <= kCornerDepth, IDC_SIZENESW, 5},
        {x <= kCornerDepth && y >= h - kCornerDepth, IDC_SIZENESW, 7},
        {x <= kEdgeDepth, IDC_SIZEWE, 1},
        {x >= w - kEdgeDepth, IDC_SIZEWE, 2},
        {y <= kEdgeDepth, IDC_SIZENS, 3},
        {y >= h - kEdgeDepth, IDC_SIZENS, 6},
    };
    for (const Zone& zone : zones) {
        if (zone.hit) {
            ::SetCursor(::LoadCursor(nullptr, zone.cursor));
            if (start) {
                StartSizing(zone.edge, nullptr);
            }
            return true;
        }
    }
    return false;
}
