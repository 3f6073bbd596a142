/*
 * Rebuilt copies and newly created archives are checked here, for archives held in a single file
 * and for those split into a data file and a directory file. A typical test builds a source, opens
 * it read-only, runs writeRebuiltCopy into a second path, then reopens the result and compares
 * records, data and file lengths with the source. Errors of a rebuild are read from the source
 * archive, even when the destination is at fault. The seam counts file operations and makes chosen
 * ones fail; since it counts calls, sources are opened before counting or arming starts.
 */
#include "engine/archive.h"
#include "engine/rebuild.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/archive_test_access.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace korvex;
using engine::Archive;
using engine::Record;
using platform::FileOp;
using test::ArchiveBuilder;
using test::fileLength;
using test::pattern;
using test::readFile;
using test::recordBytes;
using test::sameBytes;
using test::TempDir;
using Door = engine::ArchiveTestAccess;

namespace {

// One run of a layout-dependent test; the name goes into the failure trace, and the flag picks the
// file form and the expected block numbers.
struct Layout {
    const char* name;
    bool single;
};
constexpr Layout kLayouts[] = {{"single-file", true}, {"pair", false}};

// For a pair, the directory path is derived from the data path in the same way the engine derives
// it, so a later open by the data path alone finds it.
void write(const ArchiveBuilder& b, bool single, const std::string& img) {
    if (single)
        b.writeSingleFile(img);
    else
        b.writePair(img, engine::directoryPathFor(img));
}

// Entries whose data lie out of slot order, with holes, shared blocks, a size-0 entry far away,
// equal names and bytes behind a name's zero byte.
ArchiveBuilder mixedArchive() {
    ArchiveBuilder b;
    // In slot order the sizes are 3, 1, 2, 0, 3, 1 and 0 blocks, ten in all. The explicit length
    // 18 keeps the bytes behind the zero in "odd.txd"; a plain literal would end there. Changing a
    // slot here also changes the slot numbers and the count of 7 that the first rebuild test
    // expects.
    b.add("b.dff", pattern(3 * 2048, 1), 20)
        .add("a.dff", pattern(1000, 2), 6)
        .addRecord(20, 2, "shared.dff")
        .addRecord(999, 0, "zero.dff")
        .add("A.DFF", pattern(5000, 3), 9)
        .add(std::string("odd.txd\0junk-bytes", 18), pattern(2048, 4), 13)
        .addRecord(21, 0, "zero2.dff");
    return b;
}

// What both layouts' files hold, for byte comparisons.
std::string archiveBytes(const std::string& img, bool single) {
    // The marker between the two parts shows where the directory begins, so bytes that moved from
    // one file to the other don't compare equal.
    std::string all = readFile(img);
    if (!single) all += "|dir|" + readFile(engine::directoryPathFor(img));
    return all;
}

} // namespace

