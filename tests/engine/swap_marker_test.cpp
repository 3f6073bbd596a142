/*
 * Opens archives whose files are in an awkward state: a swap cut short after its marker was
 * written, a lock held elsewhere, or a path that is no regular file. Tests run mostly over tables,
 * where a row prepares a fresh temporary folder, opens the archive and checks the outcome, often
 * with the last error, the reported path and the bytes left on disk. Whatever holds a lock must
 * outlive the open under test, so holders live in the loop body, not in the row's lambda.
 */
#include "engine/archive.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/archive_builder.h"
#include "tests/support/entry_names.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvex;
using engine::Archive;
using platform::BinaryFile;
using test::ArchiveBuilder;
using test::entryNames;
using test::TempDir;

namespace {

// An old pair archive and a rebuilt copy beside it under the rebuild's temporary names.
struct Swap {
    // tmp comes first because members are initialised in declaration order: the paths below call
    // tmp.file, and marker is derived from img.
    TempDir tmp;
    std::string img = tmp.file("a.img"), dir = tmp.file("a.dir");
    std::string tempImg = tmp.file("a.temp.img"), tempDir = tmp.file("a.temp.dir");
    std::string marker = engine::swapMarkerPathFor(img);
    Swap() {
        ArchiveBuilder().add("old.dff", test::pattern(3000, 1), 5).writePair(img, dir);
        ArchiveBuilder().add("new.dff", test::pattern(5000, 2)).add("two.txd", "x").writePair(tempImg, tempDir);
    }
    std::vector<engine::SwapMove> moves() const { return {{tempImg, img}, {tempDir, dir}}; }
};

const std::vector<std::string> kOld = {"old.dff"};
const std::vector<std::string> kNew = {"new.dff", "two.txd"};

} // namespace

TEST(SwapMarker, TheNextOpenFinishesAnInterruptedSwap) {
    struct Row {
        const char* what;
        std::function<void(Swap&)> after; // what happened after the marker reached the disk
        std::vector<std::string> seen;
    };
    const std::vector<Row> rows = {
        {"no rename yet", [](Swap&) {}, kNew},
        {"the data renamed", [](Swap& s) { ASSERT_EQ(::rename(s.tempImg.c_str(), s.img.c_str()), 0); }, kNew},
        {"both renamed", [](Swap& s) {
             ASSERT_EQ(::rename(s.tempImg.c_str(), s.img.c_str()), 0);
             ASSERT_EQ(::rename(s.tempDir.c_str(), s.dir.c_str()), 0);
         }, kNew},
        // A marker that outlived its swap, meeting a later rebuild's unfinished temporary file:
        // not the file it recorded, so never moved.
        {"a stale marker and other files under its names", [](Swap& s) {
             // With both renames done the temporary names are free again, and the builder puts an
             // unrelated pair there. An open that went by the marker's names alone would move that
             // pair over the archive and list "partial".
             ASSERT_EQ(::rename(s.tempImg.c_str(), s.img.c_str()), 0);
             ASSERT_EQ(::rename(s.tempDir.c_str(), s.dir.c_str()), 0);
             ArchiveBuilder().add("partial", "p").writePair(s.tempImg, s.tempDir);
         }, kNew},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Swap s;
        {
            engine::SwapMarker marker;
            ASSERT_TRUE(marker.write(s.marker, s.moves()));
        } // the process dies: the marker stays, its lock goes
        // The marker's destructor must leave the file on disk; otherwise the row with both renames
        // done would pass without any recovery.
        ASSERT_TRUE(platform::fileExists(s.marker));
        row.after(s);
        EXPECT_EQ(entryNames(s.img), row.seen);
        EXPECT_FALSE(platform::fileExists(s.marker));
        EXPECT_EQ(entryNames(s.img), row.seen); // and again, without a marker
    }
}

