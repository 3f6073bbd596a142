// Hostile archives: one table of damaged and strange archives, each through korvex-cli's list,
// extract, replace and rebuild, and delete and rename (under the sanitizers in that build), with
// a time limit and a bound on the files written. Every command ends by itself with a clear status
// and a message for a failure, within the limit, without a sanitizer report and without a runaway
// file; delete and rename never make the data file longer.

#include "tests/campaign/campaign_support.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvex;
using test::ArchiveBuilder;
using test::pattern;
using test::ProgramRun;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;                         // also the test's name
    std::function<void(const TempDir&)> make; // writes a.img (and a.dir) into the folder
    std::string target;   // the entry extracted, and replaced when it is a plain file name
    bool refused = false; // the archive is no archive at all: every command fails to open it
};

// A few sound entries around the damage, so that there is something to read and to move.
ArchiveBuilder around() {
    ArchiveBuilder b;
    b.add("car.dff", pattern(3000, 1), 40).add("wheel.txd", pattern(100, 2), 44);
    return b;
}

std::function<void(const TempDir&)> single(std::function<void(ArchiveBuilder&)> damage) {
    return [damage](const TempDir& tmp) {
        ArchiveBuilder b = around();
        damage(b);
        b.writeSingleFile(tmp.file("a.img"));
    };
}

std::function<void(const TempDir&)> pair(std::function<void(ArchiveBuilder&)> damage) {
    return [damage](const TempDir& tmp) {
        ArchiveBuilder b = around();
        damage(b);
        b.writePair(tmp.file("a.img"), tmp.file("a.dir"));
    };
}

void truncate(const std::string& path, std::uint64_t length) {
    fs::resize_file(path, length);
}

// What stands in place of one of the archive's files.
enum class Thing { Folder, Fifo, LinkLoop, DevZero };
std::function<void(const TempDir&)> inPlaceOf(const char* file, Thing thing) {
    return [file, thing](const TempDir& tmp) {
        around().writePair(tmp.file("a.img"), tmp.file("a.dir"));
        const std::string path = tmp.file(file);
        fs::remove(path);
        switch (thing) {
        case Thing::Folder:
            fs::create_directory(path);
            break;
        case Thing::Fifo:
            ::mkfifo(path.c_str(), 0644);
            break;
        case Thing::LinkLoop:
            fs::create_symlink(std::string(file) + ".loop", path);
            fs::create_symlink(file, path + ".loop");
            break;
        case Thing::DevZero:
            fs::create_symlink("/dev/zero", path);
            break;
        }
    };
}

std::vector<Case> cases() {
    return {
        {"CountPastTheFile", single([](ArchiveBuilder& b) { b.count(1000); }), "car.dff"},
        {"CountAllOnes", single([](ArchiveBuilder& b) { b.count(0xFFFFFFFFu); }), "car.dff"},
        {"SizeAllOnes", single([](ArchiveBuilder& b) { b.addRecord(50, 0xFFFFFFFFu, "huge.dff"); }),
         "huge.dff"},
        {"PairSizeAllOnes",
         pair([](ArchiveBuilder& b) { b.addRecord(50, 0xFFFFFFFFu, "huge.dff"); }), "huge.dff"},
        {"OffsetAllOnes", single([](ArchiveBuilder& b) { b.addRecord(0xFFFFFFFFu, 1, "far.dff"); }),
         "far.dff"},
        {"PairOffsetAllOnes",
         pair([](ArchiveBuilder& b) { b.addRecord(0xFFFFFFFFu, 1, "far.dff"); }), "far.dff"},
        // Nothing is there: a file added after it must not make the archive 256 GiB long.
        {"EntryFarPastTheEnd",
         single([](ArchiveBuilder& b) { b.addRecord(0x08000000u, 1, "far.dff"); }), "far.dff"},
        {"EntryPastTheEnd", single([](ArchiveBuilder& b) { b.addRecord(100, 10, "past.dff"); }),
         "past.dff"},
        {"TruncatedRecords",
         [](const TempDir& tmp) {
             around().addRecord(60, 1, "third.dff").writeSingleFile(tmp.file("a.img"));
             truncate(tmp.file("a.img"), 8 + 32 + 10);
         },
         "car.dff"},
        {"DirNotWholeRecords",
         [](const TempDir& tmp) {
             around().writePair(tmp.file("a.img"), tmp.file("a.dir"));
             truncate(tmp.file("a.dir"), 40);
         },
         "car.dff"},
        {"OverlappingEntries", single([](ArchiveBuilder& b) {
             b.addRecord(40, 1, "inner.dff").addRecord(39, 3, "outer.dff");
         }),
         "inner.dff"},
        {"EntryOverTheDirectory", single([](ArchiveBuilder& b) { b.addRecord(0, 2, "over.dff"); }),
         "over.dff"},
        {"NameWithoutZeroByte",
         single([](ArchiveBuilder& b) { b.add("abcdefghijklmnopqrstuvwx", pattern(10, 3), 50); }),
         "abcdefghijklmnopqrstuvwx"},
        {"NameWithControlBytes",
         single([](ArchiveBuilder& b) { b.add("\x1b]0;x\a\x1b[2J.dff", pattern(10, 3), 50); }),
         "\x1b]0;x\a\x1b[2J.dff"},
        {"NameWithSlash", single([](ArchiveBuilder& b) { b.add("a/b.dff", pattern(10, 3), 50); }),
         "a/b.dff"},
        {"NameDotDot", single([](ArchiveBuilder& b) {
             b.add("..", pattern(10, 3), 50).add("../up.dff", pattern(10, 4), 51);
         }),
         ".."},
        {"ImgIsAFolder", inPlaceOf("a.img", Thing::Folder), "car.dff", true},
        {"DirIsAFolder", inPlaceOf("a.dir", Thing::Folder), "car.dff", true},
        {"ImgIsAFifo", inPlaceOf("a.img", Thing::Fifo), "car.dff", true},
        {"DirIsAFifo", inPlaceOf("a.dir", Thing::Fifo), "car.dff", true},
        {"ImgIsALinkLoop", inPlaceOf("a.img", Thing::LinkLoop), "car.dff", true},
        {"DirIsALinkLoop", inPlaceOf("a.dir", Thing::LinkLoop), "car.dff", true},
        {"DirIsDevZero", inPlaceOf("a.dir", Thing::DevZero), "car.dff", true},
    };
}

