// CFormUpgrade: the small window that stands for the client while the new version's installer
// downloads (the login and background windows are hidden then). It shows how much of the
// installer has arrived and a 取消 that stops the download; closing the window asks the same.
// The application closes it when the download has ended, whichever way.
#pragma once

#include <cstdint>
#include <functional>

#include "forms/window_host.h"
#include "ui/form.h"
#include "ui/label.h"

class CFormUpgrade : public CVXForm {
public:
    // cancel is called on the user-interface thread when the player asks to stop the download;
    // the 取消 is offered no more then.
    CFormUpgrade(IWindowHost& host, std::function<void()> cancel);
    ~CFormUpgrade() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    bool OnLButtonUp(WPARAM keys, const POINT& point) override;
    void Draw(HDC dc) override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Creates the window with its status text, centred on the work area and shown.
    virtual bool Init(const std::wstring& status);
    // The status text, repainted when it changed.
    void SetStatus(const std::wstring& status);

    CVXLabel m_lblStatus;
    CVXLabel m_lblCancel;
    bool m_bCancelled = false;

private:
    void Cancel();

    IWindowHost& m_host;
    std::function<void()> m_fnCancel;
};
