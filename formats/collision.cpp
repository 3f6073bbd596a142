/*
 * Reads collision models that lie back to back and keeps their names, bounds and element counts;
 * the elements themselves are measured, not decoded. readCollisions cuts out the bytes of one
 * model, fills the fields that sit at fixed places, and passes the rest to a ModelReader that
 * writes into the same CollisionModel. A count is stored once its list is found to fit in the
 * model, with the line count of versions 2 and 3 as the exception. Damage goes both to the file's
 * problem list and to the model, and what was read before it is kept.
 */
#include "formats/collision.h"

#include <algorithm>

namespace korvex::formats {

namespace {

constexpr std::size_t kCommonHeader = 72; // code, size, name, id, bounds
constexpr std::size_t kNameField = 22;

unsigned versionOf(const std::uint8_t* p) {
    if (p[0] != 'C' || p[1] != 'O' || p[2] != 'L') return 0;
    switch (p[3]) {
    case 'L':
        return 1;
    case '2':
        return 2;
    case '3':
        return 3;
    case '4':
        return 4;
    default:
        return 0;
    }
}

Vec3 vec3(const std::uint8_t* p) {
    return {leFloat(p), leFloat(p + 4), leFloat(p + 8)};
}

// Holds references to the caller's model and problem list, so both must stay in place while it is
// used; readCollisions moves the model away after the last call.
class ModelReader {
public:
    ModelReader(Bytes m, std::uint64_t at, CollisionModel& c, Problems& problems)
        : m_(m), at_(at), c_(c), problems_(problems) {}

    // `offset` counts from the model's start and at_ turns it into a file position. The model
    // keeps its first problem, so a size past the end, noted up front, is not replaced by what
    // follows from it.
    void note(Fault fault, Part part, std::uint64_t offset, std::uint64_t value) {
        const Problem p{fault, part, at_ + offset, value};
        problems_.note(p);
        if (!c_.problem) c_.problem = p;
    }

    // The highest vertex index the faces use, plus one; 0 without faces.
    template <unsigned IndexBytes, unsigned Stride> std::uint32_t vertexCount(Bytes faces) const {
        std::uint32_t highest = 0;
        // Tells no faces from faces that use index 0 alone: highest is 0 in both, yet the answers
        // are 0 and 1. Faces (0,1,2) and (2,3,0) give 3 + 1 = 4.
        bool any = false;
        for (std::size_t f = 0; f + Stride <= faces.size(); f += Stride)
            for (unsigned k = 0; k < 3; ++k) {
                const std::uint8_t* p = faces.data() + f + k * IndexBytes;
                const std::uint32_t index = IndexBytes == 2 ? le16(p) : le32(p);
                highest = std::max(highest, index);
                any = true;
            }
        return any ? highest + 1 : 0;
    }

    void version1() {
        Cursor cur(m_, at_);
        cur.skip(kCommonHeader);
        const struct {
            Part part;
            std::uint32_t elementSize;
            std::uint32_t* count;
        } lists[] = {{Part::Spheres, 20, &c_.spheres},
                     {Part::Lines, 24, &c_.lines},
                     {Part::Boxes, 28, &c_.boxes},
                     {Part::Vertices, 12, &c_.vertices},
                     {Part::Faces, 16, &c_.faces}};
        // These lists have no offsets: the place of each follows from the length of those before
        // it, so the first one that does not fit ends the reading and the later counts stay 0.
        for (const auto& list : lists) {
            const std::uint64_t at = cur.position();
            std::uint32_t n = 0;
            if (!cur.u32(n)) return note(Fault::Truncated, list.part, at, 0);
            Bytes elements;
            if (!cur.holds(n, list.elementSize) ||
                !cur.take(std::uint64_t{n} * list.elementSize, elements))
                return note(Fault::CountPastEnd, list.part, at, n);
            *list.count = n;
            // Faces come last, so the vertex count is known by now. With 4 vertices and a highest
            // index of 4, used is 5 and index 4 is noted; the face count stays.
            if (list.part == Part::Faces && n > 0) {
                const std::uint32_t used = vertexCount<4, 16>(elements);
                if (used > c_.vertices) note(Fault::BadValue, Part::Faces, at, used - 1);
            }
        }
    }

    // Where `count` elements of `size` bytes lie for an offset counted from the model's start
    // plus 4; nothing (and a problem) when they are not all inside the model.
    std::optional<Bytes> list(std::uint32_t offset, std::uint64_t count, std::uint32_t size,
                              Part part) {
        if (count == 0) return Bytes();
        const std::uint64_t start = std::uint64_t{offset} + 4;
        // The first test keeps the subtraction from wrapping, and dividing avoids a product that
        // could overflow. In a model of 200 bytes, offset 116 gives start 120 and 80 bytes left: 4
        // spheres of 20 bytes fit, 5 do not.
        if (start > m_.size() || count > (m_.size() - start) / size) {
            note(Fault::CountPastEnd, part, std::min<std::uint64_t>(start, m_.size()), count);
            return std::nullopt;
        }
        return m_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count * size));
    }

