// Skin pictures: loading a resource into an image, and premultiplying its alpha.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/window.h"

// Loads PNG resource id into image and premultiplies it; true when the id is a PNG resource
// (even one that fails to decode, which leaves the image empty). An id that is only a bitmap
// resource loads that bitmap and returns false, so its owner draws it with the colour key; an
// id that is neither leaves the image empty and returns false.
bool LoadSkinImage(HINSTANCE instance, CImage& image, uint32_t id);

// Premultiplies a 32-bit image in place (each colour c becomes c * alpha / 255, truncated);
// pixels inside clear become fully transparent first. False, and nothing changes, for any other
// depth.
bool PremultiplyAlpha(CImage& image, const RECT& clear);
