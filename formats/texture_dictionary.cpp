/*
 * Turns the bytes of a texture dictionary into a TextureDictionary, recording where palettes and
 * levels lie without decoding pixels. readTextureDictionary walks the root chunk's children and
 * hands each Texture Native to readTexture, which reads the header, derives the pixel format and,
 * for a full read, calls locateLevels. Damage goes into the dictionary's one problem list and
 * reading goes on; a texture that is merely unsupported says so only in its own problem.
 * locateLevels relies on the Struct offset and size, format, sides and level count that
 * readTexture stored, so the header has to be read first, from the same bytes.
 */
#include "formats/texture_dictionary.h"

#include <algorithm>

namespace korvex::formats {

namespace {

// The last header field is the byte at 87, so this is the least a Struct must hold before
// readNativeHeader may index it.
constexpr std::size_t kNativeHeaderSize = 88;
constexpr std::size_t kNameField = 32;

// Zero means that no palette lies between the header and the first level.
std::uint32_t paletteEntries(PixelFormat format) {
    if (format == PixelFormat::Pal8) return 256;
    if (format == PixelFormat::Pal4) return 16;
    return 0;
}

// Compression is settled before the raster format is looked at, so a Direct3D 8 texture with DXT
// number 1 and raster format 0x0200 is Dxt1, not Rgb565.
PixelFormat pcFormat(const Texture& t) {
    if (t.platform == Platform::D3D9) {
        switch (t.d3dFormat) {
        case fourCC('D', 'X', 'T', '1'):
            return PixelFormat::Dxt1;
        case fourCC('D', 'X', 'T', '3'):
            return PixelFormat::Dxt3;
        case fourCC('D', 'X', 'T', '5'):
            return PixelFormat::Dxt5;
        default:
            // Not yet unknown: an uncompressed texture lands here too, and its raster format
            // decides below.
            break;
        }
        // DXT2, DXT4 or another compressed format.
        if ((t.compression & 0x08) != 0 || (t.d3dFormat & 0xFFFFFF) == fourCC('D', 'X', 'T', 0))
            return PixelFormat::Unknown;
    } else if (t.compression != 0) {
        switch (t.compression) {
        case 1:
            return PixelFormat::Dxt1;
        case 3:
            return PixelFormat::Dxt3;
        case 5:
            return PixelFormat::Dxt5;
        // DXT numbers 2 and 4 stop here; falling through to the raster format would take
        // compressed blocks for plain pixels.
        default:
            return PixelFormat::Unknown;
        }
    }
    // The palette bits lie outside kFormatMask and so are tested first: 0x2500 is Pal8, though its
    // masked part alone would say 8888. With both bits set, Pal8 wins.
    if ((t.rasterFormat & raster::kPal8) != 0) return PixelFormat::Pal8;
    if ((t.rasterFormat & raster::kPal4) != 0) return PixelFormat::Pal4;
    switch (t.rasterFormat & raster::kFormatMask) {
    case raster::k1555:
        return PixelFormat::Argb1555;
    case raster::k565:
        return PixelFormat::Rgb565;
    case raster::k4444:
        return PixelFormat::Argb4444;
    case raster::kLum8:
        // One raster format covers two layouts, told apart by depth: 16 bits is luminance with
        // alpha, anything else a single byte.
        return t.depth == 16 ? PixelFormat::LumAlpha88 : PixelFormat::Lum8;
    case raster::k8888:
        return PixelFormat::Argb8888;
    case raster::k888:
        return PixelFormat::Rgb888;
    case raster::k555:
        return PixelFormat::Rgb555;
    default:
        return PixelFormat::Unknown;
    }
}

// The PC and Xbox header: platform, filter and names, then the raster's description.
void readNativeHeader(Bytes h, Texture& t) {
    // Needs at least kNativeHeaderSize bytes, which readTexture checks; it has also read the
    // platform from the first four.
    t.filter = h[4];
    // A byte of 0x21 gives U 1 and V 2.
    t.addressU = h[5] & 0x0F;
    t.addressV = h[5] >> 4;
    t.name = cString(h.subspan(8, kNameField), kNameField);
    t.maskName = cString(h.subspan(8 + kNameField, kNameField), kNameField);
    t.rasterFormat = le32(h.data() + 72);
    t.d3dFormat = le32(h.data() + 76);
    t.width = le16(h.data() + 80);
    t.height = le16(h.data() + 82);
    t.depth = h[84];
    t.mipCount = h[85];
    t.compression = h[87];
}

// Why a PC texture's pixels cannot be decoded, judged from its header alone.
std::optional<Problem> headerProblem(const Texture& t, std::uint64_t at) {
    // Tested first, and the order shows: readTexture leaves Unsupported out of the dictionary's
    // list, so a texture with both an unknown format and a zero side is not listed as damage.
    if (t.format == PixelFormat::Unknown)
        return Problem{Fault::Unsupported, Part::TextureNative, at,
                       t.platform == Platform::D3D9 ? t.d3dFormat : t.rasterFormat};
    if (t.width == 0 || t.height == 0) return Problem{Fault::BadValue, Part::TextureNative, at, 0};
    if (t.width > kMaxSide || t.height > kMaxSide)
        return Problem{Fault::TooLarge, Part::TextureNative, at, std::max(t.width, t.height)};
    if (t.mipCount == 0) return Problem{Fault::Missing, Part::MipLevel, at, 0};
    return std::nullopt;
}

// Gives back a texture in every case, filled as far as reading got, with its problem set when it
// cannot be decoded. `all` is the whole dictionary, not the chunk, because the stored offsets
// count from its start.
Texture readTexture(const Chunk& native, Detail detail, Bytes all, Problems& problems) {
    Texture t;
    t.offset = native.offset;
    ChunkList children = ChunkList::inside(native, problems, Part::TextureNative);
    Chunk st;
    if (!children.next(st) || st.type != chunk::kStruct) {
        t.problem = Problem{Fault::Missing, Part::TextureNative, native.offset, 0};
        problems.note(*t.problem);
        return t;
    }
    // From the chunk's header to its body: a Struct header at 40 puts the body at 52.
    t.structOffset = st.offset + kChunkHeaderSize;
    // The bytes really there, not the stored size, which may run past the end.
    t.structSize = st.body.size();
    // Only the platform is required at this point; how much more the Struct must hold depends on
    // it.
    if (st.body.size() < 4) {
        t.problem = Problem{Fault::Truncated, Part::TextureNative, st.offset, st.body.size()};
        problems.note(*t.problem);
        return t;
    }
    t.platformId = le32(st.body.data());
    switch (t.platformId) {
    case platform_id::kD3D8:
        t.platform = Platform::D3D8;
        break;
    case platform_id::kD3D9:
        t.platform = Platform::D3D9;
        break;
    case platform_id::kXbox:
        t.platform = Platform::Xbox;
        break;
    case platform_id::kPS2:
        t.platform = Platform::PS2;
        break;
    default:
        t.platform = Platform::Unknown;
        break;
    }

    // Handled before the 88-byte check, which a Struct holding only platform and filter would
    // fail.
    if (t.platform == Platform::PS2) {
        // The filter follows the platform; the names come as String chunks after the Struct.
        if (st.body.size() >= 5) t.filter = st.body[4];
        Chunk s;
        // Each call to next uses up a chunk whether or not it is a String, so the name can only
        // come from the first chunk after the Struct and the mask from the second.
        if (children.next(s) && s.type == chunk::kString) t.name = stringChunkText(s);
        if (children.next(s) && s.type == chunk::kString) t.maskName = stringChunkText(s);
        t.problem = Problem{Fault::Unsupported, Part::TextureNative, st.offset, t.platformId};
        return t;
    }
    if (t.platform == Platform::Unknown) {
        t.problem = Problem{Fault::Unsupported, Part::TextureNative, st.offset, t.platformId};
        return t;
    }
    if (st.body.size() < kNativeHeaderSize) {
        t.problem = Problem{Fault::Truncated, Part::TextureNative, st.offset, st.body.size()};
        problems.note(*t.problem);
        return t;
    }
    readNativeHeader(st.body, t);
    if (t.platform == Platform::Xbox) {
        // The header has been read by now, so an Xbox texture keeps its names and size while its
        // format stays Unknown.
        t.problem = Problem{Fault::Unsupported, Part::TextureNative, st.offset, t.platformId};
        return t;
    }
    t.format = pcFormat(t);
    // The same two fields change meaning with the platform: Direct3D 9 flags of 0x09 mean
    // compressed with alpha, while Direct3D 8 has a word of its own for alpha.
    t.alpha = t.platform == Platform::D3D9 ? (t.compression & 0x01) != 0 : t.d3dFormat != 0;
    if (auto p = headerProblem(t, st.offset)) {
        t.problem = p;
        if (p->fault != Fault::Unsupported) problems.note(*p);
        return t;
    }
    if (detail == Detail::Full) {
        if (auto p = locateLevels(all, t)) {
            problems.note(*p);
            // The texture itself is marked only when its first level is unusable. If level 2 is
            // damaged, levels 0 and 1 stay usable and the damage appears in the dictionary's list
            // alone.
            if (t.levels.empty() || !t.levels[0].complete) t.problem = p;
        }
    }
    return t;
}

} // namespace

std::string_view platformName(Platform platform) {
    switch (platform) {
    case Platform::D3D8:
        return "D3D8";
    case Platform::D3D9:
        return "D3D9";
    case Platform::Xbox:
        return "Xbox";
    case Platform::PS2:
        return "PS2";
    case Platform::Unknown:
        break;
    }
    return "unknown";
}

std::string_view formatName(PixelFormat format) {
    switch (format) {
    case PixelFormat::Dxt1:
        return "DXT1";
    case PixelFormat::Dxt3:
        return "DXT3";
    case PixelFormat::Dxt5:
        return "DXT5";
    case PixelFormat::Pal8:
        return "PAL8";
    case PixelFormat::Pal4:
        return "PAL4";
    case PixelFormat::Rgb565:
        return "565";
    case PixelFormat::Argb1555:
        return "1555";
    case PixelFormat::Argb4444:
        return "4444";
    case PixelFormat::Rgb555:
        return "555";
    case PixelFormat::Argb8888:
        return "8888";
    case PixelFormat::Rgb888:
        return "888";
    case PixelFormat::Lum8:
        return "LUM8";
    case PixelFormat::LumAlpha88:
        return "LUM8A8";
    case PixelFormat::Unknown:
        break;
    }
    return "unknown";
}

std::uint64_t levelBytes(PixelFormat format, std::uint32_t width, std::uint32_t height,
                         std::uint8_t depth) {
    // Widened before multiplying: sides come from 16-bit fields, and 65535 x 65535 x 4 does not
    // fit in 32 bits.
    const std::uint64_t w = width, h = height;
    // Sides round up to whole 4x4 blocks: 10x6 takes 3 x 2 = 6 blocks, 48 bytes as Dxt1 or 96 as
    // Dxt3.
    const std::uint64_t blocks =
        std::max<std::uint64_t>(1, (w + 3) / 4) * std::max<std::uint64_t>(1, (h + 3) / 4);
    switch (format) {
    case PixelFormat::Dxt1:
        return blocks * 8;
    case PixelFormat::Dxt3:
    case PixelFormat::Dxt5:
        return blocks * 16;
    case PixelFormat::Pal8:
    case PixelFormat::Lum8:
        return w * h;
    case PixelFormat::Pal4:
        // Two indices to a byte, rounded up: 3x3 needs 5 bytes.
        return (w * h + 1) / 2;
    case PixelFormat::Rgb565:
    case PixelFormat::Argb1555:
    case PixelFormat::Argb4444:
    case PixelFormat::Rgb555:
    case PixelFormat::LumAlpha88:
        return w * h * 2;
    case PixelFormat::Argb8888:
        return w * h * 4;
    case PixelFormat::Rgb888:
        // Three bytes a pixel only at depth 24; any other depth counts four.
        return w * h * (depth == 24 ? 3 : 4);
    case PixelFormat::Unknown:
        break;
    }
    return 0;
}

std::optional<Problem> locateLevels(Bytes dictionary, Texture& texture) {
    // Allows a repeated call on the same texture. Levels found before a failure stay in the list.
    texture.levels.clear();
    // Compared by subtraction, which the first test keeps from wrapping; adding offset and size
    // could overflow.
    if (texture.structOffset > dictionary.size() ||
        texture.structSize > dictionary.size() - texture.structOffset)
        return Problem{Fault::Truncated, Part::TextureNative, texture.structOffset, 0};
    const Bytes body = dictionary.subspan(static_cast<std::size_t>(texture.structOffset),
                                          static_cast<std::size_t>(texture.structSize));
    // Based at the Struct's offset, so positions taken from the cursor count from the dictionary's
    // start.
    Cursor c(body, texture.structOffset);
    if (!c.skip(kNativeHeaderSize))
        return Problem{Fault::Truncated, Part::TextureNative, texture.structOffset, body.size()};
    if (const std::uint32_t entries = paletteEntries(texture.format); entries != 0) {
        // With the Struct's body at 52 the palette starts at 140, and after Pal8's 1024 bytes the
        // first level's size word lies at 1164.
        texture.paletteOffset = c.filePosition();
        if (!c.skip(std::uint64_t{entries} * 4))
            return Problem{Fault::Truncated, Part::Palette, c.filePosition(), entries * 4};
    }
    // Each level takes at least its 4-byte size word, so the bytes left bound the reservation
    // whatever the header claims.
    texture.levels.reserve(std::min<std::size_t>(texture.mipCount, c.remaining() / 4));
    for (unsigned i = 0; i < texture.mipCount; ++i) {
        MipLevel level;
        // The level count can reach 255, and shifting a 32-bit value by 32 or more is undefined,
        // hence the cap. Level 5 of a 64x16 texture is 2x1.
        level.width = std::max<std::uint32_t>(1, texture.width >> std::min(i, 31u));
        level.height = std::max<std::uint32_t>(1, texture.height >> std::min(i, 31u));
        const std::uint64_t at = c.filePosition();
        Bytes data;
        if (!c.u32(level.size)) return Problem{Fault::Truncated, Part::MipLevel, at, i};
        if (!c.take(level.size, data))
            return Problem{Fault::SizePastEnd, Part::MipLevel, at, level.size};
        level.offset = at + 4;
        level.complete =
            level.size >= levelBytes(texture.format, level.width, level.height, texture.depth);
        // Added before the completeness test, so that a short level can still be seen by callers;
        // readTexture looks at level 0's flag. A size larger than needed is accepted.
        texture.levels.push_back(level);
        if (!level.complete) return Problem{Fault::Truncated, Part::MipLevel, at, level.size};
    }
    return std::nullopt;
}

std::optional<TextureDictionary> readTextureDictionary(Bytes bytes, Detail detail) {
    if (!startsWithChunk(bytes, chunk::kTextureDictionary)) return std::nullopt;
    TextureDictionary d;
    ChunkList top(bytes, 0, 0, d.problems, Part::TextureDictionary);
    Chunk root;
    top.next(root); // there: startsWithChunk saw its header
    d.version = root.version;

    ChunkList children = ChunkList::inside(root, d.problems, Part::TextureDictionary);
    Chunk st;
    // Without a usable Struct the result still carries the version and the problem, but no
    // textures.
    if (!children.next(st) || st.type != chunk::kStruct || st.body.size() < 4) {
        d.problems.note({Fault::Missing, Part::TextureDictionary, root.offset, 0});
        return d;
    }
    // From 3.6 the four bytes are two 16-bit fields: 02 00 01 00 is count 2, device 1, where a
    // single 32-bit read would give 65538.
    if (st.version.number >= 0x36000) {
        d.declaredCount = le16(st.body.data());
        d.deviceId = le16(st.body.data() + 2);
    } else {
        d.declaredCount = le32(st.body.data());
    }
    // The count is whatever the file says, so it is bounded by how many chunk headers the root's
    // body could hold.
    d.textures.reserve(std::min<std::size_t>(d.declaredCount, root.body.size() / kChunkHeaderSize));
    Chunk c;
    while (children.next(c)) {
        if (c.type == chunk::kTextureNative)
            d.textures.push_back(readTexture(c, detail, bytes, d.problems));
    }
    // Undecodable textures were added too, so this compares Texture Native chunks found with
    // chunks declared. The count does not steer the loop; a mismatch is only noted.
    if (d.textures.size() < d.declaredCount)
        d.problems.note({Fault::CountPastEnd, Part::TextureDictionary, st.offset, d.declaredCount});
    else if (d.textures.size() > d.declaredCount)
        d.problems.note({Fault::BadValue, Part::TextureDictionary, st.offset, d.declaredCount});
    return d;
}

} // namespace korvex::formats
