/*
 * Takes the journal through its whole life on small archives built on disk: a command is recorded,
 * sealed, read back, rolled back or undone, and old records are dropped. Most tests let
 * JournalScene make the files and runJournaled play the command, then compare bytes, times and
 * journal names with what the scene remembers. Later tests first count the file operations of a
 * clean run, then repeat it on a fresh scene with one operation failing or the power cut there, so
 * both runs need the same seeds. The last tests go through engine::Archive to count flushes and
 * reads, and check that a directory hash carried on from its marks equals a full one.
 */
#include "engine/archive.h"
#include "engine/journal.h"
#include "platform/error.h"
#include "platform/file_time.h"
#include "platform/fs.h"
#include "platform/seam.h"
#include "platform/unflushed.h"
#include "tests/engine/journal_scene.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/fault_sweep.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <random>

using namespace korvex;
using engine::ArchiveFile;
using engine::Journal;
using engine::JournalProblem;
using engine::JournalState;
using engine::JournalWriter;
using platform::FileOp;
using test::JournalOp;
using test::JournalScene;
using test::readFile;
using test::writeFile;

namespace {

// The identity is read afresh from the files as they are at the call. A wrong result is recorded
// but does not stop the test, so a caller may go on with a journal that was only partly filled, or
// not at all.
Journal readBack(const JournalScene& scene, const std::string& path, JournalProblem expected = JournalProblem::None) {
    Journal j;
    EXPECT_EQ(engine::readJournal(path, scene.paths.data, scene.identity(), j), expected) << path;
    return j;
}

// Adds up the lengths of old bytes the journal covers in one file. Ranges kept as zeros count in
// full here, although their bytes are not stored, so this is not the size the journal takes on
// disk.
std::uint64_t savedWithin(const Journal& j, ArchiveFile file) {
    std::uint64_t n = 0;
    for (const auto& r : j.ranges)
        if (r.file == file) n += r.length;
    return n;
}

// The bytes of the file flipped at one position.
void flipByte(const std::string& path, std::uint64_t at) {
    // Exclusive-or with 0x20 changes one bit, so the new byte is sure to differ from the old one
    // whatever it was. The file is rewritten whole with its length kept. The ASSERT leaves this
    // helper only; the calling test goes on.
    std::string bytes = readFile(path);
    ASSERT_LT(at, bytes.size());
    bytes[static_cast<std::size_t>(at)] = static_cast<char>(bytes[static_cast<std::size_t>(at)] ^ 0x20);
    writeFile(path, bytes);
}

// The length must not be past the file's end: resize would then pad with zero bytes instead of
// cutting.
void cutTo(const std::string& path, std::uint64_t length) {
    std::string bytes = readFile(path);
    bytes.resize(static_cast<std::size_t>(length));
    writeFile(path, bytes);
}

} // namespace

TEST(Journal, ASealedCommandReadsBackWhole) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        JournalScene scene(pair);
        const engine::ArchiveState before = scene.state();
        // Overlapping overwrites are saved once, the first time; bytes past the old end not at all.
        const std::vector<JournalOp> ops = {
            {ArchiveFile::Data, 100, std::string(500, 'x')},
            {ArchiveFile::Data, 300, std::string(500, 'y')},
            {ArchiveFile::Data, 39900, std::string(300, 'z')},
            {ArchiveFile::Data, 45000, std::string(10, 'w')},
        };
        JournalWriter journal;
        // With 40000 old bytes, the ops cover [100, 600), then [300, 800), of which only [600,
        // 800) is new, then [39900, 40200), of which 100 bytes lie before the old end, then a
        // stretch wholly past it. That makes 500 + 200 + 100 = 800 bytes to save.
        ASSERT_TRUE(test::runJournaled(scene, ops, journal, true, {"delete", 3, "car.dff"}, true))
            << journal.errorPath << " " << platform::lastErrorText();
        // Sealing moves the journal from its journal name to its undo name, and path() follows it.
        // The old name must be gone, since a file under it is taken for a command that did not
        // finish.
        EXPECT_EQ(journal.path(), engine::undoPathFor(scene.paths.data, 1));
        EXPECT_FALSE(platform::fileExists(engine::journalPathFor(scene.paths.data, 1)));

        const Journal j = readBack(scene, journal.path());
        EXPECT_EQ(j.state, JournalState::Complete);
        EXPECT_EQ(j.sequence, 1u);
        EXPECT_EQ(j.description, (engine::CommandDescription{"delete", 3, "car.dff"}));
        EXPECT_EQ(j.identity, scene.identity());
        EXPECT_EQ(j.before, before);
        EXPECT_EQ(j.after, scene.state());
        // This is the condition for an undo: the archive is still in the state the seal recorded.
        // It is asked with a state read anew from the files, not with the one the command held.
        EXPECT_TRUE(engine::unchangedSince(j, scene.state()));
        EXPECT_EQ(savedWithin(j, ArchiveFile::Data), 700u + 100u); // [100, 800) and [39900, 40000)
        EXPECT_EQ(journal.savedBytes(), 800u);
        EXPECT_EQ(j.fileBytes, journal.bytes());
        // Saved first and flushed once before the first write, the folder once for its name, and
        // once more with the seal.
        EXPECT_EQ(journal.flushes(), 3u);

        // Without the plan each write whose old bytes were new to the journal waits for a flush:
        // the first, the second's last 200 bytes and the third.
        JournalScene again(pair);
        JournalWriter unplanned;
        ASSERT_TRUE(test::runJournaled(again, ops, unplanned));
        // Three waits for old bytes, one flush of the folder and one for the seal make 5. The
        // fourth op lies past the old end at 40000, has nothing to save and so costs no flush.
        EXPECT_EQ(unplanned.flushes(), 5u);
        EXPECT_EQ(unplanned.savedBytes(), 800u);
    }
}

