// The canvas on Windows. Fills, clipping and the three picture primitives are the project's
// own pixel code over the target's memory, with the semantics of the Linux canvas: pictures
// are scaled with the nearest pixel (smoothly on a scaled canvas, whose scale may be any
// resolution of a monitor: dpi_scale.h places the edges), blending is "source over"
// with premultiplied colours, the colour key leaves out exactly the key. Text goes through GDI
// (DrawTextW with the canvas's DT_* flags, which have GDI's values): GDI draws it white on black
// into a scratch bitmap in greyscale, and that coverage lays the text colour (and in OPAQUE mode
// the background colour) over the target, so text on a target with alpha gets a proper alpha
// channel, which GDI itself would leave at zero.
#include "platform/win32/canvas_gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/common/chinese_faces.h"
#include "platform/win32/dib_section.h"
#include "platform/win32/dpi_scale.h"
#include "platform/win32/system.h"

namespace platform::win32 {

namespace {

using port::COLORREF;
using port::RECT;

constexpr int32_t kDefaultFontHeight = 12;

// a * b / 255, rounded.
inline uint8_t Mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT out;
    port::IntersectRect(out, a, b);
    return out;
}

// The source pixel that destination pixel i (of n) of a span stretched from m pixels shows:
// the one under the destination pixel's centre, the lower one where the centre falls exactly
// on a border between two source pixels.
inline int32_t NearestSource(int32_t i, int32_t n, int32_t m) {
    const int64_t numerator = (int64_t{2} * i + 1) * m;
    const int64_t denominator = int64_t{2} * n;
    return static_cast<int32_t>((numerator + denominator - 1) / denominator - 1);
}

// --- Fonts -------------------------------------------------------------------------------

// What stands in for the skin's Chinese faces where they are missing, by kind.
constexpr const wchar_t* kSerifStandIns[] = {
    L"SimSun",           L"NSimSun",         L"宋体", L"Noto Serif CJK SC",
    L"Noto Sans CJK SC", L"Microsoft YaHei", nullptr};
constexpr const wchar_t* kSansStandIns[] = {L"Microsoft YaHei",  L"微软雅黑", L"SimHei",
                                            L"Noto Sans CJK SC", L"SimSun",   nullptr};

int CALLBACK NoteFace(const ::LOGFONTW*, const ::TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool IsInstalled(const std::wstring& face) {
    if (face.empty() || face.size() >= LF_FACESIZE) {
        return false;
    }
    ::LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wmemcpy(wanted.lfFaceName, face.c_str(), face.size());
    ::HDC screen = ::GetDC(nullptr);
    bool found = false;
    ::EnumFontFamiliesExW(screen, &wanted, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, screen);
    return found;
}

// The installed face to draw a font's face with: the face itself when it is installed, else
// the first installed stand-in for it (CJK faces for everything, since the skin's text is
// Chinese); empty to let GDI choose.
std::wstring ResolveFace(const std::wstring& face) {
    if (IsInstalled(face)) {
        return face;
    }
    const wchar_t* const* standIns =
        common::KindOfFace(face) == common::ChineseFace::Serif ? kSerifStandIns : kSansStandIns;
    for (const wchar_t* const* s = standIns; *s; ++s) {
        if (IsInstalled(*s)) {
            return *s;
        }
    }
    return {};
}

// GDI fonts by description, made once and kept for the process (the skin uses a handful).
class FontCache {
public:
    ::HFONT Get(const port::FontObject* font, uint32_t resolution) {
        const port::FontObject fallback{};
        const port::FontObject& f = font ? *font : fallback;
        int32_t height = f.height < 0 ? -f.height : f.height;
        if (height == 0) {
            height = kDefaultFontHeight;
        }
        height = dpi::FontHeight(height, resolution);
        const int32_t weight = f.weight <= 0 ? FW_NORMAL : std::min(f.weight, 1000);
        const Key key{height, weight, f.italic, f.underline, f.strikeOut, f.face};
        std::lock_guard<std::mutex> lock(m_lock);
        if (const auto it = m_fonts.find(key); it != m_fonts.end()) {
            return it->second;
        }
        auto face = m_faces.find(f.face);
        if (face == m_faces.end()) {
            face = m_faces.emplace(f.face, ResolveFace(f.face)).first;
        }
        ::LOGFONTW lf{};
        lf.lfHeight = -height;  // the character height, as the port's pixel size is
        lf.lfWeight = weight;
        lf.lfItalic = f.italic;
        lf.lfUnderline = f.underline;
        lf.lfStrikeOut = f.strikeOut;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = ANTIALIASED_QUALITY;  // greyscale: the coverage must not be coloured
        lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        const std::wstring& resolved = face->second;
        std::wmemcpy(lf.lfFaceName, resolved.c_str(), std::min<size_t>(resolved.size(), 31));
        ::HFONT made = ::CreateFontIndirectW(&lf);
        if (made && m_fonts.size() < kMaxFonts) {
            m_fonts.emplace(key, made);
        } else if (made) {
            m_spare.push_back(made);  // over the limit: still valid for the process
        }
        return made;
    }

private:
    static constexpr size_t kMaxFonts = 256;
    using Key = std::tuple<int32_t, int32_t, bool, bool, bool, std::wstring>;
    std::mutex m_lock;
    std::map<Key, ::HFONT> m_fonts;
    std::map<std::wstring, std::wstring> m_faces;
    std::vector<::HFONT> m_spare;
};

FontCache& Fonts() {
    static auto* cache = new FontCache;  // fonts live as long as the process
    return *cache;
}

// A memory DC with a 32-bit top-down DIB section of a size, zeroed.
using Scratch = platform::win32::DibSection;

struct State {
    COLORREF text = RGB(0, 0, 0);
    COLORREF back = RGB(255, 255, 255);
    int32_t mode = OPAQUE;
    port::HFONT font = nullptr;
    RECT clip;  // in the surface's pixels
};

class GdiCanvas final : public port::ICanvas {
public:
    GdiCanvas(const Surface& surface, uint32_t resolution) : m_surface(surface), m_dpi(resolution) {
        m_state.clip = RECT{0, 0, surface.width, surface.height};
    }
    ~GdiCanvas() override {
        if (m_measure) {
            ::DeleteDC(m_measure);
        }
    }
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    int32_t SaveDC() override {
        m_saved.push_back(m_state);
        return static_cast<int32_t>(m_saved.size());
    }

    bool RestoreDC(int32_t level) override {
        const int32_t depth = static_cast<int32_t>(m_saved.size());
        const int32_t target = level < 0 ? depth + level + 1 : level;
        if (target < 1 || target > depth) {
            return false;
        }
        while (static_cast<int32_t>(m_saved.size()) >= target) {
            m_state = m_saved.back();
            m_saved.pop_back();
        }
        return true;
    }

    COLORREF SetTextColor(COLORREF c) override { return std::exchange(m_state.text, c); }
    COLORREF SetBkColor(COLORREF c) override { return std::exchange(m_state.back, c); }
    int32_t SetBkMode(int32_t mode) override {
        if (mode != TRANSPARENT && mode != OPAQUE) {
            return 0;
        }
        return std::exchange(m_state.mode, mode);
    }
    port::HFONT SelectFont(port::HFONT font) override { return std::exchange(m_state.font, font); }

    int32_t DrawText(const std::wstring& text, RECT& rect, uint32_t format) override {
        ::HFONT font = Fonts().Get(m_state.font, m_dpi);
        if (!font) {
            return 0;
        }
        const RECT device = ToDevice(rect);
        RECT extent;
        const int32_t height = Measure(text, device, format, font, extent);
        if (height == 0) {
            return 0;
        }
        if (format & DT_CALCRECT) {
            rect.right = rect.left + Up(port::RectWidth(extent));
            rect.bottom = rect.top + Up(port::RectHeight(extent));
            return Up(height);
        }
        // GDI draws within the measured size of the text from wherever the flags place it in
        // the rectangle, so the rectangle grown by that size bounds it; the scratch bitmap
        // need not be larger than that, within the clip (and the rectangle, unless DT_NOCLIP).
        RECT bound = device;
        port::InflateRect(bound, port::RectWidth(extent), port::RectHeight(extent));
        RECT area = Intersect(m_state.clip, bound);
        if (!(format & DT_NOCLIP)) {
            area = Intersect(area, device);
        }
        if (port::IsRectEmpty(area) || text.empty()) {
            return Up(height);
        }
        const int32_t w = port::RectWidth(area);
        const int32_t h = port::RectHeight(area);
        Scratch scratch(w, h);
        if (!scratch.Ok()) {
            return 0;
        }
        ::HDC dc = scratch.Dc();
        ::HGDIOBJ previous = ::SelectObject(dc, font);
        ::SetViewportOrgEx(dc, -area.left, -area.top, nullptr);
        ::SetTextColor(dc, RGB(255, 255, 255));
        if (m_state.mode == OPAQUE) {
            // The cells of the text, the background colour's coverage.
            ::SetBkMode(dc, OPAQUE);
            ::SetBkColor(dc, RGB(255, 255, 255));
            ::RECT r = ToSystem(device);
            ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
            ::GdiFlush();
            Lay(scratch.Bits(), area, m_state.back);
            scratch.Clear();
        }
        ::SetBkMode(dc, TRANSPARENT);
        ::RECT r = ToSystem(device);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
        ::GdiFlush();
        Lay(scratch.Bits(), area, m_state.text);
        ::SelectObject(dc, previous);
        return Up(height);
    }

    void IntersectClipRect(const RECT& rect) override {
        m_state.clip = Intersect(m_state.clip, ToDevice(rect));
    }

    void FillSolidRect(const RECT& rect, COLORREF colour) override {
        const RECT area = Intersect(m_state.clip, ToDevice(rect));
        const uint8_t b = GetBValue(colour), g = GetGValue(colour), r = GetRValue(colour);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint8_t* d = Pixel(area.left, y);
            for (int32_t x = area.left; x < area.right; ++x, d += 4) {
                d[0] = b;
                d[1] = g;
                d[2] = r;
                d[3] = 255;
            }
        }
    }

    bool AlphaBlend(const RECT& dst, const port::CImage& image, const RECT& src,
                    uint8_t constantAlpha, bool perPixelAlpha) override {
        const bool useAlpha = perPixelAlpha && image.GetBPP() == 32;
        const Sample mode = useAlpha ? Sample::WithAlpha : Sample::Opaque;
        return Blit(dst, image, src, mode, 0, [&](uint8_t* d, const uint8_t* s) {
            const uint8_t sa = useAlpha ? s[3] : uint8_t{255};
            if (constantAlpha == 255 && sa == 255) {
                // Opaque: most of a skin's pixels.
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
                return;
            }
            if (sa == 0 && (s[0] | s[1] | s[2]) == 0) {
                return;  // transparent
            }
            const uint8_t a = Mul255(sa, constantAlpha);
            const uint32_t rest = 255u - a;
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<uint8_t>(
                    std::min<uint32_t>(255, Mul255(s[c], constantAlpha) + Mul255(d[c], rest)));
            }
            d[3] = m_surface.alpha ? static_cast<uint8_t>(a + Mul255(d[3], rest)) : uint8_t{255};
        });
    }

