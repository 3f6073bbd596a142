// Deleting and renaming entries, and check: tables over both layouts, and the crash-point loop
// (every file operation failing from the Nth on) for the two writers.

#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"
#include "tests/support/file_size_cap.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace korvex;
using engine::Finding;
using engine::FindingKind;
using engine::Archive;
using engine::Record;
using platform::FileOp;
using test::ArchiveBuilder;
using test::pattern;
using test::recordBytes;
using test::TempDir;

namespace {

// The two forms in which each fixture is written. With single set, header, records and data share
// one file; otherwise the records stand alone in a .dir beside the data. Tests loop over both
// because the records' place, and so the expected bytes, differ.
struct Layout {
    const char* name;
    bool single;
};
const Layout kLayouts[] = {{"single-file", true}, {"pair", false}};

// Seven entries: b.dff and B.DFF share a key (slot 5 is the one found); alias.dff shares the
// first block of d.dff.
struct BuiltArchive {
    // Must stay the first member: the constructor takes img and dir from it, and members are
    // initialised in the order they are declared.
    TempDir tmp;
    // The constructor sets dir for both layouts, but writePair alone creates that file, so a test
    // may read it only when the layout is the pair.
    std::string img, dir;
    // The records as the builder laid them out, in slot order. Tests compare against these after
    // the archive has changed, so they must stay as built.
    std::vector<Record> records;
    std::string original; // the data file as built
    // Blocks are 2048 bytes, so the 3000 bytes of b.dff take blocks 11 and 12, and d.dff takes 14
    // to 16. Data start at block 10, well clear of the single file's directory, which ends at byte
    // 8 + 7 * 32 = 232.
    explicit BuiltArchive(bool single) : img(tmp.file("a.img")), dir(tmp.file("a.dir")) {
        ArchiveBuilder b;
        b.add("a.dff", pattern(2048, 1), 10)
            .add("b.dff", pattern(3000, 2), 11)
            .add("c.dff", pattern(100, 3), 13)
            .add("d.dff", pattern(3 * 2048, 4), 14)
            .add("e.dff", pattern(2048, 5), 17)
            .add("B.DFF", pattern(2048, 6), 18)
            .addRecord(14, 1, "alias.dff");
        if (single)
            b.writeSingleFile(img);
        else
            b.writePair(img, dir);
        records = b.records();
        original = test::readFile(img);
    }
    // Reads from the copy taken at construction, not from the disk, so it still gives the expected
    // content after a test has changed the file. Both arguments count blocks, not bytes.
    std::string blocks(std::uint64_t first, std::uint64_t count) const {
        return test::slice(original, first * 2048, count * 2048);
    }
};

// The range is half open: a record at 14 with size 3 owns 14, 15 and 16 but not 17. The sum is
// made in 64 bits because offset plus size can exceed 32.
bool owns(const Record& record, std::uint64_t block) {
    return block >= record.offset && block < std::uint64_t{record.offset} + record.size;
}

} // namespace

