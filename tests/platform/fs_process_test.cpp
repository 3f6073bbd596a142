/*
 * Runs the file-system calls and the detached process start against real temporary folders: each
 * test makes its own TempDir, calls the platform functions and looks at what is then on disk.
 * Wherever an error code is checked, it is set to zero just before the failing call, so a code
 * left by an earlier call cannot pass for the new one. Failures of single file operations are
 * provoked with ScopedFault, whose block ends before the disk is inspected.
 */
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace korvex::platform;
using korvex::test::readFile;
using korvex::test::TempDir;
using korvex::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Counts direct entries only, since directory_iterator does not descend and skips "." and "..". A
// folder that cannot be opened throws, which fails the calling test.
std::size_t entriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(WriteFileAtomically, ReplacesTheWholeFileAndLeavesNothingElse) {
    TempDir tmp;
    const std::string path = tmp.file("entry.desktop");
    ASSERT_TRUE(writeFileAtomically(path, "first version, rather long\n"));
    // Shorter than the first text on purpose: overwriting in place without cutting the file would
    // leave the tail of the old text behind.
    ASSERT_TRUE(writeFileAtomically(path, "second\n"));
    EXPECT_EQ(readFile(path), "second\n");
    EXPECT_EQ(entriesIn(tmp.path()), 1u);
}

TEST(WriteFileAtomically, AFailureKeepsTheOldFileAndRemovesTheNewOne) {
    struct Row {
        const char* what;
        Fault fault;
    };
    // One row for each step that can fail. The short write carries error code 0, yet the call must
    // still leave a nonzero lastError().
    const std::vector<Row> rows = {
        {"open", {FileOp::Open, 1, kErrorAccessDenied}},
        {"write", {FileOp::Write, 1, kErrorDiskFull}},
        {"short write", {FileOp::Write, 1, 0, true, 3}},
        {"sync", {FileOp::Sync, 1, kErrorIoDevice}},
        {"rename", {FileOp::Rename, 1, kErrorAccessDenied}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh folder for each row, so that a leftover of one failure cannot upset the entry
        // count of the next.
        TempDir tmp;
        const std::string path = tmp.file("entry.desktop");
        writeFile(path, "old\n");
        {
            ScopedFault fault(row.fault);
            setLastError(0);
            EXPECT_FALSE(writeFileAtomically(path, "new contents\n"));
            EXPECT_NE(lastError(), 0u);
        }
        EXPECT_EQ(readFile(path), "old\n");
        EXPECT_EQ(entriesIn(tmp.path()), 1u);
    }
}

TEST(WriteFileAtomically, FailsInAMissingFolder) {
    TempDir tmp;
    setLastError(0);
    EXPECT_FALSE(writeFileAtomically(tmp.file("no/such/file"), "x"));
    EXPECT_EQ(lastError(), korvex::test::kNoSuchFolderError);
}

TEST(MakeFolders, CreatesEveryMissingLevelAndAcceptsExistingOnes) {
    TempDir tmp;
    const std::string deep = tmp.file("a/b c/d");
    EXPECT_TRUE(makeFolders(deep));
    EXPECT_TRUE(folderExists(deep));
    EXPECT_TRUE(makeFolders(deep));
    // A plain file in the way is refused both as a parent and as the last level, with the same
    // error code.
    writeFile(tmp.file("file"), "x");
    setLastError(0);
    EXPECT_FALSE(makeFolders(tmp.file("file/below")));
    EXPECT_EQ(lastError(), kErrorPathNotFound);
    setLastError(0);
    EXPECT_FALSE(makeFolders(tmp.file("file")));
    EXPECT_EQ(lastError(), kErrorPathNotFound);
    EXPECT_FALSE(makeFolders(""));
    if (kWindowsFileNames) {
        // Either separator, and a drive's colon is no folder of its own.
        std::string back = tmp.file("e\\f/g");
        EXPECT_TRUE(makeFolders(back));
        EXPECT_TRUE(folderExists(tmp.file("e/f/g")));
        EXPECT_TRUE(makeFolders("C:\\"));
    }
}

TEST(StartDetached, StartsAProgramWithoutWaitingAndSaysWhenItCannot) {
    TempDir tmp;
    const std::string made = tmp.file("made");
#ifdef _WIN32
    std::string log = made;
    for (char& c : log)
        if (c == '/') c = '\\'; // cmd reads '/' as the start of a switch
    const std::vector<std::string> argv = {"cmd", "/d", "/c", "echo x>" + log};
#else
    // The argument after the script becomes $0, so the path reaches the shell without having to be
    // quoted inside the script text.
    const std::vector<std::string> argv = {"sh", "-c", ": > \"$0\"", made};
#endif
    ASSERT_TRUE(startDetached(argv));
    bool there = false;
    // At most 1500 rounds of 20 ms, about 30 seconds; the loop ends early once the file shows up.
    for (int i = 0; i < 1500 && !there; ++i) { // background work is waited for with a bound
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        there = fileExists(made);
    }
    EXPECT_TRUE(there);
    EXPECT_FALSE(startDetached({}));
    setLastError(0);
    // Not waiting for the program must not hide a failed start: the call itself has to report that
    // there is no such program.
    EXPECT_FALSE(startDetached({"no-such-program-korvex"}));
    EXPECT_EQ(lastError(), kErrorFileNotFound);
}

TEST(FileSystem, PathsLongerThanTheOldLimitOfWindows) {
    TempDir tmp;
    // Each round adds 41 characters, so the whole path passes Windows' classic 260 while each
    // single name stays well below the usual limit of 255.
    std::string folder = tmp.path();
    while (folder.size() < 400) folder += "/a folder of some forty characters, or so";
    ASSERT_TRUE(makeFolders(folder));
    const std::string path = folder + "/gta3.img";
    {
        BinaryFile f;
        ASSERT_TRUE(f.open(path + ".new", BinaryFile::Mode::CreateWrite));
        ASSERT_TRUE(f.write("VER2", 4));
    }
    // Nothing exists under the target name yet, and that still has to count as Replaced.
    ASSERT_EQ(replaceFile(path + ".new", path), ReplaceResult::Replaced);
    FileAttributes a;
    ASSERT_TRUE(fileAttributes(path, a));
    EXPECT_EQ(a.size, 4u);
    EXPECT_EQ(readFile(path), "VER2");
    EXPECT_EQ(findFileIgnoringCase(path), path);
    EXPECT_TRUE(removeFile(path));
    EXPECT_FALSE(fileExists(path));
}
