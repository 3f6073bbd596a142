// Two writers at once: Korvex processes coordinate through locks on the archive's files, so that
// nothing is lost silently. A command that meets another's lock fails at once, saying the archive
// is in use (error 32), and writes nothing; one that succeeds has all its files in the archive.

#include "platform/file.h"
#include "tests/campaign/campaign_support.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>
#include <thread>

using namespace korvex;
using test::ArchiveBuilder;
using test::pattern;
using test::ProgramRun;
using test::Snapshot;
using test::TempDir;

namespace {

// A fresh archive of twenty entries in a temporary folder of its own, with a snapshot read back
// before any command runs, against which later states are compared. Declaration order matters: img
// is initialised from tmp, so tmp must stay above it.
struct Fixture {
    TempDir tmp;
    std::string img = tmp.file("a.img");
    Snapshot before;
    explicit Fixture(bool pair) {
        ArchiveBuilder b;
        // The names old0.dff to old19.dff never meet the prefixes the tests use (new, x, y), so no
        // replace here has a reason to touch these entries.
        for (int i = 0; i < 20; ++i)
            b.add("old" + std::to_string(i) + ".dff", pattern(2500, static_cast<unsigned>(i)),
                  static_cast<std::uint32_t>(10 + 3 * i));
        b.write(img, pair);
        before = test::reopen(img);
    }
    // A replace of `count` new files named PREFIXn.dff.
    std::vector<std::string> replace(const std::string& prefix, int count) const {
        // The archive and the files are named relative to the folder, so this argv works only when
        // run with tmp as the working folder.
        std::vector<std::string> argv = {test::cliPath(), "replace", "-y", "a.img"};
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i) + ".dff";
            // The files are written here, before the command runs. A second call with the same
            // prefix and count writes the same contents again, so it may be repeated.
            test::writeFile(tmp.file(name), pattern(3000, 500 + static_cast<unsigned>(i)));
            argv.push_back(name);
        }
        return argv;
    }
    // Reads the expected bytes from the files replace() left in tmp, so those must still be there.
    bool hasAll(const Snapshot& s, const std::string& prefix, int count) const {
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i) + ".dff";
            const test::Entry* e = s.find(name);
            // Only the first 3000 bytes count, the size replace() writes: a longer stored entry
            // still matches, a shorter one does not.
            if (e == nullptr || e->bytes.compare(0, 3000, test::readFile(tmp.file(name))) != 0)
                return false;
        }
        return true;
    }
};

bool saysInUse(const ProgramRun& r) {
    return r.err.find("Error 32") != std::string::npos;
}

} // namespace

TEST(TwoWriters, ACommandMeetingAnothersLockFailsAtOnce) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        Fixture f(pair);
        // Another Korvex process is writing: it holds the exclusive lock.
        platform::BinaryFile holder;
        ASSERT_TRUE(holder.open(f.img, platform::BinaryFile::Mode::ReadWrite));
        ASSERT_TRUE(holder.tryLock(platform::BinaryFile::Lock::Exclusive));
        // Taken once the lock is held; each refused command must leave the .img file equal to
        // this, byte for byte.
        const std::string data = test::readFile(f.img);

        // list is among them because a reader is refused too while the lock is exclusive.
        for (const auto& argv :
             {f.replace("new", 3),
              std::vector<std::string>{test::cliPath(), "rebuild", "-y", "a.img"},
              std::vector<std::string>{test::cliPath(), "list", "a.img"}}) {
            SCOPED_TRACE(argv[1]);
            test::Limits limits;
            limits.seconds = 5; // never waits
            const ProgramRun r = test::runLimited(argv, f.tmp.path(), limits);
            EXPECT_EQ(r.status, 3) << test::describe(r);
            EXPECT_TRUE(saysInUse(r)) << r.err;
            EXPECT_EQ(test::readFile(f.img), data);
        }
        // A reader's shared lock lets another reader in, but no writer.
        ASSERT_TRUE(holder.tryLock(platform::BinaryFile::Lock::Shared));
        // list was refused above, so its success here also shows that the exclusive lock has given
        // way to the shared one.
        EXPECT_EQ(test::runLimited({test::cliPath(), "list", "a.img"}, f.tmp.path()).status, 0);
        const ProgramRun w = test::runLimited(f.replace("new", 3), f.tmp.path());
        EXPECT_EQ(w.status, 3) << test::describe(w);
        EXPECT_TRUE(saysInUse(w)) << w.err;
        EXPECT_EQ(test::readFile(f.img), data);
    }
}

TEST(TwoWriters, RacingCommandsLoseNothingSilently) {
    for (int trial = 0; trial < 6; ++trial) {
        // Trials 0 to 3 race two replaces and 4 and 5 a replace with a rebuild; the odd ones use a
        // pair.
        const bool pair = trial % 2 == 1;
        const bool withRebuild = trial >= 4;
        SCOPED_TRACE("trial " + std::to_string(trial));
        Fixture f(pair);
        // Both argument lists, and the files they name, are ready before either thread starts, so
        // only the commands race.
        const auto first = f.replace("x", 40);
        const auto second =
            withRebuild ? std::vector<std::string>{test::cliPath(), "rebuild", "-y", "a.img"}
                        : f.replace("y", 40);
        ProgramRun a, b;
        std::thread ta([&] { a = test::runLimited(first, f.tmp.path()); });
        std::thread tb([&] { b = test::runLimited(second, f.tmp.path()); });
        // Each thread fills its own result, which may be read only after its join; the archive too
        // is reopened only when both commands have ended.
        ta.join();
        tb.join();

        const Snapshot after = test::reopen(f.img);
        ASSERT_TRUE(after.opened) << after.failure;
        for (const test::Entry& e : f.before.entries) {
            const test::Entry* now = after.find(e.name);
            EXPECT_TRUE(now != nullptr && now->bytes == e.bytes) << e.name << " lost";
        }
        // Either may win, and both may succeed if their locks did not meet; any failure other than
        // the lock's is an error.
        for (const auto* r : {&a, &b}) {
            EXPECT_TRUE(r->status == 0 || (r->status == 3 && saysInUse(*r))) << test::describe(*r);
        }
        if (a.status == 0) {
            EXPECT_TRUE(f.hasAll(after, "x", 40)) << "a replace that succeeded lost files";
        }
        // A rebuild adds no y files, so there is nothing to look for after one.
        if (!withRebuild && b.status == 0) {
            EXPECT_TRUE(f.hasAll(after, "y", 40)) << "a replace that succeeded lost files";
        }
    }
}
