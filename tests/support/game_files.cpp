/*
 * Builds the bytes of RenderWare chunks, texture dictionaries, clumps and collision models, mostly
 * from plain fixture structs. ByteWriter appends little-endian values to one string, and the chunk
 * functions work from the inside out: a body is finished first, wrapped by rwChunk, joined to its
 * siblings and wrapped again, so that sizes come from real bytes. The version is handed down
 * through the calls because it decides both the stamps and which fields exist. Optional stored
 * values replace only a number in a header while the data keeps its real length, which lets a test
 * produce a file that contradicts itself. Collision models use no chunks; from version 2 they
 * locate their data by offsets instead.
 */
#include "tests/support/game_files.h"

#include <algorithm>
#include <cstring>

namespace korvex::test {

// Keeps only the low byte, which the wider writers rely on: they pass their value on shifted but
// unmasked.
ByteWriter& ByteWriter::u8(std::uint32_t v) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
}
// Low byte first: 0x1234 is written as 34 12. Bits above the sixteenth are dropped, so counts and
// indices over 65535 wrap.
ByteWriter& ByteWriter::u16(std::uint32_t v) {
    return u8(v).u8(v >> 8);
}
ByteWriter& ByteWriter::u32(std::uint32_t v) {
    return u16(v).u16(v >> 16);
}
// Copies the bit pattern through memcpy, since reading a float through an integer pointer would
// break the aliasing rules.
ByteWriter& ByteWriter::f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}
ByteWriter& ByteWriter::raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
}
ByteWriter& ByteWriter::zeros(std::size_t n) {
    bytes_.append(n, '\0');
    return *this;
}
// Fills exactly n bytes. A text of n bytes or more leaves no terminating zero; the min also keeps
// the subtraction below from wrapping.
ByteWriter& ByteWriter::field(std::string_view text, std::size_t n) {
    const std::string_view kept = text.substr(0, std::min(text.size(), n));
    return raw(kept).zeros(n - kept.size());
}

// Packs version and build into one number: 0x36003 with build 0xFFFF gives 0x6000 << 14, 3 << 16
// and 0xFFFF, together 0x1803FFFF. The old form of 0x31001 is just 0x310.
std::uint32_t stamp(std::uint32_t version, std::uint32_t build) {
    if (version < 0x32000 && build == 0) return version >> 8; // the stamps of before 3.2
    return ((version - 0x30000) & 0x3FF00) << 14 | (version & 0x3F) << 16 | (build & 0xFFFF);
}

// The size field counts the body alone, not the twelve header bytes before it. Nesting is done by
// passing finished chunks, concatenated, as the body. The stamp takes the default build, so even
// old versions get the packed form here.
std::string rwChunk(std::uint32_t type, std::string_view body, std::uint32_t version,
                    std::optional<std::uint32_t> storedSize) {
    ByteWriter w;
    w.u32(type)
        .u32(storedSize.value_or(static_cast<std::uint32_t>(body.size())))
        .u32(stamp(version));
    return w.raw(body).take();
}

std::string stringChunk(std::string_view text, std::uint32_t version) {
    // Zero-terminated and padded to four bytes, as the games' files have them.
    ByteWriter w;
    // Adds one to four zeros, never none, so a terminator is there even when the length is already
    // a multiple of four: "abc" takes 4 bytes, "abcd" takes 8 and an empty text 4.
    w.raw(text).zeros(4 - text.size() % 4);
    return rwChunk(0x02, w.bytes(), version);
}

// --- Texture dictionaries ------------------------------------------------------------------------

namespace {

// Red lands in the top five bits, green in the middle six, blue in the low five; the low bits of
// each channel are cut, not rounded. Pure red becomes 0xF800.
std::uint16_t to565(const Rgba& c) {
    return static_cast<std::uint16_t>(std::uint32_t{c[0]} >> 3 << 11 |
                                      std::uint32_t{c[1]} >> 2 << 5 | std::uint32_t{c[2]} >> 3);
}

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        s.append(unit);
    return s;
}

