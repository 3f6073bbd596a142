/*
 * Reads a model into frames, geometries, materials, atomics and an embedded collision, as counts,
 * names and indices rather than vertex data. readModel walks the top-level chunks and gives each
 * clump to a Reader, whose methods follow the chunk tree downwards and keep what they could read.
 * Faults are noted in the one problem list in the Model, which the Reader holds by reference.
 * Within a clump the order of chunks matters, since an atomic's indices are checked against the
 * frames and geometries read so far. textureNames gathers its names from the finished clumps.
 */
#include "formats/model.h"

#include <algorithm>
#include <set>

namespace korvex::formats {

namespace {

constexpr std::size_t kFrameSize = 56;
constexpr std::uint32_t kNative = 0x01000000;

class Reader {
public:
    explicit Reader(Problems& problems) : problems_(problems) {}

    Clump clump(const Chunk& c) {
        Clump clump;
        clump.offset = c.offset;
        clump.version = c.version;
        ChunkList children = ChunkList::inside(c, problems_, Part::Clump);
        Chunk st;
        // The count sits in a Struct that must be the first child; without it the clump is
        // returned with its offset and version alone.
        if (!children.next(st) || st.type != chunk::kStruct || st.body.size() < 4) {
            problems_.note({Fault::Missing, Part::Clump, c.offset, 0});
            return clump;
        }
        clump.declaredAtomics = le32(st.body.data());
        // The declared count must not size an allocation by itself: a body of 1600 bytes reserves
        // room for 100 atomics at most, whatever it claims. push_back still grows the list if more
        // turn up.
        clump.atomics.reserve(std::min<std::size_t>(clump.declaredAtomics, c.body.size() / 16));
        Chunk child;
        while (children.next(child)) {
            switch (child.type) {
            case chunk::kFrameList:
                frameList(child, clump);
                break;
            case chunk::kGeometryList:
                geometryList(child, clump);
                break;
            case chunk::kAtomic:
                atomic(child, clump);
                break;
            case chunk::kLight:
                ++clump.lights;
                break;
            case chunk::kCamera:
                ++clump.cameras;
                break;
            case chunk::kExtension:
                extension(child, clump);
                break;
            default:
                break; // the Structs before lights and cameras, and what else may be there
            }
        }
        if (clump.atomics.size() < clump.declaredAtomics)
            problems_.note({Fault::CountPastEnd, Part::Clump, st.offset, clump.declaredAtomics});
        return clump;
    }

private:
    // A list's first child, its struct, and the count the struct begins with, cut to the items of
    // itemSize bytes that follow it (noted when it promises more); false, noted, when the struct
    // is missing or too short for its count. `c` is left at the first item.
    bool countedStruct(const Chunk& list, ChunkList& children, Part part, std::size_t itemSize,
                       Cursor& c, std::uint32_t& n) {
        Chunk st;
        if (!children.next(st) || st.type != chunk::kStruct) {
            problems_.note({Fault::Missing, part, list.offset, 0});
            return false;
        }
        // The base is the file position of the Struct's body, so filePosition() can point a
        // problem at a single item.
        c = Cursor(st.body, st.offset + kChunkHeaderSize);
        if (!c.u32(n)) {
            problems_.note({Fault::Truncated, part, st.offset, 0});
            return false;
        }
        // A Struct with 112 bytes after a count of 5 holds two frames of 56: the 5 is noted and n
        // becomes 2. Callers can then reserve n and read n items without checking again.
        if (!c.holds(n, itemSize)) {
            problems_.note({Fault::CountPastEnd, part, st.offset, n});
            n = static_cast<std::uint32_t>(c.remaining() / itemSize);
        }
        return true;
    }

