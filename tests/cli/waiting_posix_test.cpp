// korvex-cli keeps no lock while it waits: for a reader of its output that does not read, or for
// the user's key on a terminal. Another korvex-cli writes the archive meanwhile. POSIX only (a
// pipe, a pseudo-terminal).

#include "engine/archive.h"
#include "engine/names.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"
#include "tests/support/entry_names.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvex;
using namespace korvex::test;

extern char** environ;

namespace {

// Waited for with a bound, never timed.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// korvex-cli on a pseudo-terminal, as a user at a terminal runs it.
class OnTerminal {
public:
    OnTerminal(const std::string& folder, const std::vector<std::string>& args) {
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>("korvex-cli")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execv(KORVEX_CLI_PATH, argv.data());
            ::_exit(127);
        }
    }
    ~OnTerminal() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0; }
    // Reads the screen until it shows the text; false when the program ends or hangs first.
    bool waitFor(const std::string& text) {
        while (!contains(screen, text)) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) return false;
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            screen.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void press(char key) { ASSERT_EQ(::write(master_, &key, 1), 1); }
    // The exit status once the program has ended (the rest of the screen read); -1 otherwise.
    int status() {
        waitFor("\x01 never shown");
        int s = 0;
        if (::waitpid(pid_, &s, 0) != pid_) return -1;
        ended_ = true;
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    std::string screen;

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
};

struct Fixture {
    TempDir tmp;
    Fixture() {
        test::ArchiveBuilder()
            .add("car.dff", test::pattern(3000, 1), 10)
            .add("wheel.txd", test::pattern(2000, 2), 12)
            .add("door.dff", test::pattern(500, 3), 13)
            .writeSingleFile(tmp.file("a.img"));
    }
    CliRun replace(const std::string& name, const std::string& data) {
        test::writeFile(tmp.file(name), data);
        return runCli(tmp, "replace -y a.img " + name);
    }
};

} // namespace

// A listing far larger than a pipe holds, into a pipe nobody reads: the command is stuck writing,
// yet another korvex-cli replaces files in the archive meanwhile; the listing is of the archive as
// it was read.
TEST(CliWaiting, AListingNobodyReadsKeepsNoWriterOut) {
    for (const char* json : {"", "--json"}) {
        SCOPED_TRACE(*json ? "list --json" : "list");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const int capacity = ::fcntl(fds[0], F_GETPIPE_SZ);
        ASSERT_GT(capacity, 0);
        // Lines of at least 16 bytes: twice what the pipe holds, or more.
        const int entries = std::max(6000, capacity / 8);
        TempDir tmp;
        test::ArchiveBuilder b;
        for (int i = 0; i < entries; ++i) b.addRecord(0, 0, "entry" + std::to_string(i) + ".dff");
        b.writeSingleFile(tmp.file("a.img"));
        test::writeFile(tmp.file("new.dff"), "new");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, tmp.path().c_str());
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<char*> argv{const_cast<char*>(KORVEX_CLI_PATH), const_cast<char*>("list")};
        if (*json) argv.push_back(const_cast<char*>(json));
        argv.push_back(const_cast<char*>("a.img"));
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);

        // The pipe full: the listing waits for its reader.
        const bool full = eventually([&] {
            int queued = 0;
            return ::ioctl(fds[0], FIONREAD, &queued) == 0 && queued >= capacity - 4096;
        });
        EXPECT_TRUE(full);
        const CliRun writer = runCli(tmp, "replace -y a.img new.dff");
        EXPECT_EQ(writer.status, 0) << writer.err;

        std::string listing;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            listing.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(contains(listing, "entry" + std::to_string(entries - 1) + ".dff")) << listing.size();
        EXPECT_FALSE(contains(listing, "new.dff"));
        EXPECT_EQ(entryNames(tmp.file("a.img")).size(), static_cast<std::size_t>(entries + 1));
    }
}

// delete's question waits for a key on the terminal; another korvex-cli writes the archive
// meanwhile. What the question asked about is still there as it was: answered Yes, it goes.
TEST(CliWaiting, AnotherCommandWritesWhileDeleteAsks) {
    Fixture f;
    OnTerminal del(f.tmp.path(), {"delete", "a.img", "wheel.txd"});
    ASSERT_TRUE(del.started());
    ASSERT_TRUE(del.waitFor("[y] Да  [n] Нет: ")) << del.screen;
    const CliRun writer = f.replace("new.dff", "new");
    EXPECT_EQ(writer.status, 0) << writer.err;
    del.press('y');
    EXPECT_EQ(del.status(), 0) << del.screen;
    EXPECT_TRUE(contains(del.screen, "Удалено: 1")) << del.screen;
    EXPECT_EQ(entryNames(f.tmp.file("a.img")),
              (std::vector<std::string>{"car.dff", "door.dff", "new.dff"}));
}

// Meanwhile the entry asked about is replaced by a larger file, so it is no longer the entry asked
// about: answered Yes, the delete refuses and says why, and nothing is deleted.
TEST(CliWaiting, ADeleteRefusesWhenTheEntryChangedWhileItAsked) {
    Fixture f;
    OnTerminal del(f.tmp.path(), {"delete", "a.img", "wheel.txd"});
    ASSERT_TRUE(del.started());
    ASSERT_TRUE(del.waitFor("[y] Да  [n] Нет: ")) << del.screen;
    const CliRun writer = f.replace("wheel.txd", test::pattern(9000, 9));
    EXPECT_EQ(writer.status, 0) << writer.err;
    const std::string changed = test::readFile(f.tmp.file("a.img"));
    del.press('y');
    EXPECT_EQ(del.status(), 3) << del.screen;
    EXPECT_TRUE(contains(del.screen, "изменился, пока был открыт вопрос")) << del.screen;
    EXPECT_TRUE(test::readFile(f.tmp.file("a.img")) == changed); // nothing deleted
}

// extract's question about an existing file waits for a key; another korvex-cli writes the
// archive meanwhile, and the extraction then goes on with the entry as it is now.
TEST(CliWaiting, AnotherCommandWritesWhileExtractAsks) {
    Fixture f;
    std::filesystem::create_directory(f.tmp.file("out"));
    test::writeFile(f.tmp.file("out/door.dff"), "mine");
    OnTerminal extract(f.tmp.path(), {"extract", "a.img", "--to", "out", "door.dff"});
    ASSERT_TRUE(extract.started());
    ASSERT_TRUE(extract.waitFor("[y] Да  [n] Нет  [c] Отмена: ")) << extract.screen;
    const std::string door = test::pattern(1000, 8);
    const CliRun writer = f.replace("door.dff", door);
    EXPECT_EQ(writer.status, 0) << writer.err;
    extract.press('y');
    EXPECT_EQ(extract.status(), 0) << extract.screen;
    std::string padded = door;
    padded.resize(2048, '\0');
    EXPECT_TRUE(test::readFile(f.tmp.file("out/door.dff")) == padded);
}
