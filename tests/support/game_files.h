#pragma once
// Builds the games' file kinds byte by byte, to their layouts' rules, for the readers' tests, the
// fuzz seeds and the benchmarks: RenderWare chunks, texture dictionaries, models and collision
// files. The numbers here are written down from the layouts themselves, not taken from the
// readers, so that a reader's mistake does not hide behind the same mistake in its fixture.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

// Little-endian numbers appended to a string of bytes.
class ByteWriter {
public:
    ByteWriter& u8(std::uint32_t v);
    ByteWriter& u16(std::uint32_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& i16(std::int32_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& f32(float v);
    ByteWriter& raw(std::string_view bytes);
    ByteWriter& zeros(std::size_t n);
    // The text, then zeros up to n bytes (cut to n when longer).
    ByteWriter& field(std::string_view text, std::size_t n);

    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Versions as the games' files carry them.
inline constexpr std::uint32_t kGta3Version = 0x31001;     // GTA III PC: 3.1.0.1
inline constexpr std::uint32_t kViceCityVersion = 0x34003; // Vice City PC: 3.4.0.3
inline constexpr std::uint32_t kSanAndreasVersion = 0x36003;

// The library ID stamp of a version (build 0xFFFF, as the games' files have it; build 0 below 3.2
// gives the old stamp, without one).
std::uint32_t stamp(std::uint32_t version, std::uint32_t build = 0xFFFF);

// A chunk: type, size, stamp, body. `storedSize` writes another size than the body's.
std::string rwChunk(std::uint32_t type, std::string_view body,
                    std::uint32_t version = kSanAndreasVersion,
                    std::optional<std::uint32_t> storedSize = std::nullopt);
std::string stringChunk(std::string_view text, std::uint32_t version = kSanAndreasVersion);

// --- Texture dictionaries ------------------------------------------------------------------------

using Rgba = std::array<std::uint8_t, 4>;

// The pixel formats a fixture texture can be written in.
enum class TexFormat {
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
    Rgb888
};

struct TextureFixture {
    std::string name;
    std::string mask;
    std::uint32_t platform = 9; // 8: Direct3D 8 (GTA III, Vice City), 9: Direct3D 9 (San Andreas)
    std::uint32_t rasterFormat = 0;
    std::uint32_t d3dFormat = 0; // or, for Direct3D 8, has-alpha
    std::uint8_t depth = 0;
    std::uint8_t compression = 0; // Direct3D 8's DXT number; Direct3D 9's flags
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t filter = 2;
    std::uint8_t addressing = 0x11;
    std::string palette;                  // its bytes, written after the header
    std::vector<std::string> levels;      // each level's bytes, written after its size
    std::optional<std::uint8_t> mipCount; // written instead of levels.size()
    std::vector<std::optional<std::uint32_t>> levelSizes; // written instead of a level's length
};

// The header fields of a texture of this format on this platform, and its levels: each level a
// solid colour (colours[i] for level i, the last repeated), which every format holds exactly when
// the colour is one of its own. Palette textures use palette index 1 for every pixel.
TextureFixture solidTexture(std::string name, TexFormat format, std::uint32_t platform,
                            std::uint32_t width, std::uint32_t height, unsigned levels,
                            const std::vector<Rgba>& colours);

std::string textureNative(const TextureFixture& t, std::uint32_t version = kSanAndreasVersion);
// A dictionary of these textures; `count` writes another texture count.
std::string textureDictionary(const std::vector<TextureFixture>& textures,
                              std::uint32_t version = kSanAndreasVersion,
                              std::optional<std::uint32_t> count = std::nullopt);
// A PS2 texture native: its Struct of platform and filter, its names as Strings, a raster Struct.
std::string ps2TextureNative(std::string_view name, std::string_view mask,
                             std::uint32_t version = kSanAndreasVersion);

// One DXT1 block of two colours (565) and 2-bit indices (row by row, pixel 0 in the low bits);
// a DXT3 block: 4-bit alphas then a colour block; a DXT5 block: two alphas, 3-bit indices, then a
// colour block.
std::string dxt1Block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices);
std::string dxt3Block(std::uint64_t alphas, std::uint16_t c0, std::uint16_t c1,
                      std::uint32_t indices);
std::string dxt5Block(std::uint8_t a0, std::uint8_t a1, std::uint64_t alphaIndices,
                      std::uint16_t c0, std::uint16_t c1, std::uint32_t indices);

// --- Models --------------------------------------------------------------------------------------

struct FrameFixture {
    std::string name; // no Node Name when empty
    std::int32_t parent = -1;
};

struct MaterialFixture {
    std::string texture; // untextured when empty
    std::string mask;
    Rgba colour{255, 255, 255, 255};
};

struct GeometryFixture {
    std::uint32_t format = 0x02 | 0x04 | 0x10; // positions, one UV set, normals
    std::uint32_t vertices = 3;
    std::uint32_t triangles = 1;
    std::uint32_t morphTargets = 1;
    std::vector<MaterialFixture> materials;
    std::vector<std::int32_t> materialIndices;    // -1 for each material when empty
    std::optional<std::uint32_t> storedVertices;  // written instead of `vertices`
    std::optional<std::uint32_t> storedTriangles; // written instead of `triangles`
};

struct AtomicFixture {
    std::uint32_t frame = 0;
    std::uint32_t geometry = 0;
    std::uint32_t flags = 5;
};

struct ClumpFixture {
    std::vector<FrameFixture> frames;
    std::vector<GeometryFixture> geometries;
    std::vector<AtomicFixture> atomics;
    unsigned lights = 0;
    std::string collision;         // a .col's bytes, kept in the clump's extension when not empty
    bool nestedGeometries = false; // before 3.0.4: each atomic holds its geometry
    std::optional<std::uint32_t> storedFrames; // written instead of frames.size()
};

std::string clumpChunk(const ClumpFixture& clump, std::uint32_t version = kSanAndreasVersion);
std::string geometryChunk(const GeometryFixture& g, std::uint32_t version = kSanAndreasVersion);

// --- Collision files -----------------------------------------------------------------------------

struct V3 {
    float x = 0, y = 0, z = 0;
};

struct ColModelFixture {
    unsigned version = 3; // 1 to 4
    std::string name;
    std::uint16_t modelId = 0;
    V3 min{-1, -1, -1}, max{1, 1, 1}, centre{0, 0, 0};
    float radius = 2;
    std::vector<std::pair<V3, float>> spheres; // centre, radius
    std::vector<std::pair<V3, V3>> boxes;      // min, max
    std::vector<V3> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    unsigned faceGroups = 0;        // versions 2 and 3
    std::vector<V3> shadowVertices; // version 3
    std::vector<std::array<std::uint32_t, 3>> shadowFaces;
    std::optional<std::uint32_t> storedSize; // written instead of the model's size
};

std::string collisionModel(const ColModelFixture& m);

} // namespace korvex::test
