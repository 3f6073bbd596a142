/*
 * Opens small archives built in a temporary folder and checks what the Archive then holds: its
 * records, layout, paths, options and error. An archive is either one file that starts with "VER2"
 * and carries its own directory, or an .img with a .dir beside it, and the first bytes of the .img
 * decide which. Several tests make the nth file operation of a kind fail, so they depend on the
 * order in which the engine opens, reads and writes. The last two switch on the mapping of
 * directories, a setting outside any one Archive, and hold the mapped records against those that
 * were read.
 */
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

using namespace korvex;
using engine::Archive;
using platform::lastError;
using test::ArchiveBuilder;
using test::TempDir;
using test::writeFile;
using test::readFile;
using Door = engine::ArchiveTestAccess;

namespace {
// Lists the names in slot order, each one cut at its first zero byte.
std::vector<std::string> names(const Archive& f) {
    std::vector<std::string> out;
    for (const auto& it : f.records())
        out.push_back(engine::recordName(it));
    return out;
}
} // namespace

// Only a dot in the last path component counts: "my.games/main" has none there and gets ".dir"
// appended. Of several dots the last one starts the extension, so "models.temp.img" keeps its
// ".temp".
TEST(DirectoryPath, UsesTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(engine::directoryPathFor("my.games/main"), "my.games/main.dir");
    EXPECT_EQ(engine::directoryPathFor("models.img"), "models.dir");
    EXPECT_EQ(engine::directoryPathFor("/data/models/main.img"), "/data/models/main.dir");
    EXPECT_EQ(engine::directoryPathFor("/data/models.temp.img"), "/data/models.temp.dir");
}

TEST(Open, BothLayouts) {
    TempDir tmp;
    ArchiveBuilder b;
    b.add("car.dff", "abc").add("car.txd", std::string(3000, 'x')).add("empty.col", "");
    b.writeSingleFile(tmp.file("single.img"));
    b.writePair(tmp.file("pair.img"), tmp.file("pair.dir"));
    for (const char* name : {"single.img", "pair.img"}) {
        SCOPED_TRACE(name);
        Archive f;
        ASSERT_TRUE(f.open(tmp.file(name), false));
        EXPECT_EQ(names(f), (std::vector<std::string>{"car.dff", "car.txd", "empty.col"}));
        // A record's size counts blocks, not bytes: the 3000 bytes of car.txd take 2.
        EXPECT_EQ(f.records()[1].size, 2u);
        EXPECT_EQ(Door::reservedSlots(f), 3);
        EXPECT_EQ(f.find("CAR.TXD"), 1u);
        EXPECT_TRUE(f.error().path.empty());
        // Both archives hold the same entries, so only the layout and the directory path may
        // differ. A single file has no directory file, and its path stays empty.
        const bool single = std::string(name) == "single.img";
        EXPECT_EQ(f.layout().kind(), single ? engine::LayoutKind::SingleFile : engine::LayoutKind::Pair);
        EXPECT_EQ(f.directoryPath(), single ? "" : tmp.file("pair.dir"));
    }
}