TEST(Rebuild, EntriesFollowOneAnotherInSlotOrder) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempDir tmp;
        const std::string src = tmp.file("src.img");
        write(mixedArchive(), layout.single, src);
        // Taken before the source is opened, to be compared after the rebuilds.
        const std::string srcBytes = archiveBytes(src, layout.single);

        Archive source;
        ASSERT_TRUE(source.open(src, false));
        // The callback receives a running total, not an increment, so its last value must equal
        // the number of records.
        std::size_t copied = 0;
        ASSERT_TRUE(engine::writeRebuiltCopy(tmp.file("out.img"), source,
                                       [&](std::size_t n) { copied = n; }));
        EXPECT_EQ(copied, source.records().size());
        EXPECT_TRUE(source.error().path.empty());

        Archive out;
        ASSERT_TRUE(out.open(tmp.file("out.img"), false));
        EXPECT_EQ(out.layout().kind(), layout.single ? engine::LayoutKind::SingleFile : engine::LayoutKind::Pair);
        ASSERT_EQ(out.records().size(), source.records().size());
        // A single file begins with its directory, here 232 bytes, and data start at the next
        // block boundary. A pair's data file has no directory in front, so its data start at block
        // 0.
        const std::uint32_t dataStart = layout.single ? 1 : 0; // 8 + 7 x 32 bytes fit in block 0
        std::uint32_t next = dataStart;
        for (std::uint32_t k = 0; k < out.records().size(); ++k) {
            SCOPED_TRACE(k);
            Record expected = source.records()[k];
            // Comparing all 32 bytes also covers what follows the zero in a name, which a
            // comparison of names as text would miss.
            expected.offset = next; // everything but the offset is the source's, all 32 bytes
            EXPECT_EQ(recordBytes(out.records()[k]), recordBytes(expected));
            EXPECT_TRUE(sameBytes(test::entryData(out, k), test::entryData(source, k)));
            next += out.records()[k].size;
        }
        // shared blocks were copied separately
        EXPECT_EQ(out.records()[2].offset, out.records()[1].offset + 1);
        // The shared entry covered the first two of b.dff's three blocks, hence 4096 bytes. In the
        // copy it has blocks of its own right after a.dff.
        EXPECT_TRUE(sameBytes(test::entryData(out, 2), test::entryData(out, 0).substr(0, 4096)));
        // the size-0 entry takes the offset at which the next one starts
        EXPECT_EQ(out.records()[3].offset, out.records()[4].offset);

        // After the loop this is the block behind the last entry: 11 for a single file (22528
        // bytes) and 10 for a pair (20480 bytes).
        const std::uint64_t blocks = next;
        if (layout.single) {
            EXPECT_EQ(fileLength(tmp.file("out.img")), blocks * 2048);
            const std::string head = test::bytesAt(tmp.file("out.img"), 0, 2048);
            // The four letters are followed by the record count, 7, as a little-endian 32-bit
            // number.
            EXPECT_EQ(head.substr(0, 8), std::string("VER2\x07\0\0\0", 8));
            // Whatever lies between the last record and the first data block must be zeros, not
            // leftover memory.
            EXPECT_EQ(head.substr(8 + 7 * 32), std::string(2048 - 8 - 7 * 32, '\0'));
        } else {
            EXPECT_EQ(fileLength(tmp.file("out.img")), blocks * 2048);
            EXPECT_EQ(fileLength(tmp.file("out.dir")), 7u * 32);
        }

        // a rebuilt archive rebuilds to the same bytes
        ASSERT_TRUE(engine::writeRebuiltCopy(tmp.file("again.dataFile()"), out, nullptr));
        EXPECT_TRUE(sameBytes(archiveBytes(tmp.file("again.dataFile()"), layout.single),
                              archiveBytes(tmp.file("out.img"), layout.single)));
        // The source is closed first, so anything it might still write on closing would show up in
        // the comparison.
        source.close();
        EXPECT_TRUE(sameBytes(archiveBytes(src, layout.single), srcBytes)); // only read
    }
}

// Entries that follow one another in the source are read together and the destination is written
// in large pieces, not one request per entry; the file's length is asked once; progress comes
// after each piece, counting whole entries.
TEST(Rebuild, CopiesRunsOfEntriesInLargeRequests) {
    TempDir tmp;
    ArchiveBuilder b;
    // The lengths run from 65536 down to 65263 bytes, and each still rounds up to 32 blocks. With
    // starts at 1 + 32 * i the entries touch without a gap, while their differing lengths and
    // contents would reveal a mix-up.
    for (unsigned i = 0; i < 40; ++i) // one run of 2.5 MiB
        b.add("small" + std::to_string(i), pattern(64 * 1024 - 7 * i, i), 1 + 32 * i);
    // The 40 small entries end before block 1281, so starting at 1286 leaves five unused blocks
    // and breaks the run.
    b.add("large.txd", pattern(1600 * 1024, 99), 1 + 32 * 40 + 5) // after a hole
        .addRecord(3, 0, "empty.dff")
        .add("before.col", pattern(3000, 7), 2000); // alone, after a hole
    b.writeSingleFile(tmp.file("src.img"));
    Archive source;
    ASSERT_TRUE(source.open(tmp.file("src.img"), false));
    const std::size_t n = source.records().size();

    std::vector<std::size_t> reports;
    // Counting starts after the source is open, so its opening requests don't use up the limits
    // below.
    platform::seam::resetCount();
    ASSERT_TRUE(engine::writeRebuiltCopy(tmp.file("out.img"), source,
                                   [&](std::size_t copied) { reports.push_back(copied); }));
    // The counts are taken before the destination is opened for checking, which would add requests
    // of its own.
    const unsigned reads = platform::seam::count(FileOp::Read);
    const unsigned writes = platform::seam::count(FileOp::Write);
    const unsigned sizes = platform::seam::count(FileOp::Size);
    platform::seam::disarm();

    // 4.1 MiB in 1 MiB pieces: five data writes and the directory's five (the empty one at
    // creation, the whole one at the end); a read per piece of a run
    EXPECT_LE(reads, 3u + 5u);
    EXPECT_LE(writes, 5u + 5u);
    EXPECT_EQ(sizes, 1u);
    // About 4.1 MiB in pieces of 1 MiB cannot be done in fewer than four reports if one follows
    // each piece.
    ASSERT_GE(reports.size(), 4u);
    // Equal neighbours are allowed: large.txd is longer than a piece, so a piece can end without
    // completing another entry.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), n);

    Archive out;
    ASSERT_TRUE(out.open(tmp.file("out.img"), false));
    ASSERT_EQ(out.records().size(), n);
    // Block 0 holds the directory: 8 + 43 * 32 = 1384 bytes.
    std::uint32_t next = 1;
    for (std::uint32_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out.records()[k].offset, next);
        EXPECT_TRUE(sameBytes(test::entryData(out, k), test::entryData(source, k)));
        next += out.records()[k].size;
    }
}

