/*
 * Exercises file opening, reading, writing, locking, replacing and identity on real files in
 * temporary folders. A failed operation leaves its code in lastError, and a failed read, write or
 * seek also leaves the BinaryFile refusing further work until clear() is called. Failures that are
 * hard to provoke come from a ScopedFault, which makes a chosen operation fail while it is in
 * scope. The results are then read back by separate helpers, so what the file holds is checked
 * apart from what the calls reported.
 */
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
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
        // Reset on each pass, so the code left by the first mode cannot satisfy the check for the
        // second.
        setLastError(0);
        EXPECT_FALSE(f.open(missing, mode));
        EXPECT_EQ(lastError(), kErrorFileNotFound);
        EXPECT_FALSE(fileExists(missing));
    }
    writeFile(tmp.file("a"), "hello");
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")), "hello"); // not truncated
    // CreateWrite empties an existing file on opening: nothing is written before the close, yet
    // the file reads back empty.
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::CreateWrite));
    f.close();
    EXPECT_EQ(readFile(tmp.file("a")), "");
    // A folder is refused at open, not at the first read, and with access denied instead of file
    // not found.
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
    // From position 6 of 10 bytes only four are left, so a request for eight returns 4. The bytes
    // that were there are still delivered, but the short count puts the file into the failed
    // state.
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
    // Position 12 lies two bytes past the end of the 10-byte file. Writing two zero bytes there
    // makes the length 14, and the skipped bytes 10 and 11 read as zeros too.
    EXPECT_TRUE(f.seek(12) && f.writeZeroBytes(2));
    std::uint64_t len = 0;
    EXPECT_TRUE(f.length(len));
    EXPECT_EQ(len, 14u);
    EXPECT_TRUE(f.sync());
    f.close();
    // The length is given explicitly because the expected text contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(readFile(tmp.file("a")), std::string("AB23456789\0\0\0\0", 14));
}

TEST(BinaryFile, SeamFailsTheNthOperationWithTheChosenCode) {
    TempDir tmp;
    writeFile(tmp.file("a"), std::string(100, 'x'));
    BinaryFile f;
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    char buf[10];
    {
        // A fault names the operation, which occurrence of it fails, counted from when it is
        // armed, and the code to report. Here the first read gets its 10 bytes and the second gets
        // none.
        ScopedFault fault({FileOp::Read, 2, kErrorIoDevice});
        EXPECT_EQ(f.read(buf, 10), 10u);
        EXPECT_EQ(f.read(buf, 10), 0u);
        EXPECT_TRUE(f.fail());
        // An injected device error sets the failed state without claiming end of file, so a caller
        // can tell a broken read from a file that simply ended.
        EXPECT_FALSE(f.eof());
        EXPECT_EQ(lastError(), kErrorIoDevice);
    }
    // Leaving the scope disarms the fault but does not repair the file: without clear() the next
    // seek would be ignored.
    f.clear();
    {
        // The two further values ask for a short transfer and say how many bytes get through.
        // Three of the eight bytes reach the file, the position stops at 3, and although the code
        // given is 0 the write reports a full disk.
        ScopedFault fault({FileOp::Write, 1, 0, true, 3}); // short write, disk full
        ASSERT_TRUE(f.seek(0));
        EXPECT_FALSE(f.write("ABCDEFGH", 8));
        EXPECT_EQ(lastError(), kErrorDiskFull);
        EXPECT_EQ(f.tell(), 3u);
    }
    f.clear();
    {
        // The same short form on a read delivers four bytes and then looks like end of file,
        // though the file is 100 bytes long.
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
    // The short write left ABC, and the byte after it is still the original x.
    EXPECT_EQ(readFile(tmp.file("a")).substr(0, 4), "ABCx");
}

// Replacing has two steps that can fail separately: the rename, then the flush of the folder.
// FolderNotFlushed therefore means the new content is already in place under the old name, and a
// caller must not treat it like NotReplaced.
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
        // Cleared first, so the row without a fault also shows that a successful replacement
        // leaves the last error at 0.
        setLastError(0);
        // The fault is optional so that the first row arms nothing. It is reset right after the
        // call, before the results are examined.
        std::optional<ScopedFault> fault;
        if (row.fault) fault.emplace(*row.fault);
        EXPECT_EQ(replaceFile(tmp.file("new"), tmp.file("old")), row.result);
        fault.reset();
        EXPECT_EQ(lastError(), row.error);
        EXPECT_EQ(readFile(tmp.file("old")), row.moved ? "new" : "old");
        EXPECT_EQ(fileExists(tmp.file("new")), !row.moved);
    }
    TempDir tmp;
    // A missing source is reported as NotReplaced with file not found.
    EXPECT_EQ(replaceFile(tmp.file("none"), tmp.file("old")), ReplaceResult::NotReplaced);
    EXPECT_EQ(lastError(), kErrorFileNotFound);
}

