// Real kills: korvex-cli is run under strace, which sends it SIGKILL at one write-like system
// call, for each such call of a clean run in turn. After every kill the next command sees the
// archive whole: the archive before the command or the one the whole command makes (the old one
// or the rebuilt one for a rebuild), every record and every entry's bytes. A rebuild that keeps
// the archive for undo leaves, with the rebuilt one, an undo that brings back the old one, and
// with the old one nothing of it; the undo of such a rebuild is whole too.

#include "tests/campaign/campaign_support.h"
#include "tests/support/archive_builder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace korvex;
using test::ArchiveBuilder;
using test::pattern;
using test::ProgramRun;
using test::Snapshot;
using test::TempDir;

namespace {

// The calls that change files or their names, and those that make changes durable.
const char* const kWriteLike =
    "write,pwrite64,writev,pwritev,pwritev2,openat,rename,renameat,renameat2,link,linkat,unlink,"
    "unlinkat,ftruncate,fallocate,fsync,fdatasync,sync_file_range";

bool straceCanTrace(std::string& why) {
    TempDir tmp;
    const ProgramRun r = test::runLimited({"strace", "-qq", "-o", "/dev/null", "true"}, tmp.path());
    if (r.status == 0) return true;
    why = r.status == 127 ? "strace is not installed" : "strace cannot trace here: " + r.err;
    return false;
}

struct KillPoint {
    std::string call;
    unsigned nth; // counted among the calls of that name
};

// The calls of an strace log (with -y: "PID name(fd</path>, ...) = result") that change a file
// in folder or its name: not the writes to a terminal or pipe, nor an open that creates nothing.
std::vector<KillPoint> killPoints(const std::string& log, const std::string& folder) {
    std::vector<KillPoint> points;
    std::map<std::string, unsigned> seen;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find_first_not_of("0123456789 ");
        const std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_", at);
        if (at == std::string::npos || end == std::string::npos || end == at || line[end] != '(')
            continue;
        const std::string call = line.substr(at, end - at);
        const unsigned nth = ++seen[call];
        const bool onOurFile = line.find("<" + folder) != std::string::npos;
        const bool byName = call.find("rename") == 0 || call.find("link") != std::string::npos;
        const bool creating = call == "openat" && (line.find("O_CREAT") != std::string::npos ||
                                                   line.find("O_TRUNC") != std::string::npos);
        if ((call != "openat" && onOurFile) || byName || creating) points.push_back({call, nth});
    }
    return points;
}

enum class Command { Rebuild, RebuildKeepingUndo, UndoOfRebuild, Replace, Delete, Rename };

struct Scenario {
    const char* what;
    bool pair;
    std::function<void(ArchiveBuilder&)> build;
    const char* written; // replace's file; rename's entry (to kNewName); empty for rebuild
    Command command = Command::Replace;
    std::vector<std::string> deleted = {}; // delete's entries
    std::size_t fewestPoints = 4;          // a clean run makes at least so many write-like calls
};

constexpr const char* kNewName = "renamed.dff";

// Names the scenario in gtest's messages, instead of its bytes.
[[maybe_unused]] void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.what;
}

std::vector<Scenario> scenarios() {
    const auto holes = test::entriesWithHoles;
    const auto spread = [](ArchiveBuilder& b) {
        b.add("a.dff", pattern(4000, 1), 4).add("b.txd", pattern(10, 2), 9).add("c.col", pattern(6000, 3), 12);
    };
    return {
        {"PairRebuild", true, spread, "", Command::Rebuild},
        {"SingleFileRebuildKeepingUndo", false, spread, "", Command::RebuildKeepingUndo},
        {"PairRebuildKeepingUndo", true, spread, "", Command::RebuildKeepingUndo},
        {"SingleFileUndoOfRebuild", false, spread, "", Command::UndoOfRebuild, {}, 1},
        {"PairUndoOfRebuild", true, spread, "", Command::UndoOfRebuild},
        {"SingleFileReplaceGrowingTheDirectory", false,
         [](ArchiveBuilder& b) {
             b.add("low.dff", pattern(2 * 2048, 100), 1);
             for (int i = 1; i < 63; ++i)
                 b.add("e" + std::to_string(i) + ".dff", pattern(100, static_cast<unsigned>(i)),
                       static_cast<std::uint32_t>(2 + i));
         },
         "new.dff"},
        // rewritten in place over its own blocks: the entry once left torn by a kill
        {"SingleFileReplaceInPlace", false, holes, "c.col"},
        {"SingleFileDelete", false, holes, "", Command::Delete, {"a.dff", "b.txd"}},
        {"PairDelete", true, holes, "", Command::Delete, {"a.dff", "b.txd"}},
        // one call: the record's write
        {"SingleFileRename", false, holes, "b.txd", Command::Rename, {}, 1},
    };
}

