// Files made to hurt a reader: cut short, with counts and sizes past what is there, nested sizes
// that disagree, pixel data too short for their format, palettes past the end, sizes of nothing
// and of too much, and chunks nested a hundred thousand deep. Each is read (and every texture
// decoded) without reading past the bytes, and the fault is named where it lies.

#include "formats/collision.h"
#include "formats/kind.h"
#include "formats/model.h"
#include "formats/pixels.h"
#include "formats/texture_dictionary.h"
#include "tests/formats/formats_test_util.h"
#include "tests/support/game_files.h"

#include <functional>
#include <gtest/gtest.h>

using namespace korvex::formats;
using namespace korvex::test;

namespace {

// n Extension chunks, each the only thing in the one before.
std::string nestedExtensions(std::size_t n) {
    ByteWriter w;
    // Sizes are known in advance, so the nest is written from the outside in by a flat loop. Each
    // chunk holds the 12-byte headers still to come: n = 3 gives sizes 24, 12 and 0.
    for (std::size_t i = 0; i < n; ++i)
        w.u32(0x03)
            .u32(static_cast<std::uint32_t>(12 * (n - 1 - i)))
            .u32(stamp(kSanAndreasVersion));
    return w.take();
}

// One level of 8-byte blocks, each covering 4 x 4 pixels: 8 x 8 takes 32 bytes and 64 x 64 takes
// 2048. The cases below rely on these lengths.
TextureFixture dxt1(std::uint32_t w, std::uint32_t h) {
    return solidTexture("t", TexFormat::Dxt1, 9, w, h, 1, {{255, 0, 0, 255}});
}

std::string oneTexture(const TextureFixture& t) {
    return textureDictionary({t});
}

// n must not exceed the length, since resize would then append zeros instead of cutting.
std::string cut(std::string s, std::size_t n) {
    s.resize(n);
    return s;
}

// The valid model that the model cases start from: one frame, one geometry with one textured
// material, and an atomic joining frame 0 to geometry 0. A case then spoils one thing in it.
ClumpFixture oneTriangle() {
    ClumpFixture c;
    c.frames = {{"root", -1}};
    c.geometries = {{.materials = {{.texture = "tex"}}}};
    c.atomics = {{0, 0}};
    return c;
}

// The bytes come from a function, so a file is built only when its case runs. Fault and part must
// be found together in one problem; the right fault on another part does not count.
struct Case {
    const char* what;
    std::function<std::string()> bytes;
    Fault fault;
    Part part;
};

// Reads the bytes with the reader their content calls for, and decodes every texture's every
// level; the problems found.
Problems readAll(const std::string& s) {
    // This is a view of s, and decode goes back to the same bytes for the pixels, so s has to stay
    // alive and unchanged throughout.
    const Bytes bytes = bytesOf(s);
    switch (sniff(bytes)) {
    case Kind::TextureDictionary: {
        Problems all;
        // Both levels of detail are read and decoded, but only the problems of the full read are
        // returned for comparison with the case.
        for (const Detail detail : {Detail::Headers, Detail::Full}) {
            auto d = readTextureDictionary(bytes, detail);
            EXPECT_TRUE(d);
            // A full chain from 8192 down to 1 has 14 levels, so asking for 20 also covers levels
            // that no texture of a permitted size can have.
            for (const Texture& t : d->textures)
                for (unsigned level = 0; level < 20; ++level) {
                    Problem why{};
                    if (auto image = decode(bytes, t, level, &why)) {
                        // An image that is returned must be complete, four bytes for each pixel.
                        // The product is taken in 64 bits so that a huge size cannot wrap round to
                        // a match.
                        EXPECT_EQ(image->rgba.size(),
                                  std::uint64_t{image->width} * image->height * 4);
                        EXPECT_LE(image->width, kMaxSide);
                    }
                }
            if (detail == Detail::Full) all = d->problems;
        }
        return all;
    }
    case Kind::Model:
        return readModel(bytes)->problems;
    case Kind::Collision:
        return readCollisions(bytes)->problems;
    case Kind::Unknown:
        break;
    }
    // Reached when sniff does not recognise the bytes. The empty list then makes the caller's
    // check for the expected fault fail as well.
    ADD_FAILURE() << "not a file the readers know";
    return {};
}

// Most rows start from a valid fixture and upset one number or length, leaving the rest
// consistent, so that the named fault is the one met. The first cut keeps 12 bytes of dictionary
// header, 12 of Struct header, the 4 of its body and 7 of the next 12-byte header.
const Case kCases[] = {
    // --- texture dictionaries
    {"a dictionary cut inside a chunk header",
     [] { return cut(oneTexture(dxt1(8, 8)), 12 + 12 + 4 + 7); }, Fault::Truncated,
     Part::TextureDictionary},
    {"a dictionary cut inside a level's pixels", [] { return cut(oneTexture(dxt1(64, 64)), 300); },
     Fault::SizePastEnd, Part::MipLevel},
    {"a count past the textures there",
     [] { return textureDictionary({dxt1(4, 4)}, kSanAndreasVersion, 65535); }, Fault::CountPastEnd,
     Part::TextureDictionary},
    {"a texture's size past its dictionary's end (nested sizes that disagree)",
     [] {
         // The texture's own header is taken off and replaced by one that claims native.size() +
         // 100 bytes where native.size() - 12 follow, 112 too many. The 400 bytes after the
         // dictionary keep that range inside the file, so only a check against the enclosing chunk
         // finds the fault.
         const std::string native = textureNative(dxt1(8, 8));
         const std::string body = rwChunk(0x01, ByteWriter().u16(1).u16(2).bytes()) +
                                  rwChunk(0x15, native.substr(12), kSanAndreasVersion,
                                          static_cast<std::uint32_t>(native.size() + 100));
         return rwChunk(0x16, body) +
                std::string(400, 'x'); // the file goes on; the dictionary does not
     },
     Fault::SizePastEnd, Part::TextureDictionary},
    {"a DXT texture whose data are short",
     [] {
         TextureFixture t = dxt1(8, 8);
         t.levels[0].resize(8); // one block of the four it needs
         return oneTexture(t);
     },
     Fault::Truncated, Part::MipLevel},
    {"a level's size past the texture",
     [] {
         TextureFixture t = dxt1(8, 8);
         // Added to an offset in 32 bits, this size would wrap to one byte before it and seem to
         // fit.
         t.levelSizes = {0xFFFFFFFFu};
         return oneTexture(t);
     },
     Fault::SizePastEnd, Part::MipLevel},
    {"more levels than the texture holds",
     [] {
         TextureFixture t = dxt1(8, 8);
         t.mipCount = 200;
         return oneTexture(t);
     },
     Fault::Truncated, Part::MipLevel},
    {"a palette past the end",
     [] {
         TextureFixture t = solidTexture("p", TexFormat::Pal8, 8, 4, 4, 1, {{1, 2, 3, 4}});
         // Eight-bit indices call for 256 colours. With the levels cleared, nothing follows the
         // shortened palette that could be taken for the rest of it.
         t.palette.resize(100);
         t.levels.clear();
         t.mipCount = 1;
         return oneTexture(t);
     },
     Fault::Truncated, Part::Palette},
    {"a zero width",
     [] {
         TextureFixture t = dxt1(8, 8);
         t.width = 0;
         return oneTexture(t);
     },
     Fault::BadValue, Part::TextureNative},
    {"a width past the cap",
     [] {
         TextureFixture t = dxt1(8, 8);
         // The first width over the cap, refused as too large. The next case uses the cap itself,
         // which is permitted.
         t.width = kMaxSide + 1;
         return oneTexture(t);
     },
     Fault::TooLarge, Part::TextureNative},
    {"the largest size, without its pixels",
     [] {
         TextureFixture t = dxt1(8, 8);
         // At 8192 x 8192 this needs 2048 x 2048 blocks, 32 MiB, and has 32 bytes. The fault is
         // therefore the short level and not the size.
         t.width = t.height = kMaxSide;
         return oneTexture(t);
     },
     Fault::Truncated, Part::MipLevel},
    {"no levels at all",
     [] {
         TextureFixture t = dxt1(8, 8);
         t.mipCount = 0;
         return oneTexture(t);
     },
     Fault::Missing, Part::MipLevel},
    {"a texture without its Struct",
     [] {
         return rwChunk(0x16, rwChunk(0x01, ByteWriter().u16(1).u16(2).bytes()) +
                                  rwChunk(0x15, rwChunk(0x03, "")));
     },
     Fault::Missing, Part::TextureNative},
    {"a texture's header cut short",
     [] {
         // The Struct is a whole chunk of 44 bytes and all the chunk sizes agree; what ends too
         // early is the texture's row of fixed fields inside it.
         return rwChunk(0x16,
                        rwChunk(0x01, ByteWriter().u16(1).u16(2).bytes()) +
                            rwChunk(0x15, rwChunk(0x01, ByteWriter().u32(9).zeros(40).bytes())));
     },
     Fault::Truncated, Part::TextureNative},
    // --- models
    {"a frame count past the frames there",
     [] {
         ClumpFixture c = oneTriangle();
         c.storedFrames = 0xFFFFFFFFu;
         return clumpChunk(c);
     },
     Fault::CountPastEnd, Part::FrameList},
    {"a vertex count past the geometry's data",
     [] {
         ClumpFixture c = oneTriangle();
         // At 12 bytes a position this comes to 3 * 2^32, which is 0 in 32 bits, so a length check
         // made in 32 bits would let it through.
         c.geometries[0].storedVertices = 0x40000000u;
         return clumpChunk(c);
     },
     Fault::CountPastEnd, Part::Geometry},
    {"a triangle count past the geometry's data",
     [] {
         ClumpFixture c = oneTriangle();
         c.geometries[0].storedTriangles = 0xFFFFFFFFu;
         return clumpChunk(c);
     },
     Fault::CountPastEnd, Part::Geometry},
    {"a material count past the list",
     [] {
         ClumpFixture c = oneTriangle();
         std::string clump = clumpChunk(c);
         // The count in the Struct of the geometry's Material List chunk.
         const std::size_t list =
             clump.find(ByteWriter().u32(0x08).bytes(), clump.find(ByteWriter().u32(0x0F).bytes()));
         // The count comes after the list's 12-byte header and the 12 of its Struct, hence 24. The
         // search for the list starts at the Geometry chunk, as the same four bytes could occur
         // earlier.
         clump.replace(list + 24, 4, ByteWriter().u32(0x7FFFFFFF).bytes());
         return clump;
     },
     Fault::CountPastEnd, Part::MaterialList},
    {"a material index that is no earlier material",
     [] {
         ClumpFixture c = oneTriangle();
         // -1 stands for a new material and any other number for an earlier entry. The second
         // entry can only refer to 0, so 5 is out of range.
         c.geometries[0].materialIndices = {-1, 5};
         return clumpChunk(c);
     },
     Fault::BadValue, Part::MaterialList},
    {"new materials in the list but no Material chunks",
     [] {
         ClumpFixture c = oneTriangle();
         // Three new materials are called for while the fixture has one to write.
         c.geometries[0].materialIndices = {-1, -1, -1};
         return clumpChunk(c);
     },
     Fault::Missing, Part::Material},
    {"an atomic's frame past the frames",
     [] {
         ClumpFixture c = oneTriangle();
         c.atomics = {{7, 0}};
         return clumpChunk(c);
     },
     Fault::BadValue, Part::Atomic},
    {"a geometry count past the geometries there",
     [] {
         std::string clump = clumpChunk(oneTriangle());
         const std::string list = rwChunk(0x01, ByteWriter().u32(1).bytes());
         // The pattern is a whole Struct holding nothing but a count of 1, so longer Structs do
         // not match. Its replacement has the same length, which leaves the enclosing sizes
         // correct.
         clump.replace(clump.find(list), list.size(), rwChunk(0x01, ByteWriter().u32(5).bytes()));
         return clump;
     },
     Fault::CountPastEnd, Part::GeometryList},
    {"a model cut in its geometry", [] { return cut(clumpChunk(oneTriangle()), 300); },
     Fault::SizePastEnd, Part::Clump},
    {"a geometry's size past its list's end (nested sizes that disagree)",
     [] {
         // Only the Geometry header overstates its size. The list and the Clump around it are
         // sized to what they hold, so the fault belongs to the list.
         const std::string g = geometryChunk({.materials = {{.texture = "t"}}});
         const std::string list = rwChunk(0x01, ByteWriter().u32(1).bytes()) +
                                  rwChunk(0x0F, g.substr(12), kSanAndreasVersion,
                                          static_cast<std::uint32_t>(g.size() * 3));
         return rwChunk(0x10, rwChunk(0x01, ByteWriter().u32(0).u32(0).u32(0).bytes()) +
                                  rwChunk(0x1A, list) + rwChunk(0x03, ""));
     },
     Fault::SizePastEnd, Part::GeometryList},
    // --- collisions
    {"a sphere count past the model (version 1)",
     [] {
         std::string m = collisionModel({.version = 1, .name = "a", .spheres = {{{0, 0, 0}, 1}}});
         // The sphere count follows 8 bytes of signature and size, 22 of name, 2 of id and 40 of
         // bounds: 72.
         m.replace(72, 4, ByteWriter().u32(0x10000000).bytes());
         return m;
     },
     Fault::CountPastEnd, Part::Spheres},
    {"faces of vertices past the list (version 1)",
     [] {
         return collisionModel(
             {.version = 1, .name = "a", .vertices = {{0, 0, 0}}, .faces = {{0, 5, 9}}});
     },
     Fault::BadValue, Part::Faces},
    {"a face count past the model (version 2)",
     [] {
         std::string m = collisionModel({.version = 2,
                                         .name = "a",
                                         .vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                         .faces = {{0, 1, 2}}});
         // From 72 on, version 2 has 16-bit counts: spheres at 72, boxes at 74, faces at 76.
         m.replace(76, 2, ByteWriter().u16(0xFFFF).bytes());
         return m;
     },
     Fault::CountPastEnd, Part::Faces},
    {"an offset past the model (version 3)",
     [] {
         std::string m =
             collisionModel({.version = 3, .name = "a", .boxes = {{{0, 0, 0}, {1, 1, 1}}}});
         // The offset of the boxes. In 32 bits, adding the 28 bytes of one box gives 12, which
         // would look like an end inside the model.
         m.replace(88, 4, ByteWriter().u32(0xFFFFFFF0).bytes());
         return m;
     },
     Fault::CountPastEnd, Part::Boxes},
    {"a shadow mesh past the model (version 3)",
     [] {
         std::string m = collisionModel({.version = 3,
                                         .name = "a",
                                         .shadowVertices = {{0, 0, 0}},
                                         .shadowFaces = {{0, 0, 0}}});
         m.replace(108, 4, ByteWriter().u32(100000).bytes());
         return m;
     },
     Fault::CountPastEnd, Part::ShadowMesh},
    {"a face group count past the faces before them (version 2)",
     [] {
         ColModelFixture s{.version = 2,
                           .name = "a",
                           .vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                           .faces = {{0, 1, 2}},
                           .faceGroups = 1};
         std::string m = collisionModel(s);
         const std::uint32_t offFaces = le32(reinterpret_cast<const std::uint8_t*>(m.data()) + 100);
         // Stored offsets are counted from behind the 4-byte signature, so used as an index from
         // the start this one lands 4 bytes before the faces, where the group count is.
         m.replace(offFaces, 4, ByteWriter().u32(1000).bytes());
         return m;
     },
     Fault::CountPastEnd, Part::FaceGroups},
    {"a model's size past the file",
     [] { return collisionModel({.version = 3, .name = "a", .storedSize = 100000}); },
     Fault::SizePastEnd, Part::CollisionModel},
    {"a model of size 0",
     [] {
         // By its stated size the model ends after its first 8 bytes, before its name. The fault
         // is judged by that size, although the file goes on.
         return collisionModel({.version = 3, .name = "a", .storedSize = 0}) + std::string(64, 'x');
     },
     Fault::Truncated, Part::CollisionModel},
    {"a model cut inside its header (version 2)",
     [] { return collisionModel({.version = 2, .name = "a", .storedSize = 90}); }, Fault::Truncated,
     Part::CollisionModel},
};

} // namespace

