/*
 * Drives the archive's low-level write steps through Door and checks them against the bytes on
 * disk, the write requests issued and the errors reported. Typically a test builds an archive,
 * opens it for writing, runs a step, closes it and compares the file with an image worked out by
 * hand. Reserving slots in a single file combines the steps, as entries in the directory's way are
 * copied, re-recorded and their old blocks zeroed. Blocks are 2048 bytes and records 32; a single
 * file has an 8-byte header before its records, a pair keeps them in the .dir file.
 */
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"

#include <gtest/gtest.h>

using namespace korvex;
using engine::Archive;
using engine::Record;
using platform::FileOp;
using test::ArchiveBuilder;
using test::blocksAt;
using test::entryData;
using test::fileLength;
using test::pattern;
using test::readFile;
using test::record;
using test::recordBytes;
using test::TempDir;
using Door = engine::ArchiveTestAccess;

namespace {

// Counts the write requests of one operation.
struct WriteCounter {
    // The count starts at construction, after the archive has been opened, so the writes of
    // building and opening stay out of it. Read writes() before the object goes, as its destructor
    // disarms the seam.
    WriteCounter() { platform::seam::resetCount(); }
    ~WriteCounter() { platform::seam::disarm(); }
    unsigned writes() const { return platform::seam::count(FileOp::Write); }
};

} // namespace