TEST(Open, SmallAndOddFilesThatStillOpen) {
    TempDir tmp;
    // An .img that doesn't start with the four magic bytes is taken as half of a pair, even when
    // it is empty or shorter than the magic. Records are 32 bytes, so a .dir of 70 holds two and
    // the 6 bytes left over are ignored. The magic with no count after it opens as an archive of
    // no entries.
    const struct {
        const char* what;
        std::string img;
        std::optional<std::string> dir;
        std::size_t count;
        bool single;
    } cases[] = {
        {"magic only", "VER2", std::nullopt, 0, true},
        {"header, count 0", std::string("VER2\0\0\0\0", 8), std::nullopt, 0, true},
        {"empty img, empty dir", "", std::string(), 0, false},
        {"short img reads as pair", "VE", std::string(), 0, false},
        {"dir of 70 bytes holds 2 records", "", std::string(70, 'a'), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one path, so the .dir of the case before is removed; a case without a
        // directory must open from its .img alone.
        writeFile(tmp.file("a.img"), c.img);
        ::unlink(tmp.file("a.dir").c_str());
        if (c.dir) writeFile(tmp.file("a.dir"), *c.dir);
        Archive f;
        ASSERT_TRUE(f.open(tmp.file("a.img"), true));
        EXPECT_EQ(f.records().size(), c.count);
        EXPECT_EQ(f.layout().kind(), c.single ? engine::LayoutKind::SingleFile : engine::LayoutKind::Pair);
    }
}

TEST(Open, SizeIsOneWholeNumber) {
    TempDir tmp;
    // 0x00010001 is 65536 + 1. Reading only the low 16 bits would give a size of 1, so this value
    // shows that all 32 bits are used.
    ArchiveBuilder().addRecord(5, 0x00010001, "big.dff").writePair(tmp.file("a.img"), tmp.file("a.dir"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    EXPECT_EQ(f.records()[0].size, 65537u);
}

TEST(Open, Failures) {
    TempDir tmp;
    // count 3 but only two records' worth of bytes
    ArchiveBuilder().addRecord(1, 1, "a").addRecord(2, 1, "b").count(3).writeSingleFile(tmp.file("short.img"));
    // At 32 bytes a record this count would ask for about 128 GiB. The open has to fail on the
    // length of the file, and the capacity check below shows that no room for records is kept.
    ArchiveBuilder().count(0xFFFFFFFFu).writeSingleFile(tmp.file("huge.img"));
    // An empty .img has no magic and is read as a pair, so the file reported as missing is
    // nodir.dir, not the .img that was named.
    writeFile(tmp.file("nodir.img"), "");

    const struct {
        const char* what;
        std::string path;
        std::string errorPath;
        std::uint32_t code;
    } cases[] = {
        {"missing img", tmp.file("missing.img"), tmp.file("missing.img"), 2},
        {"missing dir", tmp.file("nodir.img"), tmp.file("nodir.dir"), 2},
        {"count beyond the file", tmp.file("short.img"), tmp.file("short.img"), 38},
        {"corrupt count costs no memory", tmp.file("huge.img"), tmp.file("huge.img"), 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a code left by the case before cannot pass for the one this open sets.
        platform::setLastError(0);
        Archive f;
        EXPECT_FALSE(f.open(c.path, false));
        EXPECT_EQ(f.error().path, c.errorPath);
        EXPECT_EQ(lastError(), c.code);
        EXPECT_EQ(f.records().capacity(), 0u);
    }
}

// A header that cannot be read is a failure, not an archive of no entries (which the next write
// would give a count of 1, and so lose every record) nor one of the other layout.
TEST(Open, AHeaderThatCannotBeReadFailsTheOpen) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", "a").add("b.dff", "b").writeSingleFile(tmp.file("a.img"));
    writeFile(tmp.file("a.dir"), std::string(32, 'd')); // what a magic read as 0 would open
    // The faults count reads from the start of the open: the first fetches the magic, the second
    // the count.
    for (const unsigned nth : {1u, 2u}) {
        SCOPED_TRACE(nth == 1 ? "the magic" : "the count");
        platform::setLastError(0);
        Archive f;
        bool opened;
        {
            // The fault ends with this block, so neither the checks below nor the next round meet
            // it.
            platform::ScopedFault fault(
                platform::Fault{platform::FileOp::Read, nth, platform::kErrorIoDevice});
            opened = f.open(tmp.file("a.img"), true);
        }
        EXPECT_FALSE(opened) << f.records().size() << " entries";
        EXPECT_EQ(f.error().path, tmp.file("a.img"));
        EXPECT_EQ(lastError(), platform::kErrorIoDevice);
    }
    Archive f; // and without the fault it opens as it is
    ASSERT_TRUE(f.open(tmp.file("a.img"), false));
    EXPECT_EQ(f.records().size(), 2u);
}

TEST(Open, AccessDeniedForWriting) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", "x").writePair(tmp.file("a.img"), tmp.file("a.dir"));
    {
        // The .img opens, the .dir is refused.
        platform::ScopedFault fault({platform::FileOp::Open, 2, platform::kErrorAccessDenied});
        Archive f;
        EXPECT_FALSE(f.open(tmp.file("a.img"), true));
        EXPECT_EQ(f.error().path, tmp.file("a.dir"));
        EXPECT_EQ(lastError(), platform::kErrorAccessDenied);
    }
    // A file the system refuses to open for writing: read-only.
    std::filesystem::permissions(tmp.file("a.img"), std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    // Some accounts, such as root, may write to a file without write permission. The open would
    // then succeed, so the refusal is checked only where the permission is enforced.
    if (test::readOnlyHolds(tmp.file("a.img"))) {
        Archive f;
        EXPECT_FALSE(f.open(tmp.file("a.img"), true));
        EXPECT_EQ(f.error().path, tmp.file("a.img"));
        EXPECT_EQ(lastError(), platform::kErrorAccessDenied);
    }
}

TEST(Open, DirectoryFileStaysInsideADottedFolder) {
    TempDir tmp;
    ASSERT_TRUE(std::filesystem::create_directory(tmp.file("my.games")));
    ArchiveBuilder().add("a.dff", "x").writePair(tmp.file("my.games/main"), tmp.file("my.games/main.dir"));
    writeFile(tmp.file("my.dir"), std::string(64, 'z')); // where a whole-path rule would look
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("my.games/main"), false));
    EXPECT_EQ(f.directoryPath(), tmp.file("my.games/main.dir"));
    // The stray my.dir would have given two records with names made of 'z', so this list shows
    // which directory was read.
    EXPECT_EQ(names(f), std::vector<std::string>{"a.dff"});
}

TEST(Open, SecondOpenForgetsTheFirstArchive) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", "x").add("b.dff", "y").writePair(tmp.file("one.img"), tmp.file("one.dir"));
    ArchiveBuilder().add("c.dff", "z").writeSingleFile(tmp.file("two.img"));
    Archive f;
    ASSERT_TRUE(f.open(tmp.file("one.img"), false));
    // Changes an option from its default, so that the check after the second open can tell a reset
    // from a value never touched.
    test::setOption(f, &engine::WriteOptions::reuseGaps, false);
    ASSERT_TRUE(f.open(tmp.file("two.img"), false));
    EXPECT_EQ(names(f), std::vector<std::string>{"c.dff"});
    EXPECT_EQ(f.find("a.dff"), std::nullopt);
    EXPECT_TRUE(f.directoryPath().empty());
    EXPECT_TRUE(Door::options(f).reuseGaps);
    EXPECT_EQ(Door::reservedSlots(f), 1);

    // A failed open also forgets the archive before it: records and lookups come up empty, while
    // dataPath already names the file that was tried.
    EXPECT_FALSE(f.open(tmp.file("none.img"), false));
    EXPECT_TRUE(f.records().empty());
    EXPECT_EQ(f.find("c.dff"), std::nullopt);
    EXPECT_EQ(f.dataPath(), tmp.file("none.img"));
}

