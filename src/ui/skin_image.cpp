/*
 * Loads a skin picture by id, trying PNG before bitmap, and readies PNG pixels for alpha blending.
 * The returned flag tells the owner which way to draw.
 */
#include "ui/skin_image.h"

#include "platform/resources.h"

bool LoadSkinImage(HINSTANCE /*instance*/, CImage& image, uint32_t id) {
    image.Destroy();
    const auto png = platform::resources::FindPng(id);
    if (!png) {
        if (const auto bitmap = platform::resources::FindBitmap(id)) {
            platform::image::DecodeBmp(*bitmap, image);
        }
        return false;
    }
    platform::image::DecodePng(*png, image);
    // The empty rectangle contains no point, so no pixel is cleared. This must run once per image,
    // as a second pass would darken translucent pixels again.
    PremultiplyAlpha(image, RECT{});
    // Art drawn for screens with two device pixels to a pixel, where the skin has it.
    if (const auto sharp = platform::resources::FindPng(id, 2)) {
        image.SetDetail(*sharp, 2, true);
    }
    return true;
}

bool PremultiplyAlpha(CImage& image, const RECT& clear) {
    if (image.GetBPP() != 32) {
        return false;
    }
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
        for (int32_t y = 0; y < image.GetHeight(); ++y) {
            uint8_t* pixel = image.GetPixelAddress(x, y);
            if (PtInRect(clear, POINT{x, y})) {
                pixel[3] = 0;
            }
            const unsigned alpha = pixel[3];
            for (int channel = 0; channel < 3; ++channel) {
                // Colour 200 at alpha 128 becomes 100; at alpha 0, forced or stored, it becomes 0.
                pixel[channel] = static_cast<uint8_t>(pixel[channel] * alpha / 255);
            }
        }
    }
    return true;
}