TEST(HostileFiles, AreReadWithinTheirBytesAndTheFaultNamed) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes();
        const Problems problems = readAll(bytes);
        // Other problems may be noted as well; the expected pair only has to be among them.
        EXPECT_TRUE(hasProblem(problems, c.fault, c.part))
            << "expected " << faultName(c.fault) << " " << partName(c.part) << "; found "
            << describe(problems);
        // An offset equal to the length is accepted, since a fault may lie exactly at the end.
        for (const Problem& p : problems.list)
            EXPECT_LE(p.offset, bytes.size()) << describe(problems);
    }
}

TEST(HostileFiles, CountsPastTheEndKeepWhatIsThere) {
    ClumpFixture c = oneTriangle();
    c.storedFrames = 0xFFFFFFFFu;
    const auto m = readModel(bytesOf(clumpChunk(c)));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->clumps.size(), 1u);
    // The count is wrong but the one frame present is kept, and reading goes on to the materials,
    // as the texture name below shows.
    EXPECT_EQ(m->clumps[0].frames.size(), 1u);
    EXPECT_EQ(m->clumps[0].frames[0].name, "root");
    EXPECT_EQ(m->textureNames(), std::vector<std::string>{"tex"});

    const auto d =
        readTextureDictionary(bytesOf(textureDictionary({dxt1(4, 4)}, kSanAndreasVersion, 65535)));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->declaredCount, 65535u);
    EXPECT_EQ(d->textures.size(), 1u);
    EXPECT_LE(d->textures.capacity(), 16u); // not what the count asked for
}

