// Drawing for a scaled screen (GDK_SCALE=2): a canvas with two device pixels to a window pixel
// draws the same picture as at one, twice the size; fills and text at the full resolution,
// pictures scaled smoothly, the colour key kept exact so the window's shape stays whole.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "pixels.h"
#include "platform/canvas.h"
#include "ui/button.h"
#include "ui/label.h"

namespace {

constexpr Pixel kKey{255, 128, 255, 255};

// A 32-bit target of w x h window pixels at scale device pixels each, in one colour.
struct Target {
    Target(int32_t w, int32_t h, int32_t scale, COLORREF background) {
        image.Create(w * scale, h * scale, 32, true);
        Fill(image, RECT{0, 0, w * scale, h * scale}, Opaque(background));
        canvas = CreateImageCanvas(image, scale);
    }
    CImage image;
    std::unique_ptr<ICanvas> canvas;
};

// A picture of two halves: left a, right b (24 bits).
CImage Halves(int32_t w, int32_t h, COLORREF a, COLORREF b) {
    CImage image = Solid(w, h, a);
    Fill(image, RECT{w / 2, 0, w, h}, Opaque(b));
    return image;
}

TEST(ScaledCanvas, RejectsTargetsThatAreNotWholeDevicePixels) {
    CImage odd;
    odd.Create(5, 4, 32, true);
    EXPECT_EQ(CreateImageCanvas(odd, 2), nullptr);
    EXPECT_EQ(CreateImageCanvas(odd, 0), nullptr);
    EXPECT_NE(CreateImageCanvas(odd, 1), nullptr);
}

TEST(ScaledCanvas, FillsCoverWholeDevicePixelsWithoutSeams) {
    Target t(8, 8, 2, RGB(0, 0, 0));
    FillSolidRect(t.canvas.get(), RECT{1, 2, 4, 7}, RGB(10, 200, 30));
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 8 && y >= 4 && y < 14;
            ASSERT_EQ(PixelAt(t.image, x, y), inside ? Opaque(RGB(10, 200, 30)) : Opaque(0))
                << x << "," << y;
        }
    }
}

// The three primitives at the same size in window pixels: at scale 1 they copy whole pixels;
// at scale 2 the edge between two colours is smoothed, and away from it the colours are exact.
TEST(ScaledCanvas, PicturesAreScaledSmoothlyAndKeepTheirColours) {
    const CImage picture = Halves(4, 2, RGB(0, 0, 0), RGB(200, 100, 40));
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const Case cases[] = {
        {"StretchBlt", [&](HDC dc) { picture.StretchBlt(dc, 0, 0, 4, 2, 0, 0, 4, 2); }},
        {"AlphaBlend", [&](HDC dc) { picture.AlphaBlend(dc, 0, 0, 4, 2, 0, 0, 4, 2, 255); }},
        {"TransparentBlt",
         [&](HDC dc) { picture.TransparentBlt(dc, 0, 0, 4, 2, 0, 0, 4, 2, SKIN_COLOR_KEY); }},
    };
    for (const Case& c : cases) {
        Target one(4, 2, 1, RGB(255, 255, 255));
        c.draw(one.canvas.get());
        Target two(4, 2, 2, RGB(255, 255, 255));
        c.draw(two.canvas.get());
        // Outer columns: exact at both scales.
        EXPECT_EQ(PixelAt(one.image, 0, 1), Opaque(0)) << c.name;
        EXPECT_EQ(PixelAt(two.image, 0, 1), Opaque(0)) << c.name;
        EXPECT_EQ(PixelAt(two.image, 1, 3), Opaque(0)) << c.name;
        EXPECT_EQ(PixelAt(two.image, 7, 0), Opaque(RGB(200, 100, 40))) << c.name;
        // Next to the edge: whole pixels at 1, a blend at 2 (not a block of either colour).
        EXPECT_EQ(PixelAt(one.image, 1, 0), Opaque(0)) << c.name;
        const Pixel blended = PixelAt(two.image, 3, 1);
        EXPECT_GT(blended.r, 0) << c.name << " " << blended;
        EXPECT_LT(blended.r, 200) << c.name << " " << blended;
        EXPECT_EQ(blended.a, 255) << c.name;
    }
}

// The login window's background is the key colour stretched over the whole window; buttons
// are blended over it. At any scale no pixel may come out nearly (but not exactly) the key,
// or the window would show pink specks where it should be see-through.
TEST(ScaledCanvas, KeyColourStretchedOverAWindowStaysExactlyTheKey) {
    const CImage key = Solid(29, 30, SKIN_COLOR_KEY);
    for (int32_t scale : {1, 2, 3}) {
        Target t(300, 200, scale, RGB(0, 0, 0));
        // Nine slices with 5-pixel margins, as the login window draws picture 183.
        const int32_t xs[] = {0, 5, 295, 300}, sxs[] = {0, 5, 24, 29};
        const int32_t ys[] = {0, 5, 195, 200}, sys[] = {0, 5, 25, 30};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                key.StretchBlt(t.canvas.get(), xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j],
                               sxs[i], sys[j], sxs[i + 1] - sxs[i], sys[j + 1] - sys[j]);
            }
        }
        std::set<std::tuple<int, int, int, int>> colours;
        for (int32_t y = 0; y < t.image.GetHeight(); ++y) {
            for (int32_t x = 0; x < t.image.GetWidth(); ++x) {
                const Pixel p = PixelAt(t.image, x, y);
                colours.insert({p.r, p.g, p.b, p.a});
            }
        }
        EXPECT_EQ(colours, (std::set<std::tuple<int, int, int, int>>{{255, 128, 255, 255}}))
            << "scale " << scale;
    }
}

