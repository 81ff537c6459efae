// CVXButton: a label that also shows a picture per visual state (normal, hover, pressed,
// disabled, and a second set for a selected toggle). It sends nothing when clicked: its form
// finds the control under the released mouse and acts on it.
#pragma once

#include <cstdint>

#include "platform/image.h"
#include "ui/label.h"

class CVXButton : public CVXLabel {
public:
    enum State : int32_t {
        StateNormal = 0,    // mouse not over the button
        StateHover = 1,     // mouse over the button
        StatePressed = 2,   // left button pressed over it
        StateReleased = 3,  // left button released over it; looks like hover
        StateReapply = 4,   // not stored: applies the stored state again and always repaints
    };

    CVXButton();
    ~CVXButton() override;

    bool OnLButtonDown(WPARAM keys, const POINT& point) override;
    bool OnLButtonUp(WPARAM keys, const POINT& point) override;
    bool OnMouseMove(WPARAM keys, const POINT& point) override;
    void Draw(HDC dc) override;
    void SetEnabled(bool enabled, bool redraw) override;

    // Size of the current picture, else of the normal one, else 0.
    virtual int32_t GetImageWidth();
    virtual int32_t GetImageHeight();
    virtual void SetState(int32_t state, bool redraw);

    // Loads the normal, hover and pressed pictures and shows the normal one.
    void SetImages(HINSTANCE instance, uint32_t normalId, uint32_t hoverId, uint32_t pressedId);

    int32_t m_nState = StateNormal;
    bool m_bSelected = false;
    bool m_bNormalIsPng = false;
    CImage* m_pCurrentImage;  // one of the images below
    CImage m_imgNormal;
    CImage m_imgHover;
    CImage m_imgPressed;
    CImage m_imgDisabled;
    CImage m_imgSelectedNormal;
    CImage m_imgSelectedHover;
    CImage m_imgSelectedPressed;
    CImage m_imgSelectedDisabled;
};
