/*
 * Builds small clumps in memory with ClumpFixture and checks what readModel makes of them. The
 * usual path is a fixture, clumpChunk to turn it into a file's bytes, read() to parse them, then
 * checks on the clumps, frames, geometries, materials and atomics that come back. Wherever a model
 * is expected, m.problems must be empty too, since a model can come back together with a list of
 * faults. The cases run from one triangle to a full model in three versions, several clumps,
 * nested and native geometries, and end with input that must give no model at all.
 */
#include "formats/model.h"
#include "tests/formats/formats_test_util.h"
#include "tests/support/game_files.h"

#include <gtest/gtest.h>

using namespace korvex::formats;
using namespace korvex::test;

namespace {

// Parses for the tests that expect a model. The check is an EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value. After a failure an empty Model goes back, so
// callers must check the clump count, or use at(), before they index clumps.
Model read(const std::string& bytes) {
    auto m = readModel(bytesOf(bytes));
    EXPECT_TRUE(m.has_value());
    return m ? std::move(*m) : Model{};
}

} // namespace

TEST(Model, OneTriangle) {
    ClumpFixture c;
    c.frames = {{"root", -1}};
    c.geometries = {
        {.vertices = 3, .triangles = 1, .materials = {{.texture = "brick", .mask = "brickm"}}}};
    c.atomics = {{0, 0}};
    const Model m = read(padded(clumpChunk(c)));
    EXPECT_TRUE(m.problems.empty()) << describe(m.problems);
    EXPECT_EQ(m.version.number, 0x36003u);
    ASSERT_EQ(m.clumps.size(), 1u);
    const Clump& clump = m.clumps[0];
    ASSERT_EQ(clump.frames.size(), 1u);
    EXPECT_EQ(clump.frames[0].name, "root");
    EXPECT_EQ(clump.frames[0].parent, -1);
    ASSERT_EQ(clump.geometries.size(), 1u);
    const Geometry& g = clump.geometries[0];
    EXPECT_EQ(g.vertices, 3u);
    EXPECT_EQ(g.triangles, 1u);
    // The fixture above sets no morph targets, UV sets or atomic flags, so the 1, 1 and 5 expected
    // here come from the defaults of the fixture helpers and change with them.
    EXPECT_EQ(g.morphTargets, 1u);
    EXPECT_EQ(g.uvSets, 1u);
    EXPECT_FALSE(g.native);
    ASSERT_EQ(g.materials.size(), 1u);
    EXPECT_TRUE(g.materials[0].textured);
    EXPECT_EQ(g.materials[0].texture, "brick");
    EXPECT_EQ(g.materials[0].mask, "brickm");
    ASSERT_EQ(clump.atomics.size(), 1u);
    EXPECT_EQ(clump.atomics[0].flags, 5u);
    // The mask "brickm" is left out: textureNames() lists the textures, not their masks.
    EXPECT_EQ(m.textureNames(), std::vector<std::string>{"brick"});
}

// A model as the games' are, in each game's version: a frame hierarchy with names (one without),
// several geometries of different vertex layouts, materials repeated by index and untextured
// ones, atomics, a light, and in San Andreas a collision in the clump's extension.
TEST(Model, ARealShapedModelInEachVersion) {
    for (const std::uint32_t version : {kGta3Version, kViceCityVersion, kSanAndreasVersion}) {
        SCOPED_TRACE(versionText(version));
        ClumpFixture c;
        // The second value is the parent's index in this same list, -1 for the root. The nameless
        // frame must keep its place, or wheel_lf_dummy would no longer be frame 3, which an atomic
        // below refers to.
        c.frames = {{"car", -1}, {"chassis_dummy", 0}, {"", 1}, {"wheel_lf_dummy", 0}};
        // Two ways to ask for two UV sets are covered: the second geometry has the flag 0x80,
        // while the third has 0x04 with a count of 2 from bit 16 up, and there the count must win.
        c.geometries = {
            {.format = 0x02 | 0x04 | 0x08 | 0x10 | 0x40, // prelit, one UV set, normals
             .vertices = 120,
             .triangles = 80,
             .materials = {{.texture = "Body", .colour = {60, 255, 0, 255}},
                           {.texture = "lights"},
                           {.colour = {0, 0, 0, 255}}},
             .materialIndices = {-1, -1, 0, -1, 1}},
            {.format = 0x02 | 0x80,
             .vertices = 24,
             .triangles = 12,
             .materials = {{.texture = "wheel"}}},
            {.format = 0x02 | 0x04 | (2u << 16),
             .vertices = 0,
             .triangles = 0,
             .materials = {{.texture = "BODY"}}},
        };
        c.atomics = {{1, 0}, {3, 1}, {2, 2, 0}};
        // The light is added by version, so the check below compares with c.lights and not with a
        // fixed number.
        c.lights = version > 0x33000 ? 1 : 0;
        if (version == kSanAndreasVersion)
            c.collision =
                collisionModel({.version = 3, .name = "car", .boxes = {{{-1, -2, 0}, {1, 2, 1}}}});
        const Model m = read(padded(clumpChunk(c, version)));
        EXPECT_TRUE(m.problems.empty()) << describe(m.problems);
        EXPECT_EQ(m.version.number, version);
        ASSERT_EQ(m.clumps.size(), 1u);
        const Clump& clump = m.clumps[0];
        ASSERT_EQ(clump.frames.size(), 4u);
        EXPECT_EQ(clump.frames[1].name, "chassis_dummy");
        EXPECT_EQ(clump.frames[1].parent, 0);
        EXPECT_EQ(clump.frames[2].name, "");
        EXPECT_EQ(clump.frames[3].name, "wheel_lf_dummy");
        ASSERT_EQ(clump.geometries.size(), 3u);
        EXPECT_EQ(clump.geometries[0].vertices, 120u);
        EXPECT_EQ(clump.geometries[0].triangles, 80u);
        EXPECT_EQ(clump.geometries[1].uvSets, 2u);
        EXPECT_EQ(clump.geometries[2].uvSets, 2u);
        const Geometry& body = clump.geometries[0];
        ASSERT_EQ(body.materials.size(), 3u);
        // An index of -1 takes the next new material and any other value repeats an earlier one:
        // -1, -1, 0, -1, 1 becomes 0, 1, 0, 2, 1. Five slots therefore share three materials.
        EXPECT_EQ(body.materialSlots, (std::vector<std::uint32_t>{0, 1, 0, 2, 1}));
        EXPECT_EQ(body.materials[0].colour, (Rgba{60, 255, 0, 255}));
        EXPECT_FALSE(body.materials[2].textured);
        ASSERT_EQ(clump.atomics.size(), 3u);
        EXPECT_EQ(clump.atomics[1].frame, 3u);
        EXPECT_EQ(clump.atomics[1].geometry, 1u);
        EXPECT_EQ(clump.lights, c.lights);
        // "BODY" is "Body" again as the games look textures up.
        EXPECT_EQ(m.textureNames(), (std::vector<std::string>{"Body", "lights", "wheel"}));
        // The collision is checked both ways: present with its one box in San Andreas, and absent
        // in the other versions, where the fixture wrote none.
        if (version == kSanAndreasVersion) {
            ASSERT_TRUE(clump.collision);
            ASSERT_EQ(clump.collision->models.size(), 1u);
            EXPECT_EQ(clump.collision->models[0].name, "car");
            EXPECT_EQ(clump.collision->models[0].boxes, 1u);
        } else {
            EXPECT_FALSE(clump.collision);
        }
    }
}

