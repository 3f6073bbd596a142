/*
 * Runs engine::Archive::addOrReplace against small archives built on disk and checks the outcome
 * twice: in the records held in memory and in the bytes of the files. A test lays out entries with
 * ArchiveBuilder, as a single file or as an .img and .dir pair, writes the input into the same
 * TempDir, opens the archive with true as second argument, sets options where they matter and
 * makes the call. Expected places are block numbers, a block being 2048 bytes, so 3000 bytes take
 * 2 blocks and 5000 take 3. Where a test compares with a second Archive, the first is closed or
 * destroyed before that one opens. The failure tests also look at lastError, at the path in
 * error() and at records that must not have changed.
 */
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace korvex;
using engine::Archive;
using engine::Record;
using platform::FileOp;
using test::ArchiveBuilder;
using test::blocksAt;
using test::bytesAt;
using test::entryData;
using test::fileLength;
using test::padded;
using test::pattern;
using test::readFile;
using test::recordBytes;
using test::TempDir;
using test::writeFile;
using Door = engine::ArchiveTestAccess;

namespace {

// The flags are positional and do not follow the order of the assignments below: shrink, zeroFill,
// zeroPad, then gaps and names, which are on unless given. So options(true, true, true, false)
// turns only reuseGaps off, and turning rewriteNames off takes all five arguments.
engine::WriteOptions options(bool shrink, bool zeroFill, bool zeroPad, bool gaps = true,
                             bool names = true) {
    engine::WriteOptions o;
    o.reuseGaps = gaps;
    o.shrink = shrink;
    o.zeroPad = zeroPad;
    o.zeroFill = zeroFill;
    o.rewriteNames = names;
    return o;
}

// Takes the whole fixed field, zero bytes and whatever follows them included. Read as a C string
// the name would end at its first zero byte, and the tests on leftover bytes after it could not
// tell a rewritten field from a kept one.
std::string fieldBytes(const Record& record) {
    return std::string(record.name, engine::kNameSize);
}

} // namespace