TEST(Journal, RollBackPutsBackExactlyWhatAnInterruptedCommandChanged) {
    for (const bool pair : {false, true}) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << (pair ? "pair" : "single file") << " seed " << seed);
            // Lengths differ with each seed, so file ends and zero stretches fall in other places
            // every time: seed 1 gives 30997 and 2064 bytes, seed 12 gives 41964 and 2768.
            JournalScene scene(pair, 30000 + seed * 997, 2000 + seed * 64, seed);
            const std::vector<JournalOp> ops = test::randomOps(scene, seed);
            {
                JournalWriter journal;
                // Passing false leaves out the seal, so every write is made but the journal keeps
                // its journal name. The next check shows that the files really hold the new bytes;
                // without it a roll back that did nothing could pass.
                ASSERT_TRUE(test::runJournaled(scene, ops, journal, false)) << platform::lastErrorText();
                ASSERT_TRUE(scene.holds(scene.after(ops), false));
                ASSERT_EQ(journal.path(), engine::journalPathFor(scene.paths.data, 1));
            } // the command dies before its seal
            EXPECT_EQ(test::openAfterCrash(scene), "rolled back");
            // Compares the times as well as the bytes: the roll back must also restore the last
            // write times the scene set before the command.
            EXPECT_TRUE(scene.holdsTheOldArchive());
            EXPECT_TRUE(engine::journalsBeside(scene.paths.data).empty());
        }
    }
}

TEST(Journal, UndoTakesBackTheNewestCommandsOneAfterAnother) {
    JournalScene scene(true);
    std::vector<std::vector<std::string>> states = {scene.after({})};
    std::vector<platform::FileTime> times[2];
    // states[k] holds the bytes after command k, with states[0] the untouched archive, and
    // times[i][k - 1] holds the time of file i just before command k. An undo of command k must
    // therefore bring back index k - 1 of both.
    for (unsigned k = 1; k <= 3; ++k) {
        const std::vector<JournalOp> ops = test::randomOps(scene, k * 5, 6);
        JournalWriter journal;
        std::vector<std::string> current = states.back();
        // The expected bytes are built on the last state, not with scene.after, which starts from
        // the original bytes and would lose what the earlier commands wrote.
        for (const JournalOp& op : ops) test::applyOp(current[static_cast<std::size_t>(op.file)], op);
        for (int i = 0; i < 2; ++i) {
            platform::FileTime t = 0;
            // Must be read before the command runs, since its writes change the time and the undo
            // is expected to bring this one back.
            ASSERT_TRUE(platform::lastWriteTime(scene.pathOf(i), t));
            times[i].push_back(t);
        }
        ASSERT_TRUE(test::runJournaled(scene, ops, journal)) << platform::lastErrorText();
        EXPECT_EQ(journal.sequence(), k);
        states.push_back(current);
    }
    const auto names = engine::journalsBeside(scene.paths.data);
    ASSERT_EQ(names.size(), 3u);
    // The list comes newest first, so index 0 is the record an undo has to take and the last index
    // is the oldest.
    EXPECT_EQ(names[0].sequence, 3u);
    EXPECT_EQ(names[2].sequence, 1u);

    // The newest goes first because a record fits only the state its own command left: record 2
    // matches again once command 3 is taken back. The counter is unsigned, so the loop ends when
    // it drops from 1 to 0 and does not go below.
    for (std::size_t level = 3; level >= 1; --level) {
        SCOPED_TRACE(testing::Message() << "undo " << level);
        Journal j = readBack(scene, engine::undoPathFor(scene.paths.data, level));
        ASSERT_TRUE(engine::unchangedSince(j, scene.state()));
        std::string errorPath;
        // beginUndo has to come before rollBack. A sealed record reads as Complete, and a next
        // open leaves such a record alone, so an undo must first be announced in the journal
        // before any old byte goes back.
        ASSERT_TRUE(engine::beginUndo(j, errorPath)) << platform::lastErrorText();
        ASSERT_TRUE(engine::rollBack(j, scene.paths, errorPath)) << errorPath << platform::lastErrorText();
        // The bytes and the times of the state before that command.
        scene.time[0] = times[0][level - 1];
        scene.time[1] = times[1][level - 1];
        // holds compares times with scene.time, which is why the two lines before overwrite it. At
        // level 3 it expects states[2], the bytes after the second command, and the times taken
        // just before the third.
        EXPECT_TRUE(scene.holds(states[level - 1], true));
        // An undo removes its own record when it is done, and only that one: after level 3 two are
        // left, after level 1 none.
        EXPECT_EQ(engine::journalsBeside(scene.paths.data).size(), level - 1);
    }
}

TEST(Journal, UndoIsRefusedOnceTheArchiveWasChangedWithoutAJournal) {
    struct Row {
        const char* what;
        std::function<void(const JournalScene&)> change;
    };
    const std::vector<Row> rows = {
        {"a byte of the directory", [](const JournalScene& s) {
             // The length stays the same and the time is put back below, so the checksum over the
             // directory is the only thing left that can tell this change.
             std::string dir = readFile(s.paths.directory);
             dir[10] = static_cast<char>(dir[10] ^ 1);
             platform::FileTime t = 0;
             platform::lastWriteTime(s.paths.directory, t);
             writeFile(s.paths.directory, dir);
             platform::setLastWriteTime(s.paths.directory, t); // even with its time put back
         }},
        {"the data file's length", [](const JournalScene& s) {
             // The directory is not touched and the time is put back, so here the changed length
             // of the data file has to give it away.
             std::string data = readFile(s.paths.data);
             platform::FileTime t = 0;
             platform::lastWriteTime(s.paths.data, t);
             writeFile(s.paths.data, data + "tail");
             platform::setLastWriteTime(s.paths.data, t);
         }},
        {"an entry's bytes, which only the time tells", [](const JournalScene& s) {
             std::string data = readFile(s.paths.data);
             data[20000] = static_cast<char>(data[20000] ^ 1);
             writeFile(s.paths.data, data);
             // In a pair the data file's contents are not hashed, so only its time can show this
             // change. Adding 100 ns to the time after the write makes it differ even if the clock
             // had not moved on since the command.
             platform::FileTime t = 0;
             platform::lastWriteTime(s.paths.data, t);
             platform::setLastWriteTime(s.paths.data, t + 100); // a step Windows keeps too
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JournalScene scene(true);
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, test::randomOps(scene, 3), journal));
        Journal j = readBack(scene, journal.path());
        ASSERT_TRUE(engine::unchangedSince(j, scene.state()));
        row.change(scene);
        EXPECT_FALSE(engine::unchangedSince(j, scene.state()));

        // And the next command forgets such undo records: they could never be taken back.
        JournalWriter next;
        // The changed archive does not stop a new command, as an unfinished journal would. begin
        // gets the state as it is now, sees that the old record no longer leads to it, and drops
        // that record.
        ASSERT_TRUE(next.begin(scene.paths, scene.identity(), scene.state(), {"rename", 1, "a"}));
        EXPECT_EQ(next.forgotten(), 1u);
        EXPECT_FALSE(platform::fileExists(j.path));
        // Numbers go on counting: one a power cut brings back never meets a new one's.
        EXPECT_EQ(next.sequence(), 2u);
    }
}

