// CFormBack: the layered background window behind the login window. It shows the login
// picture (PNG 170) with per-pixel alpha, has no controls, is dragged by the mouse wherever the
// login window is transparent, and carries the login window along whenever it moves.
#pragma once

#include "login/window_host.h"
#include "ui/form.h"

class CFormBack : public CVXForm {
public:
    explicit CFormBack(IWindowHost& host);
    ~CFormBack() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    void OnMove() override;
    void OnActivate() override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window and renders the picture into it; true.
    virtual bool Init();

    // Renders the picture once as the window's whole content.
    void PaintLayered();
    // Shows the window in the taskbar and on the work area: where it is, or centred.
    void ShowOnWorkArea(bool bKeepPosition);
    // Shows the window where nobody sees it, at (-2000, -2000).
    void ShowOffscreen();

private:
    IWindowHost& m_host;
};