// Both handles are opened in the same process and still conflict, so a lock belongs to the open
// file and not to the process. A refused attempt returns at once; if it waited, this single thread
// would hang, since it is also the one that closes the holder.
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
        // Cleared so that the sharing violation below can only come from this attempt.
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

// Locks bind only those who ask for them. A handle that never calls tryLock can read and write
// while another holds the exclusive lock, so code that relies on locking must take the lock at
// every place that touches the file.
TEST(BinaryFile, ALockDeniesNothingToThoseWhoTakeNone) {
    TempDir tmp;
    writeFile(tmp.file("a"), "abcd");
    BinaryFile holder, other;
    ASSERT_TRUE(holder.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    ASSERT_TRUE(holder.tryLock(BinaryFile::Lock::Exclusive));
    ASSERT_TRUE(other.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    char got[4] = {};
    EXPECT_EQ(other.read(got, 4), 4u);
    EXPECT_EQ(std::string(got, 4), "abcd");
    // Position 4 is the end of the file, so the write extends abcd to abcdef.
    ASSERT_TRUE(other.seek(4));
    EXPECT_TRUE(other.write("ef", 2));
    other.close();
    EXPECT_EQ(readFile(tmp.file("a")), "abcdef");
}

// A second tryLock on the same handle replaces the lock it holds instead of conflicting with it.
// The other handle serves as a probe: refused while the holder is exclusive, granted once the
// holder has gone back to shared.
TEST(BinaryFile, LockingAgainChangesTheKindHeld) {
    TempDir tmp;
    writeFile(tmp.file("a"), "x");
    using Lock = BinaryFile::Lock;
    BinaryFile holder, other;
    ASSERT_TRUE(holder.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    ASSERT_TRUE(other.open(tmp.file("a"), BinaryFile::Mode::Read));
    ASSERT_TRUE(holder.tryLock(Lock::Shared));
    ASSERT_TRUE(holder.tryLock(Lock::Exclusive));
    EXPECT_FALSE(other.tryLock(Lock::Shared));
    ASSERT_TRUE(holder.tryLock(Lock::Shared));
    EXPECT_TRUE(other.tryLock(Lock::Shared));
    // Refused while another shares it, the holder keeps what it had.
    EXPECT_FALSE(holder.tryLock(Lock::Exclusive));
    EXPECT_EQ(lastError(), kErrorSharingViolation);
    BinaryFile third;
    ASSERT_TRUE(third.open(tmp.file("a"), BinaryFile::Mode::Read));
    other.close();
    // With the other handle closed, only the holder's lock can cause this refusal. It shows that
    // the failed step up to exclusive did not cost the holder its shared lock.
    EXPECT_FALSE(third.tryLock(Lock::Exclusive));
}

TEST(BinaryFile, PathsAreUtf8) {
    TempDir tmp;
    const std::string path = tmp.file("Grüße, мир.img");
    BinaryFile f;
    ASSERT_TRUE(f.open(path, BinaryFile::Mode::CreateWrite));
    ASSERT_TRUE(f.write("xyz", 3));
    f.close();
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(readFile(path), "xyz");
    // Seen from outside under its real name.
    std::vector<std::string> names;
    // The folder is passed as char8_t text, which std::filesystem takes as UTF-8. A plain char
    // string would be read in the platform's narrow encoding, which on Windows need not be UTF-8.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(
             std::u8string(tmp.path().begin(), tmp.path().end())))) {
        const std::u8string name = e.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Comparing the whole list also shows that no second file appeared under a differently encoded
    // name.
    EXPECT_EQ(names, std::vector<std::string>{"Grüße, мир.img"});
}

// One file is one identity whether its open handle or its path is asked, and two files are two.
TEST(FileSystem, FileIdentityTellsFilesApart) {
    TempDir tmp;
    writeFile(tmp.file("a"), "a");
    // The same content as the first file on purpose, so that identity cannot rest on the bytes or
    // the size.
    writeFile(tmp.file("b"), "a");
    BinaryFile open;
    ASSERT_TRUE(open.open(tmp.file("a"), BinaryFile::Mode::Read));
    FileIdentity handle, byPath, other, none;
    ASSERT_TRUE(open.identity(handle));
    ASSERT_TRUE(fileIdentity(tmp.file("a"), false, byPath));
    ASSERT_TRUE(fileIdentity(tmp.file("b"), true, other));
    EXPECT_EQ(handle, byPath);
    EXPECT_FALSE(handle == other);
    EXPECT_FALSE(fileIdentity(tmp.file("missing"), true, none));
    EXPECT_EQ(lastError(), kErrorFileNotFound);
    BinaryFile closed;
    // A BinaryFile that was never opened has no identity to give and fails instead of filling one
    // in.
    EXPECT_FALSE(closed.identity(none));
}

// A file's identity is one: its attributes carry it, whether its path, the path itself (no
// link here), or its open file is asked, and fileIdentity gives the same.
TEST(FileSystem, AttributesCarryTheFileIdentity) {
    TempDir tmp;
    writeFile(tmp.file("a"), "a");
    writeFile(tmp.file("b"), "b");
    FileAttributes a, aItself, ofOpen, b, folder;
    ASSERT_TRUE(fileAttributes(tmp.file("a"), a));
    ASSERT_TRUE(linkAttributes(tmp.file("a"), aItself));
    ASSERT_TRUE(fileAttributes(tmp.file("b"), b));
    ASSERT_TRUE(fileAttributes(tmp.path(), folder));
    BinaryFile open;
    ASSERT_TRUE(open.open(tmp.file("a"), BinaryFile::Mode::Read));
    ASSERT_TRUE(open.attributes(ofOpen));
    FileIdentity followed, itself, ofHandle;
    ASSERT_TRUE(fileIdentity(tmp.file("a"), true, followed));
    ASSERT_TRUE(fileIdentity(tmp.file("a"), false, itself));
    ASSERT_TRUE(open.identity(ofHandle));
    // Five ways of asking about the same file must agree with the attributes taken by path: the
    // path itself, the open file's attributes, both forms of fileIdentity and the open handle's
    // identity.
    for (const FileIdentity& same : {aItself.identity, ofOpen.identity, followed, itself, ofHandle})
        EXPECT_EQ(same, a.identity);
    EXPECT_FALSE(a.identity == b.identity);
    EXPECT_FALSE(a.identity == folder.identity);
    EXPECT_TRUE(folder.isFolder);
    EXPECT_TRUE(a.isRegular);
    EXPECT_EQ(a.size, 1u);
}

// Simulates a process dying in the middle of a write: once the fault has struck, later writes fail
// as well, so the file stays as the crash left it.
TEST(Seam, CrashFailsEveryOperationFromThenOn) {
    TempDir tmp;
    writeFile(tmp.file("a"), "0123456789");
    BinaryFile f;
    ASSERT_TRUE(f.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    {
        // Counts writes only: the first passes, the second lets one byte through and fails. The
        // seeks in the loop still succeed.
        Fault crash{FileOp::Write, 2, 0, true, 1};
        crash.fromThenOn = true;
        ScopedFault fault(crash);
        EXPECT_TRUE(f.write("A", 1));
        EXPECT_FALSE(f.write("BC", 2)); // the crash: one byte still reaches the file
        for (int i = 0; i < 3; ++i) {
            // Clearing lifts the file's failed state, so each refusal below comes from the fault
            // that is still armed and not from the earlier failure.
            f.clear();
            ASSERT_TRUE(f.seek(5));
            EXPECT_FALSE(f.write("Z", 1)); // and nothing after it
        }
    }
    f.clear();
    ASSERT_TRUE(f.seek(9) && f.write("9", 1)); // disarmed: writes again
    f.close();
    // A and B replaced the first two bytes, C never arrived, and the 5 that Z was aimed at is
    // untouched.
    EXPECT_EQ(readFile(tmp.file("a")), "AB23456789");
}