TEST(Journal, DamagedOrForeignJournalsAreRefused) {
    // A sealed journal's parts: [header][entries ...][DONE]. Offsets from what it holds.
    struct Row {
        const char* what;
        // Says whether runJournaled seals the journal first. This also decides the name the
        // damaged file is read under: the undo name when sealed, the journal name when not.
        bool sealed;
        // Changes the journal at path (of the given layout); returns nothing.
        std::function<void(const std::string& path, const Journal& j)> damage;
        JournalProblem expected;
    };
    const auto firstEntry = [](const Journal& j) { return j.ranges.front().entryAt; };
    // Finds a place in the middle of stored old bytes. An entry is a 24-byte head, the saved
    // bytes, then a checksum; entries for zeros store no bytes and are passed over. For a range of
    // 3000 bytes the place is 24 + 1500 = 1524 bytes into its entry. The result is 0 if all ranges
    // are zeros.
    const auto payloadOf = [](const Journal& j) {
        for (const auto& r : j.ranges)
            if (!r.zeros) return r.entryAt + 24 + r.length / 2;
        return std::uint64_t{0};
    };
    // The expected answers also fix which check speaks first: a changed magic is NotAJournal and a
    // changed version is OtherVersion, rather than a damaged header. Offsets inside the header are
    // plain numbers and must be changed along with its layout, while those further on are worked
    // out from the journal as it was read before the damage.
    const std::vector<Row> rows = {
        {"cut inside the header", true, [](const std::string& p, const Journal&) { cutTo(p, 60); },
         JournalProblem::DamagedHeader},
        {"cut inside the header, not sealed", false, [](const std::string& p, const Journal&) { cutTo(p, 60); },
         JournalProblem::DamagedHeader},
        {"cut inside an entry of a sealed journal", true,
         [&](const std::string& p, const Journal& j) { cutTo(p, payloadOf(j)); }, JournalProblem::DamagedRecord},
        {"cut inside its seal", true,
         [](const std::string& p, const Journal& j) { cutTo(p, j.fileBytes - 20); }, JournalProblem::DamagedRecord},
        {"another program's file under the name", true,
         [](const std::string& p, const Journal&) { writeFile(p, "just some notes\n"); }, JournalProblem::NotAJournal},
        {"empty", false, [](const std::string& p, const Journal&) { writeFile(p, ""); }, JournalProblem::NotAJournal},
        {"a byte of the magic", true, [](const std::string& p, const Journal&) { flipByte(p, 2); },
         JournalProblem::NotAJournal},
        {"another version", true, [](const std::string& p, const Journal&) { flipByte(p, 8); },
         JournalProblem::OtherVersion},
        {"a byte of the header's identity", true, [](const std::string& p, const Journal&) { flipByte(p, 49); },
         JournalProblem::DamagedHeader},
        {"a byte of the description", true, [](const std::string& p, const Journal&) { flipByte(p, 125); },
         JournalProblem::DamagedHeader},
        {"a byte of the header's checksum", true,
         [&](const std::string& p, const Journal& j) { flipByte(p, firstEntry(j) - 3); }, JournalProblem::DamagedHeader},
        {"a byte of an entry's head", true,
         [&](const std::string& p, const Journal& j) { flipByte(p, firstEntry(j) + 9); }, JournalProblem::DamagedRecord},
        {"a byte of saved old bytes", true, [&](const std::string& p, const Journal& j) { flipByte(p, payloadOf(j)); },
         JournalProblem::DamagedRecord},
        {"a byte of an entry's checksum", true,
         [&](const std::string& p, const Journal& j) {
             // Steps over the 24-byte head and any stored bytes, then two more, into the checksum.
             // The first entry here is a range of zeros, so the byte lies at 24 + 0 + 2 = 26 of
             // its 32.
             const auto& r = j.ranges.front();
             flipByte(p, r.entryAt + 24 + (r.zeros ? 0 : r.length) + 2);
         },
         JournalProblem::DamagedRecord},
        {"a byte of the seal", true, [](const std::string& p, const Journal& j) { flipByte(p, j.fileBytes - 30); },
         JournalProblem::DamagedRecord},
        // Not sealed: an entry that does not check out ends what reached the device, unless a
        // later part says it had reached it.
        {"a byte of saved old bytes, flushed, not sealed", false,
         [&](const std::string& p, const Journal& j) { flipByte(p, payloadOf(j)); }, JournalProblem::DamagedRecord},
        {"an entry copied to another place", true,
         [&](const std::string& p, const Journal& j) {
             // Both entries are whole and 32 bytes long, a 24-byte head and 8 bytes of checksum,
             // so the swap leaves the layout intact. A checksum over an entry's own bytes alone
             // would still match; the swap is found only if the check also depends on where the
             // entry stands.
             std::string bytes = readFile(p);
             const auto& a = j.ranges[0];
             const auto& b = j.ranges[1];
             ASSERT_TRUE(a.zeros && b.zeros); // same length entries, swapped
             const std::string first = bytes.substr(static_cast<std::size_t>(a.entryAt), 32);
             bytes.replace(static_cast<std::size_t>(a.entryAt), 32, bytes.substr(static_cast<std::size_t>(b.entryAt), 32));
             bytes.replace(static_cast<std::size_t>(b.entryAt), 32, first);
             writeFile(p, bytes);
         },
         JournalProblem::DamagedRecord},
        {"more after the seal", true,
         [](const std::string& p, const Journal&) { writeFile(p, readFile(p) + std::string(40, 'x')); },
         JournalProblem::DamagedRecord},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JournalScene scene(true);
        // Two zero ranges of one length first, then old bytes that are not zeros.
        const std::vector<JournalOp> ops = {
            {ArchiveFile::Data, 8000, std::string(8, 'a')},   // zeros in the old bytes
            {ArchiveFile::Data, 8100, std::string(8, 'b')},   // zeros too
            {ArchiveFile::Data, 100, std::string(3000, 'c')}, // old bytes
            {ArchiveFile::Directory, 10, std::string(64, 'd')},
        };
        // The scene's first stretch of zeros starts at 40000 / 5 = 8000 and runs for 4000 bytes,
        // so the first two writes fall inside it. They end at 8008 and start again at 8100, which
        // keeps them two separate ranges, as the swap needs.
        ASSERT_EQ(scene.before[0].substr(8000, 200), std::string(200, '\0'));
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, ops, journal, row.sealed));
        const std::string path = journal.path();
        // The undamaged journal must be read first: the damage functions take entry offsets and
        // the file's length from it, and it could not be read for them afterwards.
        const Journal good = readBack(scene, path);
        ASSERT_EQ(good.ranges.size(), 4u);
        row.damage(path, good);
        Journal j;
        EXPECT_EQ(engine::readJournal(path, scene.paths.data, scene.identity(), j), row.expected);
        if (row.expected != JournalProblem::None) {
            EXPECT_EQ(platform::lastError(), platform::kErrorInvalidData);
        }
        // Nothing is rolled back from it: a next command refuses to start and names it.
        JournalWriter next;
        // Asked of the unsealed rows only, whose file still has its journal name. begin has to
        // refuse there even though the journal cannot be read, since the archive may be half
        // changed.
        if (!row.sealed) {
            EXPECT_FALSE(next.begin(scene.paths, scene.identity(), scene.state(), {"x", 0, ""}));
            EXPECT_EQ(next.errorPath, path);
        }
    }
}

