/*
 * Checks where the archive puts new data: the rounding from bytes to blocks, the end of the
 * directory area, the first-fit search and the append policy. Most tests place a directory
 * straight into an Archive through Door and ask it questions, with no file behind it. Expected
 * blocks come from tables worked out by hand, and for random directories from a separate reference
 * search. Sizes and directory ends go in as bytes while answers come back as block numbers, and
 * both policies start no lower than the first block after the directory.
 */
#include "engine/archive.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"
#include "tests/support/random_records.h"
#include "tests/support/reference_first_fit.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace korvex;
using engine::Archive;
using engine::Record;
using engine::RecordList;
using test::record;
using Door = engine::ArchiveTestAccess;

namespace {

constexpr std::uint32_t kVer2 = engine::kMagicVer2;

// Builds records from pairs of offset and size in blocks. All have the same name, since placement
// depends on the ranges alone.
RecordList recordsOf(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> spans) {
    RecordList records;
    for (auto [offset, size] : spans)
        records.push_back(record(offset, size, "x"));
    return records;
}

// An archive object without files: the search reads only the directory in memory.
void setUp(Archive& f, std::uint32_t magic, std::int32_t reserved, RecordList records) {
    engine::ArchiveTestAccess::setDirectory(f, magic, reserved, std::move(records));
}

} // namespace

// A byte count rounds up to whole 2048-byte blocks, so 2048 gives 1 and 2049 gives 2. The largest
// 64-bit count must round up too, which rules out adding 2047 before dividing.
TEST(FreeSpace, BlocksForNeverWraps) {
    const struct {
        std::uint64_t bytes, blocks;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2048, 1},
        {2049, 2},
        {3000, 2},
        {8192, 4},
        {0xFFFFFFFFull, 0x200000}, // a 32-bit (bytes + 2047) would have wrapped to 0
        {0xFFFFFFFFull * 2048, 0xFFFFFFFF},
        {0xFFFFFFFFull * 2048 + 1, 0x100000000},
        {UINT64_MAX, UINT64_MAX / 2048 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(engine::blocksFor(c.bytes), c.blocks);
    }
    // The end, start plus length, may be at most 0xFFFFFFFF. So 0xFFFFFFFE + 1 fits and 0xFFFFFFFF
    // + 1 does not, and a start that is itself too large is refused even with length zero.
    EXPECT_TRUE(engine::fitsInBlockNumbers(0xFFFFFFFE, 1));
    EXPECT_FALSE(engine::fitsInBlockNumbers(0xFFFFFFFF, 1));
    EXPECT_TRUE(engine::fitsInBlockNumbers(0xFFFFFFFF, 0));
    EXPECT_FALSE(engine::fitsInBlockNumbers(0x100000000, 0));
    EXPECT_FALSE(engine::fitsInBlockNumbers(1, 0xFFFFFFFF));
}

// With the kVer2 magic and no entries the directory ends at 8 + 32 * reserved bytes. 63 slots end
// at 2024, inside block 0, so data starts at block 1; 64 slots end at 2056 and push it to block 2.
// With the other magics tried the end is 0, whatever the reserved count.
TEST(FreeSpace, DirectoryEndAndFirstDataBlock) {
    const struct {
        std::uint32_t magic;
        std::int32_t reserved;
        std::uint64_t end, firstBlock;
    } cases[] = {
        {kVer2, 0, 8, 1},      {kVer2, 1, 40, 1},     {kVer2, 63, 2024, 1}, {kVer2, 64, 2056, 2},
        {kVer2, 127, 4072, 2}, {kVer2, 128, 4104, 3}, {0, 500, 0, 0},       {0x12345678, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magic << " " << c.reserved);
        Archive f;
        setUp(f, c.magic, c.reserved, {});
        EXPECT_EQ(Door::directoryEnd(f), c.end);
        EXPECT_EQ(engine::blocksFor(Door::directoryEnd(f)), c.firstBlock);
        // an empty archive's first run goes to its first data block, either policy
        for (bool gaps : {true, false}) {
            test::setOption(f, &engine::WriteOptions::reuseGaps, gaps);
            // With no entries there is no gap to reuse and no end to append to, so the directory
            // end alone decides and both policies must agree.
            EXPECT_EQ(Door::placeData(f, 100, Door::directoryEnd(f)), c.firstBlock);
        }
    }
}