    void frameList(const Chunk& list, Clump& clump) {
        ChunkList children = ChunkList::inside(list, problems_, Part::FrameList);
        Cursor c{Bytes{}};
        std::uint32_t n = 0;
        if (!countedStruct(list, children, Part::FrameList, kFrameSize, c, n)) return;
        clump.frames.reserve(clump.frames.size() + n);
        // If the clump already has frames from an earlier list, the names must start at this
        // list's own first frame, not at frame 0.
        const std::size_t first = clump.frames.size();
        for (std::uint32_t i = 0; i < n; ++i) {
            Frame f;
            c.skip(48);
            c.i32(f.parent);
            c.skip(4);
            clump.frames.push_back(std::move(f));
        }
        // One Extension per frame, in order; a frame's name is its Node Name's bytes.
        std::size_t i = first;
        Chunk ext;
        while (children.next(ext)) {
            if (ext.type != chunk::kExtension) continue;
            if (i >= clump.frames.size()) break;
            ChunkList plugins = ChunkList::inside(ext, problems_, Part::Extension);
            Chunk plugin;
            while (plugins.next(plugin))
                if (plugin.type == chunk::kNodeName)
                    clump.frames[i].name = cString(plugin.body, kMaxNameBytes);
            // Counted even when the Extension held no name, or the later names would shift to the
            // wrong frames.
            ++i;
        }
    }

    void geometryList(const Chunk& list, Clump& clump) {
        ChunkList children = ChunkList::inside(list, problems_, Part::GeometryList);
        Chunk st;
        if (!children.next(st) || st.type != chunk::kStruct || st.body.size() < 4)
            return problems_.note({Fault::Missing, Part::GeometryList, list.offset, 0});
        const std::uint32_t declared = le32(st.body.data());
        clump.geometries.reserve(
            std::min<std::size_t>(declared, list.body.size() / kChunkHeaderSize));
        std::uint32_t found = 0;
        Chunk g;
        while (children.next(g))
            if (g.type == chunk::kGeometry) {
                // A damaged geometry is added too, so that the indices in the atomics keep
                // pointing at the right ones.
                clump.geometries.push_back(geometry(g));
                ++found;
            }
        if (found < declared)
            problems_.note({Fault::CountPastEnd, Part::GeometryList, st.offset, declared});
    }

    Geometry geometry(const Chunk& g) {
        Geometry geo;
        geo.offset = g.offset;
        ChunkList children = ChunkList::inside(g, problems_, Part::Geometry);
        Chunk st;
        if (!children.next(st) || st.type != chunk::kStruct) {
            problems_.note({Fault::Missing, Part::Geometry, g.offset, 0});
            return geo;
        }
        Cursor c(st.body, st.offset + kChunkHeaderSize);
        std::uint32_t triangles = 0, vertices = 0, morphTargets = 0;
        if (!c.u32(geo.format) || !c.u32(triangles) || !c.u32(vertices) || !c.u32(morphTargets)) {
            problems_.note({Fault::Truncated, Part::Geometry, st.offset, st.body.size()});
            return geo;
        }
        geo.triangles = triangles;
        geo.vertices = vertices;
        geo.morphTargets = morphTargets;
        geo.native = (geo.format & kNative) != 0;
        // Bits 16 to 23 give the number of sets; when they are 0, flag 0x80 means two and 0x04
        // one. Format 0x00020077 gives 2 from the byte, 0x00000074 gives 1 from the flag.
        geo.uvSets = geo.format >> 16 & 0xFF;
        if (geo.uvSets == 0)
            geo.uvSets = (geo.format & 0x80) != 0 ? 2 : (geo.format & 0x04) != 0 ? 1 : 0;
        if (!geo.native) checkGeometryData(c, geo, st.offset, st.version.number);

        Chunk child;
        while (children.next(child))
            if (child.type == chunk::kMaterialList) materialList(child, geo);
        return geo;
    }