TEST(Journal, WhatAnInterruptedCommandLeftIsReadAsFarAsItReachedTheDevice) {
    // Shapes a crash leaves, which are no damage: an unsealed journal ends where its command's
    // flushed part ends, or a little later.
    struct Row {
        const char* what;
        std::function<void(const std::string& path, const Journal& j)> change;
        // State and number of ranges the reader should still give after the change. Ranges are
        // counted from the front: a journal that breaks off in its third entry keeps the first
        // two.
        JournalState state;
        std::size_t ranges;
    };
    // These cuts are placed by the four ranges saved below, each 100 bytes long. A cut 30 bytes
    // into the third entry leaves its 24-byte head and 6 of its saved bytes. The cut of 80 bytes
    // from the end has to spoil the seal without reaching the fourth entry, as all four ranges
    // must survive it.
    const std::vector<Row> rows = {
        {"cut after an entry", [](const std::string& p, const Journal& j) { cutTo(p, j.ranges[2].entryAt); },
         JournalState::Incomplete, 2},
        {"cut inside an entry", [](const std::string& p, const Journal& j) { cutTo(p, j.ranges[2].entryAt + 30); },
         JournalState::Incomplete, 2},
        {"zeros where the last entries were not written",
         [](const std::string& p, const Journal& j) {
             // The file keeps its full length, but everything from the third entry on, the seal
             // included, reads as zeros. That must count as the end of the journal and not as a
             // damaged entry.
             std::string bytes = readFile(p);
             std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(j.ranges[2].entryAt), bytes.end(), '\0');
             writeFile(p, bytes);
         },
         JournalState::Incomplete, 2},
        {"the seal missing", [](const std::string& p, const Journal& j) { cutTo(p, j.fileBytes - 80); },
         JournalState::Incomplete, 4},
        {"the undo mark cut short", [](const std::string& p, const Journal&) { writeFile(p, readFile(p) + "UNDO\0\0"); },
         JournalState::Complete, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JournalScene scene(true);
        // The last two saved after the first flush: the interruption can only reach them.
        JournalWriter journal;
        ASSERT_TRUE(journal.begin(scene.paths, scene.identity(), scene.state(), {"delete", 2, ""}));
        // beforeWrite saves and flushes, while save only gathers until flush is called, so the
        // last two ranges share one flush. The announced writes are not made, and the archive's
        // bytes stay as they were throughout.
        ASSERT_TRUE(journal.beforeWrite(ArchiveFile::Data, 0, 100));
        ASSERT_TRUE(journal.beforeWrite(ArchiveFile::Directory, 0, 100));
        ASSERT_TRUE(journal.save(ArchiveFile::Data, 1000, 100));
        ASSERT_TRUE(journal.save(ArchiveFile::Data, 2000, 100));
        ASSERT_TRUE(journal.flush());
        engine::ArchiveState after = scene.state();
        ASSERT_TRUE(journal.seal(after));
        // Under its journal name, as if the seal's rename had been lost.
        const std::string path = engine::journalPathFor(scene.paths.data, 1);
        // The name matters to the reader. A cut inside an entry is refused as DamagedRecord when
        // the journal has its undo name, as the test before this one shows; under the journal name
        // the same cut is just a command that did not finish.
        ASSERT_TRUE(platform::renameFile(journal.path(), path));
        const Journal whole = readBack(scene, path);
        ASSERT_EQ(whole.ranges.size(), 4u);
        ASSERT_EQ(whole.state, JournalState::Complete);
        row.change(path, whole);
        // readBack expects no problem here: these shapes must give a shorter journal that can be
        // used, not a refusal.
        const Journal j = readBack(scene, path);
        EXPECT_EQ(j.state, row.state);
        EXPECT_EQ(j.ranges.size(), row.ranges);
    }
}