TEST(FreeSpace, LowestEntryAndArchiveEndFollowEntryOrder) {
    Archive f;
    // Without entries there is no lowest slot, which is told apart from slot 0 by nullopt, and
    // both ends are 0.
    EXPECT_EQ(Door::lowestEntry(f), std::nullopt);
    EXPECT_EQ(Door::archiveEnd(f), 0u);
    EXPECT_EQ(Door::furthestEnd(f), 0u);

    // slots:               0       1       2       3       4       5
    setUp(f, 0, 0, recordsOf({{5, 2}, {3, 4}, {3, 1}, {3, 1}, {9, 0}, {9, 0}}));
    // Entry order goes by offset, then size, then slot, so {3, 1} comes before {3, 4} although it
    // stands later in the list.
    EXPECT_EQ(Door::lowestEntry(f), 2u); // offset 3, size 1; the lower of the two equal slots
    EXPECT_EQ(Door::archiveEnd(f), 9u); // [9,9) comes last in entry order
    EXPECT_EQ(Door::furthestEnd(f), 9u);

    // An earlier-starting entry that reaches further than the last one in entry order.
    setUp(f, 0, 0, recordsOf({{2, 4}, {6, 0}, {1, 10}}));
    // archiveEnd is the end of the last entry in order, here [6,6), while furthestEnd is the
    // largest end of all, 1 + 10 = 11. Data appended at 6 would land inside the third entry.
    EXPECT_EQ(Door::archiveEnd(f), 6u);
    EXPECT_EQ(Door::furthestEnd(f), 11u);
    EXPECT_EQ(Door::lowestEntry(f), 2u);

    // Ends beyond 32 bits are not wrapped.
    setUp(f, 0, 0, recordsOf({{0xFFFFFFFF, 0xFFFFFFFF}}));
    EXPECT_EQ(Door::archiveEnd(f), 0x1FFFFFFFEull);
}

