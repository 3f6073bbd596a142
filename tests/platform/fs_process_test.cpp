#include "platform/error.h"
#include "platform/fs.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace korvex::platform;
using korvex::test::readFile;
using korvex::test::TempDir;
using korvex::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Background work is waited for with a bound, never timed.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

std::string contentsOr(const std::string& path, const std::string& otherwise) {
    return fs::exists(path) ? readFile(path) : otherwise;
}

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
    ASSERT_TRUE(writeFileAtomically(path, "second\n"));
    EXPECT_EQ(readFile(path), "second\n");
    EXPECT_EQ(entriesIn(tmp.path()), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WriteFileAtomically, AFailureKeepsTheOldFileAndRemovesTheNewOne) {
    struct Row {
        const char* what;
        Fault fault;
    };
    const std::vector<Row> rows = {
        {"open", {FileOp::Open, 1, kErrorAccessDenied}},
        {"write", {FileOp::Write, 1, kErrorDiskFull}},
        {"short write", {FileOp::Write, 1, 0, true, 3}},
        {"sync", {FileOp::Sync, 1, kErrorIoDevice}},
        {"rename", {FileOp::Rename, 1, kErrorAccessDenied}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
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
    EXPECT_EQ(lastError(), kErrorFileNotFound);
}

TEST(MakeFolders, CreatesEveryMissingLevelAndAcceptsExistingOnes) {
    TempDir tmp;
    const std::string deep = tmp.file("a/b c/d");
    EXPECT_TRUE(makeFolders(deep));
    EXPECT_TRUE(folderExists(deep));
    EXPECT_TRUE(makeFolders(deep));
    writeFile(tmp.file("file"), "x");
    EXPECT_FALSE(makeFolders(tmp.file("file/below")));
    EXPECT_FALSE(makeFolders(tmp.file("file")));
}

TEST(StartDetachedInTurn, RunsChainsOneAfterAnotherWithTheEnvironmentOfTheCall) {
    TempDir tmp;
    const std::string log = tmp.file("log");
    const std::string go = tmp.file("go");
    // The first chain holds its turn until the test lets it go.
    const std::string started = tmp.file("started");
    ASSERT_TRUE(startDetachedInTurn({
        {"sh", "-c",
         ": > \"$2\"; i=0; while [ ! -e \"$0\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); "
         "done; printf a >> \"$1\"",
         go, log, started},
        {"sh", "-c", "printf b >> \"$0\"", log},
    }));
    ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
    ::setenv("KORVEX_CHAIN_TEST", "at the call", 1);
    ASSERT_TRUE(startDetachedInTurn({
        {"no-such-program-korvex"},
        {"sh", "-c", "printf \"c:$KORVEX_CHAIN_TEST\" >> \"$0\"", log},
    }));
    ::setenv("KORVEX_CHAIN_TEST", "later", 1);
    writeFile(go, "");
    eventually([&] { return contentsOr(log, "") == "abc:at the call"; });
    EXPECT_EQ(contentsOr(log, ""), "abc:at the call");
    ::unsetenv("KORVEX_CHAIN_TEST");
}
