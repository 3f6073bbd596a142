// A real full disk: a tmpfs of a few dozen KiB in a private mount namespace, raised 4 KiB at a
// time, under replace, rebuild and extract until the command succeeds. At every size that is too
// small the command fails saying the disk is full (error 112), the archive is intact and no
// partial output is left; at the first that suffices the result is complete. Needs root and
// unshare; skipped otherwise.

#include "tests/campaign/campaign_support.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace korvex;
using test::ArchiveBuilder;
using test::pattern;
using test::ProgramRun;
using test::Snapshot;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

enum class Command { Replace, Rebuild, Extract };

struct Scenario {
    const char* what;
    bool pair;
    Command command;
};

[[maybe_unused]] void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.what;
}

bool canMountTmpfs(std::string& why) {
    if (::geteuid() != 0) {
        why = "needs root to mount a tmpfs";
        return false;
    }
    TempDir tmp;
    const ProgramRun r = test::runLimited({"unshare", "-m", "--propagation", "private", "sh", "-c",
                                           "mount -t tmpfs -o size=64k none \"$0\"", tmp.path()},
                                          tmp.path());
    if (r.status == 0) return true;
    why = "cannot mount a tmpfs in a private mount namespace: " + r.err;
    return false;
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

std::uint64_t pages(std::uint64_t bytes) {
    return (bytes + 4095) / 4096 * 4096;
}

} // namespace

class DiskFull : public testing::TestWithParam<Scenario> {};

