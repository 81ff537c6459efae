// CFormBack: the layered background window behind the login window. It shows the login
// picture (PNG 170) with per-pixel alpha, has no controls, is dragged by the mouse wherever the
// login window is transparent, and carries the login window along whenever it moves.
#pragma once

#include <future>
#include <memory>

#include "forms/window_host.h"
#include "ui/form.h"

class CFormBack : public CVXForm {
public:
    explicit CFormBack(IWindowHost& host);
    ~CFormBack() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    void OnMove() override;
    void OnActivate() override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window and starts rendering the picture on a worker thread, so that start-up
    // can go on with the login window meanwhile; true.
    virtual bool Init();

    // Gives the rendered picture to the window as its whole content, waiting for the render
    // that Init started (or rendering here when none was); the window keeps its place. Once
    // painted, later calls do nothing. Showing the window on the work area paints it first.
    void PaintLayered();
    // Shows the window in the taskbar and on the work area: where it is, or centred.
    void ShowOnWorkArea(bool bKeepPosition);
    // Shows the window where nobody sees it, at (-2000, -2000).
    void ShowOffscreen();

private:
    IWindowHost& m_host;
    std::future<std::unique_ptr<CImage>> m_pendingFrame;  // the render that Init started
    bool m_bPainted = false;
};
