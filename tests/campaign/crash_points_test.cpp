// Crash points through the platform seam: the command "dies" at its Nth file operation (that one
// and every later one fail, so nothing more reaches the disk), for every N up to the number a
// clean run takes; the same with that operation a write cut short after part of its bytes, and
// with a power cut after the death that drops, keeps, or keeps some of the writes not yet
// flushed (the seam's unflushed-writes mode), in any order. After each, the archive is read from
// disk as the next command would read it (which first rolls back the journal of a command that
// did not finish): its files hold, byte for byte, the archive before the command or the archive
// the whole command makes. A rebuild leaves the whole old archive or the whole new one; one that
// keeps the archive for undo leaves, with the new one, the record whose undo brings back the old
// one byte for byte, and with the old one nothing of it; the undo of such a rebuild is whole too.

#include "commands/commands.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/seam.h"
#include "platform/unflushed.h"
#include "tests/campaign/campaign_support.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvex;
using commands::Button;
using commands::Outcome;
using platform::Fault;
using platform::FileOp;
using test::ArchiveBuilder;
using test::pattern;
using test::Snapshot;
using test::TempDir;

namespace {

enum class Command { Replace, Rebuild, RebuildKeepingUndo, UndoOfRebuild, Delete, Rename };

struct Scenario {
    const char* what; // also the test's name
    Command command;
    bool pair;
    std::function<void(ArchiveBuilder&)> build;
    const char* written = ""; // replace: the file put in; rename: the entry renamed
    std::size_t length = 0;   // and its length
    std::vector<std::string> deleted = {}; // delete: the entries deleted
    // replace: more files put in by the same command, after the first: one batch
    std::vector<std::pair<const char*, std::size_t>> alsoWritten = {};
};

constexpr const char* kNewName = "renamed.dff";

// Names the scenario in gtest's messages, instead of its bytes.
[[maybe_unused]] void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.what;
}

std::vector<Scenario> scenarios() {
    const auto fullDirectory = [](ArchiveBuilder& b) {
        // 63 records fill block 0: the 64th needs block 1, where the lowest entry lies.
        b.add("low.dff", pattern(2 * 2048, 100), 1);
        for (int i = 1; i < 63; ++i)
            b.add("e" + std::to_string(i) + ".dff", pattern(1500, static_cast<unsigned>(i)),
                  static_cast<std::uint32_t>(2 + i));
    };
    const auto holes = test::entriesWithHoles;
    return {
        {"SingleFileAdditionGrowingTheDirectory", Command::Replace, false, fullDirectory, "new.dff",
         3000},
        // The torn entry of old: rewritten in place over its own blocks.
        {"SingleFileInPlace", Command::Replace, false, holes, "car.dff", 2000},
        {"PairInPlace", Command::Replace, true, holes, "car.dff", 2000},
        {"SingleFileRelocation", Command::Replace, false, holes, "car.dff", 9000},
        {"PairRelocation", Command::Replace, true, holes, "car.dff", 9000},
        {"PairAddition", Command::Replace, true, holes, "new.dff", 5000},
        // Batches, whose old bytes are journalled together before the first write: an addition
        // that moves the lowest entry out of the directory's way, then one in place and a
        // relocation; in a pair, one of each.
        {"SingleFileBatch", Command::Replace, false, fullDirectory, "new.dff", 3000, {},
         {{"e5.dff", 1200}, {"e7.dff", 5000}}},
        {"PairBatch", Command::Replace, true, holes, "car.dff", 2000, {},
         {{"a.dff", 9000}, {"new.dff", 5000}}},
        {"SingleFileRebuild", Command::Rebuild, false, holes},
        {"PairRebuild", Command::Rebuild, true, holes},
        {"SingleFileRebuildKeepingUndo", Command::RebuildKeepingUndo, false, holes},
        {"PairRebuildKeepingUndo", Command::RebuildKeepingUndo, true, holes},
        {"SingleFileUndoOfRebuild", Command::UndoOfRebuild, false, holes},
        {"PairUndoOfRebuild", Command::UndoOfRebuild, true, holes},
        // The first and a middle one: the records after each move up.
        {"SingleFileDelete", Command::Delete, false, holes, "", 0, {"a.dff", "b.txd"}},
        {"PairDelete", Command::Delete, true, holes, "", 0, {"a.dff", "b.txd"}},
        {"SingleFileDeleteTheLast", Command::Delete, false, holes, "", 0, {"c.col"}},
        {"PairDeleteAllButOne", Command::Delete, true, holes, "", 0, {"a.dff", "car.dff", "c.col"}},
        {"SingleFileRename", Command::Rename, false, holes, "car.dff"},
        {"PairRename", Command::Rename, true, holes, "car.dff"},
    };
}

