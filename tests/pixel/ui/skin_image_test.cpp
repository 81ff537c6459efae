// Skin pictures: premultiplication, PNG and bitmap decoding, and LoadSkinImage's paths.
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/image.h"
#include "platform/resources.h"
#include "ui/skin_image.h"

namespace {

// One row of the table below: a straight pixel, the pixel expected after premultiplying, and a
// label. The label becomes the last part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct PremultiplyCase {
    const char* name;
    Pixel before;
    Pixel after;
};

class PremultiplyTable : public testing::TestWithParam<PremultiplyCase> {};

TEST_P(PremultiplyTable, TruncatesEachColourTimesAlpha) {
    const PremultiplyCase& c = GetParam();
    CImage image;
    image.Create(1, 1, 32, true);
    SetPixel(image, 0, 0, c.before);
    // The empty rectangle clears nothing, so the outcome depends on the multiplication alone.
    ASSERT_TRUE(PremultiplyAlpha(image, RECT{}));
    EXPECT_EQ(PixelAt(image, 0, 0), c.after);
}

// Each colour is worked out in integers as colour * alpha / 255. Full white at alpha 128 gives
// exactly 128, while 254 * 128 / 255 = 127.498 drops to 127. At alpha 1 only a full channel
// survives: 255 / 255 = 1, but 128 / 255 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PremultiplyTable,
    testing::Values(PremultiplyCase{"full_at_half", {255, 255, 255, 128}, {128, 128, 128, 128}},
                    PremultiplyCase{"transparent_becomes_black", {200, 100, 50, 0}, {0, 0, 0, 0}},
                    PremultiplyCase{
                        "opaque_keeps_colour", {200, 100, 50, 255}, {200, 100, 50, 255}},
                    // 200 * 128 / 255 = 100.39, 1 * 128 / 255 = 0.50: both truncated.
                    PremultiplyCase{"truncates", {200, 1, 254, 128}, {100, 0, 127, 128}},
                    PremultiplyCase{"low_alpha", {255, 128, 255, 1}, {1, 0, 1, 1}}),
    [](const testing::TestParamInfo<PremultiplyCase>& row) { return std::string(row.param.name); });

TEST(Premultiply, TheClearRectangleBecomesTransparentAndOtherDepthsAreRefused) {
    CImage image;
    image.Create(4, 2, 32, true);
    Fill(image, RECT{0, 0, 4, 2}, Pixel{90, 90, 90, 255});
    // Right and bottom edges are exclusive, so this clears only x = 1 and x = 2 of row 0. The
    // checks on x = 3 and on row 1 catch an edge that reaches one too far.
    ASSERT_TRUE(PremultiplyAlpha(image, RECT{1, 0, 3, 1}));
    EXPECT_EQ(PixelAt(image, 0, 0), (Pixel{90, 90, 90, 255}));
    EXPECT_EQ(PixelAt(image, 1, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(image, 2, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(image, 3, 0), (Pixel{90, 90, 90, 255}));
    EXPECT_EQ(PixelAt(image, 1, 1), (Pixel{90, 90, 90, 255}));

    // A refused picture must also stay unchanged, which is why a pixel inside the rectangle is
    // read after the call.
    CImage rgb = Solid(2, 2, RGB(90, 90, 90));
    EXPECT_FALSE(PremultiplyAlpha(rgb, RECT{0, 0, 2, 2}));
    EXPECT_EQ(PixelAt(rgb, 0, 0), Opaque(RGB(90, 90, 90)));
    CImage empty;
    EXPECT_FALSE(PremultiplyAlpha(empty, RECT{}));
}

TEST(PngDecoding, AlphaPicturesComeOutStraight32BitOthers24Bit) {
    CImage straight;
    straight.Create(2, 1, 32, true);
    SetPixel(straight, 0, 0, Pixel{200, 100, 50, 128});
    SetPixel(straight, 1, 0, Pixel{1, 2, 3, 0});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::image::EncodePng(straight, false, bytes));
    CImage decoded;
    ASSERT_TRUE(platform::image::DecodePng(bytes, decoded));
    EXPECT_EQ(decoded.GetBPP(), 32);
    EXPECT_TRUE(decoded.HasAlpha());
    // Colours must come back unmultiplied. A decoder that premultiplied would give 100, 50, 25
    // here, and a later PremultiplyAlpha would darken them a second time.
    EXPECT_EQ(PixelAt(decoded, 0, 0), (Pixel{200, 100, 50, 128}));

    const CImage rgb = Solid(3, 2, RGB(10, 20, 30));
    ASSERT_TRUE(platform::image::EncodePng(rgb, false, bytes));
    // The image object is reused, so the decoder has to replace the earlier 32-bit picture, depth
    // and size included.
    ASSERT_TRUE(platform::image::DecodePng(bytes, decoded));
    EXPECT_EQ(decoded.GetBPP(), 24);
    EXPECT_FALSE(decoded.HasAlpha());
    EXPECT_EQ(decoded.GetWidth(), 3);
    EXPECT_EQ(PixelAt(decoded, 2, 1), Opaque(RGB(10, 20, 30)));
    EXPECT_FALSE(PremultiplyAlpha(decoded, RECT{})) << "a 24-bit picture is not premultiplied";
}

TEST(PngDecoding, DamagedDataLeavesTheImageEmpty) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::image::EncodePng(Solid(8, 8, RGB(1, 1, 1)), false, bytes));
    // Starting with a picture lets the IsNull check prove that a failed decode empties the image
    // instead of leaving the old content.
    CImage image = Solid(1, 1, RGB(0, 0, 0));
    // The first half still begins with a valid PNG signature, so decoding has to fail further in.
    // The noise below already fails at the signature.
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(platform::image::DecodePng(bytes, image));
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(platform::image::DecodePng({}, image));
    const std::vector<uint8_t> noise(100, 0x42);
    EXPECT_FALSE(platform::image::DecodePng(noise, image));
}