TEST(HostileFiles, ATruncatedDictionaryStillShowsItsWholeTextures) {
    const std::string whole = textureDictionary({dxt1(4, 4), dxt1(64, 64), dxt1(8, 8)});
    const std::string first = textureNative(dxt1(4, 4));
    // 12 bytes of dictionary header, 16 of Struct, the whole first texture, then 200 bytes of the
    // second: enough for its header fields but not for its 2048 bytes of pixels. Nothing of the
    // third is left, so two textures are expected.
    const std::string bytes = cut(whole, 12 + 16 + first.size() + 200);
    const auto d = readTextureDictionary(bytesOf(bytes));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->textures.size(), 2u);
    EXPECT_FALSE(d->textures[0].problem);
    EXPECT_TRUE(decode(bytesOf(bytes), d->textures[0]));
    ASSERT_TRUE(d->textures[1].problem);
    Problem why{};
    EXPECT_FALSE(decode(bytesOf(bytes), d->textures[1], 0, &why));
    EXPECT_EQ(why.part, Part::MipLevel);
}

// Chunks inside chunks a hundred thousand deep where the readers might look: nothing is entered
// that the layouts do not call for, so this is neither recursion nor a problem.
TEST(HostileFiles, ChunksNestedDeepAreNotFollowed) {
    const std::string bomb = nestedExtensions(100000);
    const std::string txd = rwChunk(0x16, rwChunk(0x01, ByteWriter().u16(1).u16(2).bytes()) +
                                              textureNative(dxt1(4, 4)) + rwChunk(0x03, bomb));
    const auto d = readTextureDictionary(bytesOf(txd));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->problems.empty()) << describe(d->problems);
    EXPECT_EQ(d->textures.size(), 1u);

    std::string dff = clumpChunk(oneTriangle());
    const std::string name = rwChunk(0x0253F2FE, "root");
    // The nest goes into the frame's extension directly behind the name, so the reader has to pass
    // over it and still report "root".
    dff.replace(dff.find(name), name.size(), name + rwChunk(0x03, bomb));
    // The sizes around the frame's extension grow by what was put in.
    const auto grow = [&](std::size_t at, std::size_t by) {
        // A chunk header is id, size and version, 4 bytes each, so the size is at + 4. Four bytes
        // replace four, and positions found earlier remain valid.
        const std::uint32_t size = le32(reinterpret_cast<const std::uint8_t*>(dff.data()) + at + 4);
        dff.replace(at + 4, 4, ByteWriter().u32(static_cast<std::uint32_t>(size + by)).bytes());
    };
    const std::size_t added = 12 + bomb.size();
    const std::size_t frameList = dff.find(ByteWriter().u32(0x0E).bytes());
    grow(0, added);
    grow(frameList, added);
    // The name is the first chunk in the frame's extension, so that extension's header starts 12
    // bytes before it.
    grow(dff.find(name) - 12, added);
    const auto m = readModel(bytesOf(dff));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->problems.empty()) << describe(m->problems);
    EXPECT_EQ(m->clumps.at(0).frames.at(0).name, "root");
    EXPECT_EQ(m->textureNames(), std::vector<std::string>{"tex"});
}