// The worked cases: an 8192-byte entry replaced by 700 bytes in place under every option set, and
// a 3000-byte file added or relocated with zeroPad on and off.
TEST(AddOrReplace, WorkedCases) {
    // InPlace is built as a single file, the other three as a pair. The scenario also selects the
    // input length, the expected block, the number of blocks inspected and whether reuseGaps is
    // on.
    enum Scenario { InPlace, AddIntoGap, RelocateIntoGap, AddAtEnd };
    // The byte counts of a row divide the inspected stretch without a rest, in the order data,
    // zeros, kept, leftZeroed. For an in-place row that is 4 blocks: 700 + 1348 + 6144 = 8192 for
    // "shrink, zeroPad", and 700 + 0 + 1348 + 6144 = 8192 for "shrink, zeroFill", where the last
    // 6144 are the three blocks given up. The other rows share out 2 blocks: 3000 + 1096 = 4096.
    const struct {
        const char* what;
        Scenario scenario;
        bool shrink, zeroFill, zeroPad;
        std::uint32_t size;    // blocks afterwards
        std::size_t zeros;     // zero bytes right after the data
        std::size_t kept;      // bytes of the stretch after those that are as they were
        bool oldStretchZeroed; // relocation only
        std::size_t leftZeroed = 0; // and zero bytes after those: the blocks a shrink gives up
    } cases[] = {
        {"shrink, zeroPad", InPlace, true, false, true, 1, 1348, 6144, false},
        {"shrink, zeroFill, zeroPad", InPlace, true, true, true, 1, 7492, 0, false},
        // the tail of the last block is not padded, but the blocks given up are zeroed
        {"shrink, zeroFill", InPlace, true, true, false, 1, 0, 1348, false, 6144},
        {"shrink", InPlace, true, false, false, 1, 0, 7492, false},
        {"zeroFill, zeroPad", InPlace, false, true, true, 4, 7492, 0, false},
        {"zeroPad", InPlace, false, false, true, 4, 7492, 0, false},
        {"zeroFill", InPlace, false, true, false, 4, 0, 7492, false},
        {"no option", InPlace, false, false, false, 4, 0, 7492, false},
        {"3000 bytes added, zeroPad", AddIntoGap, true, true, true, 2, 1096, 0, false},
        {"3000 bytes added", AddIntoGap, true, true, false, 2, 0, 1096, false},
        {"3000 bytes relocated, zeroPad, zeroFill", RelocateIntoGap, true, true, true, 2,
         1096, 0, true},
        {"3000 bytes relocated, zeroFill", RelocateIntoGap, false, true, false, 2, 0, 1096, true},
        {"3000 bytes relocated, zeroPad", RelocateIntoGap, true, false, true, 2, 1096, 0,
         false},
        {"3000 bytes relocated", RelocateIntoGap, false, false, false, 2, 0, 1096, false},
        // past the end of the .img the file is lengthened either way; its new bytes read as zeros
        {"3000 bytes at the end, zeroPad", AddAtEnd, true, true, true, 2, 1096, 0, false},
        {"3000 bytes at the end", AddAtEnd, true, true, false, 2, 0 + 1096, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string img = tmp.file("a.img");
        // Fills the two-block gap with a pattern, so that bytes left alone there can be told from
        // bytes that were zeroed.
        const std::string junk = pattern(2 * 2048, 77);
        ArchiveBuilder b;
        if (c.scenario == InPlace) {
            // car.dff holds blocks 10 to 13 and next.dff starts at 14, so the replaced entry is
            // not the last one and the file's length is expected to stay as it was.
            b.add("car.dff", pattern(8192, 1), 10).add("next.dff", pattern(2048, 2), 14);
            b.writeSingleFile(img);
        } else {
            // a.dff fills blocks 0 to 9 and b.dff 12 to 19, which leaves the junk in 10 and 11 as
            // the only gap. For a relocation car.dff has the single block 20, too small for the 2
            // blocks that 3000 bytes need.
            b.add("a.dff", pattern(10 * 2048, 3), 0)
                .add("b.dff", pattern(8 * 2048, 4), 12)
                .raw(10 * 2048, junk);
            if (c.scenario == RelocateIntoGap) b.add("car.dff", pattern(2048, 5), 20);
            b.writePair(img, tmp.file("a.dir"));
        }
        const std::size_t length = c.scenario == InPlace ? 700 : 3000;
        const std::string data = pattern(length, 9);
        writeFile(tmp.file("car.dff"), data);
        // Block 10 is the entry's own place in the first scenario and the start of the gap in the
        // two gap scenarios; 20 is where b.dff ends.
        const std::uint32_t block = c.scenario == InPlace ? 10 : c.scenario == AddAtEnd ? 20 : 10;
        const std::uint32_t region = c.scenario == InPlace ? 4 : 2;
        // Has to be read before the archive is opened and changed: it supplies both the bytes
        // expected to survive and the expected file length.
        const std::string before = readFile(img);

        Archive f;
        ASSERT_TRUE(f.open(img, true));
        // reuseGaps is off only for AddAtEnd. With it on, the 3000 bytes would go into the gap at
        // block 10 instead of to block 20.
        f.setOptions(options(c.shrink, c.zeroFill, c.zeroPad, c.scenario != AddAtEnd));
        ASSERT_TRUE(f.addOrReplace("car.dff", tmp.file("car.dff")));
        const auto slot = f.find("car.dff");
        ASSERT_TRUE(slot);
        EXPECT_EQ(f.records()[*slot].offset, block);
        EXPECT_EQ(f.records()[*slot].size, c.size);
        f.close();

        const std::string now = blocksAt(img, block, region);
        const std::string was = test::slice(before, std::uint64_t{block} * 2048, region * 2048);
        // Asserted rather than expected, because substr throws when it is asked to start past the
        // end of a shorter string.
        ASSERT_EQ(now.size(), region * 2048u);
        EXPECT_TRUE(test::sameBytes(now.substr(0, length), data));
        EXPECT_EQ(now.substr(length, c.zeros), std::string(c.zeros, '\0'));
        // Checks the row against itself: what remains after data, zeros and leftZeroed must be the
        // kept count, so a mistyped number in the table fails here.
        EXPECT_EQ(now.size() - length - c.zeros - c.leftZeroed, c.kept);
        // The old bytes are extended with zeros because the inspected region can lie past the old
        // end of the image, as it does for AddAtEnd, where the image ended at block 20.
        EXPECT_EQ(now.substr(length + c.zeros, c.kept),
                  test::slice(was + std::string(region * 2048, '\0'), length + c.zeros, c.kept));
        EXPECT_TRUE(test::sameBytes(now.substr(length + c.zeros + c.kept),
                                    std::string(c.leftZeroed, '\0')));
        // Block 20 was car.dff's only block before it moved to 10. It turns to zeros when zeroFill
        // is on and otherwise still holds the old pattern.
        if (c.scenario == RelocateIntoGap) {
            EXPECT_TRUE(test::sameBytes(blocksAt(img, 20, 1), c.oldStretchZeroed
                                                                  ? std::string(2048, '\0')
                                                                  : pattern(2048, 5)));
        }
        // An addition at the end brings the file to 20 + 2 whole blocks, also with zeroPad off,
        // although the data fills only 3000 of the 4096 new bytes. In the other scenarios the new
        // data lies within the old length.
        EXPECT_EQ(fileLength(img), c.scenario == AddAtEnd ? 22u * 2048 : before.size());
    }
}

// One row for each cell of the table of option effects that the worked cases leave open.
TEST(AddOrReplace, OptionEffects) {
    // single-file, 3 entries: a [2,4), b [8,9), ten_ch.dff [9,10) whose name field holds
    // "ten_ch.dff", a zero byte and 13 further bytes; free: [1,2) and [4,8)
    const std::string tenName = std::string("ten_ch.dff") + '\0' + "XXXXXXXXXXXXX";
    // bytes is the length of the input file, and name serves both as that file's name and as the
    // entry name passed to addOrReplace. check runs while the archive is still open, so a check
    // that reads img relies on the written bytes having reached the file by the time addOrReplace
    // returns.
    struct Row {
        const char* what;
        engine::WriteOptions options;
        const char* name;
        std::size_t bytes;
        std::function<void(Archive&, const std::string& img)> check;
    };
    // Dereferences the result of find directly, so the name must be present. The rows use it for
    // new.dff, and only after addOrReplace has been asserted to succeed.
    const auto slotOf = [](Archive& f, const char* name) { return *f.find(name); };
    // The places follow from the layout above. 3000 bytes need 2 blocks, so the free block 1 is
    // too small and the first fit is 4; 5000 bytes need 3 blocks and also fit at 4. Past the last
    // entry means block 10. a.dff has 2 blocks and takes 3000 bytes where it is, while b.dff has 1
    // and must move for 5000.
    const Row rows[] = {
        {"reuseGaps on: an addition takes the first free stretch", options(true, true, true, true),
         "new.dff", 3000,
         [&](Archive& f, auto&) { EXPECT_EQ(f.records()[slotOf(f, "new.dff")].offset, 4u); }},
        {"reuseGaps off: an addition goes to the end", options(true, true, true, false), "new.dff",
         3000,
         [&](Archive& f, auto&) { EXPECT_EQ(f.records()[slotOf(f, "new.dff")].offset, 10u); }},
        {"reuseGaps on: in place", options(true, true, true, true), "a.dff", 3000,
         [&](Archive& f, auto&) { EXPECT_EQ(f.records()[0].offset, 2u); }},
        {"reuseGaps off: in place all the same", options(true, true, true, false), "a.dff", 3000,
         [&](Archive& f, auto&) { EXPECT_EQ(f.records()[0].offset, 2u); }},
        {"reuseGaps on: a relocation takes the first free stretch", options(true, true, true, true),
         "b.dff", 5000, [&](Archive& f, auto&) { EXPECT_EQ(f.records()[1].offset, 4u); }},
        {"reuseGaps off: a relocation goes to the end", options(true, true, true, false), "b.dff",
         5000, [&](Archive& f, auto&) { EXPECT_EQ(f.records()[1].offset, 10u); }},
        {"shrink off: an addition is still sized to the file", options(false, true, true),
         "new.dff", 3000,
         [&](Archive& f, auto&) { EXPECT_EQ(f.records()[slotOf(f, "new.dff")].size, 2u); }},
        {"shrink on: in place the size becomes the file's", options(true, false, true),
         "a.dff", 100, [&](Archive& f, auto&) { EXPECT_EQ(f.records()[0].size, 1u); }},
        {"shrink off: in place the size stays", options(false, false, true), "a.dff", 100,
         [&](Archive& f, auto&) { EXPECT_EQ(f.records()[0].size, 2u); }},
        {"shrink off: a relocation is sized to the file", options(false, true, true), "b.dff",
         5000, [&](Archive& f, auto&) { EXPECT_EQ(f.records()[1].size, 3u); }},
        {"zeroFill on: the stretch a relocation leaves is zeroed", options(true, true, true),
         "b.dff", 5000,
         [&](Archive&, const std::string& img) {
             // Block 8 is where b.dff was before its 3 blocks went elsewhere.
             EXPECT_TRUE(test::sameBytes(blocksAt(img, 8, 1), std::string(2048, '\0')));
         }},
        {"zeroFill off: it keeps its bytes", options(true, false, true), "b.dff", 5000,
         [&](Archive&, const std::string& img) {
             EXPECT_TRUE(test::sameBytes(blocksAt(img, 8, 1), pattern(2048, 2)));
         }},
        {"rewriteNames on: in place the field is rewritten", options(true, true, true),
         "ten_ch.dff", 100,
         [&](Archive& f, auto&) {
             // The field is 24 bytes: 10 for the name and 14 zeros. The X bytes that stood behind
             // the old name must be gone, not just cut off by a zero byte.
             EXPECT_EQ(fieldBytes(f.records()[2]), "ten_ch.dff" + std::string(14, '\0'));
         }},
        {"rewriteNames off: in place the field is kept byte for byte",
         options(true, true, true, true, false), "ten_ch.dff", 100,
         [&](Archive& f, auto&) { EXPECT_EQ(fieldBytes(f.records()[2]), tenName); }},
        {"rewriteNames on: relocated, the field is rewritten", options(true, true, true),
         "ten_ch.dff", 5000,
         [&](Archive& f, auto&) {
             EXPECT_EQ(fieldBytes(f.records()[2]), "ten_ch.dff" + std::string(14, '\0'));
         }},
        {"rewriteNames off: relocated, the field is kept", options(true, true, true, true, false),
         "ten_ch.dff", 5000,
         [&](Archive& f, auto&) { EXPECT_EQ(fieldBytes(f.records()[2]), tenName); }},
        {"rewriteNames off: an addition's field is filled all the same",
         options(true, true, true, true, false), "new.dff", 10,
         [&](Archive& f, auto&) {
             // Nothing older could be kept for a new entry, so its field is the 7 characters of
             // the name and 17 zeros, whatever rewriteNames says.
             EXPECT_EQ(fieldBytes(f.records()[slotOf(f, "new.dff")]),
                       "new.dff" + std::string(17, '\0'));
         }},
        {"another letter case replaces the entry and, with rewriteNames, spells it",
         options(true, true, true), "TEN_CH.DFF", 100,
         [&](Archive& f, auto&) {
             // Three records still, so the upper-case name was matched to the existing entry and
             // not appended as a fourth.
             EXPECT_EQ(f.records().size(), 3u);
             EXPECT_EQ(fieldBytes(f.records()[2]), "TEN_CH.DFF" + std::string(14, '\0'));
         }},
        {"another letter case, rewriteNames off: the archive keeps its own",
         options(true, true, true, true, false), "TEN_CH.DFF", 100,
         [&](Archive& f, auto&) {
             EXPECT_EQ(f.records().size(), 3u);
             EXPECT_EQ(fieldBytes(f.records()[2]), tenName);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        const std::string img = tmp.file("a.img");
        // tenName is passed at its full 24 bytes, embedded zero included, so that the field on
        // disk starts out with bytes after the name's end. It is still found as "ten_ch.dff".
        ArchiveBuilder()
            .add("a.dff", pattern(4096, 1), 2)
            .add("b.dff", pattern(2048, 2), 8)
            .add(tenName, pattern(2048, 3), 9)
            .writeSingleFile(img);
        const std::string data = pattern(row.bytes, 50);
        writeFile(tmp.file(row.name), data);
        Archive f;
        ASSERT_TRUE(f.open(img, true));
        f.setOptions(row.options);
        ASSERT_TRUE(f.addOrReplace(row.name, tmp.file(row.name)));
        row.check(f, img);
        // entryData returns whole blocks, so only the first row.bytes bytes are compared. What
        // follows them depends on the row's options.
        EXPECT_TRUE(test::sameBytes(entryData(f, *f.find(row.name)).substr(0, row.bytes), data));
        // what is in memory is what the next opening reads, once the writer has let go
        f.close();
        Archive again;
        ASSERT_TRUE(again.open(img, false));
        EXPECT_TRUE(test::sameRecords(again.records(), f.records()));
    }
}

// A single-file directory is 8 bytes of header and 32 per record, so 63 records end at 8 + 32 * 63
// = 2024, inside block 0. The 64th ends at 2056 and reaches into block 1, where low.dff lies, so
// that entry has to move before the record can be written.
TEST(AddOrReplace, The64thEntryMovesTheLowestOutOfTheWay) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    ArchiveBuilder b;
    // Together with the loop this makes 63 entries without a gap: low.dff in block 1 and e1 to e62
    // in blocks 2 to 63. The first free block is therefore 64.
    b.add("low.dff", pattern(2048, 100), 1);
    for (std::uint32_t i = 1; i < 63; ++i)
        b.add("e" + std::to_string(i) + ".dff", pattern(1500, i), 1 + i);
    b.writeSingleFile(img);
    const std::string data = pattern(5000, 64);
    writeFile(tmp.file("new.dff"), data);

    Archive f;
    ASSERT_TRUE(f.open(img, true));
    ASSERT_TRUE(f.addOrReplace("new.dff", tmp.file("new.dff")));
    ASSERT_EQ(f.records().size(), 64u);
    // The room for records has grown with the 64th entry.
    EXPECT_EQ(Door::reservedSlots(f), 64);
    EXPECT_EQ(f.records()[0].offset, 64u); // moved first, past the others
    // low.dff takes block 64 first, so the 5000 new bytes go to blocks 65 to 67.
    EXPECT_EQ(f.records()[63].offset, 65u);
    EXPECT_EQ(f.records()[63].size, 3u);
    EXPECT_EQ(f.find("new.dff"), 63u);
    f.close();

    const std::string file = readFile(img);
    // The count is stored low byte first: 0x40 is 64. The explicit length of 8 is needed because
    // the literal holds zero bytes, at which a plain conversion to std::string would stop.
    EXPECT_EQ(file.substr(0, 8), std::string("VER2\x40\0\0\0", 8));
    EXPECT_EQ(file.substr(8 + 32 * 63, 32), recordBytes(f.records()[63]));
    // These are the last 8 bytes of the 64th record, which spans 2024 to 2055. They belong to its
    // name field, of which "new.dff" fills only 7 of 24 bytes, so they are zeros where low.dff's
    // data used to begin.
    EXPECT_EQ(test::slice(file, 2048, 8),
              std::string(8, '\0')); // the directory area over block 1 holds no data
    Archive again;
    ASSERT_TRUE(again.open(img, false));
    ASSERT_TRUE(test::sameRecords(again.records(), f.records()));
    EXPECT_TRUE(test::sameBytes(entryData(again, 0), pattern(2048, 100)));
    // Entries 1 to 62 must come through the move with their data intact. padded brings the 1500
    // bytes up to the whole block that entryData returns.
    for (std::uint32_t i = 1; i < 63; ++i)
        EXPECT_TRUE(test::sameBytes(entryData(again, i), padded(pattern(1500, i))));
    EXPECT_TRUE(test::sameBytes(entryData(again, 63), padded(data)));
}

TEST(AddOrReplace, EdgeCases) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    writeFile(tmp.file("empty.dff"), "");
    // 4096 bytes are exactly 2 blocks and the 4097 of the next file need 3, which puts the two on
    // either side of the limit for staying in place.
    writeFile(tmp.file("two.dff"), pattern(4096, 2));
    writeFile(tmp.file("twoplus.dff"), pattern(4097, 3));
    const std::string longName = "abcdefghijklmnopqrstuvwxyz.dff";
    writeFile(tmp.file(longName), pattern(10, 4));
    writeFile(tmp.file("ABCDEFGHIJKLMNOPQRSTUVWXzz"), pattern(20, 5));

    // The first file into an empty single-file archive: data at block 1, record at byte 8, count 1.
    ArchiveBuilder().writeSingleFile(img);
    Archive f;
    ASSERT_TRUE(f.open(img, true));
    ASSERT_TRUE(f.addOrReplace("two.dff", tmp.file("two.dff")));
    EXPECT_EQ(f.records()[0].offset, 1u);
    EXPECT_EQ(bytesAt(img, 0, 8), std::string("VER2\x01\0\0\0", 8));
    EXPECT_EQ(bytesAt(img, 8, 32), recordBytes(f.records()[0]));
    EXPECT_TRUE(test::sameBytes(blocksAt(img, 1, 2), pattern(4096, 2)));

    // An empty file: an entry of 0 blocks where the search puts 0 bytes.
    ASSERT_TRUE(f.addOrReplace("empty.dff", tmp.file("empty.dff")));
    // No options are set in this test, so its expectations also depend on the defaults of
    // WriteOptions, such as shrink being on.
    EXPECT_EQ(f.records()[1].size, 0u);
    EXPECT_EQ(f.records()[1].offset, 1u); // the cursor at the first entry at or after it
    EXPECT_TRUE(test::sameBytes(entryData(f, 0),
                                pattern(4096, 2))); // and nothing of the first entry is touched

    // Exactly the entry's size stays in place; one byte more moves.
    ASSERT_TRUE(f.addOrReplace("two.dff", tmp.file("two.dff")));
    EXPECT_EQ(f.records()[0].offset, 1u);
    ASSERT_TRUE(f.addOrReplace("two.dff", tmp.file("twoplus.dff")));
    // The entry's own blocks 1 and 2 count as taken while its new place is sought. Were they free,
    // 3 blocks would fit at 1; as it is, the first place is 3, right behind them.
    EXPECT_EQ(f.records()[0].offset, 3u);
    EXPECT_EQ(f.records()[0].size, 3u);

    // A replacement by an empty file stays in place and, with shrink, takes 0 blocks.
    ASSERT_TRUE(f.addOrReplace("two.dff", tmp.file("empty.dff")));
    EXPECT_EQ(f.records()[0].offset, 3u);
    EXPECT_EQ(f.records()[0].size, 0u);

    // A 30-character name is stored as its first 24 bytes with no zero byte, and found again by
    // a name that agrees with them in any letter case.
    ASSERT_TRUE(f.addOrReplace(longName, tmp.file(longName)));
    // Additions are appended to the records, so the new entry is the last one; here that is slot
    // 2.
    const std::uint32_t longSlot = static_cast<std::uint32_t>(f.records().size() - 1);
    EXPECT_EQ(fieldBytes(f.records()[longSlot]), longName.substr(0, 24));
    ASSERT_TRUE(
        f.addOrReplace("ABCDEFGHIJKLMNOPQRSTUVWXzz", tmp.file("ABCDEFGHIJKLMNOPQRSTUVWXzz")));
    // The two names differ from the 25th character on, "yz.dff" against "zz", which a 24-byte
    // field cannot hold. They therefore mean the same entry, and no record is added.
    EXPECT_EQ(f.records().size(), longSlot + 1u);
    EXPECT_TRUE(test::sameBytes(entryData(f, longSlot).substr(0, 20), pattern(20, 5)));

    // Adding and replacing mixed: each replacement rewrites exactly its entry's slot.
    ASSERT_TRUE(f.addOrReplace("new1.dff", tmp.file("two.dff")));
    ASSERT_TRUE(f.addOrReplace("empty.dff", tmp.file("twoplus.dff")));
    ASSERT_TRUE(f.addOrReplace("new1.dff", tmp.file("twoplus.dff")));
    // Slots keep their numbers when an entry's data moves: empty.dff stays 1 although it grows
    // from 0 blocks to 3, and new1.dff stays 3, for 4 records in total.
    EXPECT_EQ(f.find("empty.dff"), 1u);
    EXPECT_EQ(f.find("new1.dff"), longSlot + 1u);
    EXPECT_EQ(f.records().size(), longSlot + 2u);
    EXPECT_TRUE(test::sameBytes(entryData(f, 1).substr(0, 4097), pattern(4097, 3)));
    EXPECT_TRUE(test::sameBytes(entryData(f, longSlot + 1).substr(0, 4097), pattern(4097, 3)));
    f.close();
    Archive again;
    ASSERT_TRUE(again.open(img, false));
    EXPECT_TRUE(test::sameRecords(again.records(), f.records()));
}

TEST(AddOrReplace, PairLayoutAdditionAppendsOneRecordAndNoHeader) {
    TempDir tmp;
    ArchiveBuilder()
        .add("a.dff", pattern(3000, 1), 0)
        .writePair(tmp.file("a.img"), tmp.file("a.dir"));
    // Kept to show that the old .dir is an unchanged prefix of the new one. A pair's directory has
    // no count to update, so the addition is exactly one 32-byte record at its end.
    const std::string dirBefore = readFile(tmp.file("a.dir"));
    writeFile(tmp.file("b.dff"), pattern(100, 2));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), true));
    ASSERT_TRUE(f.addOrReplace("b.dff", tmp.file("b.dff")));
    // a.dff's 3000 bytes occupy blocks 0 and 1, so the next free block is 2.
    EXPECT_EQ(f.records()[1].offset, 2u);
    f.close();
    EXPECT_TRUE(
        test::sameBytes(readFile(tmp.file("a.dir")), dirBefore + recordBytes(f.records()[1])));
    // a.dff was written as pattern(3000, 1). Comparing its first block with pattern(2048, 1)
    // relies on pattern giving the same leading bytes for the same seed at any length.
    EXPECT_TRUE(test::sameBytes(blocksAt(tmp.file("a.img"), 0, 1),
                                pattern(2048, 1))); // data from block 0, no header
}