TEST(Rebuild, DataStartAndEmptyArchives) {
    // For a single file the data start is 8 + 32 * records rounded up to 2048. 63 records need
    // 2024 bytes and fit one block; 64 need 2056 and take two; 127 need 4072 and still fit two;
    // 128 need 4104 and take three. A pair starts at 0 whatever the count.
    const struct {
        bool single;
        std::uint32_t records;
        std::uint64_t dataStart;
    } cases[] = {
        {true, 0, 2048},   {true, 1, 2048},   {true, 63, 2048}, {true, 64, 4096},
        {true, 127, 4096}, {true, 128, 6144}, {false, 0, 0},    {false, 64, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.single ? "single-file " : "pair ") << c.records);
        TempDir tmp;
        ArchiveBuilder b;
        // Starting at block 300 keeps the source data clear of the largest directory, and the step
        // of 2 leaves a one-block hole after each one-block entry, which the copy must close.
        for (std::uint32_t i = 0; i < c.records; ++i)
            b.add("f" + std::to_string(i), pattern(100, i), 300 + 2 * i);
        write(b, c.single, tmp.file("src.img"));
        Archive source;
        ASSERT_TRUE(source.open(tmp.file("src.img"), false));
        ASSERT_TRUE(engine::writeRebuiltCopy(tmp.file("out.img"), source, nullptr));
        // An empty single file is just its 8-byte header, not padded to a block, and an empty pair
        // is two files of length 0. There is no first record to look at, so the checks below are
        // skipped.
        if (c.records == 0) {
            EXPECT_EQ(readFile(tmp.file("out.img")),
                      c.single ? std::string("VER2\0\0\0\0", 8) : "");
            if (!c.single) {
                EXPECT_EQ(readFile(tmp.file("out.dir")), "");
            }
            continue;
        }
        Archive out;
        ASSERT_TRUE(out.open(tmp.file("out.img"), false));
        EXPECT_EQ(std::uint64_t{out.records()[0].offset} * 2048, c.dataStart);
        // Each entry's 100 bytes fill one block in the copy, padding of the last entry included.
        EXPECT_EQ(fileLength(tmp.file("out.img")), c.dataStart + 2048u * c.records);
    }
}

TEST(Rebuild, FlushesTheNewFilesToTheDevice) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempDir tmp;
        write(mixedArchive(), layout.single, tmp.file("src.img"));
        Archive source;
        ASSERT_TRUE(source.open(tmp.file("src.img"), false));
        platform::seam::resetCount();
        ASSERT_TRUE(engine::writeRebuiltCopy(tmp.file("out.img"), source, nullptr));
        // One flush per file written, so a pair needs two.
        EXPECT_EQ(platform::seam::count(FileOp::Sync), layout.single ? 1u : 2u);
        platform::seam::disarm();
        for (unsigned nth = 1; nth <= (layout.single ? 1u : 2u); ++nth) {
            // The data file is flushed first and the directory second. The same source serves both
            // rounds without clearErrors, so the second round also expects the newer failure to
            // take the place of the first one's path.
            platform::ScopedFault fault({FileOp::Sync, nth, platform::kErrorIoDevice});
            EXPECT_FALSE(engine::writeRebuiltCopy(tmp.file("out.img"), source, nullptr));
            EXPECT_EQ(source.error().path, tmp.file(nth == 1 ? "out.img" : "out.dir"));
            EXPECT_EQ(platform::lastError(), platform::kErrorIoDevice);
        }
    }
}

