// Every skin picture of the catalogue is embedded at its size.
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/resources.h"
#include "ui/skin_image.h"

namespace {

struct Entry {
    uint32_t id;
    int32_t width;
    int32_t height;
};

// Expected width and height by resource id. The ids run on from 183 to 227 except for 220, which
// the first test expects not to be found as a PNG.
constexpr Entry kCatalogue[] = {
    {170, 1100, 750}, {183, 29, 30},  {184, 27, 27},   {185, 27, 27},   {186, 28, 27},
    {187, 28, 27},    {188, 23, 18},  {189, 23, 18},   {190, 141, 32},  {191, 141, 32},
    {192, 21, 18},    {193, 21, 18},  {194, 140, 32},  {195, 140, 32},  {196, 134, 48},
    {197, 134, 48},   {198, 141, 32}, {199, 141, 32},  {200, 141, 32},  {201, 141, 32},
    {202, 38, 18},    {203, 38, 18},  {204, 25, 25},   {205, 27, 27},   {206, 27, 27},
    {207, 28, 27},    {208, 28, 27},  {209, 27, 27},   {210, 27, 27},   {211, 38, 18},
    {212, 38, 18},    {213, 38, 18},  {214, 38, 18},   {215, 38, 18},   {216, 38, 18},
    {217, 38, 18},    {218, 38, 18},  {219, 1500, 27}, {221, 1500, 27}, {222, 3, 359},
    {223, 469, 4},    {224, 27, 27},  {225, 27, 27},   {226, 134, 48},  {227, 134, 48},
};

// One picture found is enough. With none the tests skip, but a partly filled set still runs, so
// that each missing picture is reported as a failure.
bool ArtIsThere() {
    for (const Entry& e : kCatalogue) {
        if (platform::resources::FindPng(e.id)) {
            return true;
        }
    }
    return false;
}

TEST(Catalogue, EveryPictureLoadsAtItsSize) {
    if (!ArtIsThere()) {
        GTEST_SKIP() << "res/png holds no skin pictures yet";
    }
    for (const Entry& e : kCatalogue) {
        // A new image for each entry, so a failed load cannot pass on the size left by the entry
        // before. The checks are EXPECT, so one run reports every bad picture.
        CImage image;
        EXPECT_TRUE(LoadSkinImage(nullptr, image, e.id)) << "PNG " << e.id << " is missing";
        EXPECT_EQ(image.GetWidth(), e.width) << "PNG " << e.id;
        EXPECT_EQ(image.GetHeight(), e.height) << "PNG " << e.id;
        // Only the background picture carries alpha; the others are drawn without it.
        EXPECT_EQ(image.GetBPP(), e.id == 170 ? 32 : 24) << "PNG " << e.id;
    }
    EXPECT_FALSE(platform::resources::FindPng(220)) << "220 is a bitmap resource, not a PNG";
}

// Art drawn for scaled screens is twice its picture's size with its depth, so it is used.
TEST(Catalogue, ArtAtTwiceTheSizeFitsItsPicture) {
    if (!ArtIsThere()) {
        GTEST_SKIP() << "res/png holds no skin pictures yet";
    }
    // Entries without double-size art are passed over silently in the loop, so this count is what
    // exposes art that has gone missing. Adding or removing such art means changing the expected
    // total below.
    int sharpened = 0;
    for (const Entry& e : kCatalogue) {
        if (!platform::resources::FindPng(e.id, 2)) {
            continue;
        }
        ++sharpened;
        CImage image;
        ASSERT_TRUE(LoadSkinImage(nullptr, image, e.id));
        // The detail comes from the loaded image, so this checks that loading attached the art as
        // well as that the resource exists. A null result must stop the test, since the size
        // checks read through the pointer. For a 141x32 picture they expect 282x64.
        const CImage* art = image.GetDetail(2);
        ASSERT_NE(art, nullptr) << "PNG " << e.id << "@2x does not fit its picture";
        EXPECT_EQ(art->GetWidth(), 2 * e.width) << "PNG " << e.id;
        EXPECT_EQ(art->GetHeight(), 2 * e.height) << "PNG " << e.id;
    }
    // Every button of the three windows has it: the captioned ones and the window buttons.
    EXPECT_EQ(sharpened, 34);
    EXPECT_FALSE(platform::resources::FindPng(194, 1)) << "scale 1 is the picture itself";
}

TEST(Catalogue, Picture183IsOneKeyColour) {
    CImage image;
    // This skips whenever 183 itself fails to load, even if other art is present; the size test
    // above reports that case.
    if (!LoadSkinImage(nullptr, image, 183)) {
        GTEST_SKIP() << "res/png holds no skin pictures yet";
    }
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            // ASSERT stops at the first wrong pixel; otherwise a wrong picture of 29x30 could
            // print 870 failures.
            ASSERT_EQ(PixelAt(image, x, y), Opaque(SKIN_COLOR_KEY)) << x << "," << y;
        }
    }
}

TEST(Catalogue, TheProgramIconComesInTheDesktopSizes) {
    // Asked for without a size, the icon is the 256 pixel one. That size is not among those
    // IconSizes lists, so it is checked apart from the loop.
    const auto main = platform::resources::FindIcon(151);
    if (!main) {
        GTEST_SKIP() << "res/icon holds no program icon yet";
    }
    CImage image;
    ASSERT_TRUE(platform::image::DecodePng(*main, image));
    EXPECT_EQ(image.GetWidth(), 256);
    EXPECT_TRUE(image.HasAlpha());
    for (int32_t size : {16, 24, 32, 48, 64, 128}) {
        const auto sized = platform::resources::FindIcon(151, size);
        // ASSERT, because the next line dereferences the result. The same image is decoded into
        // again each time, so its size must follow the latest icon.
        ASSERT_TRUE(sized) << size;
        ASSERT_TRUE(platform::image::DecodePng(*sized, image)) << size;
        EXPECT_EQ(image.GetWidth(), size);
        EXPECT_EQ(image.GetHeight(), size);
    }
    // Comparing whole vectors also fixes the order, smallest first, and fails on an extra or
    // repeated size.
    EXPECT_EQ(platform::resources::IconSizes(151), (std::vector<int32_t>{16, 24, 32, 48, 64, 128}));
}

}  // namespace