// A bottom-up 24-bit bitmap file of 2 x 2 pixels: rows of 6 bytes padded to 8.
std::vector<uint8_t> TinyBitmap(bool withFileHeader) {
    std::vector<uint8_t> info = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
    // Bottom row first: blue, green; then the top row: red, white (bytes are B, G, R).
    const std::vector<uint8_t> rows = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    std::vector<uint8_t> file;
    if (withFileHeader) {
        // The whole file is 14 + 40 + 16 = 70 bytes, and the pixels start after both headers at 14
        // + 40 = 54.
        file = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    }
    for (uint8_t b : info) {
        file.push_back(b);
    }
    for (uint8_t b : rows) {
        file.push_back(b);
    }
    return file;
}

TEST(BitmapDecoding, BottomUpRowsArePutTopDown) {
    // The form without a file header is how bitmaps are stored as resources, so both must decode
    // alike. The first stored row, blue and green, has to land at y = 1.
    for (bool header : {true, false}) {
        CImage image;
        ASSERT_TRUE(platform::image::DecodeBmp(TinyBitmap(header), image));
        EXPECT_EQ(image.GetBPP(), 24);
        EXPECT_FALSE(image.HasAlpha());
        EXPECT_EQ(PixelAt(image, 0, 0), Opaque(RGB(255, 0, 0)));
        EXPECT_EQ(PixelAt(image, 1, 0), Opaque(RGB(255, 255, 255)));
        EXPECT_EQ(PixelAt(image, 0, 1), Opaque(RGB(0, 0, 255)));
        EXPECT_EQ(PixelAt(image, 1, 1), Opaque(RGB(0, 255, 0)));
    }
}

TEST(BitmapDecoding, ShortOrUnsupportedDataIsRefused) {
    auto bytes = TinyBitmap(true);
    CImage image;
    // The cuts fall inside the file header, inside the info header (bytes 14 to 53) and one byte
    // before the end. That last byte is only row padding, so even the final row must be present at
    // its padded length.
    for (size_t cut : {size_t{10}, size_t{30}, bytes.size() - 1}) {
        EXPECT_FALSE(platform::image::DecodeBmp(std::span(bytes.data(), cut), image)) << cut;
        EXPECT_TRUE(image.IsNull());
    }
    auto compressed = bytes;
    // In these offsets 14 skips the file header and the second number counts from the start of the
    // info header.
    compressed[14 + 16] = 1;  // run-length compression
    EXPECT_FALSE(platform::image::DecodeBmp(compressed, image));
    auto eightBit = bytes;
    eightBit[14 + 14] = 8;
    EXPECT_FALSE(platform::image::DecodeBmp(eightBit, image));
    auto huge = bytes;
    // This is the top byte of the little-endian width. At three bytes a pixel one row would need
    // 0x17D000006 bytes, more than 32 bits hold, so a wrapped size must not pass as a small one.
    huge[14 + 7] = 0x7F;  // width 0x7F000002
    EXPECT_FALSE(platform::image::DecodeBmp(huge, image));
}

TEST(LoadSkinImage, AnIdThatIsNeitherLeavesTheImageEmpty) {
    CImage image = Solid(2, 2, RGB(1, 1, 1));
    EXPECT_FALSE(LoadSkinImage(nullptr, image, 9999));
    EXPECT_TRUE(image.IsNull());
}

TEST(LoadSkinImage, ABitmapResourceLoadsButReportsNoPng) {
    if (!platform::resources::FindBitmap(220)) {
        GTEST_SKIP() << "bitmap resource 220 is not in res/bmp yet";
    }
    CImage image;
    // The result says whether a PNG was loaded, not whether the image is filled: a bitmap gives
    // false together with a usable picture. Only IsNull tells this case from an unknown id.
    EXPECT_FALSE(LoadSkinImage(nullptr, image, 220));
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetWidth(), 29);
    EXPECT_EQ(image.GetHeight(), 30);
    EXPECT_EQ(image.GetBPP(), 24);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 29; ++x) {
            ASSERT_EQ(PixelAt(image, x, y), Opaque(SKIN_COLOR_KEY)) << x << "," << y;
        }
    }
}

TEST(LoadSkinImage, TheBackgroundPictureIsPremultiplied) {
    const auto png = platform::resources::FindPng(170);
    if (!png) {
        GTEST_SKIP() << "skin picture 170 is not in res/png yet";
    }
    CImage straight;
    ASSERT_TRUE(platform::image::DecodePng(*png, straight));
    CImage loaded;
    ASSERT_TRUE(LoadSkinImage(nullptr, loaded, 170));
    ASSERT_EQ(loaded.GetBPP(), 32);
    // Counts sampled pixels whose alpha lies strictly between 0 and 255. For opaque pixels the
    // straight and premultiplied values are equal, so without partial ones the comparison would
    // prove little.
    int partial = 0;
    for (int32_t y = 0; y < loaded.GetHeight(); y += 7) {
        for (int32_t x = 0; x < loaded.GetWidth(); x += 7) {
            const Pixel s = PixelAt(straight, x, y);
            const Pixel p = PixelAt(loaded, x, y);
            ASSERT_EQ(p, (Pixel{uint8_t(s.r * s.a / 255), uint8_t(s.g * s.a / 255),
                                uint8_t(s.b * s.a / 255), s.a}))
                << x << "," << y;
            partial += s.a > 0 && s.a < 255;
        }
    }
    EXPECT_GT(partial, 0) << "the picture carries a soft shadow in its alpha";
}

}  // namespace