TEST(AddOrReplace, ReadingTheFileFails) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", pattern(3000, 1), 1).writeSingleFile(tmp.file("a.img"));
    const std::string before = readFile(tmp.file("a.img"));
    writeFile(tmp.file("b.dff"), pattern(100, 2));
    // The first two rows fail through the path itself and need no fault. The last two use a
    // readable file and inject a fault into the read.
    const struct {
        const char* what;
        std::string path;
        std::optional<platform::Fault> fault;
        std::uint32_t code;
    } cases[] = {
        {"missing", tmp.file("missing.dff"), std::nullopt, platform::kErrorFileNotFound},
        {"a folder", tmp.path(), std::nullopt, platform::kErrorAccessDenied},
        {"short read", tmp.file("b.dff"), platform::Fault{FileOp::Read, 1, 0, true, 10},
         platform::kErrorHandleEof},
        {"read error", tmp.file("b.dff"),
         platform::Fault{FileOp::Read, 1, platform::kErrorIoDevice}, platform::kErrorIoDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Archive f;
        ASSERT_TRUE(f.open(tmp.file("a.img"), true));
        const auto records = f.records();
        bool ok;
        {
            // The fault is set up after open, so that the archive's own reading is not hit by it,
            // and is destroyed with this inner block, before the checks below read files again.
            std::optional<platform::ScopedFault> fault;
            if (c.fault) fault.emplace(*c.fault);
            // The entry name exists in the archive, so this would be a replacement. A failure to
            // read the input must leave the old entry as it was.
            ok = f.addOrReplace("a.dff", c.path);
        }
        EXPECT_FALSE(ok);
        // The error names the input file and not the archive, since it is the input that could not
        // be read.
        EXPECT_EQ(f.error().path, c.path);
        EXPECT_EQ(platform::lastError(), c.code);
        EXPECT_TRUE(test::sameRecords(f.records(), records));
        EXPECT_TRUE(f.dataFile().good()); // the archive's streams were not involved
        f.close();
        EXPECT_TRUE(test::sameBytes(readFile(tmp.file("a.img")), before));
    }
}