[[maybe_unused]] void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

bool plainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

} // namespace

class HostileArchives : public testing::TestWithParam<Case> {};

TEST_P(HostileArchives, EveryCommandEndsClearly) {
    const Case& c = GetParam();
    TempDir tmp;
    c.make(tmp);
    fs::create_directory(tmp.file("out"));
    fs::create_directory(tmp.file("in"));
    std::vector<std::string> files = {"in/new.dff"};
    if (plainFileName(c.target)) files.push_back("in/" + c.target);
    for (const auto& f : files)
        test::writeFile(tmp.file(f), pattern(9000, 5));

    const std::string cli = test::cliPath();
    std::vector<std::vector<std::string>> commands = {
        {cli, "list", "a.img"},
        {cli, "extract", "-y", "a.img", "--to", "out", c.target, "car.dff"},
        {cli, "replace", "-y", "--keep-going", "a.img"},
        {cli, "rebuild", "-y", "a.img"},
    };
    for (const auto& f : files)
        commands[2].push_back(f);

    test::Limits limits;
    limits.seconds = 10;
    limits.maxFileBytes = 16ull << 20;
    // False when the command did not end by itself: the next would meet what it left halfway.
    const auto runOne = [&](const std::vector<std::string>& argv, const std::string& folder) {
        const ProgramRun r = test::runLimited(argv, folder, limits);
        EXPECT_FALSE(r.timedOut) << "no end within " << limits.seconds << " s";
        EXPECT_EQ(r.signal, 0) << test::describe(r);
        if (r.timedOut || r.signal != 0) return false;
        if (c.refused) {
            EXPECT_EQ(r.status, 3) << test::describe(r);
        } else {
            // Done, some skipped, failed, or cancelled by a failing file's Cancel.
            EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3 || r.status == 4)
                << test::describe(r);
        }
        if (r.status != 0) {
            EXPECT_FALSE(r.err.empty()) << "a failure without a message";
        }
        const test::FolderSize size = test::measure(folder);
        EXPECT_LE(size.largestLength, limits.maxFileBytes) << "a runaway file";
        EXPECT_LE(size.largestAllocated, limits.maxFileBytes) << "a runaway file";
        return true;
    };
    for (const auto& argv : commands) {
        SCOPED_TRACE(argv[1]);
        if (!runOne(argv, tmp.path())) return;
    }

    // Delete and rename meet the archive as it was made, each in a folder of its own. They write
    // records and zeros, never data: the data file is no longer afterwards than before.
    const std::vector<std::vector<std::string>> onTheArchiveAsMade = {
        {cli, "delete", "-y", "a.img", c.target, "wheel.txd"},
        {cli, "rename", "a.img", c.target, "renamed.dff"},
    };
    for (const auto& argv : onTheArchiveAsMade) {
        SCOPED_TRACE(argv[1]);
        TempDir own;
        c.make(own);
        const std::string img = own.file("a.img");
        const auto regularLength = [&img]() -> std::optional<std::uint64_t> {
            std::error_code ec;
            if (!fs::is_regular_file(fs::symlink_status(img, ec))) return std::nullopt;
            return fs::file_size(img, ec);
        };
        const std::optional<std::uint64_t> before = regularLength();
        if (runOne(argv, own.path()) && before) {
            const std::optional<std::uint64_t> after = regularLength();
            ASSERT_TRUE(after) << "the data file is gone";
            EXPECT_LE(*after, *before) << "the data file grew";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileArchives, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.what; });