TEST_P(DiskFull, FailsCleanlyUntilThereIsRoom) {
    const Scenario& s = GetParam();
    if (std::string why; !canMountTmpfs(why)) GTEST_SKIP() << why;

    TempDir tmp;
    const std::string src = tmp.file("src"), mnt = tmp.file("mnt"), out = tmp.file("out");
    fs::create_directories(src);
    fs::create_directories(mnt);
    fs::create_directories(out);
    ArchiveBuilder b;
    b.add("a.dff", pattern(9000, 1), 2)
        .add("b.txd", pattern(20000, 2), 8)
        .add("c.col", pattern(6000, 3), 19)
        .add("d.ifp", pattern(12000, 4), 23);
    std::vector<std::string> archiveFiles = {"a.img"};
    if (s.pair) {
        b.writePair(src + "/a.img", src + "/a.dir");
        archiveFiles.push_back("a.dir");
    } else {
        b.writeSingleFile(src + "/a.img");
    }
    const Snapshot before = test::reopen(src + "/a.img");
    ASSERT_TRUE(before.opened);
    // The file replace puts in lies outside the small disk: only the archive's growth counts.
    const std::string newData = pattern(30000, 9);
    test::writeFile(tmp.file("new.dff"), newData);

    std::uint64_t base = 0;
    for (const auto& f : archiveFiles)
        base += pages(test::fileLength(src + "/" + f));
    std::string command = "'" + test::cliPath() + "' ";
    switch (s.command) {
    case Command::Replace:
        command += "replace -y a.img '" + tmp.file("new.dff") + "'";
        break;
    case Command::Rebuild:
        command += "rebuild -y a.img";
        break;
    case Command::Extract:
        command += "extract -y a.img --to out a.dff b.txd c.col d.ifp";
        base += 4096; // the folder the entries go to
        break;
    }
    // One namespace for all sizes: mount, copy the archive in, run, copy everything out, unmount;
    // up to the first size at which the command succeeds.
    const std::string script =
        "set -u; src=$1 mnt=$2 out=$3 base=$4; k=0\n"
        "while [ $k -le 48 ]; do\n"
        "  mount -t tmpfs -o size=$((base + k * 4096)) none \"$mnt\" || exit 90\n"
        "  cp \"$src\"/* \"$mnt\"/ || exit 91\n"
        "  mkdir -p \"$mnt/out\"\n"
        "  (cd \"$mnt\" && " +
        command +
        ") </dev/null >/dev/null 2>\"$out/$k.err\"\n"
        "  echo $? >\"$out/$k.status\"\n"
        "  mkdir \"$out/$k\" && cp -a \"$mnt\"/. \"$out/$k\"/\n"
        "  umount \"$mnt\"\n"
        "  [ \"$(cat \"$out/$k.status\")\" = 0 ] && exit 0\n"
        "  k=$((k + 1))\n"
        "done\n"
        "exit 92\n";
    test::Limits limits;
    limits.seconds = 60;
    const ProgramRun r = test::runLimited({"unshare", "-m", "--propagation", "private", "sh", "-c",
                                           script, "sh", src, mnt, out, std::to_string(base)},
                                          tmp.path(), limits);
    ASSERT_EQ(r.status, 0) << test::describe(r);

    int failures = 0;
    for (int k = 0;; ++k) {
        const std::string at = out + "/" + std::to_string(k);
        if (!fs::exists(at + ".status")) break;
        SCOPED_TRACE("disk of " + std::to_string(base / 1024 + 4 * static_cast<std::uint64_t>(k)) +
                     " KiB");
        const bool succeeded = test::readFile(at + ".status") == "0\n";
        const std::string err = test::readFile(at + ".err");
        const Snapshot after = test::reopen(at + "/a.img");
        ASSERT_TRUE(after.opened) << after.failure;

        std::set<std::string> expected(archiveFiles.begin(), archiveFiles.end());
        expected.insert("out");
        std::set<std::string> files = filesIn(at);
        // A rebuild that could not put its whole copy in place keeps that copy and names it; a
        // partial one is never left.
        if (s.command == Command::Rebuild && !succeeded && files.count("a.temp.img") != 0) {
            EXPECT_NE(err.find("a.temp.img"), std::string::npos) << err;
            EXPECT_TRUE(test::sameArchive(test::reopen(at + "/a.temp.img"), before, false))
                << "a partial copy is left";
            files.erase("a.temp.img");
            files.erase("a.temp.dir");
        }
        // A replace that succeeded keeps its journal as its undo record.
        if (s.command == Command::Replace && succeeded) expected.insert("a.img.undo.1");
        EXPECT_EQ(files, expected) << "a temporary file is left";

        if (!succeeded) {
            ++failures;
            EXPECT_NE(err.find("Error 112"), std::string::npos) << err;
        }
        switch (s.command) {
        case Command::Replace: {
            EXPECT_TRUE(test::keptEveryOtherEntry(before, after, "new.dff"));
            const test::Entry* e = after.find("new.dff");
            if (succeeded) {
                ASSERT_NE(e, nullptr);
            }
            if (e != nullptr) {
                EXPECT_EQ(e->bytes.substr(0, newData.size()), newData);
            }
            break;
        }
        case Command::Rebuild:
            if (succeeded) {
                EXPECT_TRUE(test::sameArchive(after, before, false));
            } else {
                EXPECT_TRUE(test::sameArchive(after, before, true)) << "the archive changed";
            }
            break;
        case Command::Extract: {
            EXPECT_TRUE(test::sameArchive(after, before, true));
            // Whatever was written out is a whole entry.
            for (const std::string& name : filesIn(at + "/out")) {
                const test::Entry* e = before.find(name);
                ASSERT_NE(e, nullptr) << name;
                EXPECT_EQ(test::readFile(at + "/out/" + name), e->bytes)
                    << "partial output: " << name;
            }
            if (succeeded) {
                EXPECT_EQ(filesIn(at + "/out").size(), before.entries.size());
            }
            break;
        }
        }
    }
    EXPECT_GT(failures, 0) << "the smallest disk was not full";
}

INSTANTIATE_TEST_SUITE_P(Commands, DiskFull,
                         testing::Values(Scenario{"Replace", false, Command::Replace},
                                         Scenario{"PairReplace", true, Command::Replace},
                                         Scenario{"Rebuild", false, Command::Rebuild},
                                         Scenario{"PairRebuild", true, Command::Rebuild},
                                         Scenario{"Extract", false, Command::Extract}),
                         [](const testing::TestParamInfo<Scenario>& p) { return p.param.what; });