TEST(DeleteEntries, KeepsTheOthersInOrderAndZeroesOnlyWhatNobodyUses) {
    // Slots refer to the directory before the call. They come unsorted and repeated in some rows,
    // so the result must not depend on their order or number.
    const struct {
        const char* what;
        std::vector<std::uint32_t> slots;
    } cases[] = {
        {"first", {0}},
        {"middle", {2}},
        {"last", {6}},
        {"all", {0, 1, 2, 3, 4, 5, 6}},
        {"a slot given twice", {3, 1, 3}},
        {"both entries of one key", {5, 1}},
        {"an entry another shares blocks with", {3}},
    };
    for (const Layout& layout : kLayouts)
        for (const auto& c : cases)
            for (const bool zeroFill : {true, false}) {
                SCOPED_TRACE(testing::Message() << layout.name << ", " << c.what
                                                << (zeroFill ? ", zeroFill" : ""));
                BuiltArchive a(layout.single);
                // The expected outcome, split by membership in the list: {3, 1, 3} puts slots 1
                // and 3 in gone once each and leaves five records in kept, in their old order.
                std::vector<Record> kept, gone;
                for (std::uint32_t s = 0; s < a.records.size(); ++s)
                    (std::count(c.slots.begin(), c.slots.end(), s) ? gone : kept).push_back(a.records[s]);
                {
                    // The inner block ends the writer's life before the same file is opened again
                    // below, so what follows is judged from the disk and not from the writer's
                    // memory.
                    Archive f;
                    ASSERT_TRUE(f.open(a.img, true));
                    test::setOption(f, &engine::WriteOptions::zeroFill, zeroFill);
                    ASSERT_TRUE(f.deleteEntries(c.slots));
                    ASSERT_EQ(f.records().size(), kept.size());
                    for (std::size_t s = 0; s < kept.size(); ++s)
                        EXPECT_EQ(recordBytes(f.records()[s]), recordBytes(kept[s])) << s;
                    // The index follows: a key whose entries are gone is found no more, and a
                    // shadowed entry comes forward when the one that shadowed it goes.
                    const bool bGone = std::count(c.slots.begin(), c.slots.end(), 5) > 0;
                    const bool lowerBGone = std::count(c.slots.begin(), c.slots.end(), 1) > 0;
                    // The result is compared by name because slots shift: once 1 and 3 are
                    // deleted, B.DFF has moved from slot 5 to slot 3. The lookup in lower case
                    // finds it there, since keys ignore case.
                    const auto found = f.find("b.dff");
                    if (bGone && lowerBGone)
                        EXPECT_FALSE(found);
                    else
                        EXPECT_EQ(engine::recordName(f.records()[found.value()]),
                                  bGone ? "b.dff" : "B.DFF");
                }
                Archive again;
                ASSERT_TRUE(again.open(a.img, false));
                ASSERT_EQ(again.records().size(), kept.size());
                for (std::uint32_t s = 0; s < kept.size(); ++s) {
                    EXPECT_EQ(recordBytes(again.records()[s]), recordBytes(kept[s])) << s;
                    // Deleting moves records but no data: each kept record still has its old
                    // offset, so its content must equal the blocks as built at that same place.
                    EXPECT_EQ(test::entryData(again, s), a.blocks(kept[s].offset, kept[s].size)) << s;
                }
                if (layout.single) {
                    // The header holds the count in bytes 4 to 7, lowest byte first. With one of
                    // seven entries deleted that is 6, 0, 0, 0; one char is enough as the count
                    // here is at most 7.
                    EXPECT_EQ(test::bytesAt(a.img, 4, 4),
                              std::string({static_cast<char>(kept.size()), 0, 0, 0}));
                    // The records past the count are gone too, as from a shortened .dir.
                    const std::size_t freed = 32 * (a.records.size() - kept.size());
                    // Records start at byte 8 and take 32 bytes each. With slot 0 deleted, six
                    // remain and the 32 bytes from 8 + 192 = 200 must be zero. This holds without
                    // zeroFill too, as that option governs the data blocks.
                    EXPECT_EQ(test::bytesAt(a.img, 8 + 32 * kept.size(), freed),
                              std::string(freed, '\0'));
                } else
                    EXPECT_EQ(test::fileLength(a.dir), 32 * kept.size());
                // Left blocks: zeros only where no remaining entry owns them.
                for (const Record& g : gone)
                    for (std::uint64_t block = g.offset; block < g.offset + g.size; ++block) {
                        // Decided block by block, since entries can share part of their data.
                        // Deleting d.dff leaves block 14 in use by alias.dff, while 15 and 16 have
                        // no owner left. When all are deleted, 14 has none either and must be
                        // zeroed.
                        const bool used =
                            std::any_of(kept.begin(), kept.end(),
                                        [&](const Record& k) { return owns(k, block); });
                        const std::string now = test::blocksAt(a.img, block, 1);
                        // Without zeroFill the content of a deleted entry stays on the disk as it
                        // was; with it, the same still holds for a block that a kept entry owns.
                        if (zeroFill && !used)
                            EXPECT_EQ(now, std::string(2048, '\0')) << "block " << block;
                        else
                            EXPECT_EQ(now, a.blocks(block, 1)) << "block " << block;
                    }
            }
}

// Zeroing what the deleted entries leave needs only the records that meet those stretches: no
// entry order of the whole directory is built for it.
TEST(DeleteEntries, ZeroingBuildsNoEntryOrder) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        BuiltArchive a(layout.single);
        Archive f;
        ASSERT_TRUE(f.open(a.img, true));
        // Slot 3 is d.dff and shares its first block with alias.dff, so the shared block has to be
        // spotted without the full order; slot 0 is a.dff, which shares nothing.
        ASSERT_TRUE(f.deleteEntries({3, 0}));
        // Must be asked before anything else is done with f, as another operation could build the
        // order for its own needs.
        EXPECT_FALSE(engine::ArchiveTestAccess::entryOrderBuilt(f));
        const std::string now = test::readFile(a.img);
        EXPECT_EQ(test::slice(now, 10 * 2048, 2048), std::string(2048, '\0'));     // a.dff's
        EXPECT_EQ(test::slice(now, 14 * 2048, 2048), a.blocks(14, 1));             // alias.dff's
        // Blocks 15 and 16 belonged to d.dff alone, so they are cleared although block 14 of the
        // same entry is kept.
        EXPECT_EQ(test::slice(now, 15 * 2048, 2 * 2048), std::string(2 * 2048, '\0'));
    }
}

TEST(DeleteEntries, RefusesASlotThatDoesNotExist) {
    BuiltArchive a(true);
    Archive f;
    ASSERT_TRUE(f.open(a.img, true));
    // Slot 7 is one past the last of seven. It follows the valid slot 2, so the whole list has to
    // be examined before the first change; otherwise c.dff would be gone although the call failed.
    EXPECT_FALSE(f.deleteEntries({2, 7}));
    EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
    EXPECT_EQ(f.records().size(), 7u);
    EXPECT_EQ(test::readFile(a.img), a.original);
    // An empty list is a success, not a bad parameter.
    EXPECT_TRUE(f.deleteEntries({}));
}