// A stretch that lies (partly) past the data file's end is not there: nothing is written or
// zeroed beyond the end for it, whatever a corrupt record claims.
TEST(AddOrReplace, NothingIsWrittenPastTheDataForAStretchThatIsNotThere) {
    // corrupt adds a record to the builder without data behind it, next to the sound entry a.dff.
    struct Row {
        const char* what;
        bool single;
        bool reuseGaps;
        const char* name; // the file written
        std::function<void(ArchiveBuilder&)> corrupt;
    };
    // Taken at their word, these records would make the file enormous. Filling up a stretch of
    // 2^32-1 blocks means writing about 8 TiB, and an addition placed after block 0x10000000 would
    // start beyond 512 GiB. In the first-fit row only block 2 is free before the record at 3, one
    // block short of what 3000 bytes need, so the record must not count as an obstacle.
    const std::vector<Row> rows = {
        {"a pair record of 2^32-1 blocks, replaced", false, true, "huge.dff",
         [](ArchiveBuilder& b) { b.addRecord(2, 0xFFFFFFFF, "huge.dff"); }},
        {"a record at the last block, replaced", true, true, "far.dff",
         [](ArchiveBuilder& b) { b.addRecord(0xFFFFFFFF, 1, "far.dff"); }},
        {"a record half past the end, replaced", true, true, "half.dff",
         [](ArchiveBuilder& b) { b.addRecord(2, 4, "half.dff"); }},
        {"an addition beside a record far past the end, past every entry", false, false, "new.dff",
         [](ArchiveBuilder& b) { b.addRecord(0x10000000, 1, "far.dff"); }},
        {"an addition beside a record far past the end, first fit", true, true, "new.dff",
         [](ArchiveBuilder& b) { b.addRecord(3, 0x10000000, "far.dff"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        const std::string img = tmp.file("a.img");
        ArchiveBuilder b;
        b.add("a.dff", pattern(2048, 1), 1);
        row.corrupt(b);
        if (row.single)
            b.writeSingleFile(img);
        else
            b.writePair(img, tmp.file("a.dir"));
        const std::uint64_t lengthBefore = test::fileLength(img);
        const std::string data = pattern(3000, 2);
        writeFile(tmp.file(row.name), data);
        {
            // The inner block destroys the archive before the file's length is measured and the
            // archive is opened again.
            Archive f;
            ASSERT_TRUE(f.open(img, true));
            test::setOption(f, &engine::WriteOptions::reuseGaps, row.reuseGaps);
            ASSERT_TRUE(f.addOrReplace(row.name, tmp.file(row.name)));
        }
        // At most the new data's two blocks past what the file held.
        EXPECT_LE(test::fileLength(img), lengthBefore + 2 * 2048);
        Archive again;
        ASSERT_TRUE(again.open(img, false));
        EXPECT_EQ(test::entryData(again, *again.find(row.name)).substr(0, data.size()), data);
        // The sound entry must keep its data, whichever place was chosen for the new bytes.
        EXPECT_EQ(test::entryData(again, *again.find("a.dff")), pattern(2048, 1));
    }
}

// Nothing wraps: a file or a place that a 32-bit block number cannot record is refused before
// anything is written.
TEST(AddOrReplace, TooLargeIsRefusedBeforeWriting) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    // an entry whose record reaches the last 32-bit block, in a sparse data file that reaches
    // there too (a stretch past the data's end would not be there, and would push nothing)
    ArchiveBuilder()
        .add("a.dff", pattern(3000, 1), 0)
        .addRecord(0xFFFFFFFE, 1, "edge.dff")
        .writePair(img, tmp.file("a.dir"));
    // With reuseGaps off the next place is the end of edge.dff, block 0xFFFFFFFF. The 2 blocks of
    // b.dff or the 3 of c.dff would run past what 32 bits can number.
    const bool sparseArchive = test::lengthenSparsely(img, 0xFFFFFFFFull);
    writeFile(tmp.file("b.dff"), pattern(3000, 2));
    writeFile(tmp.file("c.dff"), pattern(5000, 3));
    // errorPath tells the two kinds of refusal apart: the image when there is no place for the
    // data, the input when the file itself is too large. c.dff needs 3 blocks where a.dff has 2,
    // which forces the relocation. huge.dff comes to exactly 2^32 blocks, a count that would wrap
    // to 0 in 32 bits.
    const struct {
        const char* what;
        const char* name;
        std::string path;
        bool reuseGaps;
        std::string errorPath;
    } cases[] = {
        {"an addition past the last block", "b.dff", tmp.file("b.dff"), false, img},
        {"a relocation past the last block", "a.dff", tmp.file("c.dff"), false, img},
        {"a file of 2^32 blocks", "a.dff", tmp.file("huge.dff"), true, tmp.file("huge.dff")},
    };
    // 8 TiB and one byte, sparse: its block count does not fit in 32 bits
    const bool sparse = test::makeSparseFile(tmp.file("huge.dff"), 0xFFFFFFFFull * 2048 + 1);
    // The image is far too long to read whole, so its first three blocks and its length stand for
    // it.
    const std::string imgBefore = test::headAndLength(img, 3 * 2048);
    const std::string dirBefore = readFile(tmp.file("a.dir"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!(sparse && sparseArchive)) {
            // A failure and not a skip: where sparse files of this size cannot be made, the test
            // must not pass as though the limits had been checked.
            ADD_FAILURE() << "no sparse file of 8 TiB here; not checked";
            continue;
        }
        Archive f;
        ASSERT_TRUE(f.open(img, true));
        test::setOption(f, &engine::WriteOptions::reuseGaps, c.reuseGaps);
        const auto records = f.records();
        // Counting starts after open, so only writes made by addOrReplace are counted, and the
        // count is read before disarm.
        platform::seam::resetCount();
        EXPECT_FALSE(f.addOrReplace(c.name, c.path));
        EXPECT_EQ(platform::seam::count(FileOp::Write), 0u);
        platform::seam::disarm();
        EXPECT_EQ(platform::lastError(), platform::kErrorFileTooLarge);
        EXPECT_EQ(f.error().path, c.errorPath);
        EXPECT_TRUE(test::sameRecords(f.records(), records));
        f.close();
        EXPECT_TRUE(test::sameBytes(test::headAndLength(img, 3 * 2048), imgBefore));
        EXPECT_TRUE(test::sameBytes(readFile(tmp.file("a.dir")), dirBefore));
    }
}

TEST(AddOrReplace, AFileTooLargeForMemoryIsAClearError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stops the process instead of failing the allocation";
#endif
    {
        // Mode 1 lets Linux grant an allocation of any size, so the failure this test waits for
        // would not come at the allocation. Where the file does not exist the extraction fails and
        // the test goes on.
        std::ifstream mode("/proc/sys/vm/overcommit_memory");
        int m = 0;
        if (mode >> m && m == 1) GTEST_SKIP() << "memory is overcommitted without limit here";
    }
    TempDir tmp;
    ArchiveBuilder()
        .add("a.dff", pattern(3000, 1), 0)
        .writePair(tmp.file("a.img"), tmp.file("a.dir"));
    // 4 TiB are 2^31 blocks, a count that still fits in 32 bits. The refusal therefore has to come
    // from the allocation and not from the size limit, which reports kErrorFileTooLarge.
    const bool sparse = test::makeSparseFile(tmp.file("huge.dff"), 4ull << 40); // 4 TiB
    if (!sparse) GTEST_SKIP() << "no sparse file of 4 TiB here";
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), true));
    EXPECT_FALSE(f.addOrReplace("huge.dff", tmp.file("huge.dff")));
    EXPECT_EQ(platform::lastError(), platform::kErrorNotEnoughMemory);
    EXPECT_EQ(f.error().path, tmp.file("huge.dff"));
    // The failed addition leaves no record behind; a.dff is still the only one.
    EXPECT_EQ(f.records().size(), 1u);
}