    bool TransparentBlt(const RECT& dst, const port::CImage& image, const RECT& src,
                        COLORREF key) override {
        const uint8_t kb = GetBValue(key), kg = GetGValue(key), kr = GetRValue(key);
        return Blit(dst, image, src, Sample::Keyed, key, [&](uint8_t* d, const uint8_t* s) {
            if (s[0] == kb && s[1] == kg && s[2] == kr) {
                return;
            }
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        });
    }

    bool StretchBlt(const RECT& dst, const port::CImage& image, const RECT& src) override {
        const bool withAlpha = image.GetBPP() == 32 && m_surface.alpha;
        const Sample mode = image.GetBPP() == 32 ? Sample::WithAlpha : Sample::Opaque;
        return Blit(dst, image, src, mode, 0, [&](uint8_t* d, const uint8_t* s) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = withAlpha ? s[3] : uint8_t{255};
        });
    }

private:
    RECT ToDevice(const RECT& r) const {
        const RECT d = dpi::ToPhysical(r, m_dpi);
        return RECT{d.left - m_surface.origin.x, d.top - m_surface.origin.y,
                    d.right - m_surface.origin.x, d.bottom - m_surface.origin.y};
    }
    // Device pixels back to window pixels, rounding up.
    int32_t Up(int32_t device) const { return dpi::ToLogicalUp(device, m_dpi); }
    bool Scaled() const { return m_dpi != dpi::kBase; }

    uint8_t* Pixel(int32_t x, int32_t y) const {
        return m_surface.bits + static_cast<ptrdiff_t>(y) * m_surface.pitch +
               static_cast<ptrdiff_t>(x) * 4;
    }

    ::HDC MeasuringDc() {
        if (!m_measure) {
            m_measure = ::CreateCompatibleDC(nullptr);
        }
        return m_measure;
    }

    // The size of the text as format lays it out from device (at the rectangle's corner) and
    // its height, in device pixels; 0 on failure. Empty text has no width and one line's height.
    int32_t Measure(const std::wstring& text, const RECT& device, uint32_t format, ::HFONT font,
                    RECT& extent) {
        ::HDC dc = MeasuringDc();
        if (!dc) {
            return 0;
        }
        const std::wstring& measured = text.empty() ? std::wstring(L" ") : text;
        ::HGDIOBJ previous = ::SelectObject(dc, font);
        ::RECT r = ToSystem(device);
        const int height = ::DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &r,
                                       (format | DT_CALCRECT) & ~static_cast<uint32_t>(DT_NOCLIP));
        ::SelectObject(dc, previous);
        extent = ToPort(r);
        if (text.empty()) {
            extent.right = extent.left;
        }
        return height;
    }

    // Lays colour over the area with the coverage GDI left in scratch (the area's size).
    void Lay(const uint8_t* scratch, const RECT& area, COLORREF colour) {
        const uint8_t rgb[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
        const int32_t w = port::RectWidth(area);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            const uint8_t* s = scratch + static_cast<ptrdiff_t>(y - area.top) * w * 4;
            uint8_t* d = Pixel(area.left, y);
            for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
                const uint8_t a = std::max({s[0], s[1], s[2]});
                if (a == 0) {
                    continue;
                }
                const uint32_t rest = 255u - a;
                for (int c = 0; c < 3; ++c) {
                    d[c] = static_cast<uint8_t>(Mul255(rgb[c], a) + Mul255(d[c], rest));
                }
                d[3] =
                    m_surface.alpha ? static_cast<uint8_t>(a + Mul255(d[3], rest)) : uint8_t{255};
            }
        }
    }

    // How a source pixel is read for smooth scaling: as an opaque colour, with its
    // (premultiplied) alpha, or with the key colour transparent and all else opaque.
    enum class Sample { Opaque, WithAlpha, Keyed };

    // Runs put(destination pixel, source pixel) for every pixel of dst within the clip, the
    // source rectangle stretched over dst: with the nearest pixel on a plain canvas; smoothly
    // (bilinear, the edges repeated) on a scaled one, where whole window pixels would show as
    // blocks, the keyed source then made all or nothing again (a device pixel shows the
    // picture, in the picture's own colour, where the picture mostly covers it). The image's
    // art for the canvas's scale stands in for it where it has one. False, drawing nothing,
    // for an empty destination or a source rectangle that does not lie inside the image.
    template <typename Put>
    bool Blit(const RECT& dst, const port::CImage& image, const RECT& src, Sample mode,
              COLORREF key, Put put) {
        if (port::IsRectEmpty(dst) || image.IsNull() || src.left < 0 || src.top < 0 ||
            src.right > image.GetWidth() || src.bottom > image.GetHeight() ||
            port::IsRectEmpty(src)) {
            return false;
        }
        const port::CImage* from = &image;
        RECT s = src;
        for (int32_t n = Scaled() ? dpi::ArtScale(m_dpi) : 1; n > 1; --n) {
            if (const port::CImage* sharp = image.GetDetail(n)) {
                from = sharp;
                s = RECT{src.left * n, src.top * n, src.right * n, src.bottom * n};
                break;
            }
        }
        const RECT d = ToDevice(dst);
        const RECT area = Intersect(m_state.clip, d);
        const int32_t dw = port::RectWidth(d), dh = port::RectHeight(d);
        const int32_t sw = port::RectWidth(s), sh = port::RectHeight(s);
        if (Scaled()) {
            SmoothBlit(*from, s, d, area, mode, key, put);
            return true;
        }
        std::vector<int32_t> columns(static_cast<size_t>(std::max(port::RectWidth(area), 0)));
        for (int32_t x = area.left; x < area.right; ++x) {
            columns[static_cast<size_t>(x - area.left)] =
                s.left + NearestSource(x - d.left, dw, sw);
        }
        for (int32_t y = area.top; y < area.bottom; ++y) {
            const uint8_t* row = from->GetPixelAddress(0, s.top + NearestSource(y - d.top, dh, sh));
            uint8_t* out = Pixel(area.left, y);
            for (const int32_t column : columns) {
                put(out, row + static_cast<ptrdiff_t>(column) * 4);
                out += 4;
            }
        }
        return true;
    }

    // One source pixel as premultiplied blue, green, red and alpha, read as mode says.
    static void Read(const uint8_t* p, Sample mode, COLORREF key, float out[4]) {
        if (mode == Sample::Keyed && p[0] == GetBValue(key) && p[1] == GetGValue(key) &&
            p[2] == GetRValue(key)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = mode == Sample::WithAlpha ? p[3] : 255.0f;
    }

    // The source position (in pixels of the span, edges repeated) under the centre of
    // destination pixel i of n, for a span of m source pixels: the lower pixel and the weight
    // of the one after it.
    static void Position(int32_t i, int32_t n, int32_t m, int32_t& low, int32_t& high,
                         float& weight) {
        const double at = (i + 0.5) * m / n - 0.5;
        const double floor = std::floor(at);
        weight = static_cast<float>(at - floor);
        low = std::clamp(static_cast<int32_t>(floor), 0, m - 1);
        high = std::clamp(static_cast<int32_t>(floor) + 1, 0, m - 1);
    }

    template <typename Put>
    void SmoothBlit(const port::CImage& from, const RECT& s, const RECT& d, const RECT& area,
                    Sample mode, COLORREF key, Put put) {
        const int32_t dw = port::RectWidth(d), dh = port::RectHeight(d);
        const int32_t sw = port::RectWidth(s), sh = port::RectHeight(s);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            int32_t y0 = 0, y1 = 0;
            float fy = 0;
            Position(y - d.top, dh, sh, y0, y1, fy);
            uint8_t* out = Pixel(area.left, y);
            for (int32_t x = area.left; x < area.right; ++x, out += 4) {
                int32_t x0 = 0, x1 = 0;
                float fx = 0;
                Position(x - d.left, dw, sw, x0, x1, fx);
                float p[4][4];
                Read(from.GetPixelAddress(s.left + x0, s.top + y0), mode, key, p[0]);
                Read(from.GetPixelAddress(s.left + x1, s.top + y0), mode, key, p[1]);
                Read(from.GetPixelAddress(s.left + x0, s.top + y1), mode, key, p[2]);
                Read(from.GetPixelAddress(s.left + x1, s.top + y1), mode, key, p[3]);
                float f[4];
                for (int c = 0; c < 4; ++c) {
                    const float top = p[0][c] + (p[1][c] - p[0][c]) * fx;
                    const float bottom = p[2][c] + (p[3][c] - p[2][c]) * fx;
                    f[c] = top + (bottom - top) * fy;
                }
                if (mode == Sample::Keyed) {
                    // All or nothing, in the picture's own colours (taken back from the
                    // premultiplied mix before any rounding).
                    if (f[3] < 127.5f) {
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        f[c] = f[c] * 255.0f / f[3];
                    }
                    f[3] = 255.0f;
                }
                uint8_t sample[4];
                for (int c = 0; c < 4; ++c) {
                    sample[c] = static_cast<uint8_t>(std::clamp(std::lround(f[c]), 0L, 255L));
                }
                put(out, sample);
            }
        }
    }

    Surface m_surface;
    uint32_t m_dpi;
    ::HDC m_measure = nullptr;
    State m_state;
    std::vector<State> m_saved;
};

}  // namespace