TEST(HostileFiles, NoImageIsAllocatedForPixelsThatAreNotThere) {
    // A 8192 x 8192 DXT5 texture (256 MiB as RGBA) whose level holds 16 bytes: refused before
    // anything is allocated for it, as is one past the cap that claims its bytes are there.
    TextureFixture t = solidTexture("big", TexFormat::Dxt5, 9, 4, 4, 1, {{1, 2, 3, 255}});
    // The pixels were made for 4 x 4, a single 16-byte block; only the stated size is raised
    // afterwards.
    t.width = t.height = kMaxSide;
    const std::string bytes = oneTexture(t);
    const auto d = readTextureDictionary(bytesOf(bytes), Detail::Headers);
    ASSERT_TRUE(d);
    Problem why{};
    EXPECT_FALSE(decode(bytesOf(bytes), d->textures.at(0), 0, &why));
    // The offset is copied from the result, so it is not tested here. The 16 is the number of
    // bytes the level really has.
    EXPECT_EQ(why, (Problem{Fault::Truncated, Part::MipLevel, why.offset, 16}));

    Texture forged = d->textures[0];
    forged.width = forged.height = kMaxSide * 2;
    // With the reader's finding removed, decode has to refuse the size by its own check.
    forged.problem.reset();
    forged.levels = {{kMaxSide * 2, kMaxSide * 2, 0, 16, true}};
    EXPECT_FALSE(decode(bytesOf(bytes), forged, 0, &why));
    EXPECT_EQ(why.fault, Fault::TooLarge);
}