TEST(Create, BothLayouts) {
    TempDir tmp;
    ASSERT_TRUE(std::filesystem::create_directory(tmp.file("my.games")));
    // Both old files hold data, so leftovers would show in the comparisons after each creation.
    test::writeFile(tmp.file("my.games/old.img"), pattern(5000, 1));
    test::writeFile(tmp.file("my.games/old.dir"), pattern(64, 2));

    Archive f;
    ASSERT_TRUE(Door::create(f, tmp.file("my.games/old.img"), engine::kMagicVer2)); // cut to length 0
    EXPECT_TRUE(f.directoryPath().empty());
    EXPECT_EQ(Door::reservedSlots(f), 0);
    // Creation leaves no records; setting slot 0 grows the list in memory, and writeDirectory then
    // puts the count and the record on disk.
    engine::ArchiveTestAccess::setRecord(f, 0, test::record(1, 2, "a.dff"));
    ASSERT_TRUE(Door::writeDirectory(f));
    f.close();
    // With no entry data written, the file ends right after its one record, at 40 bytes.
    EXPECT_EQ(readFile(tmp.file("my.games/old.img")),
              std::string("VER2\x01\0\0\0", 8) + recordBytes(test::record(1, 2, "a.dff")));

    ASSERT_TRUE(Door::create(f, tmp.file("my.games/main"), 0));
    EXPECT_EQ(f.directoryPath(), tmp.file("my.games/main.dir")); // beside it, not "my.dir"
    EXPECT_TRUE(f.records().empty());
    f.close();
    EXPECT_EQ(readFile(tmp.file("my.games/main")), "");
    EXPECT_EQ(readFile(tmp.file("my.games/main.dir")), "");

    // The magic value decides the layout: this one, like 0 above, differs from kMagicVer2 and
    // gives a pair, although the same path was a single file before.
    ASSERT_TRUE(Door::create(f, tmp.file("my.games/old.img"), 0x12345678));
    engine::ArchiveTestAccess::setRecord(f, 0, test::record(3, 4, "b.dff"));
    engine::ArchiveTestAccess::setRecord(f, 1, test::record(7, 1, "c.dff"));
    ASSERT_TRUE(Door::writeDirectory(f));
    f.close();
    EXPECT_EQ(readFile(tmp.file("my.games/old.img")), "");
    // Two records take 64 bytes, exactly the length of the old contents, so the bytes and not the
    // length prove that they were replaced.
    EXPECT_EQ(readFile(tmp.file("my.games/old.dir")),
              recordBytes(test::record(3, 4, "b.dff")) + recordBytes(test::record(7, 1, "c.dff")));
}