TEST(WriteStretch, DataThenTheTailRule) {
    const std::string fill = pattern(10 * 2048, 9);
    const std::string data = pattern(4096, 10);
    enum Tail { Zeros, Kept };
    const struct {
        const char* what;
        bool zeroPad;
        std::uint32_t block, blocks;
        std::size_t length;
        bool ok;
        Tail tail;
        // Length expected afterwards. A stretch of 2 blocks at block 9 ends at block 11, so the
        // 10-block file grows to 11 * 2048 = 22528 bytes: one request for the 1000 data bytes and
        // one for the zero byte at 22527.
        std::uint64_t fileLength;
        unsigned writes;
    } cases[] = {
        {"zeros after the data", true, 2, 2, 3000, true, Zeros, 10 * 2048, 2},
        {"data that fill the stretch need no zeros", true, 2, 2, 4096, true, Zeros, 10 * 2048, 1},
        {"inside the file only the data change", false, 2, 2, 3000, true, Kept, 10 * 2048, 1},
        {"past the end: one zero byte at the stretch end", false, 10, 2, 3000, true, Kept,
         12 * 2048, 2},
        {"half past the end", false, 9, 2, 1000, true, Kept, 11 * 2048, 2},
        {"zeros past the end", true, 10, 2, 3000, true, Zeros, 12 * 2048, 2},
        {"no blocks past the end: lengthened to the stretch start", false, 12, 0, 0, true, Kept,
         12 * 2048, 1},
        {"no blocks inside", false, 3, 0, 0, true, Kept, 10 * 2048, 0},
        {"more data than the stretch holds is refused", true, 2, 1, 3000, false, Kept, 10 * 2048,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        ArchiveBuilder().raw(0, fill).writePair(tmp.file("a.img"), tmp.file("a.dir"));
        Archive f;
        ASSERT_TRUE(f.open(tmp.file("a.img"), true));
        test::setOption(f, &engine::WriteOptions::zeroPad, c.zeroPad);
        platform::setLastError(0);
        unsigned writes;
        bool ok;
        {
            WriteCounter counter;
            ok = Door::writeStretch(f, c.block, c.blocks, data.data(), c.length);
            writes = counter.writes();
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(writes, c.writes);
        std::string expected = fill;
        // Growth reads as zeros, including a gap left by a write past the old end. For 1000 bytes
        // at block 9 the rest of block 9 keeps the fill while block 10 is zeros, so Kept needs no
        // step of its own below.
        expected.resize(static_cast<std::size_t>(c.fileLength), '\0');
        if (c.ok) {
            const std::size_t start = std::size_t{c.block} * 2048;
            expected.replace(start, c.length, data, 0, c.length);
            if (c.tail == Zeros)
                expected.replace(start + c.length, c.blocks * 2048 - c.length,
                                 std::string(c.blocks * 2048 - c.length, '\0'));
        } else {
            EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
            EXPECT_EQ(f.error().path, tmp.file("a.img"));
        }
        f.close();
        EXPECT_TRUE(test::sameBytes(readFile(tmp.file("a.img")), expected));
    }
}

TEST(WriteStretch, AFailedStreamStaysFailed) {
    TempDir tmp;
    ArchiveBuilder().raw(0, pattern(4096, 1)).writePair(tmp.file("a.img"), tmp.file("a.dir"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), true));
    {
        // The fault goes out of scope before the second attempt, so that attempt fails through the
        // state the stream kept, not through the fault.
        platform::ScopedFault fault({FileOp::Write, 1, platform::kErrorDiskFull});
        EXPECT_FALSE(Door::writeStretch(f, 5, 1, "abc", 3));
    }
    EXPECT_EQ(platform::lastError(), platform::kErrorDiskFull);
    EXPECT_EQ(f.error().path, tmp.file("a.img"));
    platform::setLastError(platform::kErrorIoDevice); // to see the next failure taken anew
    EXPECT_FALSE(Door::writeStretch(f, 0, 1, "abc", 3)); // not cleared: nothing is written
    EXPECT_EQ(f.error().path, tmp.file("a.img"));
    EXPECT_EQ(f.error().code, platform::kErrorIoDevice);
    EXPECT_TRUE(test::sameBytes(readFile(tmp.file("a.img")), pattern(4096, 1)));
    f.clearErrors();
    EXPECT_TRUE(Door::writeStretch(f, 0, 1, "abc", 3));
}

TEST(ZeroFill, SparesTheBlocksOtherEntriesOwn) {
    const std::string fill = pattern(12 * 2048, 3);
    const struct {
        const char* what;
        // Offset and size, in blocks, of entries that point into the fill. For the range 5 to 8,
        // {3, 3} owns block 5 and {7, 1} owns 7, while {8, 0} owns nothing; blocks 6 and 8 remain
        // and, not being adjacent, take two requests.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> others;
        std::uint32_t block, blocks;
        std::vector<std::uint32_t> zeroed;
        unsigned writes;
    } cases[] = {
        {"no other entry there: one request", {{0, 2}, {9, 3}}, 2, 4, {2, 3, 4, 5}, 1},
        {"shared at both ends and in the middle",
         {{3, 3}, {7, 1}, {8, 0}, {10, 2}},
         5,
         4,
         {6, 8},
         2},
        {"wholly shared", {{1, 10}}, 4, 3, {}, 0},
        {"overlapping owners", {{4, 2}, {5, 3}, {0, 1}}, 3, 7, {3, 8, 9}, 2},
        {"zero-length entries own nothing", {{5, 0}, {6, 0}}, 4, 3, {4, 5, 6}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        ArchiveBuilder archive;
        archive.raw(0, fill);
        for (auto [offset, size] : c.others)
            archive.addRecord(offset, size, "other");
        archive.writePair(tmp.file("a.img"), tmp.file("a.dir"));
        Archive f;
        ASSERT_TRUE(f.open(tmp.file("a.img"), true));
        unsigned writes;
        {
            WriteCounter counter;
            EXPECT_TRUE(Door::zeroFill(f, c.block, c.blocks));
            writes = counter.writes();
        }
        EXPECT_EQ(writes, c.writes);
        std::string expected = fill;
        for (std::uint32_t b : c.zeroed)
            expected.replace(b * 2048, 2048, std::string(2048, '\0'));
        f.close();
        EXPECT_TRUE(test::sameBytes(readFile(tmp.file("a.img")), expected));
    }
}

TEST(ZeroFill, NeverZeroesTheSingleFileDirectory) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    ArchiveBuilder b;
    // 70 records end at byte 8 + 70 * 32 = 2248, which puts blocks 0 and 1 in the directory.
    // Entries start at block 3, so of the three blocks asked for below just block 2 may be zeroed.
    for (std::uint32_t i = 0; i < 70; ++i)
        b.add("e" + std::to_string(i), pattern(100, i), 3 + i); // records reach block 1
    b.writeSingleFile(img);
    const std::string before = readFile(img);
    Archive f;
    ASSERT_TRUE(f.open(img, true));
    ASSERT_TRUE(Door::zeroFill(f, 0, 3));
    f.close();
    std::string expected = before;
    expected.replace(2 * 2048, 2048, std::string(2048, '\0'));
    EXPECT_TRUE(test::sameBytes(readFile(img), expected));
}

TEST(WriteRecord, RecordsAtTheirSlots) {
    TempDir tmp;
    ArchiveBuilder b;
    b.addRecord(1, 1, "a.dff").addRecord(2, 1, "b.dff");
    b.writePair(tmp.file("p.img"), tmp.file("p.dir"));
    b.writeSingleFile(tmp.file("s.img"));
    const Record r = record(7, 3, "new.txd");

    Archive pair;
    ASSERT_TRUE(pair.open(tmp.file("p.img"), true));
    const std::string before = readFile(tmp.file("p.dir"));
    ASSERT_TRUE(Door::writeRecord(pair, 2, r)); // the slot after the last: appends
    ASSERT_TRUE(Door::writeRecord(pair, 0, r));
    pair.close();
    EXPECT_TRUE(test::sameBytes(readFile(tmp.file("p.dir")),
                                recordBytes(r) + before.substr(32, 32) + recordBytes(r)));

    Archive single;
    ASSERT_TRUE(single.open(tmp.file("s.img"), true));
    std::string expected = readFile(tmp.file("s.img"));
    ASSERT_TRUE(Door::writeRecord(single, 1, r));
    // The number is written as given: the header then says 5 although the directory has two
    // records. Keeping count and records in step is left to the caller.
    ASSERT_TRUE(Door::writeCount(single, 5));
    single.close();
    expected.replace(8 + 32, 32, recordBytes(r));
    expected.replace(0, 8, std::string("VER2\x05\0\0\0", 8));
    EXPECT_TRUE(test::sameBytes(readFile(tmp.file("s.img")), expected));
}

TEST(WriteRecord, FailuresNameTheFileOfTheRecord) {
    TempDir tmp;
    ArchiveBuilder b;
    b.addRecord(1, 1, "a.dff");
    b.writePair(tmp.file("p.img"), tmp.file("p.dir"));
    b.writeSingleFile(tmp.file("s.img"));
    const struct {
        const char* path;
        const char* errorPath;
        FileOp op;
        unsigned nth;
        bool header;
    } cases[] = {
        {"p.img", "p.dir", FileOp::Write, 1, false}, {"p.img", "p.dir", FileOp::Seek, 1, false},
        {"s.img", "s.img", FileOp::Write, 1, false}, {"s.img", "s.img", FileOp::Write, 1, true},
        {"s.img", "s.img", FileOp::Write, 2, true}, // the count after the magic
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " header " << c.header << " nth " << c.nth);
        Archive f;
        ASSERT_TRUE(f.open(tmp.file(c.path), true));
        // Armed after the open, so nth counts from the first operation of the step itself.
        // writeCount issues two writes, magic then count, so the second can be made to fail apart.
        platform::ScopedFault fault({c.op, c.nth, platform::kErrorIoDevice});
        EXPECT_FALSE(c.header ? Door::writeCount(f, 9) : Door::writeRecord(f, 0, record(5, 5, "z")));
        EXPECT_EQ(f.error().path, tmp.file(c.errorPath));
        EXPECT_EQ(platform::lastError(), platform::kErrorIoDevice);
    }
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("s.img"), true));
    {
        platform::ScopedFault fault({FileOp::Write, 1, platform::kErrorIoDevice});
        // Taken as a difference, so earlier writes do not matter. The failed write counts as one
        // request; a second would mean the count was written after a magic that did not arrive.
        unsigned before = platform::seam::count(FileOp::Write);
        EXPECT_FALSE(Door::writeCount(f, 9));
        EXPECT_EQ(platform::seam::count(FileOp::Write) - before, 1u); // the count is not written
    }
}

