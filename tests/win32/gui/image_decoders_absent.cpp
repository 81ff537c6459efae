// Stands in for the image port's decoders in test programs built without them: the image
// object refers to the PNG decoder for its art at larger scales and the toolkit to both for
// the skin's pictures, which these tests never use.
#include "platform/image.h"

bool platform::image::DecodePng(std::span<const uint8_t> /*bytes*/, port::CImage& image) {
    image.Destroy();
    return false;
}

bool platform::image::DecodeBmp(std::span<const uint8_t> /*bytes*/, port::CImage& image) {
    image.Destroy();
    return false;
}
