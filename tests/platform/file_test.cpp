#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace korvex::platform;
using korvex::test::readFile;
using korvex::test::TempDir;
using korvex::test::writeFile;

TEST(BinaryFile, OpenModesNeverCreateExceptForWriting) {
    TempDir tmp;
    const std::string missing = tmp.file("missing");
    BinaryFile f;
    for (auto mode : {BinaryFile::Mode::Read, BinaryFile::Mode::ReadWrite}) {
        setLastError(0);
        EXPECT_FALSE(f.open(missing, mode));
        EXPECT_EQ(lastError(), kErrorFileNotFound);
        EXPECT_FALSE(fileExists(missing));
    }
    writeFile(tmp.file("a"), "hello");
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")), "hello"); // not truncated
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::CreateWrite));
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")), "");
    EXPECT_FALSE(f.open(tmp.path(), BinaryFile::Mode::Read)); // a folder
    EXPECT_EQ(lastError(), kErrorAccessDenied);
}

TEST(BinaryFile, ShortReadIsStickyUntilCleared) {
    TempDir tmp;
    writeFile(tmp.file("a"), "0123456789");
    BinaryFile f;
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    char buf[16];
    ASSERT_TRUE(f.seek(6));
    EXPECT_EQ(f.read(buf, 8), 4u);
    EXPECT_TRUE(f.fail());
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(lastError(), kErrorHandleEof);
    EXPECT_FALSE(f.seek(0)); // ignored while failed
    EXPECT_EQ(f.read(buf, 1), 0u);
    EXPECT_FALSE(f.write("x", 1));
    f.clear();
    ASSERT_TRUE(f.seek(0));
    EXPECT_TRUE(f.write("AB", 2));
    EXPECT_TRUE(f.seek(12) && f.writeZeros(2));
    std::uint64_t len = 0;
    EXPECT_TRUE(f.length(len));
    EXPECT_EQ(len, 14u);
    EXPECT_TRUE(f.sync());
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")), std::string("AB23456789\0\0\0\0", 14));
}

TEST(BinaryFile, SeamFailsTheNthOperationWithTheChosenCode) {
    TempDir tmp;
    writeFile(tmp.file("a"), std::string(100, 'x'));
    BinaryFile f;
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    char buf[10];
    {
        ScopedFault fault({FileOp::Read, 2, kErrorIoDevice});
        EXPECT_EQ(f.read(buf, 10), 10u);
        EXPECT_EQ(f.read(buf, 10), 0u);
        EXPECT_TRUE(f.fail());
        EXPECT_FALSE(f.eof());
        EXPECT_EQ(lastError(), kErrorIoDevice);
    }
    f.clear();
    {
        ScopedFault fault({FileOp::Write, 1, 0, true, 3}); // short write, disk full
        ASSERT_TRUE(f.seek(0));
        EXPECT_FALSE(f.write("ABCDEFGH", 8));
        EXPECT_EQ(lastError(), kErrorDiskFull);
        EXPECT_EQ(f.tell(), 3u);
    }
    f.clear();
    {
        ScopedFault fault({FileOp::Read, 1, 0, true, 4}); // short read: end of file
        ASSERT_TRUE(f.seek(0));
        EXPECT_EQ(f.read(buf, 10), 4u);
        EXPECT_TRUE(f.eof());
        EXPECT_EQ(lastError(), kErrorHandleEof);
    }
    f.clear();
    {
        ScopedFault fault({FileOp::Seek, 1, kErrorInvalidParameter});
        EXPECT_FALSE(f.seek(5));
        EXPECT_TRUE(f.fail());
    }
    {
        ScopedFault fault({FileOp::Open, 1, kErrorAccessDenied});
        EXPECT_FALSE(f.open(tmp.file("a"), BinaryFile::Mode::Read));
        EXPECT_EQ(lastError(), kErrorAccessDenied);
    }
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")).substr(0, 4), "ABCx");
}

TEST(FileSystem, FindsAFileUnderAnotherCase) {
    TempDir tmp;
    writeFile(tmp.file("GTA3.DIR"), "");
    writeFile(tmp.file("gta3.Dir"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("gta3.dir")), tmp.file("GTA3.DIR")); // first in byte order
    writeFile(tmp.file("gta3.dir"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("gta3.dir")), tmp.file("gta3.dir")); // exact name wins
    EXPECT_EQ(findFileIgnoringCase(tmp.file("other.dir")), std::nullopt);
}