TEST(SwapMarker, AnOpenThatCannotFinishTheSwapFailsAndMovesNothing) {
    struct Row {
        const char* what;
        // The optional and the file belong to the loop body, so a lock taken in arrange is still
        // held when the archive is opened; locals of the lambda would drop theirs on return.
        std::function<void(Swap&, std::optional<engine::SwapMarker>&, BinaryFile&)> arrange;
        std::uint32_t error;
        bool faultOnMarker; // errorPath: the marker, else the data file
    };
    const std::vector<Row> rows = {
        {"a swap under way in another process",
         [](Swap& s, std::optional<engine::SwapMarker>& m, BinaryFile&) {
             // Built inside the caller's optional, the marker object lives through the open and
             // keeps its lock. Rows that write through a temporary leave an unlocked marker, as
             // the temporary dies with its statement.
             m.emplace();
             ASSERT_TRUE(m->write(s.marker, s.moves()));
         },
         platform::kErrorSharingViolation, true},
        {"the archive held by a command under way",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile& holder) {
             engine::SwapMarker().write(s.marker, s.moves());
             // The holder and the tested open share this process, so the row counts on locks that
             // clash between two separate opens of a file, not just between processes. A handle
             // opened for reading is enough for the exclusive lock.
             ASSERT_TRUE(holder.open(s.img, BinaryFile::Mode::Read));
             ASSERT_TRUE(holder.tryLock(BinaryFile::Lock::Exclusive));
         },
         platform::kErrorSharingViolation, false},
        {"a marker that moves files onto names not the archive's",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile&) {
             engine::SwapMarker().write(s.marker, {{s.tempImg, s.tmp.file("other.img")}});
         },
         platform::kErrorInvalidData, true},
        {"a marker that reaches out of its folder",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile&) {
             // The explicit length is needed because a string built from a bare literal ends at
             // its first zero byte. In "\0001" the octal escape takes three digits, giving a zero
             // byte and then the character 1. The parts are 14, 14 and 10 bytes, 38 in all.
             test::writeFile(s.marker, std::string("korvex-swap 1\0../a.temp.img\0a.img\0001\0001\0", 38));
         },
         platform::kErrorInvalidData, true},
        {"a marker that moves the data file alone",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile&) {
             engine::SwapMarker().write(s.marker, {{s.tempImg, s.img}});
         },
         platform::kErrorInvalidData, true},
        {"a marker with the two moves crossed",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile&) {
             engine::SwapMarker().write(s.marker, {{s.tempDir, s.img}, {s.tempImg, s.dir}});
         },
         platform::kErrorInvalidData, true},
        {"a marker that is a link to a rebuild's marker elsewhere",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile&) {
             // The marker behind the link holds the two correct moves, so the link itself is the
             // ground for refusal. Its relative target resolves in the folder where the link lies.
             engine::SwapMarker().write(s.tmp.file("elsewhere.swap"), s.moves());
             ASSERT_EQ(::symlink("elsewhere.swap", s.marker.c_str()), 0);
         },
         platform::kErrorInvalidData, true},
        {"not a marker at all",
         [](Swap& s, std::optional<engine::SwapMarker>&, BinaryFile&) { test::writeFile(s.marker, "junk"); },
         platform::kErrorInvalidData, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Swap s;
        const std::string oldData = test::readFile(s.img), newData = test::readFile(s.tempImg);
        std::optional<engine::SwapMarker> marker;
        BinaryFile holder;
        row.arrange(s, marker, holder);
        Archive f;
        platform::setLastError(0);
        EXPECT_FALSE(f.open(s.img, false));
        EXPECT_EQ(platform::lastError(), row.error);
        EXPECT_EQ(f.error().path, row.faultOnMarker ? s.marker : s.img);
        EXPECT_EQ(test::readFile(s.img), oldData);
        EXPECT_EQ(test::readFile(s.tempImg), newData);
        EXPECT_TRUE(platform::fileExists(s.marker));
    }
}