TEST(ReserveSlots, PairLayoutOnlyCountsSlots) {
    TempDir tmp;
    ArchiveBuilder()
        .add("a.dff", pattern(100, 1), 0)
        .add("b.dff", pattern(100, 2), 1)
        .writePair(tmp.file("a.img"), tmp.file("a.dir"));
    const std::string img = readFile(tmp.file("a.img"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), true));
    // A smaller request does not shrink the reservation: 1 leaves the 2 slots already in use, and
    // 3 later leaves the 500. Block 0 is ordinary data space in a pair, so its entry stays put.
    EXPECT_TRUE(Door::reserveSlots(f, 1));
    EXPECT_EQ(Door::reservedSlots(f), 2);
    EXPECT_TRUE(Door::reserveSlots(f, 500));
    EXPECT_EQ(Door::reservedSlots(f), 500);
    EXPECT_TRUE(Door::reserveSlots(f, 3));
    EXPECT_EQ(Door::reservedSlots(f), 500);
    EXPECT_EQ(f.records()[0].offset, 0u);
    f.close();
    EXPECT_TRUE(test::sameBytes(readFile(tmp.file("a.img")), img));
}

TEST(ReserveSlots, GrowingTo64SlotsMovesTheEntryAtBlock1) {
    for (bool zeroFill : {true, false}) {
        SCOPED_TRACE(zeroFill);
        TempDir tmp;
        ArchiveBuilder b;
        b.add("low.dff", pattern(2048, 100), 1);
        // 63 records end at byte 8 + 63 * 32 = 2024, inside block 0; a 64th would reach into block
        // 1, where low.dff lies. This loop fills blocks 2 to 63, leaving 64 as the first free one.
        for (std::uint32_t i = 1; i < 63; ++i)
            b.add("e" + std::to_string(i), pattern(1000, i), 1 + i);
        b.writeSingleFile(tmp.file("a.img"));
        Archive f;
        ASSERT_TRUE(f.open(tmp.file("a.img"), true));
        test::setOption(f, &engine::WriteOptions::zeroFill, zeroFill);
        const std::string header = test::bytesAt(tmp.file("a.img"), 0, 8);
        ASSERT_TRUE(Door::reserveSlots(f, 63)); // equality: nothing to do
        EXPECT_EQ(f.records()[0].offset, 1u);
        ASSERT_TRUE(Door::reserveSlots(f, 64));
        EXPECT_EQ(Door::reservedSlots(f), 64);
        EXPECT_EQ(f.records()[0].offset, 64u); // the first fit for a directory ending at byte 2056
        EXPECT_EQ(f.records()[0].size, 1u);
        for (std::uint32_t i = 1; i < 63; ++i)
            EXPECT_EQ(f.records()[i].offset, 1u + i);
        EXPECT_TRUE(test::sameBytes(entryData(f, 0), pattern(2048, 100)));
        f.close();
        EXPECT_EQ(test::bytesAt(tmp.file("a.img"), 0, 8), header); // the count is not touched
        EXPECT_EQ(test::bytesAt(tmp.file("a.img"), 8, 32), recordBytes(f.records()[0]));
        // With zeroFill off the old bytes stay in block 1, now reserved for the directory; the
        // unchanged count of 63 keeps them from being read as a record, as the reopen below
        // confirms.
        EXPECT_TRUE(test::sameBytes(blocksAt(tmp.file("a.img"), 1, 1),
                                    zeroFill ? std::string(2048, '\0') : pattern(2048, 100)));
        Archive again;
        ASSERT_TRUE(again.open(tmp.file("a.img"), false));
        EXPECT_TRUE(test::sameRecords(again.records(), f.records()));
    }
}