std::unique_ptr<port::ICanvas> CreateSurfaceCanvas(const Surface& surface, int32_t scale) {
    if (scale < 1 || scale > 10) {
        return nullptr;
    }
    return CreateSurfaceCanvasAtDpi(surface, static_cast<uint32_t>(scale) * dpi::kBase);
}

std::unique_ptr<port::ICanvas> CreateSurfaceCanvasAtDpi(const Surface& surface,
                                                        uint32_t resolution) {
    if (!surface.bits || surface.width <= 0 || surface.height <= 0 ||
        surface.pitch < surface.width * 4 || resolution != dpi::Usable(resolution)) {
        return nullptr;
    }
    return std::make_unique<GdiCanvas>(surface, resolution);
}

}  // namespace platform::win32

std::unique_ptr<port::ICanvas> port::CreateImageCanvas(CImage& target) {
    return CreateImageCanvas(target, 1);
}

std::unique_ptr<port::ICanvas> port::CreateImageCanvas(CImage& target, int32_t scale) {
    if (target.IsNull() || scale < 1 || target.GetWidth() % scale != 0 ||
        target.GetHeight() % scale != 0) {
        return nullptr;
    }
    platform::win32::Surface surface;
    surface.bits = target.GetBits();
    surface.width = target.GetWidth();
    surface.height = target.GetHeight();
    surface.pitch = target.GetPitch();
    surface.alpha = target.GetBPP() == 32;
    return platform::win32::CreateSurfaceCanvas(surface, scale);
}