// A stretch that lies (partly) past the data file's end is not there: deleting its entry zeroes
// what the file holds of it and never makes the file longer, whatever a corrupt record claims.
// Under a bound on file length, so that a runaway zeroing fails at the bound instead of filling
// the disk.
TEST(DeleteEntries, ZeroesNothingPastTheDataFile) {
    // One damaged record, placed in slot 1 between two sound entries, together with the form and
    // length of the file that it is tried on.
    struct Row {
        const char* what;
        bool single;
        engine::Record damaged;
        std::uint64_t length = 0; // the data file cut to this many bytes; 0: as built
        bool needsCap = false;    // 2^32 - 1 blocks would otherwise be zeroed: 8 TiB
    };
    const Row rows[] = {
        {"a record at block 1000 of a 16 KiB file", true, test::record(1000, 1, "far.dff")},
        {"a record at the last block number", false, test::record(0xFFFFFFFF, 1, "far.dff")},
        {"a record half past the end", true, test::record(6, 4, "half.dff")},
        {"a data file that ends inside the record's last block", false,
         test::record(6, 2, "half.dff"), 7 * 2048 + 100},
        // last: where no bound can be set, the test ends with them
        {"a record of 2^32-1 blocks", true, test::record(50, 0xFFFFFFFF, "huge.dff"), 0, true},
        {"a pair record of 2^32-1 blocks", false, test::record(50, 0xFFFFFFFF, "huge.dff"), 0,
         true},
    };
    // The rows that need the cap have to stay at the end of the table, because GTEST_SKIP returns
    // from the whole test and not just from one turn of the loop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        const std::string img = tmp.file("a.img");
        ArchiveBuilder b;
        // Blocks 6 and 7 hold what the damaged record claims, as far as it is there.
        b.add("a.dff", pattern(2048, 1), 2)
            .addRecord(row.damaged.offset, row.damaged.size, engine::recordName(row.damaged))
            .add("b.dff", pattern(3000, 2), 3)
            .raw(6 * 2048, pattern(2 * 2048, 3));
        if (row.single)
            b.writeSingleFile(img);
        else
            b.writePair(img, tmp.file("a.dir"));
        // Done after the builder has written the file. For the one row that uses it, 7 * 2048 +
        // 100 = 14436 bytes remain, so block 7 is there only for its first 100 bytes.
        if (row.length != 0) std::filesystem::resize_file(test::utf8Path(img), row.length);
        const std::uint64_t length = test::fileLength(img);
        // Blocks 0 to 7 make 16384 bytes. The expected zero ranges are worked out from this
        // length, so a fixture of another size would make them meaningless.
        ASSERT_EQ(length, row.length != 0 ? row.length : 8u * 2048);
        // The bound is 16 MiB against a file of at most 16 KiB, so no proper write comes near it,
        // while zeroing 2^32 - 1 blocks meets it early.
        const test::FileSizeCap cap(16u << 20);
        if (row.needsCap && !cap.holds()) {
            GTEST_SKIP() << "no bound on file length here";
        }
        {
            Archive f;
            ASSERT_TRUE(f.open(img, true));
            // A record that lies past the end is no reason to refuse: the call has to succeed,
            // since deleting is how such an entry is got rid of.
            EXPECT_TRUE(f.deleteEntries({1})) << platform::lastError();
        }
        // Writing zeros past the end would lengthen the file, so an unchanged length shows that
        // the zeroing was cut to what is there.
        EXPECT_EQ(test::fileLength(img), length);
        Archive again;
        ASSERT_TRUE(again.open(img, false));
        ASSERT_EQ(again.records().size(), 2u);
        EXPECT_EQ(test::entryData(again, 0), pattern(2048, 1));
        EXPECT_EQ(test::entryData(again, 1), test::padded(pattern(3000, 2)));
        // Of the stretch, what the file holds is zeros.
        const std::uint64_t from = std::min<std::uint64_t>(row.damaged.offset * 2048ull, length);
        // Both ends are clamped to the file and computed in 64 bits. For the record at block 6
        // with 4 blocks, from is 12288 and to is min(20480, 16384) = 16384, so 4096 bytes are
        // checked. For a record at block 1000 both become 16384 and the range is empty.
        const std::uint64_t to = std::min<std::uint64_t>(
            (std::uint64_t{row.damaged.offset} + row.damaged.size) * 2048, length);
        EXPECT_TRUE(
            test::sameBytes(test::bytesAt(img, from, to - from), std::string(to - from, '\0')));
    }
}

