// The canvas on cairo and Pango: image surfaces in cairo's ARGB32 (premultiplied) layout,
// nearest-neighbour scaling like the platform's stretching blits, text through Pango with
// faces resolved by fontconfig. A target with a device scale (a window on a scaled screen, or
// drawn smaller to fit one) is drawn in window pixels: text and fills at its full resolution,
// fills and clips on whole device pixels, pictures scaled smoothly, and the colour-keyed blit
// keeps every device pixel either the picture's or untouched.
#include "platform/gtk/canvas_cairo.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/chinese_faces.h"
#include "util/text.h"

namespace platform::gtk {

namespace {

// The installed faces that stand in for the skin's Chinese faces, by kind.
constexpr const char* kSerifFamilies = "Noto Serif CJK SC,Noto Sans CJK SC,serif";
constexpr const char* kSansFamilies = "Noto Sans CJK SC,sans-serif";

// Height in window pixels that ApplyFont uses when the font's height is 0.
constexpr int32_t kDefaultFontHeight = 12;

std::string FamiliesFor(const std::wstring& face) {
    switch (common::KindOfFace(face)) {
        case common::ChineseFace::Serif:
            return kSerifFamilies;
        case common::ChineseFace::Sans:
            return kSansFamilies;
        case common::ChineseFace::Other:
            break;
    }
    if (face.empty()) {
        return kSansFamilies;
    }
    return WideToUtf8(face) + "," + kSansFamilies;
}

// The device pixels to a user pixel of a context's target (1 for plain images).
double DrawnScale(cairo_t* cr) {
    double sx = 1;
    double sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    return std::max(sx, sy);
}

bool WholeScale(double scale) {
    return std::abs(scale - std::round(scale)) < 1e-9;
}

void SetSourceColour(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Pixels to draw from: a rectangle of an image that holds scale pixels for every pixel drawn.
struct Source {
    // Borrowed: the image must outlive the Source and every surface made from it.
    const CImage& image;
    // In the image's own pixels, so already multiplied by scale.
    RECT rect;
    int32_t scale = 1;
};

// A source surface over the source's pixels, in drawn pixels (the surface's device scale is
// the source's scale); null when the rectangle does not lie inside the image.
cairo_surface_t* SourceSurface(const Source& from, bool withAlpha) {
    const CImage& image = from.image;
    const RECT& src = from.rect;
    // This check has to precede GetPixelAddress, since cairo reads whatever memory the address,
    // size and pitch describe. The callers turn the null into a false result.
    if (image.IsNull() || src.left < 0 || src.top < 0 || src.right > image.GetWidth() ||
        src.bottom > image.GetHeight() || IsRectEmpty(src)) {
        return nullptr;
    }
    // cairo's call takes a writable pointer, but the surface serves only as a source to paint
    // from. It borrows the pixels, so it must be destroyed before the image is.
    auto* bits = const_cast<uint8_t*>(image.GetPixelAddress(src.left, src.top));
    // The pitch is that of the whole image, which lets the surface step from row to row of a
    // smaller rectangle. With RGB24 cairo ignores the fourth byte, so the pixels count as opaque.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        bits, withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, RectWidth(src), RectHeight(src),
        image.GetPitch());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // With scale 2, a rectangle of 40 x 40 pixels measures 20 x 20 units when it is painted.
    cairo_surface_set_device_scale(surface, from.scale, from.scale);
    return surface;
}

// The part of the drawing state that cairo does not hold. The font is a borrowed handle: the
// canvas never frees it, and DrawText reads through it, so it must stay valid while selected.
struct State {
    COLORREF text = RGB(0, 0, 0);
    COLORREF back = RGB(255, 255, 255);
    int32_t mode = OPAQUE;
    HFONT font = nullptr;
};

// "&&" shows one ampersand; "&x" shows x underlined (the mnemonic); a last lone "&" is dropped.
std::wstring StripPrefixes(const std::wstring& text, int32_t& mnemonic) {
    // "A&&B &C" becomes "A&B C" with mnemonic 4; without a mnemonic the index stays -1.
    std::wstring out;
    mnemonic = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != L'&' && mnemonic < 0) {
                // The position counts in the stripped text, because the removed ampersands shift
                // everything after them. Only the first mnemonic is kept.
                mnemonic = static_cast<int32_t>(out.size());
            }
        } else if (text[i] == L'&') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

class CairoCanvas final : public ICanvas {
public:
    CairoCanvas(cairo_t* cr, cairo_surface_t* ownedSurface) : m_cr(cr), m_surface(ownedSurface) {
        m_context = pango_cairo_create_context(m_cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        // Metrics are rounded to whole device pixels, which keeps measured text sizes steady.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        // Pango copies the options, so they can be destroyed right after.
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
    }
    ~CairoCanvas() override {
        g_object_unref(m_context);
        if (m_surface) {
            // Pending drawing has to reach the image's memory before the surface over it goes
            // away.
            cairo_surface_flush(m_surface);
            cairo_destroy(m_cr);
            cairo_surface_destroy(m_surface);
        }
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    int32_t SaveDC() override {
        // cairo saves its clip and transform while m_saved takes the State, so both stacks grow
        // together. The result is the new depth, 1 for the first save.
        cairo_save(m_cr);
        m_saved.push_back(m_state);
        return static_cast<int32_t>(m_saved.size());
    }

    bool RestoreDC(int32_t level) override {
        const int32_t depth = static_cast<int32_t>(m_saved.size());
        // A negative level counts back from the latest save: at depth 3, -1 gives target 3 and
        // undoes one save, while -3 gives target 1 and undoes all three. Level 0 is refused.
        const int32_t target = level < 0 ? depth + level + 1 : level;
        if (target < 1 || target > depth) {
            return false;
        }
        // Each pop is paired with one cairo_restore; an unmatched restore would put the context
        // into a lasting error state.
        while (static_cast<int32_t>(m_saved.size()) >= target) {
            m_state = m_saved.back();
            m_saved.pop_back();
            cairo_restore(m_cr);
        }
        return true;
    }

    COLORREF SetTextColor(COLORREF c) override { return std::exchange(m_state.text, c); }
    COLORREF SetBkColor(COLORREF c) override { return std::exchange(m_state.back, c); }
    int32_t SetBkMode(int32_t mode) override {
        // An unknown mode changes nothing and returns 0 instead of the previous mode.
        if (mode != TRANSPARENT && mode != OPAQUE) {
            return 0;
        }
        return std::exchange(m_state.mode, mode);
    }
    // Returns the font selected before, null at first, so that the caller can select it again
    // afterwards.
    HFONT SelectFont(HFONT font) override { return std::exchange(m_state.font, font); }

    int32_t DrawText(const std::wstring& text, RECT& rect, uint32_t format) override {
        int32_t mnemonic = -1;
        const std::wstring shown = (format & DT_NOPREFIX) ? text : StripPrefixes(text, mnemonic);
        const std::string utf8 = WideToUtf8(shown);

        PangoLayout* layout = pango_layout_new(m_context);
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        ApplyFont(layout, utf8, shown, mnemonic);
        const bool singleLine = (format & DT_SINGLELINE) != 0;
        pango_layout_set_single_paragraph_mode(layout, singleLine);
        if (!singleLine && (format & DT_WORDBREAK) && RectWidth(rect) > 0) {
            pango_layout_set_width(layout, RectWidth(rect) * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        const int32_t width = text.empty() ? 0 : logical.width;
        const int32_t height = logical.height;

        if (format & DT_CALCRECT) {
            rect.right = rect.left + width;
            rect.bottom = rect.top + height;
            g_object_unref(layout);
            return height;
        }
        if (!singleLine && (format & (DT_CENTER | DT_RIGHT)) && !(format & DT_WORDBREAK)) {
            // Align every line within the block of the widest one.
            pango_layout_set_width(layout, std::max(width, 1) * PANGO_SCALE);
            pango_layout_set_alignment(
                layout, (format & DT_CENTER) ? PANGO_ALIGN_CENTER : PANGO_ALIGN_RIGHT);
        }
        int32_t x = rect.left;
        if (format & DT_CENTER) {
            x = rect.left + (RectWidth(rect) - width) / 2;
        } else if (format & DT_RIGHT) {
            x = rect.right - width;
        }
        if ((format & DT_WORDBREAK) && !singleLine) {
            x = rect.left;
            pango_layout_set_alignment(layout, (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                               : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
        }
        int32_t y = rect.top;
        if (singleLine && (format & DT_VCENTER)) {
            y = rect.top + (RectHeight(rect) - height) / 2;
        } else if (singleLine && (format & DT_BOTTOM)) {
            y = rect.bottom - height;
        }

        cairo_save(m_cr);
        MarkDirty();
        if (!(format & DT_NOCLIP)) {
            AddPixelRectangle(m_cr, rect);
            cairo_clip(m_cr);
        }
        if (m_state.mode == OPAQUE && width > 0) {
            SetSourceColour(m_cr, m_state.back);
            AddPixelRectangle(m_cr, RECT{x, y, x + width, y + height});
            cairo_fill(m_cr);
        }
        SetSourceColour(m_cr, m_state.text);
        cairo_move_to(m_cr, x - logical.x, y - logical.y);
        pango_cairo_show_layout(m_cr, layout);
        cairo_restore(m_cr);
        Flush();
        g_object_unref(layout);
        return height;
    }

    void IntersectClipRect(const RECT& rect) override {
        AddPixelRectangle(m_cr, RECT{rect.left, rect.top, std::max(rect.right, rect.left),
                                     std::max(rect.bottom, rect.top)});
        cairo_clip(m_cr);
    }

    void FillSolidRect(const RECT& rect, COLORREF colour) override {
        if (IsRectEmpty(rect)) {
            return;
        }
        cairo_save(m_cr);
        MarkDirty();
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        SetSourceColour(m_cr, colour);
        AddPixelRectangle(m_cr, rect);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        Flush();
    }

    bool AlphaBlend(const RECT& dst, const CImage& image, const RECT& src, uint8_t constantAlpha,
                    bool perPixelAlpha) override {
        if (IsRectEmpty(dst)) {
            return false;
        }
        const Source from = SourceFor(image, src);
        // Alpha is used only if the caller asks for it and the pixels chosen are 32-bit; otherwise
        // the picture counts as opaque before constantAlpha is applied.
        cairo_surface_t* source = SourceSurface(from, perPixelAlpha && from.image.GetBPP() == 32);
        if (!source) {
            return false;
        }
        // The size passed is that of src, not of from.rect: the surface's device scale already
        // brings sharper art back to src's size.
        Paint(dst, source, RectWidth(src), RectHeight(src), CAIRO_OPERATOR_OVER, constantAlpha);
        cairo_surface_destroy(source);
        return true;
    }

    bool TransparentBlt(const RECT& dst, const CImage& image, const RECT& src,
                        COLORREF key) override {
        if (IsRectEmpty(dst) || image.IsNull() || src.left < 0 || src.top < 0 ||
            src.right > image.GetWidth() || src.bottom > image.GetHeight() || IsRectEmpty(src)) {
            return false;
        }
        // A copy of the source in which the key colour is transparent and all else opaque.
        const Source from = SourceFor(image, src);
        const int32_t w = RectWidth(from.rect);
        const int32_t h = RectHeight(from.rect);
        CImage masked;
        if (!masked.Create(w, h, 32, true)) {
            return false;
        }
        const uint8_t kb = GetBValue(key), kg = GetGValue(key), kr = GetRValue(key);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = from.image.GetPixelAddress(from.rect.left, from.rect.top + y);
            uint8_t* d = masked.GetPixelAddress(0, y);
            for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
                if (s[0] == kb && s[1] == kg && s[2] == kr) {
                    continue;  // stays 0, 0, 0, 0
                }
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
        cairo_surface_t* source = SourceSurface(Source{masked, RECT{0, 0, w, h}, from.scale}, true);
        if (!source) {
            return false;
        }
        if (DrawnScale(m_cr) != 1) {
            if (cairo_surface_t* cut = CutScaled(source, RectWidth(src), RectHeight(src), dst)) {
                cairo_surface_destroy(source);
                source = cut;
            } else {
                cairo_surface_destroy(source);
                return false;
            }
            // Already scaled to the destination's device pixels.
            Paint(dst, source, RectWidth(dst), RectHeight(dst), CAIRO_OPERATOR_OVER, 255);
        } else {
            Paint(dst, source, RectWidth(src), RectHeight(src), CAIRO_OPERATOR_OVER, 255);
        }
        cairo_surface_destroy(source);
        return true;
    }

    bool StretchBlt(const RECT& dst, const CImage& image, const RECT& src) override {
        if (IsRectEmpty(dst)) {
            return false;
        }
        const Source from = SourceFor(image, src);
        cairo_surface_t* source = SourceSurface(from, from.image.GetBPP() == 32);
        if (!source) {
            return false;
        }
        // SOURCE copies instead of blending: transparent pixels of a 32-bit picture overwrite the
        // target too.
        Paint(dst, source, RectWidth(src), RectHeight(src), CAIRO_OPERATOR_SOURCE, 255);
        cairo_surface_destroy(source);
        return true;
    }

private:
    // The pixels to draw a source rectangle of image from: the image's art for the target's
    // scale when it has it (rectangle and all scale times larger), else the image itself.
    Source SourceFor(const CImage& image, const RECT& src) const {
        // At scale 2 a src of (5, 0, 25, 20) becomes (10, 0, 50, 40) in the detail image. If
        // GetDetail has nothing for the scale, the plain image is used with scale 1.
        const int32_t scale = DeviceScale();
        if (const CImage* sharp = scale > 1 ? image.GetDetail(scale) : nullptr) {
            return Source{
                *sharp,
                RECT{src.left * scale, src.top * scale, src.right * scale, src.bottom * scale},
                scale};
        }
        return Source{image, src, 1};
    }

    // The scale of the art to draw from: device pixels to a window pixel of the target,
    // rounded up to a whole number (1 for plain images and for targets drawn smaller).
    int32_t DeviceScale() const {
        return std::max(1, static_cast<int32_t>(std::ceil(DrawnScale(m_cr) - 1e-9)));
    }

    // The keyed source (w x h, transparent where the key was) scaled smoothly to the device
    // pixels of dst, then made all or nothing again: a device pixel shows the picture where it
    // is mostly covered by it, in the picture's own colour, and nothing elsewhere. The result
    // carries the target's device scale, so it covers dst exactly. Null when out of memory.
    cairo_surface_t* CutScaled(cairo_surface_t* source, int32_t w, int32_t h, const RECT& dst) {
        const double scale = DrawnScale(m_cr);
        const int32_t dw = std::max(1, static_cast<int32_t>(std::lround(RectWidth(dst) * scale)));
        const int32_t dh = std::max(1, static_cast<int32_t>(std::lround(RectHeight(dst) * scale)));
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
        if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(out);
            return nullptr;
        }
        cairo_t* cr = cairo_create(out);
        cairo_scale(cr, static_cast<double>(dw) / w, static_cast<double>(dh) / h);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out);
        uint8_t* data = cairo_image_surface_get_data(out);
        const int32_t stride = cairo_image_surface_get_stride(out);
        for (int32_t y = 0; y < dh; ++y) {
            uint8_t* p = data + static_cast<ptrdiff_t>(y) * stride;
            for (int32_t x = 0; x < dw; ++x, p += 4) {
                const uint32_t a = p[3];
                if (a < 128) {
                    std::fill(p, p + 4, uint8_t{0});
                    continue;
                }
                for (int channel = 0; channel < 3; ++channel) {
                    p[channel] = static_cast<uint8_t>(
                        std::min<uint32_t>(255, (p[channel] * 255 + a / 2) / a));
                }
                p[3] = 255;
            }
        }
        cairo_surface_mark_dirty(out);
        cairo_surface_set_device_scale(out, static_cast<double>(dw) / RectWidth(dst),
                                       static_cast<double>(dh) / RectHeight(dst));
        return out;
    }

    // Called before drawing, since the image's pixels may have been written directly since the
    // last call. A borrowed context needs neither this nor Flush, as m_surface is null there.
    void MarkDirty() {
        if (m_surface) {
            cairo_surface_mark_dirty(m_surface);
        }
    }
    // Called after drawing, so that the image's pixels can be read directly between canvas calls.
    void Flush() {
        if (m_surface) {
            cairo_surface_flush(m_surface);
        }
    }

    // Paints source (w x h pixels, in window pixels) into dst, scaled with the nearest pixel.
    void Paint(const RECT& dst, cairo_surface_t* source, int32_t w, int32_t h, cairo_operator_t op,
               uint8_t alpha) {
        cairo_save(m_cr);
        MarkDirty();
        AddPixelRectangle(m_cr, dst);
        cairo_clip(m_cr);
        cairo_translate(m_cr, dst.left, dst.top);
        cairo_scale(m_cr, static_cast<double>(RectWidth(dst)) / w,
                    static_cast<double>(RectHeight(dst)) / h);
        cairo_set_source_surface(m_cr, source, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(m_cr);
        // On a scaled target a picture is scaled smoothly: whole pixels would show as blocks.
        const double drawn = DrawnScale(m_cr);
        cairo_pattern_set_filter(pattern, drawn > 1   ? CAIRO_FILTER_BILINEAR
                                          : drawn < 1 ? CAIRO_FILTER_GOOD
                                                      : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_operator(m_cr, op);
        if (alpha == 255) {
            cairo_paint(m_cr);
        } else {
            cairo_paint_with_alpha(m_cr, alpha / 255.0);
        }
        cairo_restore(m_cr);
        Flush();
    }

    void ApplyFont(PangoLayout* layout, const std::string& utf8, const std::wstring& shown,
                   int32_t mnemonic) {
        const FontObject fallback{};
        // With no font selected a default FontObject is used, so text can be drawn without
        // SelectFont.
        const FontObject& font = m_state.font ? *m_state.font : fallback;
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, FamiliesFor(font.face).c_str());
        // The sign of the height makes no difference here: 12 and -12 give the same size.
        int32_t height = font.height < 0 ? -font.height : font.height;
        if (height == 0) {
            height = kDefaultFontHeight;
        }
        // An absolute size is in pixels rather than points, so no screen resolution enters into
        // it.
        pango_font_description_set_absolute_size(description, height * PANGO_SCALE);
        // Zero or less means normal weight, and 1000 is the heaviest that Pango takes.
        const int32_t weight = font.weight <= 0 ? FW_NORMAL : std::min(font.weight, 1000);
        pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
        pango_font_description_set_style(description,
                                         font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);

        PangoAttrList* attributes = pango_attr_list_new();
        if (font.underline) {
            pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        }
        if (font.strikeOut) {
            pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
        }
        // In an underlined font the mnemonic's own line would not be seen, so it is left out.
        if (mnemonic >= 0 && !font.underline) {
            // Pango's ranges count UTF-8 bytes, while mnemonic counts wide characters. After two
            // Chinese characters of three bytes each, index 2 becomes byte 6.
            const std::string before = WideToUtf8(shown.substr(0, static_cast<size_t>(mnemonic)));
            const std::string letter = WideToUtf8(shown.substr(static_cast<size_t>(mnemonic), 1));
            PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            underline->start_index = static_cast<guint>(before.size());
            underline->end_index =
                static_cast<guint>(std::min(before.size() + letter.size(), utf8.size()));
            // The list takes over the attribute, so it is not freed here.
            pango_attr_list_insert(attributes, underline);
        }
        // The layout holds its own reference to the list, which lets this one be dropped.
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }

    cairo_t* m_cr;
    cairo_surface_t* m_surface;  // owned with m_cr when the canvas draws into an image
    // Owned in both cases and released by the destructor.
    PangoContext* m_context = nullptr;
    State m_state;
    // One entry for each cairo_save made by SaveDC; the saves inside the drawing methods are
    // undone before they return and are not counted.
    std::vector<State> m_saved;
};

}  // namespace

std::unique_ptr<ICanvas> CreateCairoCanvas(cairo_t* cr) {
    // A context in an error state ignores all drawing, so it is refused at once.
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // The null surface marks the context as borrowed; the caller keeps it alive longer than the
    // canvas.
    return std::make_unique<CairoCanvas>(cr, nullptr);
}

void AddPixelRectangle(cairo_t* cr, const RECT& rect) {
    if (WholeScale(DrawnScale(cr))) {
        cairo_rectangle(cr, rect.left, rect.top, RectWidth(rect), RectHeight(rect));
        return;
    }
    // The context's device space is the surface's before its own device scale and offset,
    // which give the pixels.
    cairo_surface_t* target = cairo_get_target(cr);
    double sx = 1;
    double sy = 1;
    double ox = 0;
    double oy = 0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    double x1 = rect.left;
    double y1 = rect.top;
    double x2 = rect.right;
    double y2 = rect.bottom;
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    // An edge goes to the first pixel edge at or after it, as the window backend places edges.
    auto toPixel = [](double v, double scale, double offset) {
        constexpr double kSlack = 1e-6;
        return (std::ceil(v * scale + offset - kSlack) - offset) / scale;
    };
    x1 = toPixel(x1, sx, ox);
    x2 = toPixel(x2, sx, ox);
    y1 = toPixel(y1, sy, oy);
    y2 = toPixel(y2, sy, oy);
    cairo_device_to_user(cr, &x1, &y1);
    cairo_device_to_user(cr, &x2, &y2);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
}

}  // namespace platform::gtk

std::unique_ptr<ICanvas> port::CreateImageCanvas(CImage& target) {
    return CreateImageCanvas(target, 1);
}

std::unique_ptr<ICanvas> port::CreateImageCanvas(CImage& target, int32_t scale) {
    if (target.IsNull() || scale < 1 || target.GetWidth() % scale != 0 ||
        target.GetHeight() % scale != 0) {
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        target.GetBits(), target.GetBPP() == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
        target.GetWidth(), target.GetHeight(), target.GetPitch());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_unique<platform::gtk::CairoCanvas>(cr, surface);
}
