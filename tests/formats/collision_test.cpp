/*
 * Checks that the collision reader gives back what the fixtures put in: collisionModel turns each
 * fixture into bytes, models are laid end to end, readCollisions reads them, and counts, bounds
 * and offsets are compared with the source. Faults can sit in the file's own list or on a single
 * model, and the tests look at both. Bytes that are no collision file must give no result at all.
 */
#include "formats/collision.h"
#include "tests/formats/formats_test_util.h"
#include "tests/support/game_files.h"

#include <gtest/gtest.h>

using namespace korvex::formats;
using namespace korvex::test;

namespace {

// A refusal is recorded as a failure and answered with an empty file, so the caller never
// dereferences an empty optional.
CollisionFile read(const std::string& bytes) {
    auto f = readCollisions(bytesOf(bytes));
    EXPECT_TRUE(f.has_value());
    return f ? std::move(*f) : CollisionFile{};
}

// A model of each shape, its vertices (on a grid of 1/128, as versions 2 and 3 store them) used
// by its faces.
ColModelFixture shaped(unsigned version, std::string name, unsigned n) {
    // For a given n the four counts all differ, so a reader that swaps two of them is caught: n =
    // 3 gives 3 spheres, 4 boxes, 7 vertices and 5 faces.
    ColModelFixture m;
    m.version = version;
    m.name = std::move(name);
    m.modelId = static_cast<std::uint16_t>(100 + n);
    m.min = {-10, -5, -1};
    m.max = {10, 5, 3};
    m.centre = {0, 0, 1};
    m.radius = 11.5f;
    for (unsigned i = 0; i < n; ++i)
        m.spheres.push_back({{static_cast<float>(i), 0, 0}, 1.5f});
    for (unsigned i = 0; i < n + 1; ++i)
        m.boxes.push_back({{0, 0, 0}, {1, 1, static_cast<float>(i)}});
    for (unsigned i = 0; i < 4 + n; ++i)
        m.vertices.push_back({static_cast<float>(i) * 0.5f, 1.25f, -2});
    // The last face ends at vertex n + 3, the last one, so a vertex count worked out from the
    // highest index equals the list's length.
    for (unsigned i = 0; i + 2 < 4 + n; ++i)
        m.faces.push_back({i, i + 1, i + 2});
    return m;
}

} // namespace

TEST(Collision, OneBox) {
    ColModelFixture m;
    m.version = 1;
    m.name = "crate";
    m.boxes = {{{-1, -1, -1}, {1, 1, 1}}};
    const CollisionFile f = read(padded(collisionModel(m)));
    EXPECT_TRUE(f.problems.empty()) << describe(f.problems);
    ASSERT_EQ(f.models.size(), 1u);
    const CollisionModel& c = f.models[0];
    EXPECT_EQ(c.version, 1u);
    EXPECT_EQ(c.name, "crate");
    EXPECT_EQ(c.boxes, 1u);
    EXPECT_EQ(c.spheres, 0u);
    EXPECT_EQ(c.faces, 0u);
    EXPECT_EQ(c.vertices, 0u);
    // No bounds are set above, so these are the fixture's defaults.
    EXPECT_FLOAT_EQ(c.bounds.radius, 2);
    EXPECT_FLOAT_EQ(c.bounds.max.x, 1);
    EXPECT_FLOAT_EQ(c.bounds.min.z, -1);
    EXPECT_FALSE(c.problem);
    EXPECT_EQ(f.trailingBytes, 2048 - collisionModel(m).size());
}

// A file of several models one after another, in each version; the last version also has face
// groups and a shadow mesh.
TEST(Collision, SeveralModelsInEachVersion) {
    for (const unsigned version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        std::string bytes;
        std::vector<ColModelFixture> fixtures;
        for (unsigned n = 0; n < 4; ++n) {
            ColModelFixture m = shaped(version, "model" + std::to_string(n), n);
            if (version >= 2 && n == 2) m.faceGroups = 3;
            if (version == 3 && n == 3) {
                m.shadowVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
                m.shadowFaces = {{0, 1, 2}, {1, 3, 2}};
            }
            bytes += collisionModel(m);
            fixtures.push_back(std::move(m));
        }
        const CollisionFile f = read(padded(bytes));
        EXPECT_TRUE(f.problems.empty()) << describe(f.problems);
        ASSERT_EQ(f.models.size(), fixtures.size());
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < fixtures.size(); ++i) {
            const CollisionModel& c = f.models[i];
            const ColModelFixture& s = fixtures[i];
            SCOPED_TRACE(s.name);
            EXPECT_EQ(c.offset, offset);
            // A model's size leaves out the 8 bytes of signature and size field before it: a model
            // of size 100 at 0 is followed by one at 108.
            offset += c.size + 8;
            EXPECT_EQ(c.version, version);
            EXPECT_EQ(c.name, s.name);
            EXPECT_EQ(c.modelId, s.modelId);
            EXPECT_EQ(c.spheres, s.spheres.size());
            EXPECT_EQ(c.boxes, s.boxes.size());
            EXPECT_EQ(c.faces, s.faces.size());
            EXPECT_EQ(c.vertices, s.vertices.size());
            EXPECT_EQ(c.faceGroups, s.faceGroups);
            EXPECT_EQ(c.shadowFaces, s.shadowFaces.size());
            EXPECT_EQ(c.shadowVertices, s.shadowVertices.size());
            EXPECT_FLOAT_EQ(c.bounds.radius, 11.5f);
            EXPECT_FLOAT_EQ(c.bounds.min.y, -5);
            EXPECT_FLOAT_EQ(c.bounds.max.z, 3);
            EXPECT_FLOAT_EQ(c.bounds.centre.z, 1);
            EXPECT_FALSE(c.problem);
        }
        EXPECT_EQ(f.trailingBytes, padded(bytes).size() - bytes.size());
    }
}

// The unread version sits between two readable ones, so the third model is found only if the
// reader steps over the second by its size. The fault stays on that model while the file's list is
// empty, and the fixture's 2 spheres are reported as 0.
TEST(Collision, Version4IsNamedNotRead) {
    const std::string bytes = collisionModel(shaped(3, "before", 1)) +
                              collisionModel(shaped(4, "v4", 2)) +
                              collisionModel(shaped(1, "after", 1));
    const CollisionFile f = read(bytes);
    EXPECT_TRUE(f.problems.empty()) << describe(f.problems);
    ASSERT_EQ(f.models.size(), 3u);
    EXPECT_EQ(f.models[1].version, 4u);
    EXPECT_EQ(f.models[1].name, "v4");
    ASSERT_TRUE(f.models[1].problem);
    EXPECT_EQ(f.models[1].problem->fault, Fault::Unsupported);
    EXPECT_EQ(f.models[1].spheres, 0u);
    EXPECT_EQ(f.models[2].name, "after");
    EXPECT_EQ(f.models[2].spheres, 1u);
}

// A wrong fourth letter, fewer bytes than a signature, and a model file.
TEST(Collision, NoCollisionIsNoCollision) {
    EXPECT_FALSE(readCollisions(bytesOf("COLX1234")));
    EXPECT_FALSE(readCollisions(bytesOf("COL")));
    EXPECT_FALSE(readCollisions(bytesOf(clumpChunk({}))));
}