TEST(RenameEntry, Rules) {
    // The stored name field is 24 bytes wide and may be filled without a terminator, hence the
    // pair of names of 24 and 25 bytes. A name clashes by key, not by spelling, so "C.dff"
    // collides with c.dff, while an entry may take a new spelling of the key it already has.
    const struct {
        const char* what;
        std::uint32_t slot;
        std::string name;
        std::uint32_t error; // 0: renamed
    } cases[] = {
        {"a new name", 0, "new.dff", 0},
        {"24 bytes fill the field", 0, "abcdefghijklmnopqrstu.df", 0},
        {"a change of case of its own name", 2, "C.DFF", 0},
        {"the key of an entry it shares with a shadowed one", 1, "b.DFF", 0},
        {"25 bytes", 0, "abcdefghijklmnopqrstu.dff", platform::kErrorFilenameTooLong},
        {"empty", 0, "", platform::kErrorInvalidName},
        {"a folder in it", 0, "models/a.dff", platform::kErrorInvalidName},
        {"..", 0, "..", platform::kErrorInvalidName},
        {"a control byte", 0, "a\x1b.dff", platform::kErrorInvalidName},
        {"a backslash", 0, "bad\\name.dff", platform::kErrorInvalidName},
        {"a zero byte", 0, std::string("a\0b.dff", 7), platform::kErrorInvalidName},
        {"another entry's key", 0, "C.dff", platform::kErrorAlreadyExists},
        {"a shadowed entry's key", 0, "b.dff", platform::kErrorAlreadyExists},
        {"a slot that does not exist", 7, "x.dff", platform::kErrorInvalidParameter},
    };
    for (const Layout& layout : kLayouts)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << c.what);
            BuiltArchive a(layout.single);
            // Read before the archive is opened for writing, to show later that a refused rename
            // left the .dir alone. The single file has no .dir, so the string stays empty there.
            const std::string dirBefore = layout.single ? "" : test::readFile(a.dir);
            Archive f;
            ASSERT_TRUE(f.open(a.img, true));
            const bool ok = f.renameEntry(c.slot, c.name);
            EXPECT_EQ(ok, c.error == 0);
            if (!ok) {
                EXPECT_EQ(platform::lastError(), c.error);
                // The error names the data file in both layouts, although in a pair the record to
                // be changed lies in the .dir.
                EXPECT_EQ(f.error().path, a.img);
                EXPECT_EQ(test::readFile(a.img), a.original);
                if (!layout.single) {
                    EXPECT_EQ(test::readFile(a.dir), dirBefore);
                }
                continue;
            }
            EXPECT_EQ(engine::recordName(f.records()[c.slot]), c.name);
            EXPECT_EQ(f.find(c.name), c.slot == 1 ? 5u : c.slot); // slot 5 still shadows slot 1
            f.close(); // the writer's lock goes with it
            Archive again;
            ASSERT_TRUE(again.open(a.img, false));
            // Built by storing the new name into a copy of the old record, so the comparison of
            // all the record's bytes also shows that offset and size came through unchanged.
            Record expected = a.records[c.slot];
            engine::storeName(expected, c.name);
            EXPECT_EQ(recordBytes(again.records()[c.slot]), recordBytes(expected));
            for (std::uint32_t s = 0; s < a.records.size(); ++s)
                if (s != c.slot) {
                    EXPECT_EQ(recordBytes(again.records()[s]), recordBytes(a.records[s]));
                }
            // Only the record changed, nothing of the data.
            const std::uint64_t dataFrom = layout.single ? 2048 : 0;
            // In the single file the header and seven records end at byte 232, inside block 0, so
            // the comparison starts at block 1. A pair's data file holds no records and is
            // compared from its first byte.
            EXPECT_EQ(test::slice(test::readFile(a.img), dataFrom, a.original.size()),
                      test::slice(a.original, dataFrom, a.original.size()));
        }
}

// One rule decides which names may be stored, on every system: what check reports as no file
// name, rename and addOrReplace refuse with error 123, writing nothing; what it accepts they
// store.
TEST(PlainEntryNames, CheckReportsWhatTheWritersRefuse) {
    // Dots are allowed within a name, but "." and ".." are not names. Bytes from 0x80 up pass, as
    // the UTF-8 row shows, while control bytes, 0x7f and both slashes are refused.
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"car.dff", true},     {".hidden", true},      {"a..b", true},     {"with space.txd", true},
        {"\xD0\xB8\xD0\xBC\xD1\x8F.txd", true},   {"a\\b.dff", false}, {"bad\\", false},
        {"a/b.dff", false},    {"..", false},          {".", false},       {"x\ny", false},
        {"del\x7f", false},   {"\x1b[2J", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(engine::isPlainEntryName(c.name), c.plain);

        TempDir tmp;
        // The builder puts the name straight into the record, past the engine's own writers, which
        // would refuse it. That is how an archive holding a bad name comes about for check to
        // report.
        ArchiveBuilder().add("first.dff", "1").add(c.name, "2").writeSingleFile(tmp.file("held.img"));
        Archive held;
        ASSERT_TRUE(held.open(tmp.file("held.img"), false));
        engine::CheckReport report;
        ASSERT_TRUE(held.check(report));
        const bool reported = std::any_of(report.findings.begin(), report.findings.end(),
                                          [](const Finding& f) { return f.kind == FindingKind::NotPlainName; });
        EXPECT_EQ(reported, !c.plain);

        const std::string img = tmp.file("a.img");
        // A second archive without the name under test, so that a refusal can come from the name
        // itself and not from an entry that already bears its key.
        ArchiveBuilder().add("first.dff", "1").writeSingleFile(img);
        const std::string before = test::readFile(img);
        test::writeFile(tmp.file("source"), "data");
        Archive f;
        ASSERT_TRUE(f.open(img, true));
        // Cleared so that the code seen after the call must come from this call and not be left
        // over from an earlier one; the same is done again before addOrReplace.
        platform::setLastError(0);
        EXPECT_EQ(f.renameEntry(0, c.name), c.plain);
        if (!c.plain) {
            EXPECT_EQ(platform::lastError(), platform::kErrorInvalidName);
            EXPECT_EQ(test::readFile(img), before);
        }
        platform::setLastError(0);
        // For a plain name the rename above has already given it to slot 0, so this call meets an
        // entry of that key and has to succeed all the same.
        EXPECT_EQ(f.addOrReplace(c.name, tmp.file("source")), c.plain);
        if (!c.plain) {
            EXPECT_EQ(platform::lastError(), platform::kErrorInvalidName);
            // Here the path in the error is that of the source file, whereas a refused rename
            // reports the archive.
            EXPECT_EQ(f.error().path, tmp.file("source"));
            EXPECT_EQ(test::readFile(img), before);
            EXPECT_EQ(f.records().size(), 1u);
        }
    }
}

