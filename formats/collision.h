#pragma once
// Collision files (.col): collision models one after another, no file header. Each model starts
//   char[4] "COLL" (version 1: GTA III, Vice City), "COL2" (2: San Andreas on the PS2), "COL3" (3:
//           San Andreas on the PC and Xbox), "COL4" (4: read as far as its name, not decoded);
//   u32     the model's size, counted from after this field;
//   char[22] name; u16 model id;
//   bounds, 40 bytes: version 1 radius, centre, min, max; later min, max, centre, radius.
// Version 1 goes on with counted lists: u32 n and n spheres (radius, centre, surface: 20 bytes),
// u32 n and n lines (24 bytes), u32 n and n boxes (min, max, surface: 28), u32 n and n vertices
// (3 floats: 12), u32 n and n faces (3 u32 indices, surface: 16).
// Later versions give the counts first (u16 spheres, u16 boxes, u16 faces, u8 lines, u8 unused,
// u32 flags) and then the offsets of spheres (centre, radius, surface: 20), boxes (28), lines,
// vertices (3 int16, in 1/128: 6), faces (3 u16 indices, material, light: 8) and planes, each
// counted from the model's start plus 4; version 3 adds the shadow mesh's face count and the
// offsets of its vertices and faces (version 4 one more word). The vertex count is not stored:
// it is one more than the highest index the faces use. With flag 8 the face groups (28 bytes
// each) lie before the faces, their count in the 4 bytes right before the faces.

#include "formats/bytes.h"
#include "formats/problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::formats {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Bounds {
    Vec3 min, max, centre;
    float radius = 0;
};

struct CollisionModel {
    std::uint64_t offset = 0; // of its four-character code, in the bytes read
    std::uint32_t size = 0;   // as stored
    unsigned version = 0;     // 1 to 4
    std::string name;         // bytes in no declared code page, as stored
    std::uint16_t modelId = 0;
    Bounds bounds;
    std::uint32_t flags = 0; // versions 2 and later
    std::uint32_t spheres = 0;
    std::uint32_t boxes = 0;
    std::uint32_t lines = 0;
    std::uint32_t vertices = 0;
    std::uint32_t faces = 0;
    std::uint32_t faceGroups = 0;
    std::uint32_t shadowVertices = 0;
    std::uint32_t shadowFaces = 0;
    // Why it was read only in part: version 4, or damage (also noted in the file's problems).
    std::optional<Problem> problem;
};

struct CollisionFile {
    std::vector<CollisionModel> models;
    std::uint64_t trailingBytes = 0; // after the last model (an archive pads entries with zeros)
    Problems problems;
};

// nullopt when the bytes do not start with a collision model's four-character code. `base` is
// where the bytes lie in a larger file (a model's embedded collision), for the offsets.
std::optional<CollisionFile> readCollisions(Bytes bytes, std::uint64_t base = 0);

bool startsWithCollision(Bytes bytes);

} // namespace korvex::formats