TEST(ReserveSlots, MovesSmallEntriesLowestFirst) {
    TempDir tmp;
    // Added out of block order, so the slots hold blocks 3, 1, 9 and 2. Were entries moved by
    // slot, c.dff would take block 4 instead of a.dff.
    ArchiveBuilder()
        .add("c.dff", pattern(2048, 3), 3)
        .add("a.dff", pattern(2048, 1), 1)
        .add("far.dff", pattern(2048, 9), 9)
        .add("b.dff", pattern(2048, 2), 2)
        .writeSingleFile(tmp.file("a.img"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), true));
    ASSERT_TRUE(Door::reserveSlots(f, 200)); // directory end 6408: blocks 0 to 3 are the directory's
    // a moves first to block 4, then b to 5, then c to 6; far stays
    EXPECT_EQ(f.records()[1].offset, 4u);
    EXPECT_EQ(f.records()[3].offset, 5u);
    EXPECT_EQ(f.records()[0].offset, 6u);
    EXPECT_EQ(f.records()[2].offset, 9u);
    const unsigned seeds[] = {3, 1, 9, 2};
    for (std::uint32_t s = 0; s < 4; ++s)
        EXPECT_TRUE(test::sameBytes(entryData(f, s), pattern(2048, seeds[s])));
    f.close();
    EXPECT_TRUE(test::sameBytes(blocksAt(tmp.file("a.img"), 1, 3), std::string(3 * 2048, '\0')));
}

TEST(ReserveSlots, SharedBlocksAreMovedWithTheirData) {
    TempDir tmp;
    const std::string data = pattern(3 * 2048, 4);
    ArchiveBuilder()
        .add("whole.dff", data, 1)
        .addRecord(2, 1, "middle.dff") // shares the second block of whole.dff
        .addRecord(3, 1, "last.dff")
        .writeSingleFile(tmp.file("a.img"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), true));
    // 200 slots end at byte 6408, inside block 3, so the directory claims the blocks of all three
    // entries and each must move.
    ASSERT_TRUE(Door::reserveSlots(f, 200));
    // whole moves first; zeroing its old stretch spares the blocks the others still own, so their
    // own moves copy their data rather than zeros
    EXPECT_TRUE(test::sameBytes(entryData(f, 0), data));
    // middle.dff began one block into whole.dff, hence byte 2048 of the data; last.dff began one
    // block later.
    EXPECT_TRUE(test::sameBytes(entryData(f, 1), data.substr(2048, 2048)));
    EXPECT_TRUE(test::sameBytes(entryData(f, 2), data.substr(4096, 2048)));
    for (const Record& e : f.records())
        EXPECT_GE(e.offset, 4u);
}