TEST(Journal, ItsOwnNameNumberAndArchiveOnly) {
    JournalScene scene(false);
    JournalWriter journal;
    ASSERT_TRUE(test::runJournaled(scene, test::randomOps(scene, 4), journal));
    const std::string path = journal.path();
    struct Row {
        const char* what;
        std::string path;     // where the journal is put
        std::string dataPath; // the archive it is read for
        // When set, the identity is taken from the file at dataPath instead of the scene's own
        // archive.
        bool copyArchive;     // that archive is a copy of this one (another file)
        JournalProblem expected;
    };
    // The first four rows fail on the name alone: it must be the archive's own name, then the undo
    // part, then the very number the journal holds, written without leading zeros. In the last row
    // name and number both fit b.img, so only the identity is left to refuse it.
    const std::vector<Row> rows = {
        {"another number", engine::undoPathFor(scene.paths.data, 2), scene.paths.data, false, JournalProblem::NotOurName},
        {"a name of no journal", scene.paths.data + ".journal", scene.paths.data, false, JournalProblem::NotOurName},
        {"a leading zero", scene.paths.data + ".undo.01", scene.paths.data, false, JournalProblem::NotOurName},
        {"another archive's name", scene.tmp.file("b.img.undo.1"), scene.paths.data, false, JournalProblem::NotOurName},
        {"a copy of the archive", scene.tmp.file("b.img.undo.1"), scene.tmp.file("b.img"), true,
         JournalProblem::OtherArchive},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::copy_file(test::utf8Path(path), test::utf8Path(row.path),
                                   std::filesystem::copy_options::overwrite_existing);
        engine::ArchiveIdentity id = scene.identity();
        if (row.copyArchive) {
            // The copy has the same bytes but is another file, and identityOf must tell the two
            // apart. Otherwise old bytes of one archive could be rolled back into its copy.
            writeFile(row.dataPath, readFile(scene.paths.data));
            platform::BinaryFile d;
            ASSERT_TRUE(d.open(row.dataPath, platform::BinaryFile::Mode::Read));
            ASSERT_TRUE(engine::identityOf(d, nullptr, id));
        }
        Journal j;
        EXPECT_EQ(engine::readJournal(row.path, row.dataPath, id, j), row.expected);
        // Two rows use the same path, and a journal left behind would also lie beside the archive
        // for the rows that follow.
        platform::removeFile(row.path);
    }
    Journal j;
    EXPECT_EQ(engine::readJournal(scene.paths.data + ".undo.9", scene.paths.data, scene.identity(), j),
              JournalProblem::Missing);
}

TEST(Journal, AnOpenJournalStopsTheNextCommandUntilItIsRolledBack) {
    JournalScene scene(true);
    {
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, test::randomOps(scene, 8), journal, false));
    }
    JournalWriter next;
    // begin refuses and names the journal in its way; it does not roll back by itself. Starting a
    // new command over half-changed files would record those as the old bytes and lose the real
    // ones.
    EXPECT_FALSE(next.begin(scene.paths, scene.identity(), scene.state(), {"rename", 1, ""}));
    EXPECT_EQ(platform::lastError(), platform::kErrorInvalidData);
    EXPECT_EQ(next.errorPath, engine::journalPathFor(scene.paths.data, 1));
    EXPECT_EQ(test::openAfterCrash(scene), "rolled back");
    EXPECT_TRUE(scene.holdsTheOldArchive());
    JournalWriter after;
    EXPECT_TRUE(after.begin(scene.paths, scene.identity(), scene.state(), {"rename", 1, ""}));
}

TEST(Journal, UndoRecordsKeepWithinTheCapNewestFirst) {
    JournalScene scene(false, 200000);
    for (std::size_t k = 0; k < 5; ++k) {
        JournalWriter journal;
        // Command k overwrites 10000 * (k + 1) bytes, from 10000 up to 50000, so newer records
        // come out larger. The cap checks below rely on that.
        ASSERT_TRUE(test::runJournaled(scene, {{ArchiveFile::Data, 100 + 2000 * k, test::pattern(10000 * (k + 1), 9)}},
                                       journal));
    }
    const auto listed = [&] {
        std::vector<std::uint64_t> sequences, bytes;
        for (const auto& j : engine::journalsBeside(scene.paths.data)) {
            sequences.push_back(j.sequence);
            bytes.push_back(j.bytes);
        }
        return std::pair(sequences, bytes);
    };
    // The sizes are taken once, before anything is removed, and serve all the caps below: index 0
    // is sequence 5, the newest, and index 4 is sequence 1.
    const auto [sequences, bytes] = listed();
    ASSERT_EQ(sequences, (std::vector<std::uint64_t>{5, 4, 3, 2, 1}));
    std::size_t removed = 0;
    // Room for the newest three exactly: the two older ones go.
    ASSERT_TRUE(engine::keepUndoWithin(scene.paths.data, scene.identity(), bytes[0] + bytes[1] + bytes[2], removed));
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(listed().first, (std::vector<std::uint64_t>{5, 4, 3}));
    // Not room for the one in the middle: it and the older one go, though the oldest would fit.
    ASSERT_GT(bytes[1], bytes[2]);
    // After the newest, bytes[1] - 1 is left: one byte short for sequence 4, yet enough for
    // sequence 3, as the check above makes sure. Both must go, because undo works from the newest
    // back and could not get past a gap.
    ASSERT_TRUE(engine::keepUndoWithin(scene.paths.data, scene.identity(), bytes[0] + bytes[1] - 1, removed));
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(listed().first, (std::vector<std::uint64_t>{5}));
    // A newest one larger than the cap alone is not kept either.
    ASSERT_TRUE(engine::keepUndoWithin(scene.paths.data, scene.identity(), bytes[0] - 1, removed));
    EXPECT_EQ(removed, 1u);
    EXPECT_TRUE(listed().first.empty());

    // Forgetting leaves a journal that needs rolling back.
    for (int k = 0; k < 2; ++k) {
        // No record is left beside the archive at this point, so numbers start from 1 again. These
        // two commands become 1 and 2, and the unsealed one after them is the 3 expected below.
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, {{ArchiveFile::Data, 10, "abc"}}, journal));
    }
    {
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, {{ArchiveFile::Data, 20, "abc"}}, journal, false));
    }
    // Only the two sealed records count as removed. The unsealed journal holds the sole copy of
    // the old bytes its command overwrote, so dropping it would leave the archive half changed for
    // good.
    ASSERT_TRUE(engine::forgetUndo(scene.paths.data, scene.identity(), removed));
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(listed().first, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(engine::kUndoCapBytes, 64u << 20);
}