TEST(FileSystem, ReplaceFileTellsARenameFromAFolderFlush) {
    struct Row {
        const char* what;
        std::optional<Fault> fault;
        ReplaceResult result;
        bool moved;
        std::uint32_t error;
    };
    const std::vector<Row> rows = {
        {"both succeed", std::nullopt, ReplaceResult::Replaced, true, 0},
        {"the rename fails", Fault{FileOp::Rename, 1, kErrorAccessDenied}, ReplaceResult::NotReplaced,
         false, kErrorAccessDenied},
        {"only the folder's flush fails", Fault{FileOp::Sync, 1, kErrorInvalidParameter},
         ReplaceResult::FolderNotFlushed, true, kErrorInvalidParameter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        writeFile(tmp.file("new"), "new");
        writeFile(tmp.file("old"), "old");
        setLastError(0);
        std::optional<ScopedFault> fault;
        if (row.fault) fault.emplace(*row.fault);
        EXPECT_EQ(replaceFile(tmp.file("new"), tmp.file("old")), row.result);
        fault.reset();
        EXPECT_EQ(lastError(), row.error);
        EXPECT_EQ(readFile(tmp.file("old")), row.moved ? "new" : "old");
        EXPECT_EQ(fileExists(tmp.file("new")), !row.moved);
    }
    TempDir tmp;
    EXPECT_EQ(replaceFile(tmp.file("none"), tmp.file("old")), ReplaceResult::NotReplaced);
    EXPECT_EQ(lastError(), kErrorFileNotFound);
}

// What is not a regular file is refused at once, in every mode, without waiting for a FIFO's
// other end and without touching what a link points to.
TEST(BinaryFile, OpensOnlyRegularFilesAndNeverBlocks) {
    TempDir tmp;
    ASSERT_EQ(::mkfifo(tmp.file("fifo").c_str(), 0666), 0);
    ASSERT_EQ(::mkdir(tmp.file("folder").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("/dev/zero", tmp.file("zero-link").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", tmp.file("fifo-link").c_str()), 0);
    struct Row {
        const char* name;
        std::uint32_t error;
    };
    const Row rows[] = {
        {"fifo", kErrorOpenFailed},      {"fifo-link", kErrorOpenFailed},
        {"zero-link", kErrorOpenFailed}, {"folder", kErrorAccessDenied},
    };
    for (const Row& row : rows)
        for (const auto mode : {BinaryFile::Mode::Read, BinaryFile::Mode::ReadWrite,
                                BinaryFile::Mode::CreateWrite}) {
            SCOPED_TRACE(std::string(row.name) + " mode " + std::to_string(static_cast<int>(mode)));
            BinaryFile f;
            setLastError(0);
            EXPECT_FALSE(f.open(tmp.file(row.name), mode));
            EXPECT_FALSE(f.isOpen());
            EXPECT_EQ(lastError(), row.error);
        }
    // A regular file is opened as before, blocking reads and all.
    writeFile(tmp.file("plain"), "abc");
    BinaryFile f;
    ASSERT_TRUE(f.open(tmp.file("plain"), BinaryFile::Mode::Read));
    EXPECT_EQ(::fcntl(::open(tmp.file("plain").c_str(), O_RDONLY), F_GETFL) & O_NONBLOCK, 0);
}

TEST(BinaryFile, NewFilesAreNeverCreatedThroughWhatIsThere) {
    TempDir tmp;
    writeFile(tmp.file("victim"), "victim");
    ASSERT_EQ(::symlink("victim", tmp.file("link").c_str()), 0);
    ASSERT_EQ(::symlink("created-outside", tmp.file("dangling").c_str()), 0);
    writeFile(tmp.file("file"), "file");
    for (const char* name : {"link", "dangling", "file"}) {
        SCOPED_TRACE(name);
        BinaryFile f;
        EXPECT_FALSE(f.open(tmp.file(name), BinaryFile::Mode::CreateNew));
        EXPECT_EQ(lastError(), kErrorFileExists);
    }
    EXPECT_EQ(readFile(tmp.file("victim")), "victim");
    EXPECT_EQ(readFile(tmp.file("file")), "file");
    EXPECT_FALSE(fileExists(tmp.file("created-outside")));

    // Unique names: two files created near the same name are two new files beside it.
    BinaryFile a, b;
    std::string pathA, pathB;
    ASSERT_TRUE(a.createUnique(tmp.file("out.bin"), pathA));
    ASSERT_TRUE(b.createUnique(tmp.file("out.bin"), pathB));
    EXPECT_NE(pathA, pathB);
    EXPECT_EQ(pathA.rfind(tmp.file("out.bin."), 0), 0u);
    ASSERT_TRUE(a.write("A", 1) && b.write("B", 1));
    a.close();
    b.close();
    EXPECT_EQ(readFile(pathA), "A");
    EXPECT_EQ(readFile(pathB), "B");
}

TEST(BinaryFile, LocksConflictWithoutWaiting) {
    TempDir tmp;
    writeFile(tmp.file("a"), "x");
    using Lock = BinaryFile::Lock;
    struct Case {
        Lock first, second;
        bool secondGranted;
    };
    const Case cases[] = {
        {Lock::Shared, Lock::Shared, true},
        {Lock::Shared, Lock::Exclusive, false},
        {Lock::Exclusive, Lock::Shared, false},
        {Lock::Exclusive, Lock::Exclusive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first) * 2 + static_cast<int>(c.second));
        BinaryFile holder, other;
        ASSERT_TRUE(holder.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
        ASSERT_TRUE(other.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
        ASSERT_TRUE(holder.tryLock(c.first));
        setLastError(0);
        EXPECT_EQ(other.tryLock(c.second), c.secondGranted);
        if (!c.secondGranted) {
            EXPECT_EQ(lastError(), kErrorSharingViolation);
            EXPECT_TRUE(other.good()); // the file stays usable; only the lock was refused
            holder.close();            // closing releases the lock
            EXPECT_TRUE(other.tryLock(c.second));
        }
    }
}

TEST(Seam, CrashFailsEveryOperationFromThenOn) {
    TempDir tmp;
    writeFile(tmp.file("a"), "0123456789");
    BinaryFile f;
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    {
        Fault crash{FileOp::Write, 2, 0, true, 1};
        crash.fromThenOn = true;
        ScopedFault fault(crash);
        EXPECT_TRUE(f.write("A", 1));
        EXPECT_FALSE(f.write("BC", 2)); // the crash: one byte still reaches the file
        for (int i = 0; i < 3; ++i) {
            f.clear();
            ASSERT_TRUE(f.seek(5));
            EXPECT_FALSE(f.write("Z", 1)); // and nothing after it
        }
    }
    f.clear();
    ASSERT_TRUE(f.seek(9) && f.write("9", 1)); // disarmed: writes again
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")), "AB23456789");
}
