/*
 * Checks the layers under the format readers: version stamps, the walk over chunks, the list of
 * problems and the guess of a file's kind. Stamps are decoded to a version number, which gameOf
 * maps to a game. ChunkList hands out one chunk per call of next() and notes any fault in a
 * Problems object that the caller owns, so each test looks at both the chunks and the notes. The
 * last test gives sniff whole files and fragments and compares the kind it tells from their bytes.
 */
#include "formats/kind.h"
#include "formats/renderware.h"
#include "tests/formats/formats_test_util.h"
#include "tests/support/game_files.h"

#include <gtest/gtest.h>

using namespace korvex::formats;
using namespace korvex::test;

// Two layouts of stamp are covered. With an empty high half the number is the stamp moved up eight
// bits: 0x310 gives 0x31000. Otherwise the low half is the build, and in these rows the high half
// holds the second digit above its ten low bits and the last digit at the bottom: 0x1803 is 6 and
// 3, so 3.6.0.3.
TEST(RenderWareVersion, StampsOfTheGamesFiles) {
    const struct {
        std::uint32_t stamp;
        std::uint32_t number;
        std::uint32_t build;
        const char* text;
        Game game;
    } cases[] = {
        {0x00000310, 0x31000, 0, "3.1.0.0", Game::Gta3},      // GTA III on the PS2: no build
        {0x00000302, 0x30200, 0, "3.0.2.0", Game::Gta3},      // an old stamp, before 3.2
        {0x0401FFFF, 0x31001, 0xFFFF, "3.1.0.1", Game::Gta3}, // GTA III on the PC
        {0x0800FFFF, 0x32000, 0xFFFF, "3.2.0.0", Game::Gta3},
        {0x0C02FFFF, 0x33002, 0xFFFF, "3.3.0.2", Game::Gta3OrViceCity},
        {0x1003FFFF, 0x34003, 0xFFFF, "3.4.0.3", Game::ViceCity}, // Vice City on the PC
        {0x1005FFFF, 0x34005, 0xFFFF, "3.4.0.5", Game::ViceCity},
        {0x1400FFFF, 0x35000, 0xFFFF, "3.5.0.0", Game::Gta3OrViceCity}, // the Xbox
        {0x1803FFFF, 0x36003, 0xFFFF, "3.6.0.3", Game::SanAndreas},
        {0x1C020001, 0x37002, 0x0001, "3.7.0.2", Game::Unknown},
        {0x00000000, 0x00000, 0, "0.0.0.0", Game::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Version v = decodeStamp(c.stamp);
        EXPECT_EQ(v.number, c.number);
        EXPECT_EQ(v.build, c.build);
        EXPECT_EQ(versionText(v.number), c.text);
        EXPECT_EQ(gameOf(v.number), c.game);
        // The zero stamp is the one row below 0x30000 and is left out, as the way back through
        // stamp() is for version 3 numbers.
        if (c.number >= 0x30000) {
            EXPECT_EQ(stamp(c.number, c.build), c.stamp); // the fixtures agree
        }
    }
}

// The loop follows kGameRanges, but the versions just outside are written out by hand, so a range
// that is moved or widened needs them changed as well.
TEST(RenderWareVersion, RangesEndWhereTheyAreSaidTo) {
    // The first and last version of each range, and those just outside.
    for (const GameRange& r : kGameRanges) {
        SCOPED_TRACE(versionText(r.first));
        EXPECT_EQ(gameOf(r.first), r.game);
        EXPECT_EQ(gameOf(r.last), r.game);
    }
    EXPECT_EQ(gameOf(0x2FFFF), Game::Unknown);
    EXPECT_EQ(gameOf(0x34006), Game::Unknown);
    EXPECT_EQ(gameOf(0x35001), Game::Unknown);
    EXPECT_EQ(gameOf(0x36004), Game::Unknown);
    EXPECT_EQ(gameName(Game::Gta3OrViceCity), "gta3-or-vc");
}

TEST(RenderWareChunks, FollowOneAnotherAndSayWhereTheyEnd) {
    const std::string bytes =
        rwChunk(0x01, "abcd") + rwChunk(0x02, "") + rwChunk(0x03, "xyz", 0x34003);
    Problems problems;
    // The list is told that its bytes start at 100 in the file, so the offsets it reports are
    // places in the file and not in the buffer.
    ChunkList list(bytesOf(bytes), 100, 0, problems);
    Chunk c;
    ASSERT_TRUE(list.next(c));
    EXPECT_EQ(c.type, 0x01u);
    EXPECT_EQ(c.offset, 100u);
    EXPECT_EQ(std::string(c.body.begin(), c.body.end()), "abcd");
    ASSERT_TRUE(list.next(c));
    EXPECT_EQ(c.type, 0x02u);
    EXPECT_TRUE(c.body.empty());
    ASSERT_TRUE(list.next(c));
    EXPECT_EQ(c.version.number, 0x34003u);
    // The first chunk takes 12 bytes of header and 4 of body, the second a bare header: 100 + 16 +
    // 12 = 128.
    EXPECT_EQ(c.offset, 100u + 16 + 12);
    // Ending exactly after the last body is a normal end and leaves no problem.
    EXPECT_FALSE(list.next(c));
    EXPECT_TRUE(problems.empty());
}

TEST(RenderWareChunks, ASizePastTheEndIsCutAndLast) {
    // The header claims 1000 bytes where 4 follow.
    const std::string bytes = rwChunk(0x01, "abcd", 0x36003, 1000) + rwChunk(0x02, "");
    Problems problems;
    ChunkList list(bytesOf(bytes), 0, 0, problems);
    Chunk c;
    ASSERT_TRUE(list.next(c));
    EXPECT_TRUE(c.cut);
    // The cut body runs to the end of the 28 bytes, so its 16 bytes take in the second chunk as
    // well. Nothing after a wrong size can be found reliably, which is why the next call must
    // return false.
    EXPECT_EQ(c.body.size(), bytes.size() - 12);
    EXPECT_FALSE(list.next(c));
    ASSERT_EQ(problems.list.size(), 1u);
    EXPECT_EQ(problems.list[0], (Problem{Fault::SizePastEnd, Part::Chunk, 0, 1000}));
}

TEST(RenderWareChunks, AHeaderCutShortIsATruncation) {
    // The first chunk fills 14 bytes, leaving 5 of a 12-byte header. The length is passed to
    // std::string because the literal contains zero bytes.
    const std::string bytes = rwChunk(0x01, "ab") + std::string("\x01\0\0\0\x04", 5);
    Problems problems;
    ChunkList list(bytesOf(bytes), 0, 0, problems);
    Chunk c;
    EXPECT_TRUE(list.next(c));
    EXPECT_FALSE(list.next(c));
    ASSERT_EQ(problems.list.size(), 1u);
    EXPECT_EQ(problems.list[0], (Problem{Fault::Truncated, Part::Chunk, 14, 0}));
}

TEST(RenderWareChunks, NoChunkIsEnteredPastTheDepthCap) {
    Problems problems;
    Chunk deep;
    deep.depth = kMaxDepth;
    deep.offset = 40;
    const std::string body = rwChunk(0x01, "");
    deep.body = bytesOf(body);
    ChunkList inside = ChunkList::inside(deep, problems, Part::Geometry);
    Chunk c;
    EXPECT_FALSE(inside.next(c));
    ASSERT_EQ(problems.list.size(), 1u);
    // The offset is that of the first child's header, 40 + 12 = 52, the part is the one the caller
    // named, and the value is the depth that was refused.
    EXPECT_EQ(problems.list[0], (Problem{Fault::TooDeep, Part::Geometry, 52, kMaxDepth + 1}));

    // One level higher the children sit exactly at kMaxDepth, which is still allowed.
    deep.depth = kMaxDepth - 1;
    Problems fine;
    EXPECT_TRUE(ChunkList::inside(deep, fine).next(c));
    EXPECT_TRUE(fine.empty());
}

// The cap bounds the list for a badly damaged file, while the count in more still tells how many
// notes were dropped.
TEST(RenderWareChunks, ProblemsAreKeptUpToTheCapAndCountedBeyond) {
    Problems problems;
    for (std::size_t i = 0; i < kMaxProblems + 5; ++i)
        problems.note({Fault::BadValue, Part::Atomic, i, 0});
    EXPECT_EQ(problems.list.size(), kMaxProblems);
    EXPECT_EQ(problems.more, 5u);
}

// The negative cases each miss by one thing: a dictionary's type with a version that is too low, a
// header one byte short at 11, and no bytes at all.
TEST(FileKinds, AreToldByContent) {
    const struct {
        std::string bytes;
        Kind kind;
    } cases[] = {
        {textureDictionary({}), Kind::TextureDictionary},
        {clumpChunk({}), Kind::Model},
        {rwChunk(0x2B, "") + clumpChunk({}), Kind::Model}, // a UV animation dictionary first
        {collisionModel({.version = 1, .name = "a"}), Kind::Collision},
        {collisionModel({.version = 3, .name = "a"}), Kind::Collision},
        {std::string("COL4xxxx"), Kind::Collision},
        {rwChunk(0x16, "", 0x20000), Kind::Unknown}, // no RenderWare 3 stamp
        {rwChunk(0x10, "").substr(0, 11), Kind::Unknown},
        {std::string("VER2"), Kind::Unknown},
        {std::string(), Kind::Unknown},
    };
    for (const auto& c : cases) {
        // Several cases share a kind, so the size is added to help tell which one failed.
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + std::to_string(c.bytes.size()));
        EXPECT_EQ(sniff(bytesOf(c.bytes)), c.kind);
    }
}