// A new archive from the window: empty, open, and a later add fills it, in either layout.
TEST(Create, AnEmptyArchiveOpensAndTakesEntries) {
    TempDir tmp;
    test::writeFile(tmp.file("src.dff"), pattern(3000, 7));
    const struct {
        engine::LayoutKind kind;
        std::string data; // what the data file holds when made
        bool directory;
    } cases[] = {
        {engine::LayoutKind::SingleFile, std::string("VER2\0\0\0\0", 8), false},
        {engine::LayoutKind::Pair, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        const std::string path = tmp.file(c.directory ? "new pair.img" : "new.img");
        test::writeFile(path, pattern(5000, 1)); // emptied
        Archive f;
        ASSERT_TRUE(f.createEmpty(path, c.kind));
        EXPECT_EQ(readFile(path), c.data);
        // Both cases share one folder and look for the same name, so the single-file case has to
        // come first: after the pair case the file would exist and the check would fail.
        EXPECT_EQ(std::filesystem::exists(tmp.file("new pair.dir")), c.directory);
        ASSERT_TRUE(f.open(path, true));
        EXPECT_EQ(f.layout().kind(), c.kind);
        EXPECT_TRUE(f.records().empty());
        ASSERT_TRUE(f.addOrReplace("car.dff", tmp.file("src.dff")));
        f.close();
        // Opening again makes the check read the record from disk instead of from the memory of
        // the archive that added it.
        ASSERT_TRUE(f.open(path, false));
        ASSERT_EQ(f.records().size(), 1u);
        EXPECT_EQ(engine::recordName(f.records()[0]), "car.dff");
    }
}

TEST(Create, Failures) {
    TempDir tmp;
    const struct {
        const char* what;
        std::string path;
        std::uint32_t magic;
        // Which open is made to fail, counted from 1. Zero arms no fault, so the missing folder
        // yields a real error from the system.
        unsigned failingOpen;
        std::string errorPath;
        std::uint32_t code;
    } cases[] = {
        {"no such folder", tmp.file("none/a.img"), engine::kMagicVer2, 0, tmp.file("none/a.img"),
         test::kNoSuchFolderError},
        {"the data file", tmp.file("a.img"), 0, 1, tmp.file("a.img"), platform::kErrorAccessDenied},
        {"the directory file", tmp.file("a.img"), 0, 2, tmp.file("a.dir"),
         platform::kErrorAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Archive f;
        bool ok;
        {
            // The optional lets one block serve cases with and without a fault, and its scope ends
            // the fault before the files are used again below.
            std::optional<platform::ScopedFault> fault;
            if (c.failingOpen) fault.emplace(platform::Fault{FileOp::Open, c.failingOpen, c.code});
            ok = Door::create(f, c.path, c.magic);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(f.error().path, c.errorPath);
        // The system's last error must still be the original one after the failed creation has
        // returned.
        EXPECT_EQ(platform::lastError(), c.code);

        // writeRebuiltCopy reports the same through the source
        ArchiveBuilder().add("a.dff", "x").writeSingleFile(tmp.file("src.img"));
        Archive source;
        // This open comes before the fault is armed, so opens 1 and 2 are the destination's data
        // file and directory file, as in the direct creation above.
        ASSERT_TRUE(source.open(tmp.file("src.img"), false));
        // the layout of the destination follows the source's magic
        engine::ArchiveTestAccess::setDirectory(source, c.magic, Door::reservedSlots(source),
                                                source.records());
        {
            std::optional<platform::ScopedFault> fault;
            if (c.failingOpen) fault.emplace(platform::Fault{FileOp::Open, c.failingOpen, c.code});
            ok = engine::writeRebuiltCopy(c.path, source, nullptr);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(source.error().path, c.errorPath);
    }
}

TEST(Rebuild, ASourceEntryPastTheEndFailsTheWholeRebuild) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempDir tmp;
        ArchiveBuilder b;
        // The source data end with b.dff at block 7, where past.dff begins. c.dff in slot 3 is
        // readable, so a count of 2 also shows that copying stops at the bad entry instead of
        // skipping it.
        b.add("a.dff", pattern(2048, 1), 5)
            .add("b.dff", pattern(2048, 2), 6)
            .addRecord(7, 2, "past.dff")
            .add("c.dff", pattern(2048, 3), 4);
        write(b, layout.single, tmp.file("src.img"));
        Archive source;
        ASSERT_TRUE(source.open(tmp.file("src.img"), false));
        std::size_t copied = 0;
        platform::setLastError(0);
        EXPECT_FALSE(engine::writeRebuiltCopy(tmp.file("out.img"), source, [&](std::size_t n) { copied = n; }));
        EXPECT_EQ(copied, 2u);
        EXPECT_EQ(source.error().path, tmp.file("src.img"));
        EXPECT_EQ(platform::lastError(), platform::kErrorHandleEof);
        // what was written stays; the directory on disk still counts no entry
        const std::string out = readFile(tmp.file("out.img"));
        if (layout.single) {
            EXPECT_EQ(out.substr(0, 8), std::string("VER2\0\0\0\0", 8));
            // Block 0 for the directory plus one block each for a.dff and b.dff; the pair has just
            // the two data blocks.
            EXPECT_EQ(out.size(), 3u * 2048);
        } else {
            EXPECT_EQ(out.size(), 2u * 2048);
            EXPECT_EQ(readFile(tmp.file("out.dir")), "");
        }
    }
}

// Every file operation of a rebuild made to fail in turn: the rebuild reports the file at fault,
// the source is untouched, and a later rebuild gives the same archive as one that never failed.
TEST(Rebuild, FailureTableThroughTheSeam) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempDir tmp;
        const std::string src = tmp.file("src.img");
        write(mixedArchive(), layout.single, src);
        const std::string srcBytes = archiveBytes(src, layout.single);
        const std::string out = tmp.file("out.img");
        const std::string outDir = tmp.file("out.dir");
        std::string reference;
        std::vector<unsigned> counts;
        const std::vector<FileOp> kinds = {FileOp::Open, FileOp::Read,  FileOp::Size,
                                           FileOp::Seek, FileOp::Write, FileOp::Sync};
        {
            Archive source;
            ASSERT_TRUE(source.open(src, false));
            // A clean run gives the number of operations of each kind, which sets how far the
            // sweep goes, and its output is the reference for later rounds.
            counts = test::countOperations(
                kinds, [&] { ASSERT_TRUE(engine::writeRebuiltCopy(out, source, nullptr)); });
            reference = archiveBytes(out, layout.single);
        }
        test::
            failEachOperationInTurn(
                kinds, counts, 5, [&](const test::SweptFault& swept) {
                    const FileOp kind = swept.fault.op;
                    const unsigned nth = swept.fault.nth;
                    Archive source;
                    // As in the counting run, the source is opened before the fault is armed, so
                    // the nth operation here is the nth one counted there.
                    ASSERT_TRUE(source.open(src, false));
                    const std::size_t n = source.records().size();
                    std::size_t copied = 0;
                    bool ok;
                    {
                        // Limited to the rebuild, so the checks and the retry below run without a
                        // fault.
                        platform::ScopedFault armed(swept.fault);
                        ok = engine::writeRebuiltCopy(out, source, [&](std::size_t k) { copied = k; });
                    }
                    if (ok) {
                        // a short write that covered its whole request did not fail
                        EXPECT_TRUE(swept.shortWrite);
                        EXPECT_TRUE(sameBytes(archiveBytes(out, layout.single), reference));
                        return;
                    }
                    // Cleaning up after the failure must not overwrite the error that caused it.
                    EXPECT_EQ(platform::lastError(), swept.fault.error);
                    std::set<std::string> allowed;
                    switch (kind) {
                    case FileOp::Open:
                        // The data file is opened before the directory file, so the position of
                        // the failed open tells which path to expect.
                        allowed = {nth == 1 ? out : outDir};
                        break;
                    case FileOp::Read:
                    case FileOp::Size:
                        allowed = {src};
                        break;
                    case FileOp::Seek:
                        // Both files are positioned during a copy, and the seek's number alone
                        // doesn't tell which one it was.
                        allowed = {src, out};
                        break;
                    case FileOp::Write:
                        allowed = layout.single ? std::set<std::string>{out}
                                                : std::set<std::string>{out, outDir};
                        break;
                    default:
                        // This is Sync: the data file is flushed first, then a pair's directory.
                        allowed = {nth == 1 ? out : outDir};
                        break;
                    }
                    EXPECT_TRUE(allowed.count(source.error().path)) << source.error().path;
                    if (kind == FileOp::Write && !layout.single) {
                        // The last write of a pair is its directory; the earlier ones carry entry
                        // data. In this order an interrupted copy leaves no directory listing
                        // entries whose data are missing.
                        EXPECT_EQ(source.error().path,
                                  nth == swept.ofKind ? outDir : out); // the directory comes last
                    }
                    EXPECT_LE(copied, n);
                    // Once all entries are copied the directory may already be written, so that
                    // case is left out. A failed open is left out too, because the destination can
                    // then still hold the complete archive from the round before.
                    if (copied < n && kind != FileOp::Open) {
                        // failed at an entry or before: the directory on disk lists nothing
                        if (layout.single) {
                            // Bytes 4 to 7 hold the record count. A file shorter than 8 bytes
                            // failed before its header was complete and is taken as counting zero.
                            EXPECT_EQ(fileLength(out) >= 8 ? test::bytesAt(out, 4, 4)
                                                           : std::string(4, '\0'),
                                      std::string(4, '\0'));
                        } else {
                            EXPECT_EQ(readFile(outDir), "");
                        }
                    }
                    source.close();
                    EXPECT_TRUE(sameBytes(archiveBytes(src, layout.single), srcBytes));

                    // The retry uses a new source without a recorded error and writes over the
                    // remains of the failed copy, so leftover bytes would make it differ from the
                    // reference.
                    Archive retry;
                    ASSERT_TRUE(retry.open(src, false));
                    ASSERT_TRUE(engine::writeRebuiltCopy(out, retry, nullptr));
                    EXPECT_TRUE(sameBytes(archiveBytes(out, layout.single), reference));
                });
    }
}

