// Mode bits, sh, the environment and file names that differ only in case: POSIX only.

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "tests/support/archive_builder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace

TEST(FileSystem, FindsAFileUnderAnotherCase) {
    TempDir tmp;
    writeFile(tmp.file("GTA3.DIR"), "");
    writeFile(tmp.file("gta3.Dir"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("gta3.dir")), tmp.file("GTA3.DIR")); // first in byte order
    writeFile(tmp.file("gta3.dir"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("gta3.dir")), tmp.file("gta3.dir")); // exact name wins
    EXPECT_EQ(findFileIgnoringCase(tmp.file("other.dir")), std::nullopt);
    // A folder of that name is no file, though it comes first.
    fs::create_directory(tmp.file("PLAYER.IMG"));
    writeFile(tmp.file("player.img"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("Player.img")), tmp.file("player.img"));
    EXPECT_EQ(findFileIgnoringCase(tmp.file("no/such/folder.dir")), std::nullopt);
}

// Another name of a file is the same file; a link is a file of its own that leads to it.
TEST(FileSystem, FileIdentityThroughLinks) {
    TempDir tmp;
    writeFile(tmp.file("a"), "a");
    fs::create_hard_link(tmp.file("a"), tmp.file("hard"));
    fs::create_symlink("a", tmp.file("soft"));
    fs::create_symlink("gone", tmp.file("dangling"));
    FileIdentity a, hard, soft, softItself, dangling;
    ASSERT_TRUE(fileIdentity(tmp.file("a"), false, a));
    ASSERT_TRUE(fileIdentity(tmp.file("hard"), false, hard));
    ASSERT_TRUE(fileIdentity(tmp.file("soft"), true, soft));
    ASSERT_TRUE(fileIdentity(tmp.file("soft"), false, softItself));
    EXPECT_EQ(hard, a);
    EXPECT_EQ(soft, a);
    EXPECT_FALSE(softItself == a);
    EXPECT_TRUE(fileIdentity(tmp.file("dangling"), false, dangling));
    EXPECT_FALSE(fileIdentity(tmp.file("dangling"), true, dangling));
}

TEST(WriteFileAtomically, ReadableByEveryoneWritableByItsOwner) {
    TempDir tmp;
    const std::string path = tmp.file("entry.desktop");
    ASSERT_TRUE(writeFileAtomically(path, "x\n"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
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

// In the order of the calls, also when the calls come faster than their chains start.
TEST(StartDetachedInTurn, ChainsRunInTheOrderOfTheCalls) {
    TempDir tmp;
    const std::string log = tmp.file("log");
    const std::string go = tmp.file("go");
    ASSERT_TRUE(startDetachedInTurn({
        {"sh", "-c",
         "i=0; while [ ! -e \"$0\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
         "printf '0 ' >> \"$1\"",
         go, log},
    }));
    std::string want = "0 ";
    for (int i = 1; i <= 16; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(startDetachedInTurn({{"sh", "-c", "printf '%s ' \"$1\" >> \"$0\"", log, n}}));
        want += std::to_string(i) + " ";
    }
    writeFile(go, "");
    eventually([&] { return contentsOr(log, "").size() >= want.size(); });
    EXPECT_EQ(contentsOr(log, ""), want);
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

// The file is let go of at once here and closed for good soon after, and nothing else this process
// holds open (a pipe its output goes to, say) is kept open by whoever does that closing.
TEST(BinaryFile, CloseInBackgroundKeepsNothingElseOpenAndEndsSoon) {
    TempDir tmp;
    writeFile(tmp.file("a"), "x");
    int output[2];
    ASSERT_EQ(::pipe(output), 0); // inherited by children, as a standard stream is

    BinaryFile holder;
    ASSERT_TRUE(holder.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    ASSERT_TRUE(holder.tryLock(BinaryFile::Lock::Exclusive));
    holder.closeInBackground();
    EXPECT_FALSE(holder.isOpen());

    ::close(output[1]);
    pollfd end{output[0], POLLIN, 0};
    ASSERT_EQ(::poll(&end, 1, 30000), 1) << "the pipe is still held open";
    char byte;
    EXPECT_EQ(::read(output[0], &byte, 1), 0);
    ::close(output[0]);

    // the lock goes with the last descriptor of the open file: once it is free, the file is closed
    BinaryFile other;
    ASSERT_TRUE(other.open(tmp.file("a"), BinaryFile::Mode::ReadWrite));
    EXPECT_TRUE(eventually([&] { return other.tryLock(BinaryFile::Lock::Exclusive); }));
}