    // The arrays the counts promise must be in the Struct; reading them is not needed.
    void checkGeometryData(Cursor& c, const Geometry& geo, std::uint64_t at,
                           std::uint32_t version) {
        const std::uint64_t v = geo.vertices;
        // Checks and moves on in one step, so the calls below must follow the order of the arrays
        // in the Struct. With 100 vertices, flag 0x08 and 2 UV sets, 400 and then 1600 bytes are
        // passed before the triangles.
        auto need = [&](std::uint64_t count, std::uint64_t size, std::uint64_t claimed) {
            if (c.holds(count, size) && c.skip(count * size)) return true;
            problems_.note({Fault::CountPastEnd, Part::Geometry, at, claimed});
            return false;
        };
        if (version < 0x34000 && !need(1, 12, 0)) return;
        if ((geo.format & 0x08) != 0 && !need(v, 4, v)) return;
        if (!need(std::uint64_t{geo.uvSets} * v, 8, v)) return;
        if (!need(geo.triangles, 8, geo.triangles)) return;
        // Each round takes at least 24 bytes, so a huge count stops at the Struct's end.
        for (std::uint32_t m = 0; m < geo.morphTargets; ++m) {
            std::uint32_t hasVertices = 0, hasNormals = 0;
            if (!c.skip(16) || !c.u32(hasVertices) || !c.u32(hasNormals))
                return problems_.note({Fault::CountPastEnd, Part::Geometry, at, geo.morphTargets});
            if (hasVertices != 0 && !need(v, 12, v)) return;
            if (hasNormals != 0 && !need(v, 12, v)) return;
        }
    }

    void materialList(const Chunk& list, Geometry& geo) {
        ChunkList children = ChunkList::inside(list, problems_, Part::MaterialList);
        Cursor c{Bytes{}};
        std::uint32_t n = 0;
        if (!countedStruct(list, children, Part::MaterialList, 4, c, n)) return;
        geo.materialSlots.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t at = c.filePosition();
            std::int32_t index = 0;
            c.i32(index);
            // -1 takes the next Material child; another index reuses the material of an earlier
            // slot. What is copied is that slot's value, not the index: -1, 0, -1, 2 reads two
            // materials and gives materialSlots 0, 0, 1, 1, since slot 2 holds material 1.
            if (index == -1) {
                Chunk m;
                bool found = false;
                while (!found && children.next(m))
                    found = m.type == chunk::kMaterial;
                if (!found) return problems_.note({Fault::Missing, Part::Material, list.offset, i});
                geo.materials.push_back(material(m));
                geo.materialSlots.push_back(static_cast<std::uint32_t>(geo.materials.size() - 1));
            } else if (index >= 0 && static_cast<std::uint32_t>(index) < geo.materialSlots.size()) {
                geo.materialSlots.push_back(geo.materialSlots[static_cast<std::size_t>(index)]);
            } else {
                problems_.note(
                    {Fault::BadValue, Part::MaterialList, at, static_cast<std::uint32_t>(index)});
            }
        }
    }

    Material material(const Chunk& m) {
        Material mat;
        ChunkList children = ChunkList::inside(m, problems_, Part::Material);
        Chunk st;
        if (!children.next(st) || st.type != chunk::kStruct || st.body.size() < 16) {
            problems_.note({Fault::Missing, Part::Material, m.offset, 0});
            return mat;
        }
        std::copy_n(st.body.data() + 4, 4, mat.colour.begin());
        mat.textured = le32(st.body.data() + 12) != 0;
        Chunk child;
        // An untextured material needs no look at its children; otherwise the first Texture is
        // read and ends the loop.
        while (mat.textured && children.next(child)) {
            if (child.type != chunk::kTexture) continue;
            ChunkList parts = ChunkList::inside(child, problems_, Part::Texture);
            Chunk part;
            int strings = 0;
            while (strings < 2 && parts.next(part))
                if (part.type == chunk::kString)
                    (strings++ == 0 ? mat.texture : mat.mask) = stringChunkText(part);
            if (strings == 0) problems_.note({Fault::Missing, Part::Texture, child.offset, 0});
            break;
        }
        return mat;
    }