TEST(RenameEntry, AKeyThatLeavesLetsTheShadowedEntryBeFound) {
    BuiltArchive a(true);
    Archive f;
    ASSERT_TRUE(f.open(a.img, true));
    // Slot 5 held the key that hid slot 1. Once it has another name, the lookup has to turn to
    // slot 1, and the renamed entry keeps its slot.
    ASSERT_TRUE(f.renameEntry(5, "f.dff"));
    EXPECT_EQ(f.find("b.dff"), 1u);
    EXPECT_EQ(f.find("F.DFF"), 5u);
}

// A rename needs the two keys: it files no table of every name and copies no record into a
// larger directory, in either layout.
TEST(RenameEntry, LooksUpTheTwoKeysWithoutATableOfAllNames) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        BuiltArchive a(layout.single);
        Archive f;
        ASSERT_TRUE(f.open(a.img, true));
        // The lookup comes first on purpose of the check below: neither find nor the rename that
        // follows it may fill the table.
        const auto slot = f.find("C.DFF");
        ASSERT_EQ(slot, 2u);
        ASSERT_TRUE(f.renameEntry(*slot, "renamed.dff"));
        EXPECT_FALSE(engine::ArchiveTestAccess::nameTableFilled(f));
        // Room for exactly as many records as there are means that the directory was not copied
        // into a larger one to change a single name.
        EXPECT_EQ(engine::ArchiveTestAccess::recordRoom(f), f.records().size());
        EXPECT_EQ(f.find("renamed.dff"), 2u);
        EXPECT_EQ(f.find("c.dff"), std::nullopt);
    }
}

// Every file operation failing from the Nth on, as a crash at that point would leave the files:
// the archive opens, every entry that was to stay is listed with its data intact, and only the
// records that were being moved may be listed twice (no more of them than entries deleted).
TEST(ManageCrashPoints, DeleteAndRenameLoseNothing) {
    // The deletions differ in how many records have to move: with the first gone six shift down,
    // with the last gone none do, and a rename moves nothing but rewrites one record.
    const struct {
        const char* what;
        std::vector<std::uint32_t> deleted; // empty: rename slot 2
    } cases[] = {
        {"delete the first", {0}},
        {"delete two in the middle", {2, 4}},
        {"delete the last", {6}},
        {"delete all", {0, 1, 2, 3, 4, 5, 6}},
        {"rename", {}},
    };
    for (const Layout& layout : kLayouts)
        for (const auto& c : cases)
            for (const bool shortWrite : {false, true}) {
                SCOPED_TRACE(testing::Message() << layout.name << ", " << c.what
                                                << (shortWrite ? ", a write cut after one record" : ""));
                // Opens, changes and closes the archive in one go, as f ends with the call.
                // Failures in opening and closing are therefore among the crash points too.
                const auto run = [&](const std::string& img) {
                    Archive f;
                    if (!f.open(img, true)) return false;
                    return c.deleted.empty() ? f.renameEntry(2, "renamed.dff") : f.deleteEntries(c.deleted);
                };
                // Counted on an untouched fixture of its own with no fault set, because the run
                // changes the archive and each crash point needs a fresh one.
                unsigned operations;
                {
                    BuiltArchive a(layout.single);
                    // Placed after the fixture has been built, so that counting starts with the
                    // run itself.
                    platform::seam::resetCount();
                    ASSERT_TRUE(run(a.img));
                    operations = platform::seam::count(FileOp::Any);
                    platform::seam::disarm();
                }
                // Goes one past the last operation, so the final turn meets no fault and shows the
                // finished state. The count covers operations of every kind, so it is also enough
                // for the turns that fail writes only.
                for (unsigned nth = 1; nth <= operations + 1; ++nth) {
                    SCOPED_TRACE(testing::Message() << "failing from operation " << nth);
                    BuiltArchive a(layout.single);
                    // 32 is the length of one record, so a cut write ends on a record boundary and
                    // leaves some records new and others old.
                    platform::Fault fault{shortWrite ? FileOp::Write : FileOp::Any, nth,
                                          platform::kErrorIoDevice, shortWrite, 32};
                    // With a single failure the engine could still repair or undo its work; after
                    // a crash nothing more reaches the files, so the later operations have to fail
                    // as well.
                    fault.fromThenOn = true;
                    {
                        // The inner block ends the fault before the archive is opened again, or
                        // the check itself would fail.
                        platform::ScopedFault armed(fault);
                        // The result is ignored because success and failure are both allowed here;
                        // what counts is the state of the files.
                        run(a.img);
                    }
                    Archive after;
                    ASSERT_TRUE(after.open(a.img, false));
                    std::map<std::string, int> listed; // record bytes, times listed
                    for (const Record& record : after.records())
                        ++listed[recordBytes(record)];
                    int twice = 0;
                    for (std::uint32_t s = 0; s < a.records.size(); ++s) {
                        const bool deleting = std::count(c.deleted.begin(), c.deleted.end(), s) > 0;
                        Record renamed = a.records[s];
                        engine::storeName(renamed, "renamed.dff");
                        // A rename cut short may leave slot 2 under its old or its new name, so
                        // both are added up and either one counts as present. Looking up with []
                        // also adds missing keys to the map with a count of 0.
                        const int times = listed[recordBytes(a.records[s])] +
                                          (c.deleted.empty() && s == 2 ? listed[recordBytes(renamed)] : 0);
                        if (!deleting) {
                            EXPECT_GE(times, 1) << "slot " << s << " lost";
                        }
                        // Counts the extra copies only: a record listed twice adds 1, and one
                        // listed once adds nothing.
                        if (times > 1) twice += times - 1;
                    }
                    // Deleting slots 2 and 4 allows two extra copies. The rename has an empty
                    // list, so its bound would be 0 and is raised to 1.
                    EXPECT_LE(twice, std::max<int>(1, static_cast<int>(c.deleted.size())));
                    // Nothing listed that was not an entry before (or the renamed one).
                    for (const auto& [listedBytes, times] : listed) {
                        const std::string& bytes = listedBytes; // a lambda cannot name a binding
                        const bool known =
                            std::any_of(a.records.begin(), a.records.end(), [&](const Record& r) {
                                Record renamed = r;
                                engine::storeName(renamed, "renamed.dff");
                                return recordBytes(r) == bytes || recordBytes(renamed) == bytes;
                            });
                        // A count of 0 marks a key that the lookups above put into the map, not a
                        // record that the archive lists.
                        EXPECT_TRUE(known || times == 0);
                    }
                    for (std::uint32_t s = 0; s < after.records().size(); ++s) {
                        const Record& record = after.records()[s];
                        // Slots may have shifted in the reopened archive, so an entry that was to
                        // be deleted is recognised by its bytes and not by its number.
                        const bool deleting = std::any_of(c.deleted.begin(), c.deleted.end(), [&](std::uint32_t d) {
                            return recordBytes(a.records[d]) == recordBytes(record);
                        });
                        // An entry caught halfway through its deletion may still be listed while
                        // its blocks are already zeroed, so its content is left out; that of the
                        // others must be as built.
                        if (!deleting) {
                            EXPECT_EQ(test::entryData(after, s),
                                      a.blocks(record.offset, record.size))
                                << s;
                        }
                    }
                }
            }
}