TEST(Journal, AKilledStartLeavesNothingTheNextStartKeeps) {
    JournalScene scene(false);
    // What a start that was killed leaves behind is known by its name alone: eight characters
    // after the last dot. The second file has nine there, so it belongs to someone else and must
    // stay.
    const std::string partial = scene.paths.data + ".journal-new.Ab3dE9xZ";
    writeFile(partial, "KVXJOURN");
    const std::string notOurs = scene.paths.data + ".journal-new.toolong12";
    writeFile(notOurs, "x");
    JournalWriter journal;
    ASSERT_TRUE(journal.begin(scene.paths, scene.identity(), scene.state(), {"x", 0, ""}));
    EXPECT_FALSE(platform::fileExists(partial));
    EXPECT_TRUE(platform::fileExists(notOurs));
    EXPECT_TRUE(platform::fileExists(journal.path())); // its own, until its first flush
    // Nothing has been written to the archive yet, so the command can be given up by removing its
    // journal, with nothing to roll back.
    ASSERT_TRUE(journal.discard());
    EXPECT_TRUE(engine::journalsBeside(scene.paths.data).empty());
}

// ---- the fault seam ----

namespace {

// Kinds of file operation that are made to fail, one at a time. The same list goes to the counting
// run and to the sweep, so each count stays with its kind.
const std::vector<FileOp> kKinds = {FileOp::Open,  FileOp::Read,   FileOp::Write,   FileOp::Seek, FileOp::Size,
                                    FileOp::Sync,  FileOp::Rename, FileOp::Truncate, FileOp::Lock};

} // namespace

TEST(Journal, ACommandFailingAtAnyOperationIsWholeOrNotAtAll) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        std::vector<unsigned> counts;
        {
            JournalScene scene(pair);
            const auto ops = test::randomOps(scene, 21, 8);
            // A clean run tells how many operations of each kind there are to fail. The sweep
            // builds the same scene and the same ops from seed 21, so that the nth operation is
            // the same one in every run.
            counts = test::countOperations(kKinds, [&] {
                JournalWriter journal;
                ASSERT_TRUE(test::runJournaled(scene, ops, journal));
            });
        }
        test::failEachOperationInTurn(kKinds, counts, 5, [&](const test::SweptFault& swept) {
            JournalScene scene(pair);
            const auto ops = test::randomOps(scene, 21, 8);
            bool done;
            {
                // The fault ends with this block, before openAfterCrash. Only the command meets
                // it; the recovery runs on files that work.
                platform::ScopedFault fault(swept.fault);
                JournalWriter journal;
                done = test::runJournaled(scene, ops, journal);
            }
            const std::string found = test::openAfterCrash(scene);
            // Here the command may still have reported a failure, if the fault came after the seal
            // was in place, so done is not checked. The other way round is strict: without a
            // finished journal the command must not have claimed success.
            if (found == "complete") {
                EXPECT_TRUE(scene.holds(scene.after(ops), false));
            } else {
                EXPECT_FALSE(done);
                EXPECT_TRUE(found == "rolled back" || found == "none") << found;
                EXPECT_TRUE(scene.holdsTheOldArchive());
            }
        });
    }
}

TEST(Journal, RollBackInterruptedAnywhereEndsTheSameWhenRunAgain) {
    const auto interrupted = [](JournalScene& scene) {
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, test::randomOps(scene, 33), journal, false));
    };
    std::vector<unsigned> counts;
    {
        JournalScene scene(true);
        interrupted(scene);
        // Counts the operations of the recovery alone, as the interrupted command ran before the
        // counting began.
        counts = test::countOperations(kKinds, [&] { EXPECT_EQ(test::openAfterCrash(scene), "rolled back"); });
    }
    for (const bool crash : {false, true}) {
        test::failEachOperationInTurn(kKinds, counts, 7, [&](test::SweptFault swept) {
            SCOPED_TRACE(crash ? "everything after it fails too" : "that one fails");
            // With this set, all later operations fail too, as when the process dies; without it
            // only one fails and the code after it still runs, clean-up included. The fault is
            // taken by value so that it can be changed here.
            swept.fault.fromThenOn = crash;
            JournalScene scene(true);
            interrupted(scene);
            std::string first;
            {
                platform::ScopedFault fault(swept.fault);
                first = test::openAfterCrash(scene);
            }
            // Run again: to the end, or nothing left to do when only the last flush of the
            // folder had failed.
            if (first != "rolled back") {
                // The second recovery runs without a fault on files that may be partly put back
                // already, and has to reach the same end.
                const std::string again = test::openAfterCrash(scene);
                EXPECT_TRUE(again == "rolled back" || again == "none") << first << " then " << again;
            }
            EXPECT_TRUE(scene.holdsTheOldArchive());
            EXPECT_TRUE(engine::journalsBeside(scene.paths.data).empty());
        });
    }
}

// The flush order: a power cut at any moment may drop or reorder whatever was written since each
// file's last flush. The next open must still find the archive before or after the command.
TEST(Journal, APowerCutAtAnyPointLeavesTheArchiveBeforeOrAfterTheCommand) {
    namespace unflushed = platform::seam::unflushed;
    for (const bool pair : {false, true}) {
        unsigned operations = 0;
        {
            JournalScene scene(pair);
            const auto ops = test::randomOps(scene, 41, 8);
            // With FileOp::Any all kinds share one counter, so the result has a single element and
            // nth below counts through every operation in order.
            operations = test::countOperations({FileOp::Any}, [&] {
                JournalWriter journal;
                ASSERT_TRUE(test::runJournaled(scene, ops, journal));
            })[0];
        }
        // The one step past the last operation is a power cut just after the command returned: no
        // operation fails, but what was not flushed can still be lost.
        for (unsigned nth = 1; nth <= operations + 1; ++nth) {
            for (unsigned policy = 0; policy < 4; ++policy) {
                SCOPED_TRACE(testing::Message() << (pair ? "pair" : "single file") << " cut at operation " << nth
                                                << " policy " << policy);
                JournalScene scene(pair);
                const auto ops = test::randomOps(scene, 41, 8);
                // Started after the scene is built, so the old archive counts as being on the
                // device and only the command's own writes can be lost.
                unflushed::start(512);
                {
                    // From the nth operation on nothing more reaches the files: the power is gone.
                    platform::ScopedFault fault({FileOp::Any, nth, platform::kErrorIoDevice, false, 0, true});
                    JournalWriter journal;
                    test::runJournaled(scene, ops, journal);
                }
                // Each pair of nth and policy gets a seed of its own, 4 to 7 for the first
                // operation and 8 to 11 for the second, so a failing case can be run again with
                // the same losses.
                std::mt19937 rng(nth * 4 + policy);
                // What becomes of writes not yet flushed: policy 0 loses them all, 1 keeps them
                // all, 2 and 3 decide each by a coin toss. Losing only some is the hard case, as a
                // later write may survive an earlier one.
                const auto keep = [&](const unflushed::Pending&) {
                    return policy == 1 || (policy >= 2 && rng() % 2 == 0);
                };
                // New names survive under policies 0 to 2; under policy 3 each one may be lost
                // too, which tries the flush of the folder.
                const auto keepName = [&](const unflushed::NewName&) { return policy != 3 || rng() % 2 == 0; };
                // The losses must be applied before stop ends the tracking, and the recovery comes
                // after both, on files that behave normally again.
                ASSERT_TRUE(unflushed::crash(keep, keepName));
                unflushed::stop();
                const std::string found = test::openAfterCrash(scene);
                if (found == "complete")
                    EXPECT_TRUE(scene.holds(scene.after(ops), false));
                else
                    EXPECT_TRUE(scene.holds(std::vector<std::string>(scene.before, scene.before + 2), false))
                        << found;
            }
        }
    }
}