TEST(Model, SeveralClumpsAndAnAnimationDictionaryFirst) {
    ClumpFixture a;
    a.frames = {{"a", -1}};
    a.geometries = {{.materials = {{.texture = "ta"}}}};
    a.atomics = {{0, 0}};
    // The copy differs from the first clump in its texture name alone, so the names at the end
    // show that both clumps were read, and in file order.
    ClumpFixture b = a;
    b.geometries[0].materials[0].texture = "tb";
    const std::string bytes =
        padded(rwChunk(0x2B, rwChunk(0x01, std::string(4, '\0'))) + clumpChunk(a) + clumpChunk(b));
    const Model m = read(bytes);
    EXPECT_TRUE(m.problems.empty()) << describe(m.problems);
    ASSERT_EQ(m.clumps.size(), 2u);
    EXPECT_EQ(m.textureNames(), (std::vector<std::string>{"ta", "tb"}));
}

// Before 3.0.4 a clump has no geometry list: each atomic holds its geometry.
TEST(Model, GeometriesInsideTheirAtomicsBefore304) {
    ClumpFixture c;
    c.frames = {{"a", -1}, {"b", 0}};
    c.geometries = {{.vertices = 4, .triangles = 2, .materials = {{.texture = "old"}}},
                    {.vertices = 3, .triangles = 1}};
    // Each atomic uses a geometry of its own, so the order in which the nested geometries are met
    // gives them the same indices, 0 and 1, as a geometry list would.
    c.atomics = {{0, 0}, {1, 1}};
    c.nestedGeometries = true;
    const Model m = read(clumpChunk(c, 0x30200));
    EXPECT_TRUE(m.problems.empty()) << describe(m.problems);
    ASSERT_EQ(m.clumps.size(), 1u);
    ASSERT_EQ(m.clumps[0].geometries.size(), 2u);
    EXPECT_EQ(m.clumps[0].geometries[0].triangles, 2u);
    EXPECT_EQ(m.clumps[0].atomics[1].geometry, 1u);
    EXPECT_EQ(m.textureNames(), std::vector<std::string>{"old"});
    EXPECT_EQ(gameOf(m.version.number), Game::Gta3);
}

TEST(Model, NativeGeometriesAreCountedNotRead) {
    ClumpFixture c;
    c.frames = {{"a", -1}};
    // 0x01000000 marks the geometry as native. Its counts must still come through, and the unread
    // mesh data must not be noted as a problem.
    c.geometries = {{.format = 0x01000000 | 0x02, .vertices = 500, .triangles = 900}};
    c.atomics = {{0, 0}};
    const Model m = read(clumpChunk(c));
    EXPECT_TRUE(m.problems.empty()) << describe(m.problems);
    // at() throws if read() gave back an empty model, so the plain indexing on the next line is
    // reached with a clump and a geometry in place.
    EXPECT_TRUE(m.clumps.at(0).geometries.at(0).native);
    EXPECT_EQ(m.clumps[0].geometries[0].vertices, 500u);
}

// A well-formed chunk of another type and a block of zeros both give no value, rather than an
// empty model with problems.
TEST(Model, NoModelIsNoModel) {
    EXPECT_FALSE(readModel(bytesOf(textureDictionary({}))));
    EXPECT_FALSE(readModel(bytesOf(std::string(2048, '\0'))));
}