// The search starts at the first block after dirEnd, goes through the entries in order and takes
// the first stretch long enough, or else the block after the furthest end. With [5,7) and [10,12)
// and a start at block 1, a need of 4 fits in [1,5). A need of 5 fits neither there nor in [7,10)
// and goes to 12.
TEST(FreeSpace, FirstFitCases) {
    const struct {
        const char* what;
        RecordList records;
        // dirEnd and bytes are byte counts, block is a block number. A dirEnd of 40 makes the
        // search start at block 1, 2056 at block 2 and 4104 at block 3.
        std::uint64_t dirEnd, bytes, block;
    } cases[] = {
        {"empty pair archive", {}, 0, 5000, 0},
        {"empty single-file archive, first entry", {}, 40, 5000, 1},
        {"need 3 fits before [5,7)", recordsOf({{5, 2}, {10, 2}}), 40, 3 * 2048, 1},
        {"need 4 fits exactly before [5,7)", recordsOf({{5, 2}, {10, 2}}), 40, 4 * 2048, 1},
        {"need 5: [7,10) holds only 3", recordsOf({{5, 2}, {10, 2}}), 40, 5 * 2048, 12},
        {"a stretch of exactly the size between two entries", recordsOf({{1, 2}, {6, 2}}), 40,
         3 * 2048, 3},
        {"one block short of it", recordsOf({{1, 2}, {6, 2}}), 40, 3 * 2048 + 1, 8},
        {"need 0 meets the first entry", recordsOf({{1, 4}, {5, 4}}), 40, 0, 1},
        {"need 0 after a full run", recordsOf({{1, 4}, {5, 4}}), 2056, 0, 5},
        {"an entry inside the directory area moves the cursor only", recordsOf({{1, 2}, {10, 1}}),
         2056, 7 * 2048, 3},
        {"directory area alone", recordsOf({{0, 1}, {10, 1}}), 4104, 2048, 3},
        {"overlapping entries: the furthest end counts", recordsOf({{2, 8}, {3, 1}, {12, 2}}), 2056,
         2 * 2048, 10},
        {"a zero-length entry ends a stretch", recordsOf({{1, 1}, {6, 0}, {10, 2}}), 40, 6 * 2048,
         12},
        {"and a shorter run still fits before it", recordsOf({{1, 1}, {6, 0}, {10, 2}}), 40,
         4 * 2048, 2},
        {"equal entries", recordsOf({{4, 2}, {4, 2}, {1, 1}}), 40, 2 * 2048, 2},
        {"slot order plays no part", recordsOf({{10, 2}, {1, 1}, {4, 2}}), 40, 2 * 2048, 2},
        {"past an entry at the 32-bit end", recordsOf({{0xFFFFFFFF, 0xFFFFFFFF}}), 0,
         0xFFFFFFFFull * 2048 + 1, 0x1FFFFFFFEull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Archive f;
        setUp(f, kVer2, 0, c.records);
        // The directory end is passed in and not taken from the archive, so each row can use one
        // that its magic and reserved count would not give.
        EXPECT_EQ(Door::findGap(f, c.bytes, c.dirEnd), c.block);
        EXPECT_EQ(test::referenceFindGap(c.records, c.bytes, c.dirEnd), c.block);
        // The scan takes blocks, so both byte counts are rounded up first. A zero-length entry
        // splits a stretch for all the searches: with [1,2), [6,6) and [10,12), a need of 6 goes
        // to 12 although blocks 2 to 9 have no owner.
        EXPECT_EQ(engine::firstFitByScan(c.records, engine::blocksFor(c.bytes),
                                         engine::blocksFor(c.dirEnd)),
                  c.block);
        test::setOption(f, &engine::WriteOptions::reuseGaps, true);
        // With gap reuse on, placeData must give the block the search found.
        EXPECT_EQ(Door::placeData(f, c.bytes, c.dirEnd), c.block);
    }
}

// The appended run starts at the larger of the furthest entry end and the first block after the
// directory. With entries [1,11) and [2,5) that is 11, not 5. With a directory of 8 + 32 * 200 =
// 6408 bytes it is block 4, past the entry that ends at 2.
TEST(FreeSpace, AppendPolicyNeverLandsOverAnEntry) {
    const struct {
        const char* what;
        RecordList records;
        std::uint64_t dirEnd, block;
    } cases[] = {
        {"zero-length entry last", recordsOf({{2, 4}, {6, 0}}), 0, 6},
        {"a gap before the end is not used", recordsOf({{1, 1}, {20, 2}}), 40, 22},
        {"an earlier entry reaching further than the last", recordsOf({{1, 10}, {2, 3}}), 40, 11},
        {"directory end beyond every entry", recordsOf({{1, 1}}), 8 + 32 * 200, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Archive f;
        setUp(f, kVer2, 0, c.records);
        test::setOption(f, &engine::WriteOptions::reuseGaps, false);
        // One block of data, which is why the check below looks at the run from block to block +
        // 1.
        EXPECT_EQ(Door::placeData(f, 2048, c.dirEnd), c.block);
        for (const Record& e : f.records()) // the run [block, block + 1) is clear of every entry
            EXPECT_TRUE(e.size == 0 || c.block >= std::uint64_t{e.offset} + e.size ||
                        c.block + 1 <= e.offset);
    }
}

// The search keeps the entry order between calls; whatever happens to the directory in between,
// it must give what a fresh sort gives.
TEST(FreeSpace, KeptOrderAgreesWithAFreshSortOnRandomDirectories) {
    test::RandomRecords random(20240611);
    auto pick = [&](std::uint32_t n) { return random.pick(n); };
    auto randomRecord = [&] { return random.next(); };
    for (int round = 0; round < 300; ++round) {
        Archive f;
        // Adds by setting the slot one past the last, so additions and replacements go through the
        // same call.
        const auto append = [&f](const Record& e) { Door::setRecord(f, f.records().size(), e); };
        RecordList start;
        const std::uint32_t n = pick(4) == 0 ? pick(4) : pick(120);
        for (std::uint32_t i = 0; i < n; ++i)
            start.push_back(randomRecord());
        Door::setDirectory(f, pick(2) ? kVer2 : 0, static_cast<std::int32_t>(pick(100)), start);
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " records "
                                            << f.records().size());
            switch (pick(6)) {
            case 0:
                append(randomRecord());
                break; // an addition
            case 1:
                if (!f.records().empty())
                    Door::setRecord(f, pick(static_cast<std::uint32_t>(f.records().size())),
                                    randomRecord());
                break;
            case 2:
                // Many slots may change before the next query, so the kept order has to take in a
                // whole batch of changes and not just one.
                for (std::size_t slot = 0; slot < f.records().size(); ++slot)
                    if (pick(3) == 0) Door::setRecord(f, slot, randomRecord());
                break; // many at once
            case 3:
                if (!f.records().empty()) {
                    // Copied out before the directory is replaced, since the source is the
                    // archive's own list. Magic and reserved slots stay the same, so the entries
                    // are all that differs.
                    RecordList fewer(f.records().begin(), f.records().end() - 1);
                    Door::setDirectory(f, Door::magic(f), Door::reservedSlots(f), std::move(fewer));
                }
                break; // another directory
            case 4:
                // Seventy additions with no query between them, so the kept order falls far behind
                // before it is used again.
                for (int k = 0; k < 70; ++k)
                    append(randomRecord());
                break; // many additions
            default:
                break;
            }
            // The first query after a step meets a changed directory; the next three repeat the
            // search on one that has not changed since.
            for (int q = 0; q < 4; ++q) {
                // Either the archive's real directory end or any byte position below 40000, which
                // can start the search as far in as block 20, behind some of the entries.
                const std::uint64_t dirEnd =
                    pick(3) == 0 ? Door::directoryEnd(f) : std::uint64_t{pick(40000)};
                const std::uint64_t bytes = pick(5) == 0 ? 0 : std::uint64_t{pick(30000)};
                // Worked out from the records as they are now, with nothing kept from earlier
                // queries.
                const std::uint64_t expected = test::referenceFindGap(f.records(), bytes, dirEnd);
                ASSERT_EQ(Door::findGap(f, bytes, dirEnd), expected)
                    << "bytes " << bytes << " dirEnd " << dirEnd;
                ASSERT_EQ(engine::firstFitByScan(f.records(), engine::blocksFor(bytes),
                                                 engine::blocksFor(dirEnd)),
                          expected);
            }
        }
    }
}
