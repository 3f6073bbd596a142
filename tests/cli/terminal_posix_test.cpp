// korvex-cli on a real terminal (a pseudo-terminal): POSIX only.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace korvex;
using test::contains;
using test::TempDir;

// A question on a real terminal, answered by one key; with standard error sent to a log too, the
// question then shown on the terminal.
TEST(CliRebuild, AsksOnATerminal) {
    for (const auto& [key, toLog] : {std::pair{'y', false}, {'n', false}, {'y', true}}) {
        SCOPED_TRACE(std::string(1, key) + (toLog ? " 2>log" : ""));
        TempDir tmp;
        test::ArchiveBuilder().add("car.dff", test::pattern(3000, 1), 10).writeSingleFile(tmp.file("a.img"));
        const std::string before = test::readFile(tmp.file("a.img"));
        int master = -1;
        // The child gets the pseudo-terminal as its standard streams, and the parent reads and
        // types through master.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // _exit leaves the forked copy of the test at once, without running its exit handlers.
            // The separate codes tell a failed setup step from the program's own statuses.
            if (::chdir(tmp.path().c_str()) != 0) ::_exit(126);
            if (toLog) {
                // Only standard error moves to the log; input and output stay on the terminal.
                const int log = ::open("log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (log < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(125);
            }
            ::execl(KORVEX_CLI_PATH, "korvex-cli", "rebuild", "a.img", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string screen;
        bool answered = false, hung = false;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) { // a hung child fails the test instead of hanging it
                hung = true;
                break;
            }
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // On Linux the read fails with EIO once the child's side is closed, so an error is a
            // normal end here too.
            if (n <= 0) break; // the child is gone
            screen.append(buffer, static_cast<std::size_t>(n));
            // The prompt may arrive split over several reads, so all the text so far is searched;
            // answered keeps the key from being sent twice.
            if (!answered && contains(screen, "[y] Да  [n] Нет: ")) {
                ASSERT_EQ(::write(master, &key, 1), 1);
                answered = true;
            }
        }
        ::close(master);
        // Must come before waitpid, which would otherwise wait forever for a hung child.
        if (hung) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_FALSE(hung) << screen;
        EXPECT_TRUE(answered) << screen;
        // The exit status has a meaning only if the child ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status)) << screen;
        if (key == 'y') {
            EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
            const std::string report = toLog ? test::readFile(tmp.file("log")) : screen;
            EXPECT_TRUE(contains(report, "Архив пересобран за ")) << report;
            EXPECT_NE(test::readFile(tmp.file("a.img")), before);
        } else {
            // Answering no has its own status, 4, and leaves the archive's bytes alone.
            EXPECT_EQ(WEXITSTATUS(status), 4) << screen;
            EXPECT_EQ(test::readFile(tmp.file("a.img")), before);
        }
    }
}
