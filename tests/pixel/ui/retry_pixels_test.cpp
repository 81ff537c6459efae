// The retry text that stands in a lost page's place: the whole browser area in the skin's night
// with the yellow text in its middle. Under a view the area is night as well, so that a view
// that has not painted yet shows the skin's colour (and the note that the page is coming),
// never what the form paints around it.
#include <gtest/gtest.h>

#include "browser/browser_view.h"
#include "browser/page_retry.h"
#include "pixels.h"
#include "platform/canvas.h"

namespace {

constexpr COLORREF kUnder = RGB(255, 255, 255);  // what the form paints under the view
constexpr COLORREF kNight = RGB(13, 12, 23);
constexpr RECT kArea{20, 10, 620, 210};

CImage DrawRetry(CRetryLabel& label) {
    CImage image;
    image.Create(640, 240, 32, true);
    Fill(image, RECT{0, 0, 640, 240}, Opaque(kUnder));
    auto canvas = CreateImageCanvas(image);
    label.Draw(canvas.get());
    return image;
}

bool IsYellow(const Pixel& p) {
    return p.r > 200 && p.g > 200 && p.b < 90;
}

int32_t InkIn(const CImage& image, const RECT& area) {
    int32_t ink = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            ink += IsYellow(PixelAt(image, x, y)) ? 1 : 0;
        }
    }
    return ink;
}

TEST(RetryPixels, TheAreaIsNightWithTheTextInItsMiddleUnderTheViewAndWhenAsking) {
    CBrowserView view;  // no engine: its reloads do nothing
    CRetryLabel label;
    CPageRetry retry;
    retry.Init(view, label, L"http://game.example/");
    retry.Place(kArea);

    // Under the loading view: night, with the note that the page is coming.
    CImage quiet = DrawRetry(label);
    EXPECT_EQ(PixelAt(quiet, kArea.left + 1, kArea.top + 1), Opaque(kNight));
    EXPECT_EQ(PixelAt(quiet, kArea.right - 1, kArea.bottom - 1), Opaque(kNight));
    EXPECT_EQ(PixelAt(quiet, kArea.left - 1, kArea.top), Opaque(kUnder));
    EXPECT_GT(InkIn(quiet, kArea), 200);

    retry.OnPageGone(1000);  // reloaded by itself
    retry.OnPageGone(1001);  // lost again: asks
    ASSERT_FALSE(retry.ShowsView());
    CImage asking = DrawRetry(label);
    for (const POINT corner :
         {POINT{kArea.left, kArea.top}, POINT{kArea.right - 1, kArea.top},
          POINT{kArea.left, kArea.bottom - 1}, POINT{kArea.right - 1, kArea.bottom - 1}}) {
        EXPECT_EQ(PixelAt(asking, corner.x, corner.y), Opaque(kNight));
    }
    // Nothing outside the area.
    EXPECT_EQ(PixelAt(asking, kArea.left - 1, kArea.top), Opaque(kUnder));
    EXPECT_EQ(PixelAt(asking, kArea.left, kArea.bottom), Opaque(kUnder));
    // The text's ink is centred in the area, both ways, within a few pixels.
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    int32_t ink = 0;
    for (int32_t y = kArea.top; y < kArea.bottom; ++y) {
        for (int32_t x = kArea.left; x < kArea.right; ++x) {
            if (IsYellow(PixelAt(asking, x, y))) {
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    ASSERT_GT(ink, 200);
    const int32_t centreX = (kArea.left + kArea.right) / 2;
    const int32_t centreY = (kArea.top + kArea.bottom) / 2;
    EXPECT_NEAR((left + right) / 2, centreX, 6);
    EXPECT_NEAR((top + bottom) / 2, centreY, 6);

    EXPECT_TRUE(retry.OnClick());
    EXPECT_TRUE(retry.ShowsView());
    CImage back = DrawRetry(label);
    EXPECT_EQ(PixelAt(back, kArea.left + 1, kArea.top + 1), Opaque(kNight));
    EXPECT_EQ(PixelAt(back, kArea.left, kArea.bottom), Opaque(kUnder));
}

}  // namespace