TEST(ReserveSlots, ADamagedEntryOverTheHeaderMovesWithoutWipingIt) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    ArchiveBuilder()
        .addRecord(0, 1, "bad.dff")
        .add("a.dff", pattern(2048, 1), 1)
        .writeSingleFile(img);
    const std::string head = test::bytesAt(img, 0, 2048);
    Archive f;
    ASSERT_TRUE(f.open(img, true));
    // 64 slots take blocks 0 and 1, so both entries must move. Zeroing the old stretch of bad.dff
    // must skip block 0, which holds the header and the records.
    ASSERT_TRUE(Door::reserveSlots(f, 64));
    EXPECT_GE(f.records()[0].offset, 2u);
    EXPECT_GE(f.records()[1].offset, 2u);
    // bad.dff lies lowest and moves first, so its copy shows block 0 as it was then: slot 1, bytes
    // 40 to 71, still puts a.dff at block 1. Moving a.dff first would leave its new offset in the
    // copy.
    EXPECT_TRUE(test::sameBytes(entryData(f, 0), head.substr(0, 8 + 32) +
                                                     recordBytes(record(1, 1, "a.dff")) +
                                                     head.substr(8 + 64)));
    f.close();
    Archive again;
    ASSERT_TRUE(again.open(img, false));
    EXPECT_TRUE(test::sameRecords(again.records(), f.records()));
    EXPECT_TRUE(test::sameBytes(entryData(again, 1), pattern(2048, 1)));
}

TEST(ReserveSlots, Failures) {
    TempDir tmp;
    // The first row's record claims blocks 1 to 5, up to byte 12288, but the data end at 2048 +
    // 4096 = 6144, so the copy meets the end of the file. In the second, gaps are not reused, and
    // one block placed at 0xFFFFFFFF would end at 0x100000000, which 32 bits cannot hold.
    const struct {
        const char* what;
        ArchiveBuilder archive;
        bool reuseGaps;
        std::uint32_t code;
        std::uint64_t sparseBlocks = 0; // the data file's length, when it is made sparse
    } cases[] = {
        {"an entry running past the end of the file cannot be moved",
         ArchiveBuilder().addRecord(1, 5, "short.dff").raw(2048, pattern(4096, 1)), true,
         platform::kErrorHandleEof},
        // in a sparse data file that reaches there: past the data's end nothing would be there
        {"a place whose end does not fit a 32-bit block number",
         ArchiveBuilder().add("low.dff", pattern(2048, 1), 1).addRecord(0xFFFFFFFF, 0, "end.dff"),
         false, platform::kErrorFileTooLarge, 0xFFFFFFFFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.archive.writeSingleFile(tmp.file("a.img"));
        // 0xFFFFFFFF blocks of 2048 bytes come to one block short of 8 TiB. Where the file system
        // cannot hold such a length, the test fails rather than passing the row unchecked.
        if (c.sparseBlocks && !test::lengthenSparsely(tmp.file("a.img"), c.sparseBlocks)) {
            ADD_FAILURE() << "no sparse file of 8 TiB here; not checked";
            continue;
        }
        // Head and length stand in for the full content, as the sparse file is far too long to
        // read whole.
        const std::string before = test::headAndLength(tmp.file("a.img"), 4 * 2048);
        Archive f;
        ASSERT_TRUE(f.open(tmp.file("a.img"), true));
        test::setOption(f, &engine::WriteOptions::reuseGaps, c.reuseGaps);
        const auto records = f.records();
        platform::setLastError(0);
        EXPECT_FALSE(Door::reserveSlots(f, 64));
        EXPECT_EQ(platform::lastError(), c.code);
        EXPECT_EQ(f.error().path, tmp.file("a.img"));
        // After a failure the slots stay at the number of records, 1 and 2 in the two rows, and no
        // record has moved.
        EXPECT_EQ(Door::reservedSlots(f), static_cast<std::int32_t>(records.size()));
        EXPECT_TRUE(test::sameRecords(f.records(), records));
        f.close();
        EXPECT_TRUE(test::sameBytes(test::headAndLength(tmp.file("a.img"), 4 * 2048), before));
    }
}
