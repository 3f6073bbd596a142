#pragma once
// Texture dictionaries (.txd): a Texture Dictionary chunk holding a Struct (the texture count, and
// from 3.6 on a device id) and one Texture Native chunk per texture.
//
// A Texture Native's Struct on the PC (platform 8, Direct3D 8: GTA III and Vice City; 9,
// Direct3D 9: San Andreas) and on the Xbox (5) starts with an 88-byte header:
//   u32 platform; u8 filter; u8 addressing (U low nibble, V high); u16 unused;
//   char name[32]; char mask[32];
//   u32 raster format (0x0F00: the pixel format, 0x1000 auto mipmaps, 0x2000 8-bit palette,
//       0x4000 4-bit palette, 0x8000 mipmaps);
//   u32 (Direct3D 8) has alpha | (Direct3D 9) the D3DFORMAT, a FourCC "DXTn" when compressed;
//   u16 width; u16 height; u8 depth (bits per pixel); u8 mip levels; u8 raster type;
//   u8 (Direct3D 8) DXT number, 0 when not compressed | (Direct3D 9) bit 0 alpha, bit 3 compressed.
// Then, for a palette, 256 (8-bit) or 16 (4-bit) colours of 4 bytes, R G B A; then each level:
// u32 size, then that many bytes. Colour pixels are the Direct3D formats, little-endian (8888 is
// B G R A in memory). On the PS2 the Struct holds only the platform ("PS2\0") and filter, and the
// names follow as String chunks; PS2 and Xbox pixels are not decoded (their layouts differ).

#include "formats/bytes.h"
#include "formats/problem.h"
#include "formats/renderware.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::formats {

enum class Platform : std::uint8_t { Unknown, D3D8, D3D9, Xbox, PS2 };

namespace platform_id {
inline constexpr std::uint32_t kD3D8 = 8;
inline constexpr std::uint32_t kD3D9 = 9;
inline constexpr std::uint32_t kXbox = 5;
inline constexpr std::uint32_t kPS2 = 0x00325350; // "PS2\0"
} // namespace platform_id

enum class PixelFormat : std::uint8_t {
    Unknown,
    Dxt1,
    Dxt3,
    Dxt5,
    Pal8,
    Pal4,
    Rgb565,
    Argb1555,
    Argb4444,
    Rgb555,
    Argb8888,
    Rgb888,
    Lum8,
    LumAlpha88,
};

namespace raster {
inline constexpr std::uint32_t kFormatMask = 0x0F00;
inline constexpr std::uint32_t k1555 = 0x0100;
inline constexpr std::uint32_t k565 = 0x0200;
inline constexpr std::uint32_t k4444 = 0x0300;
inline constexpr std::uint32_t kLum8 = 0x0400;
inline constexpr std::uint32_t k8888 = 0x0500;
inline constexpr std::uint32_t k888 = 0x0600;
inline constexpr std::uint32_t k555 = 0x0A00;
inline constexpr std::uint32_t kAutoMipmap = 0x1000;
inline constexpr std::uint32_t kPal8 = 0x2000;
inline constexpr std::uint32_t kPal4 = 0x4000;
inline constexpr std::uint32_t kMipmap = 0x8000;
} // namespace raster

// "DXT1" read as a little-endian number, as Direct3D 9 names compressed formats.
inline constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Stable names: "D3D8", "D3D9", "Xbox", "PS2", "unknown"; "DXT1", ..., "PAL8", "PAL4", "565",
// "1555", "4444", "555", "8888", "888", "LUM8", "LUM8A8", "unknown".
std::string_view platformName(Platform platform);
std::string_view formatName(PixelFormat format);

struct MipLevel {
    std::uint32_t width = 0; // the level's own size: the texture's halved, at least 1
    std::uint32_t height = 0;
    std::uint64_t offset = 0; // where its pixel bytes start, in the dictionary's bytes
    std::uint32_t size = 0;   // bytes stored for it
    bool complete = false;    // whether they are as many as its size and format need
};

struct Texture {
    std::uint64_t offset = 0; // of its Texture Native chunk
    Platform platform = Platform::Unknown;
    std::uint32_t platformId = 0;
    std::string name; // bytes in no declared code page, as stored
    std::string maskName;
    PixelFormat format = PixelFormat::Unknown;
    std::uint32_t rasterFormat = 0;
    std::uint32_t d3dFormat = 0;  // Direct3D 9's format; Direct3D 8's has-alpha word
    std::uint8_t compression = 0; // Direct3D 8's DXT number; Direct3D 9's flags
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t mipCount = 0; // as stored
    bool alpha = false;        // the file says the texture uses alpha
    std::uint8_t filter = 0;
    std::uint8_t addressU = 0;
    std::uint8_t addressV = 0;
    std::uint64_t structOffset = 0;  // where its Struct's body lies, in the dictionary's bytes
    std::uint64_t structSize = 0;    // (as far as the bytes hold it)
    std::uint64_t paletteOffset = 0; // where its colours start, for Pal8 and Pal4
    std::vector<MipLevel> levels;    // found by a full read
    // Why its pixels cannot be decoded, if they cannot: another platform, a format not known, a
    // size past the caps, or damage. Reading goes on with the next texture.
    std::optional<Problem> problem;
};

struct TextureDictionary {
    Version version;            // of the Texture Dictionary chunk
    std::uint16_t deviceId = 0; // from 3.6 on: 1 Direct3D 8, 2 Direct3D 9, 6 PS2, 8 Xbox
    std::uint32_t declaredCount = 0;
    std::vector<Texture> textures;
    // The damage found, the textures' among it. A texture left undecoded only for its platform or
    // its format says so in its own problem alone: that is no damage.
    Problems problems;
};

enum class Detail : std::uint8_t {
    Headers, // each texture's header; the levels are found when decoded
    Full,    // also the palette and every level, each checked against what is there
};

// nullopt when the bytes do not start with a Texture Dictionary chunk of RenderWare 3.
std::optional<TextureDictionary> readTextureDictionary(Bytes bytes, Detail detail = Detail::Full);

// The levels of a texture read with Detail::Headers (or again): its palette offset and levels,
// or a problem.
std::optional<Problem> locateLevels(Bytes dictionary, Texture& texture);

// The bytes one level of this format and size needs at least; 0 for formats not decoded. A 4-bit
// palette's indices may be stored one to a byte or two (low nibble first): this is the packed
// size, and the decoder takes a level of width x height bytes or more as one to a byte.
std::uint64_t levelBytes(PixelFormat format, std::uint32_t width, std::uint32_t height,
                         std::uint8_t depth);

} // namespace korvex::formats