TEST(AddOrReplace, NeverWritesOverAnotherEntry) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    // long.dff reaches further than short.dff, which comes last in entry order
    ArchiveBuilder()
        .add("long.dff", pattern(10 * 2048, 1), 1)
        .addRecord(2, 2, "short.dff")
        .add("shared.dff", pattern(4 * 2048, 3), 12)
        .addRecord(14, 1, "inside.dff") // shares the third block of shared.dff
        .writeSingleFile(img);
    writeFile(tmp.file("n.dff"), pattern(2048, 4));
    writeFile(tmp.file("big.dff"), pattern(5 * 2048, 5));
    Archive f;
    ASSERT_TRUE(f.open(img, true));
    // With gaps ignored, the place for an addition is the highest end of any entry, which is not
    // the end of the entry that starts last.
    test::setOption(f, &engine::WriteOptions::reuseGaps, false);
    ASSERT_TRUE(f.addOrReplace("n.dff", tmp.file("n.dff")));
    // shared.dff ends at block 16. inside.dff starts later, at 14, but ends at 15; going by its
    // end would put the new data over shared.dff's last block.
    EXPECT_EQ(f.records()[4].offset, 16u);
    // shared.dff relocates; zeroing what it leaves spares the block inside.dff still owns
    ASSERT_TRUE(f.addOrReplace("shared.dff", tmp.file("big.dff")));
    // 5 blocks do not fit into shared.dff's 4, and n.dff now holds block 16, so 17 is next.
    EXPECT_EQ(f.records()[2].offset, 17u);
    EXPECT_TRUE(test::sameBytes(entryData(f, 0), pattern(10 * 2048, 1)));
    // inside.dff owns block 14, the third of shared.dff's old stretch, and must still read the
    // bytes that shared.dff had there.
    EXPECT_TRUE(test::sameBytes(entryData(f, 3), pattern(4 * 2048, 3).substr(2 * 2048, 2048)));
    // Of the old blocks 12 to 15 the three that no other entry covers are zeroed; 14 is left out.
    EXPECT_TRUE(
        test::sameBytes(blocksAt(img, 12, 2) + blocksAt(img, 15, 1), std::string(3 * 2048, '\0')));
}

