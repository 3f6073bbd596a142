#pragma once
// RenderWare binary streams, as the three games write their texture dictionaries and models.
//
// A stream is a run of chunks. Each chunk is a 12-byte header (type, size of the body, library ID
// stamp), all little-endian 32-bit, followed by its body; a body holds data or further chunks.
// The stamp says which RenderWare wrote the chunk, and from that version the game follows.

#include "formats/bytes.h"
#include "formats/problem.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::formats {

namespace chunk {
inline constexpr std::uint32_t kStruct = 0x01;
inline constexpr std::uint32_t kString = 0x02;
inline constexpr std::uint32_t kExtension = 0x03;
inline constexpr std::uint32_t kCamera = 0x05;
inline constexpr std::uint32_t kTexture = 0x06;
inline constexpr std::uint32_t kMaterial = 0x07;
inline constexpr std::uint32_t kMaterialList = 0x08;
inline constexpr std::uint32_t kFrameList = 0x0E;
inline constexpr std::uint32_t kGeometry = 0x0F;
inline constexpr std::uint32_t kClump = 0x10;
inline constexpr std::uint32_t kLight = 0x12;
inline constexpr std::uint32_t kAtomic = 0x14;
inline constexpr std::uint32_t kTextureNative = 0x15;
inline constexpr std::uint32_t kTextureDictionary = 0x16;
inline constexpr std::uint32_t kGeometryList = 0x1A;
inline constexpr std::uint32_t kUvAnimationDictionary = 0x2B;
inline constexpr std::uint32_t kCollisionModel = 0x0253F2FA; // Rockstar's: a .col inside a model
inline constexpr std::uint32_t kNodeName = 0x0253F2FE;       // Rockstar's: a frame's name
} // namespace chunk

inline constexpr std::size_t kChunkHeaderSize = 12;

// A library version, 0xVJNBB: 3.6.0.3 is 0x36003.
struct Version {
    std::uint32_t stamp = 0;  // as stored
    std::uint32_t number = 0; // the version
    std::uint32_t build = 0;  // the build number (0 in the stamps of before 3.2, which have none)

    friend bool operator==(const Version&, const Version&) = default;
};

// From 3.2 on the stamp packs the version less 0x30000 and a 16-bit build; before, it is the
// version shifted right by 8 (3.1.0.0 is 0x310), told apart by its upper 16 bits being zero.
Version decodeStamp(std::uint32_t stamp);
// "3.6.0.3".
std::string versionText(std::uint32_t number);

enum class Game : std::uint8_t { Unknown, Gta3, Gta3OrViceCity, ViceCity, SanAndreas };

// The versions each game's files carry (GTA III: PS2 3.1.0.0, PC 3.1-3.3; Vice City: PS2 3.3.0.2,
// PC 3.4.0.3; both on the Xbox 3.5.0.0; San Andreas 3.6.0.3 on every platform), as ranges.
struct GameRange {
    std::uint32_t first; // version numbers, inclusive
    std::uint32_t last;
    Game game;
};
inline constexpr std::array<GameRange, 5> kGameRanges{{
    {0x30000, 0x33001, Game::Gta3},
    {0x33002, 0x33002, Game::Gta3OrViceCity}, // GTA III on the PC, Vice City on the PS2
    {0x33003, 0x34005, Game::ViceCity},
    {0x35000, 0x35000, Game::Gta3OrViceCity}, // both on the Xbox
    {0x36000, 0x36003, Game::SanAndreas},
}};
Game gameOf(std::uint32_t versionNumber);
// Stable names for JSON: "gta3", "gta3-or-vc", "vc", "sa", "unknown".
std::string_view gameName(Game game);

// One chunk: its header, and its body as far as the bytes hold it.
struct Chunk {
    std::uint32_t type = 0;
    std::uint32_t size = 0; // as stored
    Version version;
    std::uint64_t offset = 0; // where its header lies, in the bytes read
    Bytes body;               // `size` bytes, or fewer when the stored size runs past the end
    unsigned depth = 0;       // 0 for a chunk at the top of the file
    bool cut = false;         // the body was cut short: the stored size ran past the end
};

// The chunks that follow each other in a stretch of bytes: the file, or a chunk's body. A chunk
// whose size runs past the end of the stretch is handed out cut to what is there, with a problem
// noted, and is the last; a stretch that ends inside a chunk header notes a truncation.
class ChunkList {
public:
    ChunkList(Bytes bytes, std::uint64_t base, unsigned depth, Problems& problems,
              Part part = Part::Chunk);
    // The chunks inside `parent`'s body; none (and a problem) past kMaxDepth.
    static ChunkList inside(const Chunk& parent, Problems& problems, Part part = Part::Chunk);

    // The next chunk; false when none is left.
    bool next(Chunk& chunk);
    // Whether the bytes left are too few for another chunk header (none, or trailing bytes).
    std::size_t remaining() const { return cursor_.remaining(); }

private:
    Cursor cursor_;
    unsigned depth_;
    Problems& problems_;
    Part part_;
    bool done_ = false;
};

// Whether the bytes begin with a chunk of this type whose stamp holds a RenderWare 3 version:
// how a texture dictionary or a model is told by its content.
bool startsWithChunk(Bytes bytes, std::uint32_t type);

// A String chunk's text: up to its first zero byte, at most kMaxNameBytes.
std::string stringChunkText(const Chunk& string);

} // namespace korvex::formats