TEST(Journal, APowerCutDuringARollBackLeavesOneToFinish) {
    namespace unflushed = platform::seam::unflushed;
    const auto interrupted = [](JournalScene& scene) {
        JournalWriter journal;
        ASSERT_TRUE(test::runJournaled(scene, test::randomOps(scene, 51), journal, false));
    };
    unsigned operations = 0;
    {
        JournalScene scene(true);
        interrupted(scene);
        operations = test::countOperations({FileOp::Any}, [&] { test::openAfterCrash(scene); })[0];
    }
    for (unsigned nth = 1; nth <= operations; ++nth) {
        for (unsigned policy = 0; policy < 3; ++policy) {
            SCOPED_TRACE(testing::Message() << "cut at operation " << nth << " policy " << policy);
            JournalScene scene(true);
            interrupted(scene);
            // Started after the interrupted command, whose writes and journal therefore count as
            // flushed. Only what the roll back itself writes can be lost.
            unflushed::start(512);
            {
                platform::ScopedFault fault({FileOp::Any, nth, platform::kErrorIoDevice, false, 0, true});
                test::openAfterCrash(scene);
            }
            std::mt19937 rng(nth * 3 + policy);
            ASSERT_TRUE(unflushed::crash([&](const unflushed::Pending&) { return policy == 1 || (policy == 2 && rng() % 2); }));
            unflushed::stop();
            // Either the journal is still there and the roll back runs again to its end, or it had
            // already been removed. It may go only once the old bytes are on the device, or the
            // check after this one would find new bytes with nothing left to restore them.
            const std::string again = test::openAfterCrash(scene);
            EXPECT_TRUE(again == "rolled back" || again == "none") << again;
            EXPECT_TRUE(scene.holds(std::vector<std::string>(scene.before, scene.before + 2), false));
        }
    }
}

// A batch's old bytes go into the journal together before its first write: many files cost the
// journal as many flushes as one (its first, its folder's, its seal), whether they are replaced
// in place, relocated or added (a single-file directory that grows moving entries out of its
// way), and so does a deletion of entries spread over the directory, zeros and all.
TEST(Journal, ABatchFlushesItsJournalAsOftenAsOneFile) {
    enum class Kind { InPlace, Relocated, Added, Deleted };
    const struct {
        const char* what;
        Kind kind;
    } rows[] = {{"in place", Kind::InPlace}, {"relocated", Kind::Relocated}, {"added", Kind::Added},
                {"deleted", Kind::Deleted}};
    for (const bool pair : {false, true})
        for (const auto& row : rows) {
            // Index 0 is the run with one file, index 1 the run with four.
            unsigned flushes[2] = {0, 0};
            for (const std::size_t files : {std::size_t{1}, std::size_t{4}}) {
                SCOPED_TRACE(std::string(pair ? "pair, " : "single file, ") + row.what + ", " +
                             std::to_string(files) + " files");
                test::TempDir tmp;
                const std::string img = tmp.file("a.img");
                test::ArchiveBuilder b;
                for (unsigned i = 0; i < 8; ++i)
                    b.add("e" + std::to_string(i) + ".dff", test::pattern(4096, i));
                b.write(img, pair);
                engine::Archive archive;
                ASSERT_TRUE(archive.open(img, true));
                archive.setJournaled(true);
                std::vector<std::pair<std::string, std::string>> planned;
                std::vector<std::uint32_t> slots;
                for (std::size_t i = 0; i < files; ++i) {
                    // Every other entry: nothing the batch saves lies next to another's.
                    const std::string name = (row.kind == Kind::Added ? "n" : "e") + std::to_string(2 * i + 1) + ".dff";
                    planned.emplace_back(name, tmp.file(name));
                    // The old entries are 4096 bytes long: 4000 bytes still fit in the old place,
                    // while 9000 do not and force the entry to move. The numbers 2 * i + 1 give 1,
                    // 3, 5 and 7, all within the eight entries.
                    writeFile(tmp.file(name), test::pattern(row.kind == Kind::Relocated ? 9000 : 4000, static_cast<unsigned>(50 + i)));
                    slots.push_back(static_cast<std::uint32_t>(2 * i + 1));
                }
                if (row.kind == Kind::Deleted) {
                    ASSERT_TRUE(archive.deleteEntries(slots));
                } else {
                    // Must be given the whole batch before the first addOrReplace. Otherwise each
                    // file would save its old bytes on its own and wait for a flush of its own,
                    // and four files would cost more than one. deleteEntries gets all its slots in
                    // one call and needs no such notice.
                    archive.journalAhead(planned);
                    for (const auto& [name, path] : planned) ASSERT_TRUE(archive.addOrReplace(name, path));
                }
                ASSERT_TRUE(archive.flush());
                // Read after archive.flush(), which finishes the command, so that the flush for
                // the seal is counted among the three.
                flushes[files == 1 ? 0 : 1] = archive.lastJournalFlushes();
            }
            EXPECT_EQ(flushes[1], flushes[0]) << (pair ? "pair, " : "single file, ") << row.what;
            EXPECT_EQ(flushes[0], 3u) << (pair ? "pair, " : "single file, ") << row.what;
        }
}