// Writing in place into a stretch that another entry shares would change that entry's data, and
// into one that overlaps the single-file directory would overwrite records; such an entry is
// relocated instead, and what it leaves is zeroed only where nothing else lives.
TEST(AddOrReplace, ASharedOrDamagedStretchIsNotRewrittenInPlace) {
    TempDir tmp;
    const std::string img = tmp.file("a.img");
    const std::string shared = pattern(4 * 2048, 1);
    ArchiveBuilder()
        .addRecord(0, 1, "bad.dff") // a damaged record: its data would be the header and records
        .add("a.dff", shared, 5)
        .addRecord(7, 1, "b.dff") // the third block of a.dff
        .add("c.dff", pattern(2048, 3), 10)
        .writeSingleFile(img);
    writeFile(tmp.file("small.dff"), pattern(700, 4));
    Archive f;
    ASSERT_TRUE(f.open(img, true));
    // 700 bytes would fit into block 5 alone, clear of b.dff in block 7. The entry moves all the
    // same, because its stretch as a whole is shared.
    ASSERT_TRUE(f.addOrReplace("a.dff", tmp.file("small.dff")));
    EXPECT_NE(f.records()[1].offset, 5u);
    EXPECT_TRUE(test::sameBytes(entryData(f, 2), shared.substr(2 * 2048, 2048)));
    EXPECT_TRUE(
        test::sameBytes(blocksAt(img, 5, 2) + blocksAt(img, 8, 1), std::string(3 * 2048, '\0')));

    // Read only now because the first replacement has already rewritten a.dff's record in this
    // block. Taken earlier, it would differ in more than bad.dff's record.
    const std::string head = test::bytesAt(img, 0, 2048);
    ASSERT_TRUE(f.addOrReplace("bad.dff", tmp.file("small.dff")));
    // Block 0 holds the header and the records, so 1 is the lowest block that data may take.
    EXPECT_GE(f.records()[0].offset, 1u);
    f.close();
    const std::string now = test::bytesAt(img, 0, 2048);
    // bad.dff's old stretch was block 0 itself. Zeroing what the relocation leaves would have
    // wiped the header, so the unchanged first 8 bytes show that the directory was spared.
    EXPECT_TRUE(test::sameBytes(now.substr(0, 8), head.substr(0, 8)));
    EXPECT_TRUE(test::sameBytes(now.substr(8 + 32),
                                head.substr(8 + 32))); // only bad.dff's own record changed
    Archive again;
    ASSERT_TRUE(again.open(img, false));
    EXPECT_TRUE(test::sameRecords(again.records(), f.records()));
    EXPECT_TRUE(test::sameBytes(entryData(again, 0).substr(0, 700), pattern(700, 4)));
    EXPECT_TRUE(test::sameBytes(entryData(again, 3), pattern(2048, 3)));
}

