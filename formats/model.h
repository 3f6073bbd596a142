#pragma once
// Models (.dff): one or more Clump chunks (San Andreas' may be preceded by a UV animation
// dictionary). A Clump holds
//   Struct: i32 atomics, and after 3.3.0.0 i32 lights, i32 cameras;
//   Frame List: Struct (u32 count, then per frame a 3x3 matrix, a position, i32 parent, u32
//     flags: 56 bytes), then an Extension per frame, whose Node Name chunk is the frame's name
//     (its bytes, no terminator);
//   Geometry List: Struct (u32 count), then the Geometry chunks. A Geometry's Struct: u32 format
//     (0x08 prelit, 0x04 one UV set, 0x80 two, bits 16-23 the UV set count, 0x01000000 native),
//     i32 triangles, i32 vertices, i32 morph targets; before 3.4 three floats of lighting; unless
//     native, the prelit colours, UV sets and triangles (8 bytes each), then per morph target a
//     bounding sphere, has-vertices, has-normals and those arrays (12 bytes a vertex). Then a
//     Material List: Struct (u32 count, then an i32 per material: -1 for a new one, or the index
//     of an earlier one it repeats), then a Material chunk per new one: Struct (u32 flags, RGBA
//     colour, u32 unused, u32 textured, after 3.0.4 three floats), and when textured a Texture
//     chunk: Struct (filter, addressing), String (the texture's name), String (the mask's);
//   the Atomics: Struct (u32 frame, u32 geometry, u32 flags, u32 unused); before 3.0.4 the
//     geometry is a child of its atomic instead;
//   pairs of Struct and Light, Struct and Camera;
//   an Extension, where San Andreas' vehicles keep their collision (a .col in a chunk).

#include "formats/bytes.h"
#include "formats/collision.h"
#include "formats/problem.h"
#include "formats/renderware.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::formats {

struct Frame {
    std::string name;         // from its Node Name, empty when it has none
    std::int32_t parent = -1; // index of its parent frame, -1 for a root
};

struct Material {
    std::array<std::uint8_t, 4> colour{}; // R G B A
    bool textured = false;
    std::string texture; // bytes in no declared code page, as stored
    std::string mask;
};

struct Geometry {
    std::uint64_t offset = 0; // of its Geometry chunk
    std::uint32_t format = 0;
    std::uint32_t triangles = 0;
    std::uint32_t vertices = 0;
    std::uint32_t morphTargets = 0;
    std::uint32_t uvSets = 0;
    bool native = false; // the data are in a platform's own layout (PS2, Xbox), not read
    std::vector<Material> materials;  // as stored: each new material once
    // Per material list entry, the index into `materials`. (Not "slots": Qt defines that word
    // away, and the window reads models too.)
    std::vector<std::uint32_t> materialSlots;
};

struct Atomic {
    std::uint32_t frame = 0;
    std::uint32_t geometry = 0;
    std::uint32_t flags = 0;
};

struct Clump {
    std::uint64_t offset = 0;
    Version version;
    std::uint32_t declaredAtomics = 0;
    std::vector<Frame> frames;
    std::vector<Geometry> geometries;
    std::vector<Atomic> atomics;
    std::uint32_t lights = 0;
    std::uint32_t cameras = 0;
    std::optional<CollisionFile> collision; // embedded in its extension
};

struct Model {
    Version version; // of the first clump
    std::vector<Clump> clumps;
    Problems problems;

    // Every texture its materials name, once each (A-Z folded as the games look textures up),
    // in the order they are first named; the spelling is the first one's.
    std::vector<std::string> textureNames() const;
};

// nullopt when the bytes do not start with a Clump (or a UV animation dictionary) of RenderWare 3.
std::optional<Model> readModel(Bytes bytes);

} // namespace korvex::formats
