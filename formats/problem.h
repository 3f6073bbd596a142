#pragma once
// What a reader found wrong, and the bounds it keeps to whatever the bytes say.
//
// A reader never stops at the first oddity when the rest can still be read: it notes a problem
// and goes on with what the sizes let it reach, so that a damaged file still shows what is sound
// in it. A problem names the fault, the part of the file it lies in and where (the byte position
// in the bytes read), and for counts and sizes the number the file claimed.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvex::formats {

// The caps. Nothing the bytes say makes a reader allocate past what the bytes themselves hold,
// with these limits on what is made from them.
inline constexpr std::uint32_t kMaxSide = 8192; // a texture's width and height
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{kMaxSide} * kMaxSide * 4;
inline constexpr unsigned kMaxDepth = 12;         // chunks inside chunks that a reader enters
inline constexpr std::size_t kMaxNameBytes = 255; // a name or string kept from the file
inline constexpr std::size_t kMaxProblems = 32;   // noted per file; further ones are only counted

enum class Fault : std::uint8_t {
    Truncated,    // the bytes end inside it
    SizePastEnd,  // its size runs past the end of what holds it (its parent, or the file)
    CountPastEnd, // a count claims more elements than the bytes hold
    Missing,      // a part it must have is not there
    BadValue,     // a value that cannot be: an index past its list, a zero width, ...
    TooLarge,     // past the caps above
    TooDeep,      // chunks nested deeper than kMaxDepth
    Unsupported,  // read as far as known, but not decoded (another platform, a later version)
};

enum class Part : std::uint8_t {
    Chunk,
    TextureDictionary,
    TextureNative,
    Palette,
    MipLevel,
    Clump,
    FrameList,
    Frame,
    GeometryList,
    Geometry,
    MaterialList,
    Material,
    Texture,
    String,
    Atomic,
    Extension,
    CollisionModel,
    Spheres,
    Boxes,
    Lines,
    Vertices,
    Faces,
    FaceGroups,
    ShadowMesh,
};

struct Problem {
    Fault fault;
    Part part;
    std::uint64_t offset = 0; // the byte position, in the bytes read, of what is wrong
    std::uint64_t value = 0;  // the claimed count or size, the value that cannot be, or 0

    friend bool operator==(const Problem&, const Problem&) = default;
};

// Stable names, for JSON and messages: "truncated", "size-past-end", ...; "texture-native", ...
std::string_view faultName(Fault fault);
std::string_view partName(Part part);

// The problems of one file, at most kMaxProblems of them kept; `more` counts the rest.
struct Problems {
    std::vector<Problem> list;
    std::uint64_t more = 0;

    void note(const Problem& p) {
        if (list.size() < kMaxProblems)
            list.push_back(p);
        else
            ++more;
    }
    bool empty() const { return list.empty(); }
};

} // namespace korvex::formats
