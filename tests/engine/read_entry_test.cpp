/*
 * Archives are built in a temporary folder, opened read-only and read back entry by entry through
 * readEntry. Sizes and offsets in a record count 2048-byte blocks, so the tests compare whole
 * blocks, padding included. A failed read leaves its path and code in the archive and stops later
 * reads until clearErrors is called, which is why several tests clear before they go on. The
 * platform seam counts file operations or makes a chosen one fail.
 */
#include "engine/archive.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace korvex;
using engine::ByteBuffer;
using engine::Archive;
using test::ArchiveBuilder;
using test::pattern;
using test::TempDir;

namespace {
std::string str(const ByteBuffer& b) { return std::string(b.begin(), b.end()); }
} // namespace

TEST(ReadEntry, WholeBlocksWhateverWasStored) {
    TempDir tmp;
    // 5000 bytes need three blocks, so the entry reads back as 6144 bytes, the last 1144 of them
    // zeros.
    const std::string data = pattern(5000, 1);
    ArchiveBuilder()
        .add("a.dff", data, 5)
        .addRecord(5, 3, "same.dff")  // shares a's blocks
        .addRecord(999, 0, "zero.dff") // size 0, offset far away
        .writeSingleFile(tmp.file("a.img"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    // Starting with ten 'q' bytes shows that a read replaces what the buffer held instead of
    // appending to it.
    ByteBuffer buf(10, 'q');
    ASSERT_TRUE(f.readEntry(f.records()[0], buf));
    EXPECT_EQ(buf.size(), 6144u);
    EXPECT_EQ(str(buf), data + std::string(6144 - 5000, '\0'));
    ByteBuffer other;
    ASSERT_TRUE(f.readEntry(f.records()[1], other));
    EXPECT_EQ(other, buf);
    // The buffer still holds 6144 bytes from the first read, so an empty result means that a
    // size-0 entry clears it, however far away its offset lies.
    ASSERT_TRUE(f.readEntry(f.records()[2], buf));
    EXPECT_TRUE(buf.empty());
}

TEST(ReadEntry, PastTheEndFailsWithEndOfFile) {
    TempDir tmp;
    ArchiveBuilder()
        .add("a.dff", pattern(2048, 2), 1)
        .addRecord(1, 2, "partly.dff")        // last block missing
        .addRecord(0xFFFFFFF0u, 0xFFFFFFF0u, "corrupt.dff") // would be terabytes
        .writePair(tmp.file("a.img"), tmp.file("a.dir"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    for (std::size_t slot : {1u, 2u}) {
        SCOPED_TRACE(slot);
        platform::setLastError(0);
        ByteBuffer buf;
        EXPECT_FALSE(f.readEntry(f.records()[slot], buf));
        EXPECT_EQ(f.error().path, tmp.file("a.img"));
        EXPECT_EQ(platform::lastError(), platform::kErrorHandleEof);
        // The corrupt record asks for 0xFFFFFFF0 blocks, about 8 TiB. A capacity under 1 MiB shows
        // that the refusal comes before memory is taken for the claimed size.
        EXPECT_LT(buf.capacity(), 1u << 20);
        // the stream stays failed until cleared
        platform::setLastError(platform::kErrorIoDevice); // to see the next failure taken anew
        EXPECT_FALSE(f.readEntry(f.records()[0], buf));
        EXPECT_EQ(f.error().path, tmp.file("a.img"));
        EXPECT_EQ(f.error().code, platform::kErrorIoDevice);
        // Clearing also lets the next slot start from a working stream, so that its failure is its
        // own.
        f.clearErrors();
        EXPECT_TRUE(f.readEntry(f.records()[0], buf));
    }
}

// The length measured at open serves every entry inside it; only an entry beyond it makes the
// file be asked again, and one that another program has since lengthened the file to hold is read.
TEST(ReadEntry, AsksTheFileItsLengthOnlyForAnEntryBeyondIt) {
    TempDir tmp;
    ArchiveBuilder()
        .add("a.dff", pattern(2048, 2), 1)
        .add("b.dff", pattern(4096, 3), 2)
        .addRecord(4, 1, "later.dff") // lies past the end until the file grows
        .writePair(tmp.file("a.img"), tmp.file("a.dir"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    ByteBuffer buf;
    platform::seam::resetCount();
    // These entries end at blocks 2 and 4, the latter being the end of the file, so both fit the
    // length known from opening.
    for (std::size_t slot : {0u, 1u, 0u, 1u}) ASSERT_TRUE(f.readEntry(f.records()[slot], buf));
    EXPECT_EQ(platform::seam::count(platform::FileOp::Size), 0u);
    EXPECT_FALSE(f.readEntry(f.records()[2], buf));
    EXPECT_EQ(platform::seam::count(platform::FileOp::Size), 1u);
    platform::seam::disarm();

    std::string bytes = test::readFile(tmp.file("a.img"));
    // Five blocks make the file 10240 bytes long, and the new block 4, filled with 'z', is the one
    // that later.dff names.
    bytes.resize(5 * 2048, 'z');
    test::writeFile(tmp.file("a.img"), bytes);
    f.clearErrors();
    ASSERT_TRUE(f.readEntry(f.records()[2], buf));
    EXPECT_EQ(str(buf), std::string(2048, 'z'));
}

TEST(ReadEntry, StreamFailureIsRecorded) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", pattern(4096, 3), 1).writeSingleFile(tmp.file("a.img"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    ByteBuffer buf;
    {
        // The first read after this point fails. The inner scope ends the fault before the checks,
        // which must still find the error.
        platform::ScopedFault fault({platform::FileOp::Read, 1, platform::kErrorIoDevice});
        EXPECT_FALSE(f.readEntry(f.records()[0], buf));
    }
    EXPECT_EQ(platform::lastError(), platform::kErrorIoDevice);
    EXPECT_EQ(f.error().path, tmp.file("a.img"));
}

TEST(ReadEntry, PositionsBeyondFourGibAreReal) {
    TempDir tmp;
    // 5 GiB / 2048 is block 2621440. Modulo 2^21 blocks (4 GiB) that leaves 524288, which is the 1
    // GiB position used by wrapped.dff.
    const std::uint32_t block = (5ull << 30) / 2048; // 5 GiB
    const std::string data = pattern(4096, 4);
    ArchiveBuilder().addRecord(block, 2, "far.dff").addRecord(block % (1u << 21), 2, "wrapped.dff")
        .writePair(tmp.file("a.img"), tmp.file("a.dir"));
    {
        platform::BinaryFile file; // sparse: costs only the written blocks
        ASSERT_TRUE(file.open(tmp.file("a.img"), platform::BinaryFile::Mode::ReadWrite));
        // Widening before the multiplication keeps the position from overflowing 32 bits.
        ASSERT_TRUE(file.seek(std::uint64_t{block} * 2048));
        ASSERT_TRUE(file.write(data.data(), data.size()));
    }
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    ByteBuffer buf;
    ASSERT_TRUE(f.readEntry(f.records()[0], buf));
    EXPECT_EQ(str(buf), data);
    // Nothing was written at 1 GiB, so zeros here show that the two positions are kept apart.
    ASSERT_TRUE(f.readEntry(f.records()[1], buf)); // where a 32-bit position would have wrapped to
    EXPECT_EQ(str(buf), std::string(4096, '\0'));
}