struct Trial {
    TempDir tmp;
    std::string img = tmp.file("a.img");
    std::string file;
    std::string data;
    std::vector<std::string> more; // the batch's other files
    Snapshot before;
};

void prepare(const Scenario& s, Trial& r) {
    ArchiveBuilder b;
    s.build(b);
    if (s.pair)
        b.writePair(r.img, r.tmp.file("a.dir"));
    else
        b.writeSingleFile(r.img);
    if (s.command == Command::Replace) {
        r.file = r.tmp.file(s.written);
        r.data = pattern(s.length, 999);
        test::writeFile(r.file, r.data);
        for (const auto& [name, length] : s.alsoWritten) {
            r.more.push_back(r.tmp.file(name));
            test::writeFile(r.more.back(), pattern(length, static_cast<unsigned>(length)));
        }
    }
    if (s.command == Command::UndoOfRebuild) {
        test::FakeUserPort user;
        user.answers = {Button::Yes};
        ASSERT_EQ(commands::rebuildArchive(user, [&r] { return r.img; }, {}, {}, true).outcome,
                  Outcome::Done);
    }
    r.before = test::reopen(r.img);
}

// Whether anything of the first undo record is beside the archive: the record, its kept files.
bool anyUndoFiles(const Trial& r) {
    const std::string record = r.img + ".undo.1";
    return platform::fileExists(record) || platform::fileExists(record + ".img") ||
           platform::fileExists(record + ".dir");
}

Outcome undoNewest(Trial& r) {
    test::FakeUserPort user;
    user.answers = {Button::Yes};
    user.fallback = Button::Cancel;
    return commands::undoLast(user, [&r] { return r.img; }, false).outcome;
}

Outcome runCommand(const Scenario& s, Trial& r) {
    test::FakeUserPort user;
    user.answers = {Button::Yes};   // the command's question
    user.fallback = Button::Cancel; // every failure box afterwards
    const commands::ArchivePath path = [&r] { return r.img; };
    switch (s.command) {
    case Command::Replace: {
        test::FakeFileListPort list;
        list.add(r.file);
        for (const std::string& more : r.more) list.add(more);
        return commands::replaceFiles(user, list, path, engine::WriteOptions{}).outcome;
    }
    case Command::Rebuild:
        return commands::rebuildArchive(user, path, engine::WriteOptions{}).outcome;
    case Command::RebuildKeepingUndo:
        return commands::rebuildArchive(user, path, engine::WriteOptions{}, {}, true).outcome;
    case Command::UndoOfRebuild: return undoNewest(r);
    case Command::Delete:
        return commands::deleteNamed(user, path, s.deleted, engine::WriteOptions{}).outcome;
    case Command::Rename:
        return commands::renameNamed(user, path, s.written, kNewName, engine::WriteOptions{})
            .outcome;
    }
    return Outcome::Failed;
}



// The archive's files as they lie, for the comparison byte for byte.
struct Files {
    std::string data;
    std::string directory;
    bool operator==(const Files&) const = default;
};

Files filesOf(const Trial& r, bool pair) {
    Files f;
    f.data = test::readFile(r.img);
    if (pair) f.directory = test::readFile(r.tmp.file("a.dir"));
    return f;
}

// How the command dies at its Nth operation.
enum class Death {
    Stops,          // that operation and every later one fail
    MidWrite,       // the same, that one moving part of its bytes first when it is a write
    PowerCutDrops,  // then a power cut: nothing written since the last flush is on the device
    PowerCutKeeps,  // ... all of it is
    PowerCutSome,   // ... some of it, pieces of 512 bytes each on its own; new names too
};
constexpr Death kDeaths[] = {Death::Stops, Death::MidWrite, Death::PowerCutDrops,
                             Death::PowerCutKeeps, Death::PowerCutSome};
constexpr const char* kDeathNames[] = {"stops", "mid-write", "power cut dropping",
                                       "power cut keeping", "power cut keeping some"};

} // namespace

class CrashPoints : public testing::TestWithParam<Scenario> {};