namespace {

// One archive and the exact findings that check must give for it, in order. An empty list of
// findings stands for a sound archive.
struct CheckCase {
    const char* what;
    bool single;
    std::function<void(ArchiveBuilder&)> build;
    std::vector<Finding> expected;
    // Changes the finished files in ways the builder does not offer; it runs after writing and
    // before the archive is opened. Null when there is nothing to change.
    std::function<void(const std::string& img, const std::string& dir)> afterwards = nullptr;
};

// Turns findings into text, one line each, so that a whole list is compared at once and a failure
// prints both sides. Order counts. A count of 5 over 2 records, for instance, gives the number of
// its kind followed by "[] 5 2".
std::string describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) {
        out += std::to_string(static_cast<int>(f.kind)) + " [";
        for (const std::uint32_t s : f.entrySlots) out += std::to_string(s) + " ";
        out += "] " + std::to_string(f.value) + " " + std::to_string(f.value2) + "\n";
    }
    return out;
}

} // namespace

// Equal keys over a directory large enough for hashes to meet by chance: the groups of each key
// that several records bear, as a map of every key finds them, in either order of the records.
TEST(Check, EqualKeysAmongManyRecords) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "records in reverse order" : "records in order");
        TempDir tmp;
        ArchiveBuilder b;
        // The reference answer: slots are added in rising order, so each group comes out sorted,
        // as check lists them.
        std::map<std::string, std::vector<std::uint32_t>> slotsOfKey;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            // Every 97th name is spelt again in capitals further on; a few names are empty.
            const int k = i % 1000 == 999 ? 96 : i;
            // Slot 10088 is 104 * 97 and gets "F88.DFF", which shares its key with the f88.dff of
            // slot 88. Every slot ending in 999 repeats f96.dff, which makes one large group of
            // 21. The length is given for the empty name because it begins with a zero byte.
            std::string name = i % 5000 == 1234 ? std::string("\0e", 2)
                               : k % 97 == 0 && i >= 10000 ? "F" + std::to_string(k - 10000) + ".DFF"
                                                          : "f" + std::to_string(k) + ".dff";
            // Each entry has one block of its own, so nothing overlaps. Reversed, the blocks run
            // from 20000 down to 1, so that slot order and block order are opposed.
            const auto block = static_cast<std::uint32_t>(reversed ? n - i : i + 1000);
            b.addRecord(block, 1, name);
            // Names that start with a zero byte are empty and are reported as such, so they form
            // no group of equal keys although all four are alike.
            if (name[0] != '\0') slotsOfKey[engine::nameKey(name)].push_back(static_cast<std::uint32_t>(i));
        }
        std::vector<Finding> expected;
        for (const auto& [key, slots] : slotsOfKey)
            if (slots.size() > 1) expected.push_back({FindingKind::EqualKeys, slots});
        // The map yields its groups by key, while check gives them by slot. A slot stands in one
        // group only, so the first slot of each settles the order.
        std::sort(expected.begin(), expected.end(),
                  [](const Finding& x, const Finding& y) { return x.entrySlots < y.entrySlots; });
        // Keeps the comparison from passing on too little: the names above make 104 groups, 103
        // from the capital spellings and one from f96.dff.
        ASSERT_GT(expected.size(), 50u);
        const std::string img = tmp.file("a.img"), dir = tmp.file("a.dir");
        b.writePair(img, dir);
        Archive f;
        ASSERT_TRUE(f.openToCheck(img));
        engine::CheckReport report;
        ASSERT_TRUE(f.check(report));
        std::vector<Finding> equal, empty; // (the data lie past the end of the empty data file)
        for (const Finding& x : report.findings) {
            if (x.kind == FindingKind::EqualKeys) equal.push_back(x);
            if (x.kind == FindingKind::EmptyName) empty.push_back(x);
        }
        EXPECT_EQ(describe(equal), describe(expected));
        // Slots 1234, 6234, 11234 and 16234.
        EXPECT_EQ(empty.size(), 4u);
    }
}