// Korvex processes coordinate through locks on the archive's files: a writer holds them
// exclusively, a reader shares them; one that cannot get its lock fails at once.
TEST(ArchiveLocks, AConflictingOpenInAnotherProcessFailsAtOnce) {
    using Lock = BinaryFile::Lock;
    // holderLock is separate from holderWrites because a rebuild opens its source without write
    // access yet locks it exclusively, as the last row does.
    struct Row {
        const char* what;
        bool pair;
        bool holderWrites;
        Lock holderLock;
        bool openerWrites;
        bool granted;
    };
    const Row rows[] = {
        {"reader beside reader", true, false, Lock::Shared, false, true},
        {"writer beside reader", true, false, Lock::Shared, true, false},
        {"reader beside writer", true, true, Lock::Exclusive, false, false},
        {"writer beside writer", false, true, Lock::Exclusive, true, false},
        {"reader beside a rebuild", false, false, Lock::Exclusive, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        const std::string img = tmp.file("a.img");
        ArchiveBuilder b;
        b.add("a.dff", "abc");
        if (row.pair)
            b.writePair(img, tmp.file("a.dir"));
        else
            b.writeSingleFile(img);
        const std::string before = test::readFile(img);
        Archive holder;
        ASSERT_TRUE(holder.open(img, row.holderWrites, row.holderLock));
        // The child opens the files anew instead of using the holder it inherits. The parent's
        // holder stays open until waitpid returns, so an opener that waited for its lock would
        // hang the test here.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Archive opener;
            const bool ok = opener.open(img, row.openerWrites);
            // _exit skips destructors and exit handlers, so the child's copies of the folder and
            // the holder do no clean-up while the parent still uses them. Status 32 means a
            // sharing violation; 1 is any other failure and fails the row whatever it expects.
            _exit(ok ? 0 : platform::lastError() == platform::kErrorSharingViolation ? 32 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.granted ? 0 : 32);
        EXPECT_EQ(test::readFile(img), before);
    }
}

// Only the .dir held: the lock is taken on both files.
TEST(ArchiveLocks, ThePairsDirectoryFileIsLockedToo) {
    TempDir tmp;
    ArchiveBuilder().add("a.dff", "abc").writePair(tmp.file("a.img"), tmp.file("a.dir"));
    BinaryFile dir;
    ASSERT_TRUE(dir.open(tmp.file("a.dir"), BinaryFile::Mode::Read));
    // An exclusive lock clashes even with a reader's shared one. The data file is free, so the
    // reported path shows which of the two locks failed.
    ASSERT_TRUE(dir.tryLock(BinaryFile::Lock::Exclusive));
    Archive f;
    EXPECT_FALSE(f.open(tmp.file("a.img"), false));
    EXPECT_EQ(platform::lastError(), platform::kErrorSharingViolation);
    EXPECT_EQ(f.error().path, tmp.file("a.dir"));
}

// An archive file that is not a regular file is refused at open, at once.
TEST(Open, RefusesArchiveFilesThatAreNotRegularFiles) {
    struct Row {
        const char* what;
        bool pair;
        const char* special; // "img" or "dir": which file is replaced by what
        std::function<void(const std::string&)> make;
        std::uint32_t error;
    };
    // Opening a FIFO for reading normally blocks until some process opens it for writing, so a
    // missing check would show as a hang.
    const auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); };
    const auto zero = [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); };
    const auto folder = [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0777), 0); };
    const std::vector<Row> rows = {
        {"a FIFO as the data file", false, "img", fifo, platform::kErrorOpenFailed},
        {"a FIFO as the directory file", true, "dir", fifo, platform::kErrorOpenFailed},
        {"a link to /dev/zero as the directory file", true, "dir", zero, platform::kErrorOpenFailed},
        {"a folder as the data file", false, "img", folder, platform::kErrorAccessDenied},
    };
    for (const Row& row : rows)
        for (const bool writable : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (writable ? ", writing" : ", reading"));
            TempDir tmp;
            const std::string img = tmp.file("a.img"), dir = tmp.file("a.dir");
            const std::string special = std::string(row.special) == "img" ? img : dir;
            // The data file of a pair is a plain file of one block, so the directory file is the
            // one thing wrong. In the other rows make creates the data file itself.
            if (row.pair) test::writeFile(img, std::string(2048, 'x'));
            row.make(special);
            Archive f;
            platform::setLastError(0);
            EXPECT_FALSE(f.open(img, writable));
            EXPECT_EQ(platform::lastError(), row.error);
            EXPECT_EQ(f.error().path, special);
        }
}