// One pixel of a colour format, as Direct3D lays it out.
std::string colourPixel(TexFormat format, const Rgba& rgba) {
    const std::uint32_t c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    ByteWriter w;
    switch (format) {
    case TexFormat::Rgb565:
        w.u16(to565(rgba));
        break;
    case TexFormat::Argb1555:
        // Alpha has a single bit here, set from 128 upwards.
        w.u16((c[3] >= 128 ? 0x8000u : 0u) | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
        break;
    case TexFormat::Rgb555:
        w.u16((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
        break;
    case TexFormat::Argb4444:
        w.u16((c[3] >> 4) << 12 | (c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4));
        break;
    case TexFormat::Argb8888:
        // The 32-bit value has alpha on top, so in little-endian order blue comes first and alpha
        // last.
        w.u8(c[2]).u8(c[1]).u8(c[0]).u8(c[3]);
        break;
    case TexFormat::Rgb888:
        w.u8(c[2]).u8(c[1]).u8(c[0]).u8(0);
        break; // the X byte means nothing
    // Block and palette formats have no pixel of this kind and give an empty string; solidTexture
    // writes their levels in cases of its own.
    default:
        break;
    }
    return w.take();
}

} // namespace

// Eight bytes, also used as the second half of the DXT3 and DXT5 blocks.
std::string dxt1Block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    return ByteWriter().u16(c0).u16(c1).u32(indices).take();
}

std::string dxt3Block(std::uint64_t alphas, std::uint16_t c0, std::uint16_t c1,
                      std::uint32_t indices) {
    ByteWriter w;
    // The 64 bits go out low half first, so pixel 0's alpha is in the low four bits of the first
    // byte.
    w.u32(static_cast<std::uint32_t>(alphas)).u32(static_cast<std::uint32_t>(alphas >> 32));
    return w.raw(dxt1Block(c0, c1, indices)).take();
}

std::string dxt5Block(std::uint8_t a0, std::uint8_t a1, std::uint64_t alphaIndices,
                      std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    ByteWriter w;
    w.u8(a0).u8(a1);
    // Sixteen 3-bit indices fill 48 bits, so six bytes are written and the top 16 bits of
    // alphaIndices are ignored.
    for (int i = 0; i < 6; ++i)
        w.u8(static_cast<std::uint32_t>(alphaIndices >> (8 * i)));
    return w.raw(dxt1Block(c0, c1, indices)).take();
}

// Fills in the header fields first, then the palette if there is one, then the levels. Any
// platform other than 9 gets the Direct3D 8 meaning of d3dFormat and compression. `colours` must
// hold at least one entry when there are levels, because its last entry is looked up for each of
// them.
TextureFixture solidTexture(std::string name, TexFormat format, std::uint32_t platform,
                            std::uint32_t width, std::uint32_t height, unsigned levels,
                            const std::vector<Rgba>& colours) {
    TextureFixture t;
    t.name = std::move(name);
    t.platform = platform;
    t.width = width;
    t.height = height;
    const bool d3d9 = platform == 9;
    // The mipmap bit goes into the raster format only when there is more than one level.
    const std::uint32_t mipmaps = levels > 1 ? 0x8000 : 0;
    auto dxt = [&](std::uint32_t rasterFormat, char n, bool alpha) {
        t.rasterFormat = rasterFormat | mipmaps;
        t.depth = 16;
        if (d3d9) {
            // 'D' takes the lowest byte, so the little-endian file reads "DXT1", "DXT3" or "DXT5"
            // in order.
            t.d3dFormat = static_cast<std::uint32_t>('D' | 'X' << 8 | 'T' << 16 | n << 24);
            t.compression = static_cast<std::uint8_t>(0x08 | (alpha ? 0x01 : 0));
        } else {
            t.d3dFormat = alpha ? 1 : 0;
            // Turns the digit into its number: '5' becomes 5.
            t.compression = static_cast<std::uint8_t>(n - '0');
        }
    };
    // The `d3d` number matters only on platform 9; elsewhere the field holds the alpha flag and
    // compression stays 0, which tells these textures from the DXT ones.
    auto colour = [&](std::uint32_t rasterFormat, std::uint8_t depth, std::uint32_t d3d,
                      bool alpha) {
        t.rasterFormat = rasterFormat | mipmaps;
        t.depth = depth;
        t.d3dFormat = d3d9 ? d3d : (alpha ? 1 : 0);
        t.compression = d3d9 && alpha ? 0x01 : 0;
    };
    switch (format) {
    case TexFormat::Dxt1:
        dxt(0x0200, '1', false);
        break;
    case TexFormat::Dxt3:
        dxt(0x0300, '3', true);
        break;
    case TexFormat::Dxt5:
        dxt(0x0300, '5', true);
        break;
    case TexFormat::Pal8:
        colour(0x2000 | 0x0500, 8, 41, true);
        break;
    case TexFormat::Pal4:
        colour(0x4000 | 0x0500, 4, 41, true);
        break;
    case TexFormat::Rgb565:
        colour(0x0200, 16, 23, false);
        break;
    case TexFormat::Argb1555:
        colour(0x0100, 16, 25, true);
        break;
    case TexFormat::Argb4444:
        colour(0x0300, 16, 26, true);
        break;
    case TexFormat::Rgb555:
        colour(0x0A00, 16, 24, false);
        break;
    case TexFormat::Argb8888:
        colour(0x0500, 32, 21, true);
        break;
    case TexFormat::Rgb888:
        colour(0x0600, 32, 22, false);
        break;
    }
    const bool palette = format == TexFormat::Pal8 || format == TexFormat::Pal4;
    if (palette) {
        // Entry i + 1 is level i's colour; the others a colour no level uses.
        const std::size_t entries = format == TexFormat::Pal8 ? 256 : 16;
        ByteWriter w;
        for (std::size_t i = 0; i < entries; ++i) {
            // With two colours, entries 1 and 2 hold them, and entry 0 and those from 3 on hold
            // the filler. Testing i >= 1 first keeps i - 1 from wrapping at entry 0.
            const Rgba c = i >= 1 && i - 1 < colours.size() ? colours[i - 1] : Rgba{1, 2, 3, 4};
            // Palette entries are stored red first, unlike Argb8888 pixels, which are stored blue
            // first.
            w.u8(c[0]).u8(c[1]).u8(c[2]).u8(c[3]);
        }
        t.palette = w.take();
    }
    for (unsigned i = 0; i < levels; ++i) {
        const Rgba c = colours[std::min<std::size_t>(i, colours.size() - 1)];
        // Each side halves per level but stops at 1: an 8x2 texture goes on as 4x1, 2x1 and 1x1.
        const std::uint32_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        // Partial blocks count as whole ones: a 10x4 level needs 3 by 1 blocks.
        const std::size_t blocks =
            std::max(1u, (w + 3) / 4) * std::size_t{std::max(1u, (h + 3) / 4)};
        switch (format) {
        case TexFormat::Dxt1:
            // Both end colours are equal and every index is 0, so each pixel decodes to this
            // colour whichever mode the order of the two colours selects.
            t.levels.push_back(repeat(dxt1Block(to565(c), to565(c), 0), blocks));
            break;
        case TexFormat::Dxt3:
            // All alpha bits are set, making every pixel opaque; the colour's own alpha is not
            // used.
            t.levels.push_back(repeat(dxt3Block(~std::uint64_t{0}, to565(c), to565(c), 0), blocks));
            break;
        case TexFormat::Dxt5:
            t.levels.push_back(repeat(dxt5Block(255, 255, 0, to565(c), to565(c), 0), blocks));
            break;
        case TexFormat::Pal8:
        case TexFormat::Pal4:
            // Level i is filled with palette index i + 1, held at 15 so that it still fits a
            // 16-entry palette. Pal4 takes a whole byte per pixel, just as Pal8 does.
            t.levels.push_back(
                std::string(std::size_t{w} * h, static_cast<char>(std::min(i, 14u) + 1)));
            break;
        default:
            t.levels.push_back(repeat(colourPixel(format, c), std::size_t{w} * h));
            break;
        }
    }
    return t;
}

// The header, palette and levels all sit in one Struct, followed by an empty extension. Palette
// and levels are written as they are, so the caller must keep them in step with the format fields
// and the dimensions.
std::string textureNative(const TextureFixture& t, std::uint32_t version) {
    ByteWriter s;
    s.u32(t.platform).u8(t.filter).u8(t.addressing).u16(0);
    s.field(t.name, 32).field(t.mask, 32);
    s.u32(t.rasterFormat).u32(t.d3dFormat).u16(t.width).u16(t.height);
    s.u8(t.depth)
        .u8(t.mipCount.value_or(static_cast<std::uint8_t>(t.levels.size())))
        .u8(4)
        .u8(t.compression);
    s.raw(t.palette);
    for (std::size_t i = 0; i < t.levels.size(); ++i) {
        // levelSizes may be shorter than levels; a missing or unset entry falls back to the
        // level's real length. Another size changes only the number, and the level's bytes still
        // follow in full.
        const auto stored = i < t.levelSizes.size() ? t.levelSizes[i] : std::nullopt;
        s.u32(stored.value_or(static_cast<std::uint32_t>(t.levels[i].size()))).raw(t.levels[i]);
    }
    return rwChunk(0x15, rwChunk(0x01, s.bytes(), version) + rwChunk(0x03, "", version), version);
}

std::string textureDictionary(const std::vector<TextureFixture>& textures, std::uint32_t version,
                              std::optional<std::uint32_t> count) {
    const std::uint32_t n = count.value_or(static_cast<std::uint32_t>(textures.size()));
    ByteWriter s;
    // From this version on, the four bytes of the count are split into a 16-bit count and a 16-bit
    // device number. The first texture decides the device; an empty dictionary gets 2.
    if (version >= 0x36000) {
        const std::uint32_t device = !textures.empty() && textures[0].platform == 8 ? 1 : 2;
        s.u16(n).u16(device);
    } else {
        s.u32(n);
    }
    std::string body = rwChunk(0x01, s.bytes(), version);
    for (const TextureFixture& t : textures)
        body += textureNative(t, version);
    body += rwChunk(0x03, "", version);
    return rwChunk(0x16, body, version);
}

// Names are String chunks here, so they are not cut to 32 bytes as in textureNative. The raster
// holds a zeroed 64-byte Struct and an empty one, with no pixel data.
std::string ps2TextureNative(std::string_view name, std::string_view mask, std::uint32_t version) {
    const std::string head = ByteWriter().u32(0x00325350).u32(0x1102).take();
    const std::string raster = rwChunk(
        0x01, rwChunk(0x01, std::string(64, '\0'), version) + rwChunk(0x01, "", version), version);
    return rwChunk(0x15,
                   rwChunk(0x01, head, version) + stringChunk(name, version) +
                       stringChunk(mask, version) + raster + rwChunk(0x03, "", version),
                   version);
}

// --- Models --------------------------------------------------------------------------------------

namespace {

std::string materialChunk(const MaterialFixture& m, std::uint32_t version) {
    ByteWriter s;
    s.u32(0).u8(m.colour[0]).u8(m.colour[1]).u8(m.colour[2]).u8(m.colour[3]).u32(0);
    // This flag must agree with the texture chunk added below, which depends on the same test.
    s.u32(m.texture.empty() ? 0 : 1);
    // Not the same limit as in geometryChunk, which writes its three floats only below 0x34000:
    // kGta3Version has them in both places, the two later versions only here.
    if (version > 0x30400) s.f32(1).f32(1).f32(1);
    std::string body = rwChunk(0x01, s.bytes(), version);
    // The mask's String is written even when the mask is empty, as four zero bytes.
    if (!m.texture.empty())
        body += rwChunk(0x06,
                        rwChunk(0x01, ByteWriter().u16(0x1106).u16(0).bytes(), version) +
                            stringChunk(m.texture, version) + stringChunk(m.mask, version) +
                            rwChunk(0x03, "", version),
                        version);
    body += rwChunk(0x03, "", version);
    return rwChunk(0x07, body, version);
}

} // namespace

// Writes a Struct of counts and vertex data, a material list and an empty extension. The stored
// counts alter only the header: the arrays are sized by the real `vertices` and `triangles`.
std::string geometryChunk(const GeometryFixture& g, std::uint32_t version) {
    ByteWriter s;
    s.u32(g.format)
        .u32(g.storedTriangles.value_or(g.triangles))
        .u32(g.storedVertices.value_or(g.vertices));
    s.u32(g.morphTargets);
    if (version < 0x34000) s.f32(1).f32(1).f32(1);
    // With this bit set the Struct ends here, without colours, UVs, triangles or morph targets.
    if ((g.format & 0x01000000) == 0) {
        const std::uint32_t v = g.vertices;
        if ((g.format & 0x08) != 0) s.zeros(std::size_t{v} * 4);
        // The UV set count comes from bits 16 to 23, or from the older flags when those are zero.
        // The default format 0x16 has only the 0x04 flag, so one set: 24 bytes for three vertices.
        std::uint32_t uv = g.format >> 16 & 0xFF;
        if (uv == 0) uv = (g.format & 0x80) != 0 ? 2 : (g.format & 0x04) != 0 ? 1 : 0;
        s.zeros(std::size_t{uv} * v * 8);
        // Corners are stored second, first, material index, third: triangle 0 of three vertices is
        // 1, 0, 0, 2. The modulo keeps corners within the vertices however many triangles are
        // asked for, and the zero test avoids dividing by zero.
        for (std::uint32_t t = 0; t < g.triangles; ++t)
            s.u16(v == 0 ? 0 : (t + 1) % v)
                .u16(v == 0 ? 0 : t % v)
                .u16(0)
                .u16(v == 0 ? 0 : (t + 2) % v);
        for (std::uint32_t m = 0; m < g.morphTargets; ++m) {
            // A sphere at the origin with radius 1, then whether positions and normals follow. The
            // normals flag and the zeros written below must test the same format bit, or the next
            // target would be read from the wrong place.
            s.f32(0).f32(0).f32(0).f32(1).u32(1).u32((g.format & 0x10) != 0 ? 1 : 0);
            for (std::uint32_t i = 0; i < v; ++i)
                s.f32(static_cast<float>(i)).f32(0).f32(0);
            if ((g.format & 0x10) != 0) s.zeros(std::size_t{v} * 12);
        }
    }
    std::vector<std::int32_t> indices = g.materialIndices;
    // The count written is that of the indices, not of the materials, so a test can make the two
    // disagree; every material is written either way.
    if (indices.empty()) indices.assign(g.materials.size(), -1);
    ByteWriter ml;
    ml.u32(static_cast<std::uint32_t>(indices.size()));
    for (std::int32_t i : indices)
        ml.i32(i);
    std::string list = rwChunk(0x01, ml.bytes(), version);
    for (const MaterialFixture& m : g.materials)
        list += materialChunk(m, version);
    return rwChunk(0x0F,
                   rwChunk(0x01, s.bytes(), version) + rwChunk(0x08, list, version) +
                       rwChunk(0x03, "", version),
                   version);
}

// Order matters: header, frames, geometries, atomics, lights, extension. Atomics refer to frames
// and geometries by their position in the lists.
std::string clumpChunk(const ClumpFixture& c, std::uint32_t version) {
    ByteWriter head;
    head.u32(static_cast<std::uint32_t>(c.atomics.size()));
    // Older versions store the atomic count alone, so the number of lights appears only in later
    // headers, though the light chunks are written for all.
    if (version > 0x33000) head.u32(c.lights).u32(0);
    std::string body = rwChunk(0x01, head.bytes(), version);

    ByteWriter frames;
    frames.u32(c.storedFrames.value_or(static_cast<std::uint32_t>(c.frames.size())));
    for (const FrameFixture& f : c.frames) {
        // With the position, parent and last number below, each frame takes 56 bytes.
        frames.f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1); // no rotation
        frames.f32(0).f32(0).f32(0).i32(f.parent).u32(0);
    }
    std::string frameList = rwChunk(0x01, frames.bytes(), version);
    // Each frame gets an extension, empty when it has no name, because only the order ties an
    // extension to its frame.
    for (const FrameFixture& f : c.frames)
        frameList += rwChunk(
            0x03, f.name.empty() ? std::string() : rwChunk(0x0253F2FE, f.name, version), version);
    body += rwChunk(0x0E, frameList, version);

    if (!c.nestedGeometries) {
        std::string list =
            rwChunk(0x01, ByteWriter().u32(static_cast<std::uint32_t>(c.geometries.size())).bytes(),
                    version);
        for (const GeometryFixture& g : c.geometries)
            list += geometryChunk(g, version);
        body += rwChunk(0x1A, list, version);
    }
    for (const AtomicFixture& a : c.atomics) {
        std::string atomic;
        if (c.nestedGeometries) {
            // The geometry itself takes the place of its index, so this Struct is one number
            // shorter. A bad index throws from at() here, while the other branch writes any index
            // unchanged.
            atomic = rwChunk(0x01, ByteWriter().u32(a.frame).u32(a.flags).u32(0).bytes(), version) +
                     geometryChunk(c.geometries.at(a.geometry), version);
        } else {
            atomic =
                rwChunk(0x01, ByteWriter().u32(a.frame).u32(a.geometry).u32(a.flags).u32(0).bytes(),
                        version);
        }
        body += rwChunk(0x14, atomic + rwChunk(0x03, "", version), version);
    }
    for (unsigned i = 0; i < c.lights; ++i) {
        body += rwChunk(0x01, ByteWriter().u32(0).bytes(), version);
        body += rwChunk(0x12,
                        rwChunk(0x01, std::string(24, '\0'), version) + rwChunk(0x03, "", version),
                        version);
    }
    // The extension is written even without collision data, then with an empty body.
    body += rwChunk(0x03,
                    c.collision.empty() ? std::string() : rwChunk(0x0253F2FA, c.collision, version),
                    version);
    return rwChunk(0x10, body, version);
}

