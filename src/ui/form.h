// CVXForm: a borderless top-level window that hosts windowless controls. It keeps the ordered
// list of its controls (list order is paint order, reverse order is hit order), turns window
// messages into calls on itself and on the control under the mouse, tracks hover and leave,
// and offers the window operations that the concrete windows use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/base_control.h"

class CVXForm : public CVXBaseControl {
public:
    CVXForm() = default;
    ~CVXForm() override;

    // Gives the window the keyboard focus; true. Does not forward to the controls.
    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    // Mouse dispatch: arms tracking, tells every control not under the point that the mouse
    // moved (so buttons learn that it left them), then the control under it.
    bool OnMouseMove(WPARAM keys, const POINT& point) override;
    bool OnMouseWheel(WPARAM wParam, const POINT& point) override;
    // Draws every control, first to last.
    void Draw(HDC dc) override;
    // Re-anchors every control, last to first.
    void ReAnchor(const POINT* offset) override;

    // Makes the control the form's (owner window and parent form) and appends it; true.
    virtual bool AddControl(CVXBaseControl* control);
    // Removes the first entry equal to control; false when it is not in the list.
    virtual bool RemoveControl(CVXBaseControl* control);
    // Every control is told that the mouse is at (0, 0).
    virtual bool OnMouseLeave(WPARAM keys, const POINT& point);
    virtual bool OnMouseHover(WPARAM keys, const POINT& point);
    virtual void OnSize();
    virtual void OnMove();
    virtual void OnActivate();
    // Arms hover (300 ms) and leave tracking unless it is armed and no hover came since.
    virtual void TrackMouse();
    // Runs the system's sizing loop for one edge: 1 left, 2 right, 3 top, 4 top left, 5 top
    // right, 6 bottom, 7 bottom left, 8 bottom right; window null: the form's. Windows do not
    // show their contents while it runs.
    virtual void StartSizing(int32_t edge, HWND window);
    // Creates the hidden popup window of the bounds' size, once; its caption is "Umbrath".
    virtual bool Create(const std::wstring& className, const std::wstring& title,
                        HINSTANCE instance, HWND parent);
    // Centres the window on the work area and shows it with the command.
    virtual bool ShowCentered(int32_t showCommand);
    virtual void Hide();
    virtual void Minimize();
    virtual void RestoreAndActivate();
    // Destroys the window (the handle is kept); true.
    virtual bool Close();
    virtual void InvalidateControls();
    virtual void Reserved();
    virtual HWND GetHwnd();
    // The form's message dispatch: 0 for the messages it handles, 1 for the others.
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool PreTranslateMessage(MSG* message);

    // The control under point: the last added whose HitTest is true, or null.
    CVXBaseControl* FindControlAt(const POINT& point);
    // Limits the window to a rectangle one pixel wider and taller than its client area.
    void UpdateWindowRegion();
    // Border sizing for borderless windows: near an edge (5 pixels) or a corner (10 pixels),
    // and not over a button, sets the sizing cursor, starts sizing when start is true, and
    // returns true.
    bool ResizeHitTest(const POINT& point, bool start);

    bool m_bTracking = false;
    bool m_bHoverSeen = false;
    HWND m_hWnd = nullptr;
    std::vector<CVXBaseControl*> m_controls;
};