// strace with its options; the leak checker of a sanitizer build cannot run under ptrace.
std::vector<std::string> strace(std::vector<std::string> options) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {"strace", "-f", "-qq", "-E",
                                     std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                         ":detect_leaks=0"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

struct Trial {
    TempDir tmp;
    std::string img = tmp.file("a.img");
    std::string data = pattern(5000, 77);
    Snapshot before;

    explicit Trial(const Scenario& s) {
        ArchiveBuilder b;
        s.build(b);
        if (s.pair)
            b.writePair(img, tmp.file("a.dir"));
        else
            b.writeSingleFile(img);
        if (s.command == Command::Replace) test::writeFile(tmp.file(s.written), data);
        if (s.command == Command::UndoOfRebuild) {
            const ProgramRun kept =
                test::runLimited({test::cliPath(), "rebuild", "-y", "--keep-undo", "a.img"}, tmp.path());
            EXPECT_EQ(kept.status, 0) << test::describe(kept);
        }
        before = test::reopen(img);
    }
    // What is beside the archive besides its own files.
    std::set<std::string> besides() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            names.insert(e.path().filename().string());
        names.erase("a.img");
        names.erase("a.dir");
        return names;
    }
    ProgramRun undo() const { return test::runLimited({test::cliPath(), "undo", "-y", "a.img"}, tmp.path()); }
    std::vector<std::string> command(const Scenario& s) const {
        switch (s.command) {
        case Command::Rebuild:
            return {test::cliPath(), "rebuild", "-y", "a.img"};
        case Command::RebuildKeepingUndo:
            return {test::cliPath(), "rebuild", "-y", "--keep-undo", "a.img"};
        case Command::UndoOfRebuild:
            return {test::cliPath(), "undo", "-y", "a.img"};
        case Command::Replace:
            break;
        case Command::Delete: {
            std::vector<std::string> argv = {test::cliPath(), "delete", "-y", "a.img"};
            argv.insert(argv.end(), s.deleted.begin(), s.deleted.end());
            return argv;
        }
        case Command::Rename:
            return {test::cliPath(), "rename", "a.img", s.written, kNewName};
        }
        return {test::cliPath(), "replace", "-y", "a.img", s.written};
    }
};

} // namespace

class Kills : public testing::TestWithParam<Scenario> {};

TEST_P(Kills, AtEveryWriteLikeCall) {
    const Scenario& s = GetParam();
    if (std::string why; !straceCanTrace(why)) GTEST_SKIP() << why;

    std::vector<KillPoint> points;
    Snapshot made; // what the whole command makes
    {
        Trial t(s);
        std::vector<std::string> argv =
            strace({"-y", "-o", t.tmp.file("log"), "-e", std::string("trace=") + kWriteLike});
        for (const auto& a : t.command(s))
            argv.push_back(a);
        const ProgramRun clean = test::runLimited(argv, t.tmp.path());
        ASSERT_EQ(clean.status, 0) << test::describe(clean);
        points = killPoints(test::readFile(t.tmp.file("log")), t.tmp.path());
        made = test::reopen(t.img);
    }
    ASSERT_GE(points.size(), s.fewestPoints);
    RecordProperty("kill_points", static_cast<int>(points.size())); // the campaign's figures

    for (const KillPoint& point : points) {
        SCOPED_TRACE("killed at " + point.call + " #" + std::to_string(point.nth));
        Trial t(s);
        std::vector<std::string> argv =
            strace({"-o", "/dev/null", "-e", "trace=" + point.call, "-e",
                    "inject=" + point.call + ":signal=KILL:when=" + std::to_string(point.nth)});
        for (const auto& a : t.command(s))
            argv.push_back(a);
        const ProgramRun killed = test::runLimited(argv, t.tmp.path());
        ASSERT_FALSE(killed.timedOut);
        // strace ends itself with the signal that ended the program.
        EXPECT_EQ(killed.signal, SIGKILL) << "not killed: " << test::describe(killed);

        // The next command opens it (finishing whatever an open finishes first).
        const ProgramRun list = test::runLimited({test::cliPath(), "list", "a.img"}, t.tmp.path());
        ASSERT_EQ(list.status, 0) << test::describe(list);
        const Snapshot after = test::reopen(t.img);
        ASSERT_TRUE(after.opened) << after.failure;
        if (s.command == Command::Rebuild) {
            EXPECT_TRUE(test::sameArchive(after, t.before, true) ||
                        test::sameArchive(after, made, true))
                << "neither the whole old archive nor the whole new one";
            // The next rebuild succeeds and leaves nothing of the killed one behind: no
            // temporary file, no marker, no partial marker.
            const ProgramRun again = test::runLimited(t.command(s), t.tmp.path());
            ASSERT_EQ(again.status, 0) << test::describe(again);
            EXPECT_TRUE(test::sameArchive(test::reopen(t.img), made, true));
            std::set<std::string> left;
            for (const auto& e : std::filesystem::directory_iterator(t.tmp.path()))
                left.insert(e.path().filename().string());
            EXPECT_EQ(left, (std::set<std::string>{"a.img", "a.dir"}));
            continue;
        }
        if (s.command == Command::RebuildKeepingUndo || s.command == Command::UndoOfRebuild) {
            const bool isBefore = test::sameArchive(after, t.before, true);
            const bool isAfter = test::sameArchive(after, made, true);
            EXPECT_TRUE(isBefore || isAfter) << "neither the archive before the command nor after it";
            // The rebuilt archive: its undo is there and brings back the previous one whole;
            // the previous one: nothing of the rebuild's undo is left.
            const bool rebuilt = s.command == Command::RebuildKeepingUndo ? isAfter && !isBefore : isBefore;
            if (rebuilt) {
                const ProgramRun undone = t.undo();
                ASSERT_EQ(undone.status, 0) << test::describe(undone);
                EXPECT_TRUE(test::sameArchive(test::reopen(t.img),
                                              s.command == Command::RebuildKeepingUndo ? t.before : made, true));
            }
            // A plain rebuild then leaves nothing of the killed command beside the archive: no
            // record, kept file, partial record, temporary file or marker.
            const ProgramRun again = test::runLimited({test::cliPath(), "rebuild", "-y", "a.img"}, t.tmp.path());
            ASSERT_EQ(again.status, 0) << test::describe(again);
            EXPECT_EQ(t.besides(), std::set<std::string>{});
            continue;
        }
        EXPECT_TRUE(test::sameArchive(after, t.before, true) || test::sameArchive(after, made, true))
            << "neither the archive before the command nor after it";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Kills, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& p) { return p.param.what; });