namespace {
// Turns the mapping of directories on for a scope, and off again after it.
struct MappedDirectories {
    // The destructor sets the switch to off, not to its earlier value, so these scopes must not
    // nest: the end of an inner one would turn mapping off for the outer.
    MappedDirectories() { engine::mapDirectoriesForReading(true); }
    ~MappedDirectories() { engine::mapDirectoriesForReading(false); }
};

// Each record gets its own block position, a size of one block and a name that holds its slot
// number, so a lookup of "entry7.dff" must answer 7.
ArchiveBuilder manyEntries(std::size_t count) {
    ArchiveBuilder b;
    for (std::size_t i = 0; i < count; ++i)
        b.addRecord(static_cast<std::uint32_t>(1000 + i), 1, "entry" + std::to_string(i) + ".dff");
    return b;
}

#ifdef _WIN32
constexpr bool kSystemMaps = false; // read there
#else
constexpr bool kSystemMaps = true;
#endif
} // namespace

// A large directory comes from a mapping of its file, and is the directory a read gives, in both
// layouts, whether the archive is opened to read or to write; small directories and armed faults
// read it.
TEST(Open, MappedDirectoriesHoldWhatAReadGives) {
    TempDir tmp;
    // 5000 records of 32 bytes make a directory of 160,000 bytes, large enough to be mapped; the
    // 10 records of the small pair take 320 and are read.
    const ArchiveBuilder big = manyEntries(5000);
    big.writeSingleFile(tmp.file("single.img"));
    big.writePair(tmp.file("pair.img"), tmp.file("pair.dir"));
    manyEntries(10).writePair(tmp.file("small.img"), tmp.file("small.dir"));
    // Copies the records out, so the expected ones can still be compared after the archive they
    // came from is closed.
    const auto recordsOf = [](const engine::RecordList& records) {
        return std::vector<engine::Record>(records.begin(), records.end());
    };
    // Compares every byte of the records, including those behind the end of a name. The counts are
    // compared first, because memcmp takes its length from the first list alone.
    const auto sameRecords = [](const std::vector<engine::Record>& a,
                                const std::vector<engine::Record>& b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(engine::Record)) == 0;
    };
    const struct {
        const char* name;
        bool writable;
        bool faultArmed;
        bool mapped;
    } cases[] = {
        {"single.img", false, false, kSystemMaps},
        {"pair.img", false, false, kSystemMaps},
        {"single.img", true, false, kSystemMaps},
        {"pair.img", true, false, kSystemMaps},
        {"small.img", false, false, false},
        {"pair.img", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.writable ? " writable" : "") +
                     (c.faultArmed ? " fault armed" : ""));
        // This first open gives the reference, so it has to come before mapping is turned on
        // below.
        Archive read;
        ASSERT_TRUE(read.open(tmp.file(c.name), false));
        EXPECT_FALSE(engine::recordsAreMapped(read.records())); // off unless turned on
        const std::vector<engine::Record> expected = recordsOf(read.records());
        read.close();

        MappedDirectories on;
        std::optional<platform::ScopedFault> fault;
        // Set for the 1000th write, the fault is not meant to strike during the open. That it is
        // armed is enough to make the directory be read instead of mapped.
        if (c.faultArmed) fault.emplace(platform::Fault{platform::FileOp::Write, 1000});
        Archive f;
        ASSERT_TRUE(f.open(tmp.file(c.name), c.writable));
        EXPECT_EQ(engine::recordsAreMapped(f.records()), c.mapped);
        EXPECT_TRUE(sameRecords(recordsOf(f.records()), expected));
        EXPECT_EQ(f.find("ENTRY7.DFF"), 7u);
        // Handed over, the records outlive the archive's files.
        const engine::RecordList kept = f.releaseRecords();
        EXPECT_TRUE(sameRecords(recordsOf(kept), expected));
    }
}