// A keyed blit at scale 2 leaves every device pixel either untouched or of the picture's own
// colours: no mix with the key, and the holes are exactly twice the size.
TEST(ScaledCanvas, KeyedBlitIsAllOrNothingAndHolesScaleExactly) {
    // 6 x 4: a red frame around a key-coloured hole of 2 x 2, and a key pixel in a corner.
    CImage picture = Solid(6, 4, RGB(200, 0, 0));
    Fill(picture, RECT{2, 1, 4, 3}, kKey);
    SetPixel(picture, 5, 0, kKey);
    Target t(6, 4, 2, RGB(0, 0, 255));
    ASSERT_TRUE(picture.TransparentBlt(t.canvas.get(), 0, 0, 6, 4, 0, 0, 6, 4, SKIN_COLOR_KEY));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            const bool hole = (x >= 4 && x < 8 && y >= 2 && y < 6) || (x >= 10 && y < 2);
            const Pixel p = PixelAt(t.image, x, y);
            ASSERT_EQ(p, hole ? Opaque(RGB(0, 0, 255)) : Opaque(RGB(200, 0, 0))) << x << "," << y;
        }
    }
}

struct Ink {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    bool finerThanWindowPixels = false;  // some 2 x 2 block is not of one colour
};

Ink InkOf(const CImage& image, int32_t scale) {
    Ink ink;
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            const Pixel p = PixelAt(image, x, y);
            if (p == Opaque(0)) {
                continue;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
            if (scale > 1 && !(p == PixelAt(image, x - x % scale, y - y % scale))) {
                ink.finerThanWindowPixels = true;
            }
        }
    }
    return ink;
}

// Text is measured in window pixels, the same at every scale, so layouts do not move; at
// scale 2 it is drawn from the outlines at the full resolution (not pixel-doubled) and stays
// inside its control.
TEST(ScaledCanvas, TextMeasuresTheSameAndDrawsSharpInsideItsBounds) {
    const std::wstring text = L"正在检测您的网络环境 Umbrath";
    for (const wchar_t* face : {L"宋体", L"微软雅黑"}) {
        HFONT font = CreateFont(18, FW_NORMAL, false, false, face);
        RECT measured[2];
        Ink ink[2];
        for (int32_t scale : {1, 2}) {
            Target t(400, 40, scale, RGB(0, 0, 0));
            HDC dc = t.canvas.get();
            SelectFont(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 0));
            RECT r{10, 5, 390, 35};
            DrawText(dc, text, r, DT_CALCRECT);
            measured[scale - 1] = r;
            DrawText(dc, text, r, DT_LEFT);
            ink[scale - 1] = InkOf(t.image, scale);
        }
        EXPECT_EQ(measured[0], measured[1]) << "measuring depends on the scale";
        ASSERT_LT(ink[1].left, ink[1].right);
        EXPECT_GE(ink[1].left, measured[1].left * 2);
        EXPECT_LE(ink[1].right, measured[1].right * 2);
        EXPECT_GE(ink[1].top, measured[1].top * 2);
        EXPECT_LE(ink[1].bottom, measured[1].bottom * 2);
        EXPECT_TRUE(ink[1].finerThanWindowPixels) << "text at scale 2 is pixel-doubled";
        // The same text: its ink lies where it lies at scale 1, within a window pixel.
        EXPECT_NEAR(ink[1].left, ink[0].left * 2, 2);
        EXPECT_NEAR(ink[1].right, ink[0].right * 2, 2);
        DeleteObject(font);
    }
}

// A button with a caption too wide for it shortens the caption the same way at both scales;
// what it draws stays inside the button.
TEST(ScaledCanvas, ButtonCaptionStaysInsideTheButton) {
    for (int32_t scale : {1, 2}) {
        CVXButton button;
        button.SetRect(RECT{20, 10, 120, 34});
        button.SetTextColor(RGB(255, 255, 255), false);
        button.SetFontSize(16, 0, false);
        button.SetText(L"客服中心客服中心客服中心", false);
        Target t(160, 44, scale, RGB(0, 0, 0));
        button.Draw(t.canvas.get());
        const Ink ink = InkOf(t.image, scale);
        ASSERT_LT(ink.left, ink.right) << scale;
        EXPECT_GE(ink.left, 20 * scale);
        EXPECT_LE(ink.right, 120 * scale);
        EXPECT_GE(ink.top, 10 * scale);
        EXPECT_LE(ink.bottom, 34 * scale);
    }
}

