#pragma once
// A texture's pixels as RGBA, 8 bits a channel, rows from the top, each pixel R G B A in memory
// (QImage::Format_RGBA8888 takes them as they are). DXT is decompressed by libsquish; palettes and
// the 16- and 32-bit colour formats are expanded here, each channel's top bits repeated into its
// low ones (5 bits 0b10110 become 0b10110101).

#include "formats/problem.h"
#include "formats/texture_dictionary.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korvex::formats {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    bool opaque() const; // every alpha 255
};

// Level `level` of the texture (0: full size), from the dictionary's bytes it was read from;
// nullopt, and why in *problem, when it cannot be decoded. The level's bytes are checked to be
// all there before the image is allocated, and no image is past kMaxSide.
std::optional<Image> decode(Bytes dictionary, const Texture& texture, unsigned level = 0,
                            Problem* problem = nullptr);

// The smallest level at least `side` pixels wide and high (or level 0 when none is smaller): what
// a thumbnail of that size decodes, at a fraction of level 0's cost. Of a texture read in full
// only complete levels are taken; read headers-only, a level may still turn out to be damaged
// when decoded (level 0 is then the one to try).
unsigned levelForSide(const Texture& texture, std::uint32_t side);

} // namespace korvex::formats
