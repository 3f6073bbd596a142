#pragma once
// A PNG file of an image, in memory: 8 bits a channel, RGBA, or RGB when every pixel is opaque;
// each row filtered as suits it best (the least sum of absolute differences), deflated by zlib.

#include "formats/pixels.h"

#include <cstdint>
#include <vector>

namespace korvex::formats {

// The image is at least 1x1, as every decoded one is.
std::vector<std::uint8_t> encodePng(const Image& image);

} // namespace korvex::formats