// Art at twice a picture's size: a fine pattern that no scaling of the picture could give.
struct WithArt {
    WithArt() {
        picture = Halves(4, 2, RGB(0, 0, 0), RGB(200, 100, 40));
        CImage art = Solid(8, 4, RGB(250, 250, 250));
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                if ((x + y) % 2 == 0) {
                    SetPixel(art, x, y, (x < 4) ? Opaque(RGB(9, 9, 9)) : kKey);
                }
            }
        }
        platform::image::EncodePng(art, false, png);
        picture.SetDetail(png, 2, true);
    }
    Pixel Expected(int32_t x, int32_t y, const Pixel& under) const {
        if ((x + y) % 2 != 0) {
            return Opaque(RGB(250, 250, 250));
        }
        return x < 4 ? Opaque(RGB(9, 9, 9)) : under;
    }
    std::vector<uint8_t> png;
    CImage picture;
};

TEST(ScaledArt, IsDrawnPixelForPixelAtItsScaleAndNotAtOthers) {
    const WithArt w;
    ASSERT_NE(w.picture.GetDetail(2), nullptr);
    EXPECT_EQ(w.picture.GetDetail(3), nullptr);
    struct Case {
        const char* name;
        bool keyed;
        std::function<void(const CImage&, HDC)> draw;
    };
    const Case cases[] = {
        {"StretchBlt", false,
         [](const CImage& i, HDC dc) { i.StretchBlt(dc, 0, 0, 4, 2, 0, 0, 4, 2); }},
        {"AlphaBlend", false,
         [](const CImage& i, HDC dc) { i.AlphaBlend(dc, 0, 0, 4, 2, 0, 0, 4, 2, 255); }},
        {"TransparentBlt", true,
         [](const CImage& i, HDC dc) {
             i.TransparentBlt(dc, 0, 0, 4, 2, 0, 0, 4, 2, SKIN_COLOR_KEY);
         }},
    };
    const Pixel under = Opaque(RGB(0, 0, 255));
    for (const Case& c : cases) {
        Target two(4, 2, 2, RGB(0, 0, 255));
        c.draw(w.picture, two.canvas.get());
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Only the keyed blit leaves the art's key colour out.
                const Pixel expected = c.keyed ? w.Expected(x, y, under) : w.Expected(x, y, kKey);
                EXPECT_EQ(PixelAt(two.image, x, y), expected) << c.name << " " << x << "," << y;
            }
        }
        // At scale 1 the picture itself.
        Target one(4, 2, 1, RGB(0, 0, 255));
        c.draw(w.picture, one.canvas.get());
        EXPECT_EQ(PixelAt(one.image, 1, 0), Opaque(0)) << c.name;
        EXPECT_EQ(PixelAt(one.image, 2, 1), Opaque(RGB(200, 100, 40))) << c.name;
    }
    // A part of the picture takes the same part of the art.
    Target part(1, 1, 2, RGB(0, 0, 255));
    w.picture.StretchBlt(part.canvas.get(), 0, 0, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(PixelAt(part.image, 0, 0), Opaque(RGB(9, 9, 9)));
    EXPECT_EQ(PixelAt(part.image, 1, 0), Opaque(RGB(250, 250, 250)));
}

// Art that does not fit is left alone: the picture is scaled as if it had none.
TEST(ScaledArt, ArtOfAnotherSizeDepthOrNoPictureAtAllIsIgnored) {
    const CImage plain = Halves(4, 2, RGB(0, 0, 0), RGB(200, 100, 40));
    std::vector<uint8_t> wrongSize, withAlpha;
    platform::image::EncodePng(Solid(6, 4, RGB(1, 2, 3)), false, wrongSize);
    CImage alpha;
    alpha.Create(8, 4, 32, true);
    platform::image::EncodePng(alpha, false, withAlpha);
    std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
    Target reference(4, 2, 2, RGB(255, 255, 255));
    plain.StretchBlt(reference.canvas.get(), 0, 0, 4, 2, 0, 0, 4, 2);
    for (std::vector<uint8_t>* bytes : {&wrongSize, &withAlpha, &garbage}) {
        CImage picture = plain;
        picture.SetDetail(*bytes, 2, false);
        EXPECT_EQ(picture.GetDetail(2), nullptr);
        Target t(4, 2, 2, RGB(255, 255, 255));
        picture.StretchBlt(t.canvas.get(), 0, 0, 4, 2, 0, 0, 4, 2);
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(PixelAt(t.image, x, 1), PixelAt(reference.image, x, 1)) << x;
        }
    }
}

TEST(ScaledArt, CopiesShareTheArtAndANewPictureDropsIt) {
    WithArt w;
    const CImage copy = w.picture;
    EXPECT_EQ(copy.GetDetail(2), w.picture.GetDetail(2));
    w.picture.Create(4, 2, 24, false);
    EXPECT_EQ(w.picture.GetDetail(2), nullptr);
    EXPECT_NE(copy.GetDetail(2), nullptr);
    CImage empty;
    empty.SetDetail(w.png, 2, false);
    EXPECT_EQ(empty.GetDetail(2), nullptr) << "an empty image has nothing to sharpen";
}

}  // namespace