    void atomic(const Chunk& a, Clump& clump) {
        ChunkList children = ChunkList::inside(a, problems_, Part::Atomic);
        Chunk st;
        if (!children.next(st) || st.type != chunk::kStruct || st.body.size() < 12)
            return problems_.note({Fault::Missing, Part::Atomic, a.offset, 0});
        Atomic atomic;
        atomic.frame = le32(st.body.data());
        // Before 3.0.4 the geometry is the atomic's child and the Struct has no index for it.
        std::optional<std::uint32_t> nested;
        Chunk child;
        while (children.next(child))
            if (child.type == chunk::kGeometry && !nested) {
                // The first nested geometry joins the clump's list, so that atomic.geometry is an
                // index into it in both layouts.
                clump.geometries.push_back(geometry(child));
                nested = static_cast<std::uint32_t>(clump.geometries.size() - 1);
            }
        // With a nested geometry the flags sit at byte 4, where the other layout has the geometry
        // index.
        if (nested) {
            atomic.geometry = *nested;
            atomic.flags = le32(st.body.data() + 4);
        } else {
            atomic.geometry = le32(st.body.data() + 4);
            atomic.flags = le32(st.body.data() + 8);
        }
        // The atomic is kept even with a bad index, so whoever uses it must compare its indices
        // with the lists first. One problem is noted at most, the frame's before the geometry's.
        if (atomic.frame >= clump.frames.size())
            problems_.note({Fault::BadValue, Part::Atomic, st.offset, atomic.frame});
        else if (atomic.geometry >= clump.geometries.size())
            problems_.note({Fault::BadValue, Part::Atomic, st.offset, atomic.geometry});
        clump.atomics.push_back(atomic);
    }

    void extension(const Chunk& ext, Clump& clump) {
        ChunkList plugins = ChunkList::inside(ext, problems_, Part::Extension);
        Chunk plugin;
        // The first collision that can be read is kept. Its base is the file position of the
        // plugin's body, so the offsets in its problems fit the model's list they are copied to.
        while (plugins.next(plugin))
            if (plugin.type == chunk::kCollisionModel && !clump.collision) {
                clump.collision = readCollisions(plugin.body, plugin.offset + kChunkHeaderSize);
                if (clump.collision)
                    for (const Problem& p : clump.collision->problems.list)
                        problems_.note(p);
            }
    }

    Problems& problems_;
};

bool startsModelChunk(Bytes bytes) {
    return startsWithChunk(bytes, chunk::kClump) ||
           startsWithChunk(bytes, chunk::kUvAnimationDictionary);
}

} // namespace

std::vector<std::string> Model::textureNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Clump& c : clumps)
        for (const Geometry& g : c.geometries)
            for (const Material& m : g.materials) {
                if (!m.textured || m.texture.empty()) continue;
                // Names that differ in ASCII case alone count as one: "Wall" then "WALL" gives
                // "Wall", the first spelling, in order of first use. Mask names are left out.
                std::string key = m.texture;
                for (char& ch : key)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                if (seen.insert(key).second) names.push_back(m.texture);
            }
    return names;
}

std::optional<Model> readModel(Bytes bytes) {
    if (!startsModelChunk(bytes)) return std::nullopt;
    Model model;
    // Keeps a reference to model.problems, so model must stay where it is until the loop is done.
    Reader reader(model.problems);
    // Clumps one after another; what follows the last (an archive pads entries with zeros) is
    // not read.
    std::size_t pos = 0;
    while (startsModelChunk(bytes.subspan(pos))) {
        // A fresh list for one chunk, with pos as its base so that offsets count from the start of
        // the bytes; startsModelChunk decides whether another follows.
        ChunkList one(bytes.subspan(pos), pos, 0, model.problems, Part::Clump);
        Chunk c;
        one.next(c);
        // Must come before the push_back, which ends the clumps.empty() that marks the first
        // clump; a UV animation dictionary does not set the version.
        if (model.clumps.empty() && c.type == chunk::kClump) model.version = c.version;
        if (c.type == chunk::kClump) model.clumps.push_back(reader.clump(c));
        if (c.cut) break;
        // The header is counted in, so pos grows even for an empty body and the loop ends.
        pos += kChunkHeaderSize + c.body.size();
    }
    if (model.clumps.empty()) model.problems.note({Fault::Missing, Part::Clump, pos, 0});
    return model;
}

} // namespace korvex::formats