// The names a rebuild writes and swaps, all formed from the archive path.
TEST(Rebuild, FourPaths) {
    struct Row {
        const char* archive;
        const char* dir;
        const char* tempData;
        const char* tempDir;
    };
    // The extension is replaced whether it is written .img or .IMG, and a dot in a folder name is
    // not taken for one. An archive without an extension still gets .temp.img for its temporary
    // data file. The last row shows that an archive already named like a temporary file gets a
    // second .temp, so its temporary paths differ from its own.
    const std::vector<Row> rows = {
        {"/data/models.img", "/data/models.dir", "/data/models.temp.img", "/data/models.temp.dir"},
        {"/data/models", "/data/models.dir", "/data/models.temp.img", "/data/models.temp.dir"},
        {"/my.games/gta3", "/my.games/gta3.dir", "/my.games/gta3.temp.img", "/my.games/gta3.temp.dir"},
        {"a.IMG", "a.dir", "a.temp.img", "a.temp.dir"},
        {"x.temp.img", "x.temp.dir", "x.temp.temp.img", "x.temp.temp.dir"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        const engine::ArchivePaths p = engine::archivePathsFor(row.archive);
        EXPECT_EQ(p.data, row.archive);
        EXPECT_EQ(p.directory, row.dir);
        EXPECT_EQ(p.tempData, row.tempData);
        EXPECT_EQ(p.tempDirectory, row.tempDir);
    }
}

// In another order the copy holds the same entries, each with its bytes unchanged, one after
// another in that order, directory and data alike; an order that does not name each slot once is
// refused before anything is copied.
TEST(Rebuild, InAnotherOrderEachEntryKeepsItsBytes) {
    TempDir tmp;
    ArchiveBuilder()
        .add("a.dff", pattern(3000, 1), 10)
        .add("b.txd", pattern(100, 2), 4)
        .addRecord(3, 0, "empty.col")
        .add("c.ifp", pattern(5000, 3), 20)
        .writeSingleFile(tmp.file("src.img"));
    Archive source;
    ASSERT_TRUE(source.open(tmp.file("src.img"), false));
    // Position k names the source slot that goes to slot k of the copy. The result is c.ifp at
    // block 1 (3 blocks), b.txd at 4 (1 block), a.dff at 5 (2 blocks) and empty.col at 7.
    const std::vector<std::uint32_t> order{3, 1, 0, 2};
    ASSERT_TRUE(engine::writeRebuiltCopy(tmp.file("out.img"), source, nullptr, order));
    Archive out;
    ASSERT_TRUE(out.open(tmp.file("out.img"), false));
    ASSERT_EQ(out.records().size(), order.size());
    std::uint32_t next = 1;
    for (std::uint32_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        // Expected values come from the source through the order; comparing slot k with slot k
        // would match here just for b.txd.
        const Record& was = source.records()[order[k]];
        EXPECT_EQ(engine::recordName(out.records()[k]), engine::recordName(was));
        EXPECT_EQ(out.records()[k].size, was.size);
        EXPECT_EQ(out.records()[k].offset, next);
        EXPECT_TRUE(sameBytes(test::entryData(out, k), test::entryData(source, order[k])));
        next += was.size;
    }

    // Of the four slots, the first list leaves one out, the second names slot 2 twice and so
    // misses 3, and the third has the right length but names slot 4, which is past the last.
    for (const std::vector<std::uint32_t>& wrong :
         {std::vector<std::uint32_t>{0, 1, 2}, {0, 1, 2, 2}, {0, 1, 2, 4}}) {
        EXPECT_FALSE(engine::writeRebuiltCopy(tmp.file("bad.img"), source, nullptr, wrong));
        EXPECT_EQ(source.error().code, platform::kErrorInvalidParameter);
        // Without this the next list could pass on the error left by the one before.
        source.clearErrors();
    }
}