// addOrReplace keeps the entry order from call to call; records changed in between (here through
// the test door, as another engine operation would change them) are taken into account.
TEST(AddOrReplace, SeesDirectoryEditsMadeBetweenCalls) {
    // The first file takes block 10, which leaves only block 11 free before b.dff at 12, and the
    // second needs 2 blocks. Unedited, it goes to 20. With b.dff moved to 30 it fits at 11, and
    // with c.dff over blocks 11 to 40 it goes to 41. An order kept from the first call without
    // noticing the edit would give 20 in these rows too.
    const struct {
        const char* what;
        std::function<void(Archive&)> edit;
        std::uint32_t block; // where the second file goes
    } cases[] = {
        {"nothing changed", [](Archive&) {}, 20},
        {"an entry moved in place",
         [](Archive& f) {
             const std::uint32_t slot = *f.find("b.dff");
             Record moved = f.records()[slot];
             moved.offset = 30;
             Door::setRecord(f, slot, moved);
         },
         11},
        {"a record appended",
         [](Archive& f) { Door::setRecord(f, f.records().size(), test::record(11, 30, "c.dff")); },
         41},
        {"a whole directory of the same records",
         [](Archive& f) {
             // The new list has as many records as the old one and differs only in one offset, so
             // comparing counts would not reveal the change.
             engine::RecordList copy(f.records().begin(), f.records().end());
             copy[*f.find("b.dff")].offset = 30;
             Door::setDirectory(f, Door::magic(f), Door::reservedSlots(f), std::move(copy));
         },
         11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string img = tmp.file("a.img");
        // data up to block 45, so that the record appended below lies inside the file
        ArchiveBuilder()
            .add("a.dff", pattern(10 * 2048, 3), 0)
            .add("b.dff", pattern(8 * 2048, 4), 12)
            .raw(45 * 2048 - 1, std::string(1, '\0'))
            .writePair(img, tmp.file("a.dir"));
        writeFile(tmp.file("one.dff"), pattern(2048, 5));
        writeFile(tmp.file("two.dff"), pattern(4096, 6));
        Archive f;
        ASSERT_TRUE(f.open(img, true));
        // Makes the archive work out its entry order before the edit; without this call there
        // would be nothing outdated for the second one to trip over.
        ASSERT_TRUE(f.addOrReplace("x1.dff", tmp.file("one.dff")));
        EXPECT_EQ(f.records()[*f.find("x1.dff")].offset, 10u);
        c.edit(f);
        ASSERT_TRUE(f.addOrReplace("x2.dff", tmp.file("two.dff")));
        EXPECT_EQ(f.records()[*f.find("x2.dff")].offset, c.block);
    }
}