    void later(unsigned version) {
        const std::size_t header = version == 2 ? 108 : version == 3 ? 120 : 124;
        if (m_.size() < header) return note(Fault::Truncated, Part::CollisionModel, 0, m_.size());
        const std::uint8_t* h = m_.data();
        const std::uint32_t spheres = le16(h + 72), boxes = le16(h + 74), faces = le16(h + 76);
        c_.lines = h[78];
        c_.flags = le32(h + 80);
        const std::uint32_t offSpheres = le32(h + 84), offBoxes = le32(h + 88),
                            offVertices = le32(h + 96), offFaces = le32(h + 100);
        // Lists are found by offset, so spheres or boxes that do not fit leave the others
        // readable; the vertices do depend on the faces, whose indices give their count.
        if (list(offSpheres, spheres, 20, Part::Spheres)) c_.spheres = spheres;
        if (list(offBoxes, boxes, 28, Part::Boxes)) c_.boxes = boxes;
        if (auto f = list(offFaces, faces, 8, Part::Faces)) {
            c_.faces = faces;
            const std::uint32_t vertices = vertexCount<2, 8>(*f);
            if (list(offVertices, vertices, 6, Part::Vertices)) c_.vertices = vertices;
            if ((c_.flags & 8) != 0 && faces > 0) groups(offFaces, header);
        }
        if (version >= 3) {
            const std::uint32_t shadowFaces = le32(h + 108), offShadowVertices = le32(h + 112),
                                offShadowFaces = le32(h + 116);
            if (auto f = list(offShadowFaces, shadowFaces, 8, Part::ShadowMesh)) {
                c_.shadowFaces = shadowFaces;
                const std::uint32_t vertices = vertexCount<2, 8>(*f);
                if (list(offShadowVertices, vertices, 6, Part::ShadowMesh))
                    c_.shadowVertices = vertices;
            }
        }
    }

    // The face groups: their count in the 4 bytes before the faces, themselves before that.
    void groups(std::uint32_t offFaces, std::size_t header) {
        const std::uint64_t countAt = offFaces; // the faces start at offFaces + 4
        if (countAt < header || countAt + 4 > m_.size())
            return note(Fault::Truncated, Part::FaceGroups,
                        std::min<std::uint64_t>(countAt, m_.size()), 0);
        const std::uint32_t n = le32(m_.data() + countAt);
        // Groups lie between the header and their count. In version 3 with the count at 180, (180
        // - 120) / 28 leaves room for 2.
        if (n > (countAt - header) / 28)
            return note(Fault::CountPastEnd, Part::FaceGroups, countAt, n);
        c_.faceGroups = n;
    }

private:
    Bytes m_;
    std::uint64_t at_;
    CollisionModel& c_;
    Problems& problems_;
};

} // namespace

bool startsWithCollision(Bytes bytes) {
    return bytes.size() >= 8 && versionOf(bytes.data()) != 0;
}

std::optional<CollisionFile> readCollisions(Bytes bytes, std::uint64_t base) {
    if (!startsWithCollision(bytes)) return std::nullopt;
    CollisionFile file;
    std::size_t pos = 0;
    // pos never passes the end, as a cut model returns below, and each round moves it by at least
    // 8. Zero padding has no known code and ends the loop.
    while (bytes.size() - pos >= 8 && versionOf(bytes.data() + pos) != 0) {
        CollisionModel c;
        c.offset = base + pos;
        c.version = versionOf(bytes.data() + pos);
        c.size = le32(bytes.data() + pos + 4);
        // In 64 bits, since a stored size near the 32-bit limit would wrap when 8 is added.
        const std::uint64_t total = std::uint64_t{c.size} + 8;
        const std::size_t available = bytes.size() - pos;
        const bool cut = total > available;
        const Bytes m = bytes.subspan(pos, cut ? available : static_cast<std::size_t>(total));
        ModelReader reader(m, c.offset, c, file.problems);
        if (cut) reader.note(Fault::SizePastEnd, Part::CollisionModel, 0, c.size);
        if (m.size() < kCommonHeader) {
            reader.note(Fault::Truncated, Part::CollisionModel, 0, m.size());
            file.models.push_back(std::move(c));
            return file;
        }
        c.name = cString(m.subspan(8, kNameField), kNameField);
        c.modelId = le16(m.data() + 30);
        const std::uint8_t* b = m.data() + 32;
        if (c.version == 1) {
            c.bounds.radius = leFloat(b);
            c.bounds.centre = vec3(b + 4);
            c.bounds.min = vec3(b + 16);
            c.bounds.max = vec3(b + 28);
            reader.version1();
        } else {
            c.bounds.min = vec3(b);
            c.bounds.max = vec3(b + 12);
            c.bounds.centre = vec3(b + 24);
            c.bounds.radius = leFloat(b + 36);
            if (c.version == 4) {
                // Known by its code and name; what follows its header is not read.
                if (!c.problem)
                    c.problem = Problem{Fault::Unsupported, Part::CollisionModel, c.offset, 4};
            } else {
                reader.later(c.version);
            }
        }
        file.models.push_back(std::move(c));
        // A cut model took what was left, so trailingBytes stays 0.
        if (cut) return file;
        pos += static_cast<std::size_t>(total);
    }
    file.trailingBytes = bytes.size() - pos;
    return file;
}

} // namespace korvex::formats