// --- Collision files -----------------------------------------------------------------------------

namespace {

void vec(ByteWriter& w, const V3& v) {
    w.f32(v.x).f32(v.y).f32(v.z);
}

// Fixed point in steps of 1/128, cut towards zero: 1.5 becomes 192. Coordinates must lie from -256
// to just under 256 to fit in 16 bits.
void packedVec(ByteWriter& w, const V3& v) {
    w.i16(static_cast<std::int32_t>(v.x * 128)).i16(static_cast<std::int32_t>(v.y * 128));
    w.i16(static_cast<std::int32_t>(v.z * 128));
}

} // namespace

// Version 1 writes counts and items in sequence with full floats; later versions write a fixed
// header with offsets into the data behind it. The size field leaves out its own four bytes and
// the four of the code.
std::string collisionModel(const ColModelFixture& m) {
    ByteWriter body; // what follows the code and the size
    body.field(m.name, 22).u16(m.modelId);
    if (m.version == 1) {
        body.f32(m.radius);
        vec(body, m.centre);
        vec(body, m.min);
        vec(body, m.max);
        body.u32(static_cast<std::uint32_t>(m.spheres.size()));
        // The radius comes before the centre here but after it in the later versions; the bounds
        // above differ in order in the same way.
        for (const auto& [centre, radius] : m.spheres) {
            body.f32(radius);
            vec(body, centre);
            body.u8(0).u8(0).u8(0).u8(0);
        }
        body.u32(0); // lines
        body.u32(static_cast<std::uint32_t>(m.boxes.size()));
        for (const auto& [lo, hi] : m.boxes) {
            vec(body, lo);
            vec(body, hi);
            body.u8(0).u8(0).u8(0).u8(0);
        }
        body.u32(static_cast<std::uint32_t>(m.vertices.size()));
        for (const V3& v : m.vertices)
            vec(body, v);
        body.u32(static_cast<std::uint32_t>(m.faces.size()));
        for (const auto& f : m.faces)
            body.u32(f[0]).u32(f[1]).u32(f[2]).u8(0).u8(0).u8(0).u8(0);
    } else {
        vec(body, m.min);
        vec(body, m.max);
        vec(body, m.centre);
        body.f32(m.radius);
        // The data, laid out first so that the header can give their offsets: each counted from
        // the model's start plus 4, that is from the size field.
        const std::size_t header = m.version == 2 ? 108 : m.version == 3 ? 120 : 124;
        ByteWriter data;
        // Reads the data's current length, so it must be called just before a block is appended.
        // The first block of a version 3 model is at 120 - 4 = 116. Empty blocks get offset 0
        // instead.
        auto here = [&] { return static_cast<std::uint32_t>(header + data.bytes().size() - 4); };
        const std::uint32_t offSpheres = m.spheres.empty() ? 0 : here();
        for (const auto& [centre, radius] : m.spheres) {
            vec(data, centre);
            data.f32(radius).u8(0).u8(0).u8(0).u8(0);
        }
        const std::uint32_t offBoxes = m.boxes.empty() ? 0 : here();
        for (const auto& [lo, hi] : m.boxes) {
            vec(data, lo);
            vec(data, hi);
            data.u8(0).u8(0).u8(0).u8(0);
        }
        const std::uint32_t offVertices = m.vertices.empty() ? 0 : here();
        for (const V3& v : m.vertices)
            packedVec(data, v);
        // Packed vertices take six bytes, so an odd number of them leaves the data two bytes off:
        // three vertices are padded from 18 to 20. Aligned data gets no padding.
        data.zeros((4 - data.bytes().size() % 4) % 4);
        // The groups have no offset in the header. Their count comes last, directly before the
        // faces, so it is found at four bytes before offFaces and the groups before that.
        if (m.faceGroups > 0) {
            data.zeros(std::size_t{m.faceGroups} * 28);
            data.u32(m.faceGroups);
        }
        const std::uint32_t offFaces = m.faces.empty() ? 0 : here();
        for (const auto& f : m.faces)
            data.u16(f[0]).u16(f[1]).u16(f[2]).u8(0).u8(255);
        std::uint32_t offShadowVertices = 0, offShadowFaces = 0;
        // The shadow mesh has its own vertices, and its faces index those, not the main ones.
        if (m.version >= 3) {
            offShadowVertices = m.shadowVertices.empty() ? 0 : here();
            for (const V3& v : m.shadowVertices)
                packedVec(data, v);
            data.zeros((4 - data.bytes().size() % 4) % 4);
            offShadowFaces = m.shadowFaces.empty() ? 0 : here();
            for (const auto& f : m.shadowFaces)
                data.u16(f[0]).u16(f[1]).u16(f[2]).u8(0).u8(255);
        }
        std::uint32_t flags = 0;
        // Vertices alone do not set bit 2. One sphere and two face groups give 2 | 8 = 10.
        if (!m.spheres.empty() || !m.boxes.empty() || !m.faces.empty()) flags |= 2;
        if (m.faceGroups > 0) flags |= 8;
        if (!m.shadowFaces.empty()) flags |= 16;
        // There is no vertex count in this header; only the number of spheres, boxes and faces is
        // stored.
        body.u16(static_cast<std::uint32_t>(m.spheres.size()))
            .u16(static_cast<std::uint32_t>(m.boxes.size()));
        body.u16(static_cast<std::uint32_t>(m.faces.size())).u8(0).u8(0).u32(flags);
        body.u32(offSpheres).u32(offBoxes).u32(0).u32(offVertices).u32(offFaces).u32(0);
        if (m.version >= 3)
            body.u32(static_cast<std::uint32_t>(m.shadowFaces.size()))
                .u32(offShadowVertices)
                .u32(offShadowFaces);
        if (m.version >= 4) body.u32(0);
        body.raw(data.bytes());
    }
    // Indexed by the version number, with anything above 4 held at the last code.
    static const char* codes[] = {"COLL", "COLL", "COL2", "COL3", "COL4"};
    ByteWriter out;
    out.raw(codes[std::min(m.version, 4u)]);
    out.u32(m.storedSize.value_or(static_cast<std::uint32_t>(body.bytes().size())));
    return out.raw(body.bytes()).take();
}

} // namespace korvex::test
