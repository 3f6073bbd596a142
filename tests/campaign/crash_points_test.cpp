// Crash points through the platform seam: the command "dies" at its Nth file operation (that one
// and every later one fail, so nothing more reaches the disk), for every N up to the number a
// clean run takes. After each death the archive is read from disk as the next command would read
// it: it opens, every entry not being written reads the same bytes, the directory holds no record
// that was not written, an entry being written is there whole or not at all, and a rebuild has
// left the whole old archive or the whole new one. A delete leaves every entry that was to stay,
// and lists nothing that was not there; an entry that was being moved up in the directory may be
// listed twice, at most as many as were being deleted (run the same delete again). A rename
// leaves the entry under its old name or its new one, once.

#include "commands/commands.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "tests/campaign/campaign_support.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"

#include <algorithm>
#include <climits>
#include <functional>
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

enum class Command { Replace, Rebuild, Delete, Rename };

struct Scenario {
    const char* what; // also the test's name
    Command command;
    bool pair;
    std::function<void(ArchiveBuilder&)> build;
    const char* written = ""; // replace: the file put in; rename: the entry renamed
    std::size_t length = 0;   // and its length
    std::vector<std::string> deleted = {}; // delete: the entries deleted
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
    const auto holes = [](ArchiveBuilder& b) {
        b.add("a.dff", pattern(4000, 1), 10)
            .add("car.dff", pattern(2048, 2), 14)
            .add("b.txd", pattern(10, 3), 20)
            .add("c.col", pattern(6000, 4), 30);
    };
    return {
        {"SingleFileAdditionGrowingTheDirectory", Command::Replace, false, fullDirectory, "new.dff",
         3000},
        {"SingleFileRelocation", Command::Replace, false, holes, "car.dff", 9000},
        {"PairRelocation", Command::Replace, true, holes, "car.dff", 9000},
        {"PairAddition", Command::Replace, true, holes, "new.dff", 5000},
        {"SingleFileRebuild", Command::Rebuild, false, holes},
        {"PairRebuild", Command::Rebuild, true, holes},
        // The first and a middle one: the records after each move up.
        {"SingleFileDelete", Command::Delete, false, holes, "", 0, {"a.dff", "b.txd"}},
        {"PairDelete", Command::Delete, true, holes, "", 0, {"a.dff", "b.txd"}},
        {"SingleFileDeleteTheLast", Command::Delete, false, holes, "", 0, {"c.col"}},
        {"SingleFileRename", Command::Rename, false, holes, "car.dff"},
        {"PairRename", Command::Rename, true, holes, "car.dff"},
    };
}

struct Trial {
    TempDir tmp;
    std::string img = tmp.file("a.img");
    std::string file;
    std::string data;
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
    }
    r.before = test::reopen(r.img);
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
        return commands::replaceFiles(user, list, path, engine::WriteOptions{}).outcome;
    }
    case Command::Rebuild:
        return commands::rebuildArchive(user, path, engine::WriteOptions{}).outcome;
    case Command::Delete:
        return commands::deleteNamed(user, path, s.deleted, engine::WriteOptions{}).outcome;
    case Command::Rename:
        return commands::renameNamed(user, path, s.written, kNewName, engine::WriteOptions{})
            .outcome;
    }
    return Outcome::Failed;
}

} // namespace

class CrashPoints : public testing::TestWithParam<Scenario> {};

TEST_P(CrashPoints, EveryOperationIsALastOne) {
    const Scenario& s = GetParam();
    // A clean run: how many operations it takes, and the archive a rebuild makes.
    unsigned operations = 0;
    Snapshot rebuilt;
    {
        Trial r;
        prepare(s, r);
        platform::seam::arm(Fault{FileOp::Any, UINT_MAX, 0, false, 0, false});
        const Outcome outcome = runCommand(s, r);
        operations = platform::seam::count();
        platform::seam::disarm();
        ASSERT_EQ(outcome, Outcome::Done);
        rebuilt = test::reopen(r.img);
        ASSERT_TRUE(rebuilt.opened);
    }
    ASSERT_GT(operations, 3u);
    RecordProperty("crash_points", static_cast<int>(operations)); // the campaign's figures

    for (unsigned n = 1; n <= operations; ++n) {
        SCOPED_TRACE("dies at operation " + std::to_string(n) + " of " +
                     std::to_string(operations));
        Trial r;
        prepare(s, r);
        Outcome outcome;
        {
            platform::ScopedFault crash(
                Fault{FileOp::Any, n, platform::kErrorIoDevice, false, 0, true});
            outcome = runCommand(s, r);
        }
        EXPECT_NE(outcome, Outcome::Done) << "a command that died reported success";
        const Snapshot after = test::reopen(r.img);
        ASSERT_TRUE(after.opened) << after.failure;
        switch (s.command) {
        case Command::Rebuild:
            EXPECT_TRUE(test::sameArchive(after, r.before, true) ||
                        test::sameArchive(after, rebuilt, true))
                << "neither the whole old archive nor the whole new one";
            break;
        case Command::Replace: {
            EXPECT_TRUE(test::keptEveryOtherEntry(r.before, after, s.written));
            // The entry being written: the old one whole, or the new one whole, or (an
            // addition) none.
            const test::Entry* now = after.find(s.written);
            const test::Entry* old = r.before.find(s.written);
            if (now == nullptr) {
                EXPECT_EQ(old, nullptr) << "the entry being replaced is gone";
            } else if (!(old != nullptr && now->bytes == old->bytes)) {
                EXPECT_TRUE(now->readable && now->bytes.compare(0, r.data.size(), r.data) == 0)
                    << "the entry written is neither old nor new";
            }
            break;
        }
        case Command::Delete:
            EXPECT_TRUE(test::deleteLeftAWholeArchive(r.before, after, s.deleted));
            break;
        case Command::Rename:
            EXPECT_TRUE(test::renameLeftAWholeArchive(r.before, after, s.written, kNewName));
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CrashPoints, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& p) { return p.param.what; });