// A writable archive whose records are mapped from its file never shows its own writes in them
// before the operation sets them: after a write that fails at any point of a rename, a deletion
// or an addition, the records in memory, the retry and the files it leaves are those of the
// archive whose records were read. With and without the journal, in both layouts.
TEST(Open, MappedWritableDirectoriesShowNoWriteOfTheirOwnBeforeItIsMade) {
    if (!kSystemMaps) GTEST_SKIP() << "directories are read here";
    TempDir tmp;
    // Many records over few blocks, so that a copy of the archive for each run stays small.
    ArchiveBuilder big;
    // The positions run from 200 to 239 and the sizes from 1 to 3, so the 5000 records share
    // blocks and none reaches past block 242.
    for (std::uint32_t i = 0; i < 5000; ++i)
        big.addRecord(200 + i % 40, 1 + i % 3, "entry" + std::to_string(i) + ".dff");
    big.writeSingleFile(tmp.file("single.img"));
    big.writePair(tmp.file("pair.img"), tmp.file("pair.dir"));
    writeFile(tmp.file("added.dff"), std::string(5000, 'a'));
    // Takes the raw bytes as a string, so that == compares whole records and the copy stays as it
    // was when the archive changes later.
    const auto recordsOf = [](const engine::RecordList& records) {
        return std::string(reinterpret_cast<const char*>(records.data()),
                           records.size() * sizeof(engine::Record));
    };
    // The slots lie in different parts of the directory: the rename hits the middle, the deletion
    // one near the start, one in the middle and the last, and the addition brings a new name.
    const struct {
        const char* what;
        std::function<bool(Archive&)> op;
    } operations[] = {
        {"rename", [](Archive& f) { return f.renameEntry(2500, "renamed.dff"); }},
        {"delete", [](Archive& f) { return f.deleteEntries({1, 2500, 4999}); }},
        {"add", [&tmp](Archive& f) { return f.addOrReplace("added.dff", tmp.file("added.dff")); }},
    };
    // Holds what one run leaves behind: the records after a failed first attempt, those after the
    // retry, and the bytes of the files. The field failed stays empty when the first attempt
    // succeeds, and dir when there is no directory file.
    struct After {
        std::string failed, retried, img, dir;
        bool retriedOk = false;
    };
    for (const char* layout : {"single", "pair"}) {
        const bool pair = std::string(layout) == "pair";
        const std::string source = tmp.file(std::string(layout) + ".img");
        for (const auto& operation : operations) {
            for (const bool journaled : {false, true}) {
                SCOPED_TRACE(std::string(layout) + " " + operation.what + (journaled ? " journaled" : ""));
                // Runs the operation on a fresh copy, its nth write failing (0: none), or cut
                // short after a few bytes, then again.
                const auto run = [&](bool mapped, unsigned nth, bool cutShort) {
                    const std::string img = tmp.file("run.img"), dir = tmp.file("run.dir");
                    // Each run overwrites the same files with the untouched source, so nothing
                    // written by an earlier run carries over.
                    std::filesystem::copy_file(source, img, std::filesystem::copy_options::overwrite_existing);
                    if (pair)
                        std::filesystem::copy_file(tmp.file("pair.dir"), dir,
                                                   std::filesystem::copy_options::overwrite_existing);
                    // The switch must be set before the open, where it takes effect, and is turned
                    // off right after it. Line by line the runs then differ only in how their
                    // records came to memory.
                    engine::mapDirectoriesForReading(mapped);
                    After after;
                    {
                        // This block ends the archive's life before the files are read back below.
                        Archive f;
                        EXPECT_TRUE(f.open(img, true));
                        engine::mapDirectoriesForReading(false);
                        EXPECT_EQ(engine::recordsAreMapped(f.records()), mapped);
                        f.setJournaled(journaled);
                        // Only the first attempt runs under the fault, which is gone before the
                        // retry. With nth at 0 there is no first attempt, and the operation below
                        // runs once.
                        if (nth > 0) {
                            platform::ScopedFault fault(
                                cutShort ? platform::Fault{platform::FileOp::Write, nth,
                                                           platform::kErrorDiskFull, true, 10}
                                         : platform::Fault{platform::FileOp::Write, nth});
                            if (!operation.op(f)) after.failed = recordsOf(f.records());
                        }
                        // Whether the retry succeeds is the engine's to say (a journal that
                        // failed stays failed); it says the same of both.
                        f.clearErrors();
                        // The flush comes only after a successful operation, and its result counts
                        // too, so retriedOk means that both went through.
                        after.retriedOk = operation.op(f) && f.flush();
                        after.retried = recordsOf(f.records());
                    }
                    after.img = readFile(img);
                    if (pair) after.dir = readFile(dir);
                    return after;
                };
                // A run without a fault tells how many writes there are to fail. It includes the
                // writes of the flush, so a high nth may lie beyond those of the operation itself;
                // the first attempt then succeeds and the second repeats it, in both runs alike.
                platform::seam::resetCount();
                run(false, 0, false);
                const unsigned writes = platform::seam::count(platform::FileOp::Write);
                platform::seam::disarm();
                ASSERT_GT(writes, 0u);
                // Starts at 0 for a run without a fault and includes the last write counted, so
                // each write gets its turn to fail outright and to be cut short.
                for (unsigned nth = 0; nth <= writes; ++nth)
                for (const bool cutShort : {false, true}) {
                    SCOPED_TRACE("write " + std::to_string(nth) + (cutShort ? " cut short" : " fails"));
                    const After read = run(false, nth, cutShort), mapped = run(true, nth, cutShort);
                    // Only the run without a fault has to succeed. For the others it is enough
                    // that the read and the mapped archive agree.
                    if (nth == 0) {
                        EXPECT_TRUE(mapped.retriedOk);
                    }
                    EXPECT_EQ(read.retriedOk, mapped.retriedOk);
                    // EXPECT_TRUE with == reports a mismatch in one line, where EXPECT_EQ would
                    // print both strings, 160,000 bytes or so each.
                    EXPECT_TRUE(read.failed == mapped.failed);
                    EXPECT_TRUE(read.retried == mapped.retried);
                    EXPECT_TRUE(read.img == mapped.img);
                    // For a single file both strings are empty, so this check tells something only
                    // about the pair.
                    EXPECT_TRUE(read.dir == mapped.dir);
                }
            }
        }
    }
}
