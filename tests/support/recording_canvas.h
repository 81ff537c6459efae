// A canvas that draws nothing and records what it is asked to draw. Text is measured as if
// every character were charWidth pixels wide and a line lineHeight pixels high.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"

// Stands in for a real canvas in tests: text and blit calls are appended to public lists that a
// test reads afterwards, while clipping and solid fills leave no trace. The selected colours,
// background mode and font live in m_state, which SaveDC pushes on m_saved and RestoreDC brings
// back. A drawn text is stored with the text colour, mode and font of that moment, so later
// selections do not alter what was recorded.
class RecordingCanvas : public ICanvas {
public:
    struct Text {
        std::wstring text;
        RECT rect;
        uint32_t format;
        COLORREF colour;
        int32_t mode;
        FontObject font;  // a copy of the selected font, or a default one
    };
    struct Blit {
        std::string kind;  // "AlphaBlend", "TransparentBlt" or "StretchBlt"
        RECT dst;
        // Points at the caller's image without copying it, so it may be followed only while that
        // image lives.
        const CImage* image;
        RECT src;
        uint8_t alpha;
        bool perPixel;
    };

    int32_t charWidth = 8;
    int32_t lineHeight = 16;
    std::vector<Text> drawn;
    std::vector<std::wstring> measured;
    std::vector<Blit> blits;
    // Kept equal to the size of m_saved: SaveDC and RestoreDC change both together.
    int32_t depth = 0;

    int32_t SaveDC() override {
        m_saved.push_back(m_state);
        return ++depth;
    }
    bool RestoreDC(int32_t level) override {
        // A negative level counts back from the newest save: at depth 3, -1 gives target 3 and
        // undoes one save, -2 gives target 2 and undoes two. Level 0 is refused.
        const int32_t target = level < 0 ? depth + level + 1 : level;
        if (target < 1 || target > depth) {
            return false;
        }
        // Newer saves are dropped on the way, so the state left is the one saved at target and
        // depth ends at target - 1.
        while (depth >= target) {
            m_state = m_saved.back();
            m_saved.pop_back();
            --depth;
        }
        return true;
    }
    COLORREF SetTextColor(COLORREF c) override { return Swap(m_state.text, c); }
    COLORREF SetBkColor(COLORREF c) override { return Swap(m_state.back, c); }
    int32_t SetBkMode(int32_t mode) override { return Swap(m_state.mode, mode); }
    HFONT SelectFont(HFONT font) override { return Swap(m_state.font, font); }
    int32_t DrawText(const std::wstring& text, RECT& rect, uint32_t format) override {
        // Measuring resizes rect and leaves drawn alone: "abc" at left 10 gets right 34. An empty
        // text is 0 wide but still one line high.
        if (format & DT_CALCRECT) {
            measured.push_back(text);
            rect.right = rect.left + charWidth * static_cast<int32_t>(text.size());
            rect.bottom = rect.top + lineHeight;
            return lineHeight;
        }
        drawn.push_back(Text{text, rect, format, m_state.text, m_state.mode,
                             m_state.font ? *m_state.font : FontObject{}});
        return lineHeight;
    }
    void IntersectClipRect(const RECT&) override {}
    void FillSolidRect(const RECT&, COLORREF) override {}
    bool AlphaBlend(const RECT& dst, const CImage& image, const RECT& src, uint8_t alpha,
                    bool perPixel) override {
        blits.push_back(Blit{"AlphaBlend", dst, &image, src, alpha, perPixel});
        return true;
    }
    bool TransparentBlt(const RECT& dst, const CImage& image, const RECT& src, COLORREF) override {
        // This call carries no alpha, so opaque values are filled in; the key colour is not
        // recorded.
        blits.push_back(Blit{"TransparentBlt", dst, &image, src, 255, false});
        return true;
    }
    bool StretchBlt(const RECT& dst, const CImage& image, const RECT& src) override {
        blits.push_back(Blit{"StretchBlt", dst, &image, src, 255, false});
        return true;
    }

    COLORREF TextColour() const { return m_state.text; }
    int32_t BkMode() const { return m_state.mode; }

private:
    struct State {
        COLORREF text = 0;
        COLORREF back = 0xFFFFFF;
        int32_t mode = OPAQUE;
        HFONT font = nullptr;
    };
    // Hands back the old value, as the setters must, so that a caller can select it again later.
    template <typename T>
    static T Swap(T& field, T value) {
        T old = field;
        field = value;
        return old;
    }
    State m_state;
    std::vector<State> m_saved;
};