TEST(Check, OneFixturePerFinding) {
    // Starts at block 10, clear of the header and records, so that the same two entries are sound
    // in either layout.
    const auto plain = [](ArchiveBuilder& b) { b.add("a.dff", "a", 10).add("b.dff", "b", 11); };
    // After the slots come the figures of a finding. Of the three blocks of the partly missing
    // entry 2048 bytes are there; the size 0x00010002 has the halves 2 and 1; "tail!" is 5 bytes
    // long; and a count of 5 stands over 2 records. One archive can give several findings, and
    // their order is part of the expectation.
    const CheckCase cases[] = {
        {"clean single-file", true, plain, {}},
        {"clean pair", false, plain, {}},
        {"overlapping entries", false,
         [](ArchiveBuilder& b) { b.add("a.dff", pattern(4096, 1), 0).addRecord(1, 2, "b.dff").add("c.dff", "c", 5); },
         {{FindingKind::Overlap, {0, 1}}}},
        {"overlapping entries out of slot order", false,
         [](ArchiveBuilder& b) { b.add("c.dff", "c", 5).addRecord(1, 2, "b.dff").add("a.dff", pattern(4096, 1), 0); },
         {{FindingKind::Overlap, {1, 2}}}},
        {"overlapping entries in slot order, then one out of it", false,
         [](ArchiveBuilder& b) { b.add("a.dff", pattern(4096, 1), 0).addRecord(1, 2, "b.dff").add("c.dff", "c", 5).add("d.dff", "d", 4); },
         {{FindingKind::Overlap, {0, 1}}}},
        {"an entry over the header and records", true,
         [](ArchiveBuilder& b) { b.add("a.dff", "a", 10).addRecord(0, 1, "b.dff"); },
         {{FindingKind::OverDirectory, {1}}}},
        {"an entry wholly past the end", false,
         [](ArchiveBuilder& b) { b.add("a.dff", "a", 0).addRecord(5, 1, "b.dff"); },
         {{FindingKind::PastEnd, {1}}}},
        {"an entry partly past the end", false,
         [](ArchiveBuilder& b) { b.add("a.dff", "a", 0).addRecord(0, 3, "b.dff"); },
         {{FindingKind::Overlap, {0, 1}}, {FindingKind::PartlyPastEnd, {1}, 2048}}},
        {"equal keys", true,
         [](ArchiveBuilder& b) { b.add("car.dff", "1", 10).add("x.dff", "x", 11).add("CAR.DFF", "2", 12).add("Car.dff", "3", 13); },
         {{FindingKind::EqualKeys, {0, 2, 3}}}},
        {"an empty name", false,
         [](ArchiveBuilder& b) { b.add("a.dff", "a", 0).add(std::string("\0hidden", 7), "h", 1); },
         {{FindingKind::EmptyName, {1}}}},
        {"names that are no plain file name", false,
         [](ArchiveBuilder& b) {
             // Five names but four findings: "ok..dff" contains two dots and is still a plain
             // name.
             b.add("a/b.dff", "1", 0).add("a\\b.dff", "2", 1).add("..", "3", 2).add("x\x1b.dff", "4", 3).add("ok..dff", "5", 4);
         },
         {{FindingKind::NotPlainName, {0}}, {FindingKind::NotPlainName, {1}}, {FindingKind::NotPlainName, {2}},
          {FindingKind::NotPlainName, {3}}}},
        // (no data file of 128 MiB for them: their data lie past its end)
        {"a VER2 size with its upper half set", true,
         [](ArchiveBuilder& b) { b.add("a.dff", "a", 10).addRecord(11, 0x00010002, "big.dff"); },
         {{FindingKind::PastEnd, {1}},
          {FindingKind::SizeHalves, {1}, 2, 1},
          {FindingKind::TooLargeToStream, {1}, 0x10002}}},
        {"a pair entry too large to stream", false,
         [](ArchiveBuilder& b) { b.addRecord(0, 0x10000, "big.dff"); },
         {{FindingKind::PastEnd, {0}}, {FindingKind::TooLargeToStream, {0}, 0x10000}}},
        {"a .dir with a tail", false, plain, {{FindingKind::DirectoryTail, {}, 5}},
         [](const std::string&, const std::string& dir) { test::writeFile(dir, test::readFile(dir) + "tail!"); }},
        {"a count past the end of the file", true,
         [](ArchiveBuilder& b) { b.addRecord(0, 0, "a.dff").addRecord(0, 0, "b.dff").count(5); },
         {{FindingKind::CountPastEnd, {}, 5, 2}}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        ArchiveBuilder b;
        c.build(b);
        const std::string img = tmp.file("a.img"), dir = tmp.file("a.dir");
        if (c.single)
            b.writeSingleFile(img);
        else
            b.writePair(img, dir);
        if (c.afterwards) c.afterwards(img, dir);
        // Taken after the extra damage has been done, so that the comparison at the end shows
        // whether check itself changed the data file.
        const std::string before = test::readFile(img);
        Archive f;
        ASSERT_TRUE(f.openToCheck(img));
        engine::CheckReport report;
        ASSERT_TRUE(f.check(report));
        EXPECT_EQ(describe(report.findings), describe(c.expected));
        // An archive counts as clean exactly when there are no findings, so no kind of finding is
        // a mere remark.
        EXPECT_EQ(report.clean(), c.expected.empty());
        EXPECT_EQ(test::readFile(img), before);
    }
}

// Check reports the same names on every system; on Windows a name that only Windows cannot hold is
// a finding of its own, with the reason.
TEST(Check, WhatOnlyWindowsRefusesIsAFindingOfItsOwnThere) {
    using platform::WindowsNameTrouble;
    // A name that is not plain has None in the last column even if Windows would refuse it as
    // well: "a\b?.dff" is reported once, for the backslash, and not again for the question mark.
    const struct {
        const char* name;
        bool notPlain; // everywhere
        WindowsNameTrouble windows; // on Windows only, for a name plain everywhere else
    } rows[] = {
        {"car.dff", false, WindowsNameTrouble::None},
        {"aux.txt", false, WindowsNameTrouble::DeviceName},
        {"COM1.x.y", false, WindowsNameTrouble::DeviceName},
        {"con .dff", false, WindowsNameTrouble::DeviceName},
        {"what?.dff", false, WindowsNameTrouble::ReservedCharacter},
        {"a:b.dff", false, WindowsNameTrouble::ReservedCharacter},
        {"x|y", false, WindowsNameTrouble::ReservedCharacter},
        {"dot.", false, WindowsNameTrouble::TrailingDotOrBlank},
        {"blank ", false, WindowsNameTrouble::TrailingDotOrBlank},
        {"..", true, WindowsNameTrouble::None},
        {"a\\b?.dff", true, WindowsNameTrouble::None},
        {"nul/x", true, WindowsNameTrouble::None},
        {"esc\x1b:.dff", true, WindowsNameTrouble::None},
    };
    TempDir tmp;
    ArchiveBuilder b;
    // All names go into one archive, one after another, so the index of a row is also the slot of
    // its entry.
    for (const auto& row : rows) b.add(row.name, "x");
    b.writeSingleFile(tmp.file("a.img"));
    // Two passes, because the findings come grouped by kind: first every name that is not plain,
    // then those that Windows alone refuses, each group in slot order.
    std::vector<Finding> expected;
    for (std::uint32_t s = 0; s < std::size(rows); ++s)
        if (rows[s].notPlain) expected.push_back({FindingKind::NotPlainName, {s}});
    if (platform::kWindowsFileNames)
        for (std::uint32_t s = 0; s < std::size(rows); ++s)
            if (rows[s].windows != WindowsNameTrouble::None)
                expected.push_back({FindingKind::NotWindowsName, {s},
                                    static_cast<std::uint64_t>(rows[s].windows)});
    Archive f;
    ASSERT_TRUE(f.openToCheck(tmp.file("a.img")));
    engine::CheckReport report;
    ASSERT_TRUE(f.check(report));
    EXPECT_EQ(describe(report.findings), describe(expected));
}

TEST(Check, Summary) {
    TempDir tmp;
    // Records end at byte 8 + 96; data from block 1: [1,3) and [2,4) overlap, a hole at [4,6),
    // one block at 6, and the file ends at block 8 (one free block after the last entry).
    ArchiveBuilder()
        .add("a.dff", pattern(4096, 1), 1)
        .addRecord(2, 2, "b.dff")
        .add("c.dff", "c", 6)
        .raw(8 * 2048 - 1, "z")
        .writeSingleFile(tmp.file("a.img"));
    Archive f;
    ASSERT_TRUE(f.openToCheck(tmp.file("a.img")));
    engine::CheckReport report;
    ASSERT_TRUE(f.check(report));
    EXPECT_EQ(report.summary.entries, 3u);
    EXPECT_EQ(report.summary.archiveBytes, 8u * 2048);
    // Shared blocks count once: the entries cover blocks 1, 2, 3 and 6, which makes 4, although
    // their sizes add up to 5.
    EXPECT_EQ(report.summary.entryBytes, 4u * 2048);
    // What neither the directory nor an entry uses: 16384 - 104 - 8192 = 8088 bytes, including the
    // rest of block 0 after the records.
    EXPECT_EQ(report.summary.freeBytes, 8u * 2048 - 104 - 4 * 2048);
    // A rebuild writes block 0 for the directory and 2 + 2 + 1 blocks of data.
    EXPECT_EQ(report.summary.reclaimable, 8 * 2048 - 6 * 2048);

    // A pair: the .dir counts in, and a rebuild of an empty pair writes nothing at all.
    ArchiveBuilder().raw(3 * 2048 - 1, "z").writePair(tmp.file("p.img"), tmp.file("p.dir"));
    Archive p;
    ASSERT_TRUE(p.openToCheck(tmp.file("p.img")));
    // The same report is used again, so check has to replace the earlier figures and not add to
    // them.
    ASSERT_TRUE(p.check(report));
    // Without entries the .dir is empty and adds nothing, so all three blocks of the data file are
    // free and a rebuild gives all of them back.
    EXPECT_EQ(report.summary.freeBytes, 3u * 2048);
    EXPECT_EQ(report.summary.reclaimable, 3 * 2048);
}
