/*
 * Draws a label over one of several pictures, chosen from the mouse state, the selected flag and
 * the enabled flag. The mouse handlers pass a state to SetState, which stores it, sets the text
 * colour and points m_pCurrentImage at a picture. SetEnabled moves the same pointer for the
 * disabled look, and Draw paints what it points at. Pictures that are not loaded are passed over,
 * so load them before setting the state or the enabled flag.
 */
#include "ui/button.h"

#include "ui/skin_image.h"

namespace {

// A button picture is blended with this constant alpha, not quite opaque.
constexpr uint8_t kButtonAlpha = 254;

bool LooksHovered(int32_t state) {
    return state == CVXButton::StateHover || state == CVXButton::StatePressed ||
           state == CVXButton::StateReleased;
}

}  // namespace

// The pointer is initialised before m_imgNormal is constructed, as it is declared earlier; taking
// the address is allowed while nothing reads through it.
CVXButton::CVXButton() : m_pCurrentImage(&m_imgNormal) {
    m_strClassName = L"CVXButton";
    m_uFormat = DT_CENTER;
    m_bAutoWidth = false;
}

CVXButton::~CVXButton() = default;

bool CVXButton::OnLButtonDown(WPARAM /*keys*/, const POINT& /*point*/) {
    ::SetCursor(m_hCursor);
    SetState(StatePressed, true);
    return false;
}

bool CVXButton::OnLButtonUp(WPARAM /*keys*/, const POINT& /*point*/) {
    ::SetCursor(m_hCursor);
    SetState(StateReleased, true);
    return false;
}

bool CVXButton::OnMouseMove(WPARAM keys, const POINT& point) {
    CVXLabel::OnMouseMove(keys, point);
    // The form also sends moves to controls away from the mouse, which is how a button left by the
    // mouse gets back to StateNormal. A move over a pressed button turns StatePressed into
    // StateHover.
    SetState(HitTest(point) ? StateHover : StateNormal, true);
    return false;
}

void CVXButton::Draw(HDC dc) {
    if (!m_bVisible) {
        return;
    }
    const CImage& image = *m_pCurrentImage;
    if (!image.IsNull()) {
        const int32_t w = image.GetWidth();
        const int32_t h = image.GetHeight();
        // The whole picture is stretched to the bounds. The flag is set from the normal picture
        // but decides for whichever is current, so a button's pictures need to share one format.
        if (m_bNormalIsPng) {
            image.AlphaBlend(dc, m_rcBounds.left, m_rcBounds.top, RectWidth(m_rcBounds),
                             RectHeight(m_rcBounds), 0, 0, w, h, kButtonAlpha);
        } else {
            image.TransparentBlt(dc, m_rcBounds.left, m_rcBounds.top, RectWidth(m_rcBounds),
                                 RectHeight(m_rcBounds), 0, 0, w, h, SKIN_COLOR_KEY);
        }
    }
    if (!m_strText.empty()) {
        DrawLabelText(dc, true);
    }
}

void CVXButton::SetEnabled(bool enabled, bool redraw) {
    // The picture is chosen even if the flag stays the same, so calling this again after loading
    // pictures refreshes the pointer; only a changed flag repaints.
    if (enabled) {
        if (m_bSelected && !m_imgSelectedNormal.IsNull()) {
            m_pCurrentImage = &m_imgSelectedNormal;
        } else if (!m_imgNormal.IsNull()) {
            m_pCurrentImage = &m_imgNormal;
        }
    } else {
        m_pCurrentImage = &m_imgNormal;
        if (!m_bSelected) {
            if (!m_imgDisabled.IsNull()) {
                m_pCurrentImage = &m_imgDisabled;
            }
        } else if (!m_imgSelectedDisabled.IsNull()) {
            m_pCurrentImage = &m_imgSelectedDisabled;
        } else if (!m_imgSelectedNormal.IsNull()) {
            m_pCurrentImage = &m_imgSelectedNormal;
        }
    }
    if (m_bEnabled != enabled) {
        m_bEnabled = enabled;
        if (redraw) {
            Invalidate();
        }
    }
}

int32_t CVXButton::GetImageWidth() {
    if (!m_pCurrentImage->IsNull()) {
        return m_pCurrentImage->GetWidth();
    }
    return m_imgNormal.IsNull() ? 0 : m_imgNormal.GetWidth();
}

int32_t CVXButton::GetImageHeight() {
    if (!m_pCurrentImage->IsNull()) {
        return m_pCurrentImage->GetHeight();
    }
    return m_imgNormal.IsNull() ? 0 : m_imgNormal.GetHeight();
}

void CVXButton::SetState(int32_t state, bool redraw) {
    if (state == m_nState) {
        return;
    }
    // StateReapply is not stored, so the test above does not stop it and it works on the last real
    // state.
    if (state != StateReapply) {
        m_nState = state;
    }
    const int32_t stored = m_nState;
    const bool reapply = state == StateReapply;
    bool changed = false;
    auto use = [&](CImage& image) {
        if (!image.IsNull()) {
            m_pCurrentImage = &image;
            changed = true;
        }
    };

    if (m_bSelected) {
        if (m_bSelectedColorEnabled) {
            SetTextColor(m_crSelected, redraw);
        } else if (m_bHoverEffects) {
            SetTextColor(LooksHovered(stored) ? m_crHover : m_crNormal, redraw);
        }
        CImage* image = &m_imgSelectedNormal;
        if (stored == StateHover || stored == StateReleased) {
            image = &m_imgSelectedHover;
        } else if (stored == StatePressed) {
            image = &m_imgSelectedPressed;
        }
        // Only a reapply falls back to the selected normal picture. On a plain change to hover
        // without a selected hover picture, changed stays false and the block below tries
        // m_imgHover.
        if (image->IsNull() && reapply) {
            image = &m_imgSelectedNormal;
        }
        use(*image);
    }
    if (!changed) {
        if (m_bHoverEffects) {
            SetTextColor(LooksHovered(stored) ? m_crHover : m_crNormal, redraw);
        }
        CImage* image = &m_imgNormal;
        if (stored == StateHover || stored == StateReleased) {
            image = &m_imgHover;
        } else if (stored == StatePressed) {
            image = &m_imgPressed;
        }
        if (image->IsNull() && reapply) {
            image = &m_imgNormal;
        }
        use(*image);
    }
    if (m_bVisible && m_bEnabled && redraw && (changed || reapply)) {
        Invalidate();
    }
}

void CVXButton::SetImages(HINSTANCE instance, uint32_t normalId, uint32_t hoverId,
                          uint32_t pressedId) {
    m_bNormalIsPng = LoadSkinImage(instance, m_imgNormal, normalId);
    LoadSkinImage(instance, m_imgHover, hoverId);
    LoadSkinImage(instance, m_imgPressed, pressedId);
    // m_nState is not reset and nothing is repainted here; SetState with StateReapply brings
    // picture and state together again.
    m_pCurrentImage = &m_imgNormal;
}
