/*
 * Turns one mip level of a texture into RGBA bytes, and picks the level a thumbnail should use.
 * decode first settles where the levels lie, then checks the chosen level against the dictionary's
 * size and the side cap, and only then allocates the image. The format decides the path from
 * there: DXT goes block by block, palettes go through a lookup, and the other known formats go
 * through colourPixel one pixel at a time. Offsets in the texture index straight into the
 * dictionary, so both must come from the same bytes.
 */
#include "formats/pixels.h"

#include <algorithm>
#include <cstring>
#include <squish.h>

namespace korvex::formats {

namespace {

// The argument must already be masked to 5 bits. Shifting alone would leave full white at 248;
// with the top bits repeated, 31 gives 248 | 7 = 255 and 0 stays 0.
std::uint8_t expand5(unsigned v) {
    return static_cast<std::uint8_t>(v << 3 | v >> 2);
}
// As expand5 but for green's 6 bits in 565: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
std::uint8_t expand6(unsigned v) {
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
}
// The same as multiplying by 17, so 10 gives 170 and 15 gives 255.
std::uint8_t expand4(unsigned v) {
    return static_cast<std::uint8_t>(v << 4 | v);
}

void put(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// The 16- and 32-bit colour formats, and luminance: one pixel from its bytes.
void colourPixel(PixelFormat format, const std::uint8_t* p, std::uint8_t* out) {
    switch (format) {
    case PixelFormat::Rgb565: {
        const unsigned v = le16(p);
        put(out, expand5(v >> 11 & 31), expand6(v >> 5 & 63), expand5(v & 31), 255);
        break;
    }
    case PixelFormat::Argb1555: {
        const unsigned v = le16(p);
        put(out, expand5(v >> 10 & 31), expand5(v >> 5 & 31), expand5(v & 31),
            (v & 0x8000) != 0 ? 255 : 0);
        break;
    }
    case PixelFormat::Rgb555: {
        const unsigned v = le16(p);
        put(out, expand5(v >> 10 & 31), expand5(v >> 5 & 31), expand5(v & 31), 255);
        break;
    }
    case PixelFormat::Argb4444: {
        const unsigned v = le16(p);
        // v comes from two bytes, so the shift by 12 leaves just the four alpha bits and needs no
        // mask.
        put(out, expand4(v >> 8 & 15), expand4(v >> 4 & 15), expand4(v & 15), expand4(v >> 12));
        break;
    }
    // The bytes lie B, G, R, A in memory, hence the reversed indices.
    case PixelFormat::Argb8888:
        put(out, p[2], p[1], p[0], p[3]);
        break;
    case PixelFormat::Rgb888:
        put(out, p[2], p[1], p[0], 255);
        break;
    case PixelFormat::Lum8:
        put(out, p[0], p[0], p[0], 255);
        break;
    case PixelFormat::LumAlpha88:
        put(out, p[0], p[0], p[0], p[1]);
        break;
    default:
        break;
    }
}

// Block by block, each 4x4 block's pixels copied to where they lie (those past the right or bottom
// edge dropped). libsquish's own whole-image call may start OpenMP threads for each image, which
// costs more than the decoding of a small one.
void decodeDxt(const std::uint8_t* src, std::uint32_t width, std::uint32_t height, int flags,
               std::uint8_t* out) {
    // A DXT1 block is 8 bytes; DXT3 and DXT5 put 8 bytes of alpha in front of the colour, making
    // 16.
    const std::size_t blockBytes = (flags & squish::kDxt1) != 0 ? 8 : 16;
    std::uint8_t block[16 * 4];
    for (std::uint32_t by = 0; by < height; by += 4)
        for (std::uint32_t bx = 0; bx < width; bx += 4) {
            squish::Decompress(block, src, flags);
            src += blockBytes;
            // The loops keep by and bx below the sides, so these subtractions cannot wrap. A level
            // 6 wide takes 4 columns from its first block and 2 from its second, yet src still
            // moves on by a whole block.
            const std::uint32_t rows = std::min(4u, height - by),
                                columns = std::min(4u, width - bx);
            for (std::uint32_t y = 0; y < rows; ++y)
                std::memcpy(out + (std::size_t{by + y} * width + bx) * 4, block + y * 16,
                            columns * 4);
        }
}

unsigned bytesPerPixel(PixelFormat format, std::uint8_t depth) {
    switch (format) {
    case PixelFormat::Argb8888:
        return 4;
    case PixelFormat::Rgb888:
        // At a depth other than 24 each pixel takes four bytes, the fourth of which colourPixel
        // ignores.
        return depth == 24 ? 3 : 4;
    case PixelFormat::Lum8:
        return 1;
    default:
        return 2;
    }
}

} // namespace

// Starts at the first alpha byte and steps a pixel at a time; an image without pixels counts as
// opaque.
bool Image::opaque() const {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

// Steps down while the next level still has both sides at least `side`. For 256x128 and side 50,
// level 1 (128x64) passes and level 2 (64x32) does not, so the result is 1.
unsigned levelForSide(const Texture& texture, std::uint32_t side) {
    unsigned level = 0;
    const unsigned count =
        texture.levels.empty() ? texture.mipCount : static_cast<unsigned>(texture.levels.size());
    // The test against 32 comes before the shifts because shifting a 32-bit value by 32 or more is
    // undefined. The walk ends at the first incomplete level, even if a later one is complete.
    while (level + 1 < count && level + 1 < 32 && (texture.width >> (level + 1)) >= side &&
           (texture.height >> (level + 1)) >= side &&
           (texture.levels.empty() || texture.levels[level + 1].complete))
        ++level;
    return level;
}

std::optional<Image> decode(Bytes dictionary, const Texture& texture, unsigned level,
                            Problem* problem) {
    // Writes *problem on failure alone, so after a success the caller's value is as it was.
    auto fail = [problem](const Problem& p) -> std::optional<Image> {
        if (problem != nullptr) *problem = p;
        return std::nullopt;
    };
    // A noted problem is fatal here only when level 0 is unusable; otherwise the requested level
    // is judged on its own below.
    if (texture.problem && (texture.levels.empty() || !texture.levels[0].complete))
        return fail(*texture.problem);
    // A texture read headers-only has its levels found now.
    Texture located;
    const Texture* t = &texture;
    // The texture is const, so the levels are located in a copy, which must outlive t.
    if (texture.levels.empty()) {
        located = texture;
        // Trouble while locating levels matters only if it kept the requested one from being
        // found: with three levels found, level 2 still decodes.
        if (auto p = locateLevels(dictionary, located); p && located.levels.size() <= level)
            return fail(*p);
        t = &located;
    }
    if (level >= t->levels.size()) return fail({Fault::Missing, Part::MipLevel, t->offset, level});
    const MipLevel& m = t->levels[level];
    if (!m.complete) return fail({Fault::Truncated, Part::MipLevel, m.offset - 4, m.size});
    // The offset is compared first so that the subtraction cannot wrap, and subtracting avoids the
    // overflow that offset + size could have.
    if (m.width > kMaxSide || m.height > kMaxSide || m.offset > dictionary.size() ||
        m.size > dictionary.size() - m.offset)
        return fail({Fault::TooLarge, Part::MipLevel, m.offset - 4, std::max(m.width, m.height)});
    const std::uint8_t* src = dictionary.data() + m.offset;
    const std::uint64_t pixels = std::uint64_t{m.width} * m.height;

    Image image;
    image.width = m.width;
    image.height = m.height;
    image.rgba.resize(static_cast<std::size_t>(pixels * 4));
    std::uint8_t* out = image.rgba.data();
    switch (t->format) {
    case PixelFormat::Dxt1:
        decodeDxt(src, m.width, m.height, squish::kDxt1, out);
        break;
    case PixelFormat::Dxt3:
        decodeDxt(src, m.width, m.height, squish::kDxt3, out);
        break;
    case PixelFormat::Dxt5:
        decodeDxt(src, m.width, m.height, squish::kDxt5, out);
        break;
    case PixelFormat::Pal8:
    case PixelFormat::Pal4: {
        const unsigned entries = t->format == PixelFormat::Pal8 ? 256 : 16;
        // Each palette entry is four bytes, so Pal8 needs 1024 and Pal4 needs 64. Checking the
        // whole palette once lets the loop index it without further tests.
        if (t->paletteOffset > dictionary.size() ||
            dictionary.size() - t->paletteOffset < entries * 4)
            return fail({Fault::Truncated, Part::Palette, t->paletteOffset, entries * 4});
        const std::uint8_t* palette = dictionary.data() + t->paletteOffset;
        // Without alpha in the raster format the palette's fourth bytes mean nothing.
        const bool opaque = (t->rasterFormat & raster::kFormatMask) == raster::k888;
        // Pal4 comes in two layouts, told apart by size: an 8x8 level of 32 bytes holds two
        // indices a byte, one of 64 bytes holds one.
        const bool packed = t->format == PixelFormat::Pal4 && m.size < pixels;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            // The low half of a byte is the earlier pixel: 0x5A gives index 10, then 5.
            unsigned index = packed ? (src[i / 2] >> ((i & 1) * 4)) & 15 : src[i];
            // Unpacked bytes can exceed 15, which would reach past the 16 entries checked above.
            if (t->format == PixelFormat::Pal4) index &= 15;
            const std::uint8_t* c = palette + index * 4;
            put(out + i * 4, c[0], c[1], c[2], opaque ? 255 : c[3]);
        }
        break;
    }
    case PixelFormat::Unknown:
        return fail({Fault::Unsupported, Part::TextureNative, t->offset, 0});
    default: {
        const unsigned step = bytesPerPixel(t->format, t->depth);
        for (std::uint64_t i = 0; i < pixels; ++i)
            colourPixel(t->format, src + i * step, out + i * 4);
        break;
    }
    }
    return image;
}

} // namespace korvex::formats
