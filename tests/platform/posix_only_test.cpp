// Mode bits, sh, the environment and file names that differ only in case: POSIX only.

#include "platform/fs.h"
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

} // namespace

TEST(FileSystem, FindsAFileUnderAnotherCase) {
    TempDir tmp;
    writeFile(tmp.file("GTA3.DIR"), "");
    writeFile(tmp.file("gta3.Dir"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("gta3.dir")), tmp.file("GTA3.DIR")); // first in byte order
    writeFile(tmp.file("gta3.dir"), "");
    EXPECT_EQ(findFileIgnoringCase(tmp.file("gta3.dir")), tmp.file("gta3.dir")); // exact name wins
    EXPECT_EQ(findFileIgnoringCase(tmp.file("other.dir")), std::nullopt);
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