// An open asks the newest undo record only whether it is finished: it reads its header and its
// seal, however many old bytes it holds, and so does the start of the next command; undo still
// reads it whole.
TEST(Journal, AnOpenReadsTheNewestUndoRecordNoFurtherThanItsSeal) {
    for (const bool pair : {false, true}) {
        unsigned reads[2] = {0, 0};
        for (const std::size_t files : {std::size_t{1}, std::size_t{4}}) {
            SCOPED_TRACE(std::string(pair ? "pair, " : "single file, ") + std::to_string(files) + " files");
            test::TempDir tmp;
            const std::string img = tmp.file("a.img");
            test::ArchiveBuilder b;
            for (unsigned i = 0; i < 8; ++i) b.add("e" + std::to_string(i) + ".dff", test::pattern(4096, i));
            b.write(img, pair);
            const std::string before = readFile(img);
            {
                engine::Archive archive;
                ASSERT_TRUE(archive.open(img, true));
                archive.setJournaled(true);
                // All the replacements before the flush form one command and leave one record.
                // With four files it holds the old bytes of four entries, so a reader going
                // through all of them would need more reads than with one file.
                for (std::size_t i = 0; i < files; ++i) {
                    const std::string name = "e" + std::to_string(2 * i + 1) + ".dff";
                    writeFile(tmp.file(name), test::pattern(4000, static_cast<unsigned>(50 + i)));
                    ASSERT_TRUE(archive.addOrReplace(name, tmp.file(name)));
                }
                ASSERT_TRUE(archive.flush());
            }
            engine::Archive archive;
            {
                // A fault set for the UINT_MAX-th read is not reached; it is there to make the
                // seam count. The count is taken inside this block, while the fault is still in
                // force.
                platform::ScopedFault counting(platform::Fault{FileOp::Read, UINT_MAX, 0});
                ASSERT_TRUE(archive.open(img, true));
                reads[files == 1 ? 0 : 1] = platform::seam::count(FileOp::Read);
            }
            std::vector<Journal> records;
            archive.undoRecords(records);
            ASSERT_EQ(records.size(), 1u);
            ASSERT_TRUE(archive.undo(records[0]));
            archive.close();
            EXPECT_EQ(readFile(img), before);
        }
        EXPECT_EQ(reads[1], reads[0]) << (pair ? "pair" : "single file");
    }
}

// The state after a command hashes its directory again only from the last MiB mark below the
// first byte it changed: the checksum is the one a hash of the whole directory gives, wherever
// the change, whether the file grew or was cut, and with marks of another area.
TEST(Journal, TheStateAfterACommandHashesOnFromItsMarksToTheSameChecksum) {
    constexpr std::uint64_t kMiB = 1u << 20;
    // Three and a half MiB, or 3670016 bytes, so there are marks at 1, 2 and 3 MiB and a rest that
    // does not fill a whole one.
    constexpr std::uint64_t kLength = 3 * kMiB + kMiB / 2;
    enum class Change { Byte, GrowTo, CutTo, Nothing };
    const struct {
        const char* what;
        Change change;
        // Read according to the change: the position of the flipped byte, or the new length when
        // the file grows or is cut. With no change it is the full length, as everything below it
        // is unchanged.
        std::uint64_t at;
        std::uint64_t markedOffset; // the marks' area starts here
    } rows[] = {
        {"the first byte", Change::Byte, 0, 0},
        {"a byte within the second MiB", Change::Byte, kMiB + 12345, 0},
        {"the byte at a mark", Change::Byte, 2 * kMiB, 0},
        {"the byte before a mark", Change::Byte, 2 * kMiB - 1, 0},
        {"the last byte", Change::Byte, kLength - 1, 0},
        {"grown past its old end", Change::GrowTo, kLength + kMiB, 0},
        {"cut within a MiB", Change::CutTo, 2 * kMiB + 7, 0},
        {"cut at a mark", Change::CutTo, 2 * kMiB, 0},
        {"a small directory", Change::CutTo, kMiB / 2, 0},
        {"nothing", Change::Nothing, kLength, 0},
        {"marks of another area", Change::Byte, kLength - 1, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::TempDir tmp;
        const std::string path = tmp.file("a.img");
        writeFile(path, test::pattern(static_cast<std::size_t>(kLength), 7));
        engine::ArchivePaths paths;
        paths.data = path;
        const engine::DirectoryArea area{ArchiveFile::Data, 0, engine::DirectoryArea::kToTheEnd};
        engine::DirectoryArea marked = area;
        marked.offset = row.markedOffset;
        engine::ArchiveState before, whole, since;
        engine::DirectoryHashMarks marks;
        ASSERT_TRUE(engine::readArchiveState(paths, marked, before, &marks));
        // Without marks the later call could only hash everything from the start, and the
        // comparison would prove nothing about carrying on from one.
        ASSERT_FALSE(marks.at.empty());
        // The first position that may differ. For a byte flipped at 2 MiB the mark there still
        // holds, as it covers only what lies below; for the byte just before, hashing has to go
        // back to the mark at 1 MiB.
        std::uint64_t unchangedBelow = row.at;
        switch (row.change) {
        case Change::Byte: flipByte(path, row.at); break;
        case Change::GrowTo: {
            std::string bytes = readFile(path);
            bytes.resize(static_cast<std::size_t>(row.at), 'x');
            writeFile(path, bytes);
            // A grown file differs from its old end on, not from its new length. Leaving row.at
            // here would declare the added bytes unchanged.
            unchangedBelow = kLength;
            break;
        }
        case Change::CutTo: cutTo(path, row.at); break;
        case Change::Nothing: break;
        }
        // The full hash is the reference. The second call gets the marks and the limit and must
        // reach the same state, also when the marks were made for an area starting at 8 and do not
        // fit this one.
        ASSERT_TRUE(engine::readArchiveState(paths, area, whole));
        ASSERT_TRUE(engine::readArchiveStateSince(paths, area, since, marks, unchangedBelow));
        EXPECT_EQ(since, whole);
        // Makes sure the change shows in the checksum at all; otherwise two equal but stale
        // results would pass the comparison above.
        if (row.change != Change::Nothing) {
            EXPECT_NE(since.directoryChecksum, before.directoryChecksum);
        }
    }
}