TEST_P(CrashPoints, EveryOperationIsALastOne) {
    namespace unflushed = platform::seam::unflushed;
    const Scenario& s = GetParam();
    // A clean run: how many operations it takes, and the archive the command makes.
    unsigned operations = 0;
    Snapshot made;
    Files madeFiles;
    {
        Trial r;
        prepare(s, r);
        platform::seam::arm(Fault{FileOp::Any, UINT_MAX, 0, false, 0, false});
        const Outcome outcome = runCommand(s, r);
        operations = platform::seam::count();
        platform::seam::disarm();
        ASSERT_EQ(outcome, Outcome::Done);
        made = test::reopen(r.img);
        ASSERT_TRUE(made.opened);
        madeFiles = filesOf(r, s.pair);
    }
    ASSERT_GT(operations, 3u);
    RecordProperty("crash_points", static_cast<int>(operations)); // the campaign's figures

    std::mt19937 rng(23);
    for (const Death death : kDeaths)
        for (unsigned n = 1; n <= operations; ++n) {
            // The model of a power cut cannot give back a file that a rename not yet flushed
            // replaced, which is how a rebuild takes the archive's place.
            const bool swaps = s.command == Command::Rebuild || s.command == Command::RebuildKeepingUndo ||
                               s.command == Command::UndoOfRebuild;
            if (swaps && death >= Death::PowerCutDrops) break;
            SCOPED_TRACE(std::string(kDeathNames[static_cast<int>(death)]) + ", dies at operation " +
                         std::to_string(n) + " of " + std::to_string(operations));
            Trial r;
            prepare(s, r);
            const Files beforeFiles = filesOf(r, s.pair);
            const bool powerCut = death >= Death::PowerCutDrops;
            if (powerCut) unflushed::start(death == Death::PowerCutSome ? 512 : 0);
            Outcome outcome;
            {
                platform::ScopedFault crash(Fault{FileOp::Any, n, platform::kErrorIoDevice,
                                                  death == Death::MidWrite, 700, true});
                outcome = runCommand(s, r);
            }
            if (powerCut) {
                const auto keep = [&](const auto&) {
                    return death == Death::PowerCutKeeps ||
                           (death == Death::PowerCutSome && rng() % 2 == 0);
                };
                ASSERT_TRUE(unflushed::crash(keep, keep));
                unflushed::stop();
            }
            const Snapshot after = test::reopen(r.img);
            ASSERT_TRUE(after.opened) << after.failure;
            const Files afterFiles = filesOf(r, s.pair);
            if (s.command == Command::Rebuild || s.command == Command::RebuildKeepingUndo) {
                const bool isOld = test::sameArchive(after, r.before, true);
                const bool isNew = test::sameArchive(after, made, true);
                EXPECT_TRUE(isOld || isNew) << "neither the whole old archive nor the whole new one";
                if (s.command == Command::Rebuild) continue;
                if (isOld) {
                    EXPECT_FALSE(anyUndoFiles(r)) << "a rebuild that did not swap left its undo";
                    EXPECT_EQ(afterFiles, beforeFiles);
                } else if (isNew) {
                    // Its undo is there, and takes the whole rebuild back.
                    EXPECT_EQ(undoNewest(r), Outcome::Done);
                    EXPECT_EQ(filesOf(r, s.pair), beforeFiles) << "the undo did not bring it back";
                    EXPECT_FALSE(anyUndoFiles(r));
                }
                continue;
            }
            // What the next open sees: the archive before the command, or after the whole of it.
            const bool isBefore = afterFiles == beforeFiles && test::sameArchive(after, r.before, true);
            const bool isAfter = afterFiles == madeFiles && test::sameArchive(after, made, true);
            EXPECT_TRUE(isBefore || isAfter) << "neither the archive before the command nor after it";
            // A command that reported success did it whole, power cut or not: its flush came first.
            if (outcome == Outcome::Done) {
                EXPECT_TRUE(isAfter) << "a command that reported success is not whole";
            }
            if (s.command == Command::UndoOfRebuild) {
                if (isAfter && !isBefore) {
                    EXPECT_FALSE(anyUndoFiles(r)) << "an undone rebuild left its record or files";
                } else if (isBefore) {
                    // Still to be taken back, whole.
                    EXPECT_EQ(undoNewest(r), Outcome::Done);
                    EXPECT_EQ(filesOf(r, s.pair), madeFiles);
                    EXPECT_FALSE(anyUndoFiles(r));
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Commands, CrashPoints, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& p) { return p.param.what; });
