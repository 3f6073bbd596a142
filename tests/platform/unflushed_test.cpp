// The seam's unflushed-writes mode and the file times the journal puts back.

#include "platform/error.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/fs.h"
#include "platform/unflushed.h"
#include "tests/support/archive_builder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace korvex;
using platform::BinaryFile;
namespace unflushed = platform::seam::unflushed;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {
// A failed ASSERT returns from this helper only; the test is marked as failed but carries on after
// the call.
void writeAt(BinaryFile& f, std::uint64_t at, const std::string& bytes) {
    ASSERT_TRUE(f.seek(at));
    ASSERT_TRUE(f.write(bytes.data(), bytes.size()));
}
// Predicates for crash(): it asks about each pending piece, and true means the piece reached the
// device before the power went.
const auto keepNone = [](const unflushed::Pending&) { return false; };
const auto keepAll = [](const unflushed::Pending&) { return true; };
} // namespace

TEST(Unflushed, APowerCutKeepsWhatTheLastFlushMadeSureOfAndAnyOfTheRest) {
    TempDir tmp;
    const std::string path = tmp.file("f");
    struct Row {
        const char* what;
        std::function<bool(const unflushed::Pending&)> keep;
        std::string expected;
    };
    // The flush leaves "AAcdefgh". On top of it come "xx" at 2, a cut to 6 bytes and "XYZ" at 3,
    // which together give "AAxXYZ". The cut alone gives "AAcdef"; the last write alone gives
    // "AAcXYZgh", since without the cut the old "gh" is still there.
    const std::vector<Row> rows = {
        {"nothing after the flush", keepNone, "AAcdefgh"},
        {"everything", keepAll, "AAxXYZ"},
        // The later write there, the earlier one not: reordered.
        {"only the cut", [](const unflushed::Pending& p) { return p.cut; }, "AAcdef"},
        {"only the last write", [](const unflushed::Pending& p) { return !p.cut && p.position == 3; }, "AAcXYZgh"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Written before start(), so these bytes count as already on the device and are what lost
        // writes fall back to.
        writeFile(path, "abcdefgh");
        unflushed::start();
        {
            BinaryFile f;
            ASSERT_TRUE(f.open(path, BinaryFile::Mode::ReadWrite));
            writeAt(f, 0, "AA");
            ASSERT_TRUE(f.sync());
            writeAt(f, 2, "xx");
            ASSERT_TRUE(f.truncate(6));
            writeAt(f, 3, "XYZ");
        }
        // The file is out of scope by now, yet its writes are still pending: only a flush makes
        // them sure, not a close.
        const auto pending = unflushed::pending();
        // In the order they were made: the write at 2, the cut, the write at 3. The synced "AA" is
        // no longer among them.
        ASSERT_EQ(pending.size(), 3u);
        EXPECT_EQ(pending[0].position, 2u);
        EXPECT_TRUE(pending[1].cut);
        // Until the crash the file reads as if everything had arrived; crash() then rewrites it to
        // what the predicate kept.
        EXPECT_EQ(readFile(path), "AAxXYZ");
        ASSERT_TRUE(unflushed::crash(row.keep));
        unflushed::stop();
        EXPECT_EQ(readFile(path), row.expected);
    }
}

TEST(Unflushed, WritesTearInPiecesOfTheUnitGiven) {
    TempDir tmp;
    const std::string path = tmp.file("f");
    writeFile(path, std::string(2048, '.'));
    unflushed::start(512);
    {
        BinaryFile f;
        ASSERT_TRUE(f.open(path, BinaryFile::Mode::ReadWrite));
        // The pieces end at multiples of 512 in the file, not at 512 bytes from the start of the
        // write, so 1000 bytes from 100 on make three pieces and not two.
        writeAt(f, 100, std::string(1000, 'x')); // pieces [100, 512), [512, 1024), [1024, 1100)
    }
    ASSERT_EQ(unflushed::pending().size(), 3u);
    // Keeps the middle piece alone, so 'x' stands in bytes 512 to 1023 and the dots return on both
    // sides.
    ASSERT_TRUE(unflushed::crash([](const unflushed::Pending& p) { return p.position == 512; }));
    unflushed::stop();
    EXPECT_EQ(readFile(path), std::string(512, '.') + std::string(512, 'x') + std::string(1024, '.'));
}

// A file keeps being followed under its new name: the journal takes its name at its first flush,
// while it is open, and everything it flushes later must survive the cut.
TEST(Unflushed, AFileRenamedWhileOpenIsStillFollowed) {
    struct Row {
        const char* what;
        bool created;
        std::string expected;
    };
    // "AA" and "xyz" are flushed, one before the rename and one after it; "Q" at 5 is not. Losing
    // "Q" shortens the created file to 5 bytes, while the older file gets its "f" back at that
    // place.
    const std::vector<Row> rows = {
        {"created by the open", true, "AAxyz"},
        {"there before", false, "AAxyzfgh"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        const std::string path = tmp.file("f"), renamed = tmp.file("g");
        if (!row.created) writeFile(path, "abcdefgh");
        unflushed::start();
        {
            BinaryFile f;
            ASSERT_TRUE(f.open(path, row.created ? BinaryFile::Mode::CreateNew : BinaryFile::Mode::ReadWrite));
            writeAt(f, 0, "AA");
            ASSERT_TRUE(f.sync());
            // Renamed between two flushes with the handle open, so the later writes have to be
            // booked under the new name.
            ASSERT_TRUE(platform::renameFile(path, renamed));
            writeAt(f, 2, "xyz");
            ASSERT_TRUE(f.sync());
            writeAt(f, 5, "Q");
        }
        // Only "Q" is left; "xyz" was flushed through the same handle after the rename.
        EXPECT_EQ(unflushed::pending().size(), 1u);
        // Without a second predicate new names survive the crash, which is why the file is then
        // read under its new name although the folder was never flushed.
        ASSERT_TRUE(unflushed::crash(keepNone));
        unflushed::stop();
        EXPECT_EQ(readFile(renamed), row.expected);
    }
}

TEST(Unflushed, ANewNameNeedsItsFolderFlushed) {
    TempDir tmp;
    const std::string created = tmp.file("new"), renamed = tmp.file("renamed"), kept = tmp.file("kept");
    unflushed::start();
    {
        BinaryFile f;
        ASSERT_TRUE(f.open(created, BinaryFile::Mode::CreateNew));
        writeAt(f, 0, "data");
        // Makes sure of the contents only; the name depends on the flush of the folder below.
        ASSERT_TRUE(f.sync());
        BinaryFile g;
        ASSERT_TRUE(g.open(kept, BinaryFile::Mode::CreateNew));
    }
    ASSERT_TRUE(platform::syncFolder(tmp.path() + "/")); // `kept` and `new` are on the device now
    ASSERT_TRUE(platform::renameFile(created, renamed));
    // Flushing the folder settled both creations, so the rename is the only name still open.
    ASSERT_EQ(unflushed::newNames().size(), 1u);
    // The second predicate decides about names. Refusing the rename brings the file back under its
    // old name, with its flushed data.
    ASSERT_TRUE(unflushed::crash(keepAll, [](const unflushed::NewName&) { return false; }));
    unflushed::stop();
    EXPECT_TRUE(platform::fileExists(created));
    EXPECT_FALSE(platform::fileExists(renamed));
    EXPECT_EQ(readFile(created), "data");
    EXPECT_TRUE(platform::fileExists(kept));

    // Second round, without flushing the folder: the data is synced and all writes are kept, but
    // the file vanishes along with its name.
    unflushed::start();
    {
        BinaryFile f;
        ASSERT_TRUE(f.open(tmp.file("gone"), BinaryFile::Mode::CreateNew));
        writeAt(f, 0, "x");
        ASSERT_TRUE(f.sync());
    }
    ASSERT_TRUE(unflushed::crash(keepAll, [](const unflushed::NewName&) { return false; }));
    unflushed::stop();
    EXPECT_FALSE(platform::fileExists(tmp.file("gone")));
}

TEST(FileTime, ALastWriteTimeSetIsReadBackToTheSystemsStep) {
    TempDir tmp;
    const std::string path = tmp.file("f");
    writeFile(path, "x");
#ifdef _WIN32
    // File times count nanoseconds, while Windows stores them in steps of 100 ns.
    const platform::FileTime step = 100;
#else
    const platform::FileTime step = 1;
#endif
    for (const platform::FileTime t : {platform::FileTime{1'600'000'000'123'456'700}, platform::FileTime{86'400'000'000'000},
                                       platform::FileTime{2'000'000'000'999'999'900}}) {
        ASSERT_TRUE(platform::setLastWriteTime(path, t)) << platform::lastErrorText();
        platform::FileTime back = 0;
        ASSERT_TRUE(platform::lastWriteTime(path, back));
        // Rounds down to the step. The times listed are multiples of 100, so they have to come
        // back unchanged on either system.
        EXPECT_EQ(back, t / step * step);
        platform::FileAttributes a;
        ASSERT_TRUE(platform::fileAttributes(path, a));
        // The attributes carry whole seconds, with the fraction dropped: the first time gives
        // 1600000000.
        EXPECT_EQ(a.lastWriteSeconds, t / 1'000'000'000);
    }
    platform::FileTime none = 0;
    EXPECT_FALSE(platform::lastWriteTime(tmp.file("missing"), none));
    EXPECT_FALSE(platform::setLastWriteTime(tmp.file("missing"), 0));
}
