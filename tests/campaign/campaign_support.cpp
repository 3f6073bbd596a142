/*
 * Runs a program under a time limit and a file size limit, and turns an archive on disk into an
 * in-memory snapshot that tests can compare. A run forks, collects both output streams through
 * pipes until they close or time runs out, then reaps the child and kills what is left of its
 * process group. A snapshot copies names, offsets, sizes and bytes out of the archive, so it stays
 * usable after the file changes. The comparisons work on two snapshots, typically one taken before
 * a command and one after it.
 */
#include "tests/campaign/campaign_support.h"

#include "commands/open_archive.h"
#include "tests/support/fake_ports.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::test {

std::string cliPath() {
    return KORVEX_CLI_PATH;
}

ProgramRun runLimited(const std::vector<std::string>& argv, const std::string& cwd,
                      const Limits& limits) {
    ProgramRun run;
    int out[2], err[2];
    // Close-on-exec closes the original pipe ends in the program, while the dup2 copies stay open
    // as its output. End of file therefore comes once the program and its children have closed
    // those copies.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    // The pointers borrow argv's strings, and execvp needs the closing null.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Child and parent both call setpgid, so the group exists before any kill(-pid) whichever of
    // them runs first.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const rlimit fsize{limits.maxFileBytes, limits.maxFileBytes};
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        // An ignored signal stays ignored across exec; a write past the limit would then fail with
        // EFBIG instead of ending the program.
        std::signal(SIGXFSZ, SIG_DFL);
        // 126 means the folder could not be entered, 127 that the program could not be started.
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    ::setpgid(pid, pid);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        // Worked out anew each round, so a program that keeps printing cannot extend its time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe can report POLLHUP without POLLIN; the read then returns 0, which
            // closes this end.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, and the cleanup after the loop skips them, so
                // none is closed twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Nothing the program started may outlive it.
    ::kill(-pid, SIGKILL);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

std::string describe(const ProgramRun& run) {
    // Tested first, since a program killed at the deadline normally has signal 9 set too.
    if (run.timedOut) return "timed out; stderr: " + run.err;
    if (run.signal != 0)
        return "killed by signal " + std::to_string(run.signal) + "; stderr: " + run.err;
    return "exit " + std::to_string(run.status) + "; stderr: " + run.err;
}

const Entry* Snapshot::find(const std::string& name) const {
    for (const Entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

Snapshot reopen(const std::string& path) {
    Snapshot s;
    FakeUserPort user;
    engine::Archive archive;
    if (!commands::openArchive(user, archive, path, false, engine::WriteOptions{})) {
        s.failure = user.boxes.empty() ? "no message" : user.boxes.back().text;
        return s;
    }
    s.opened = true;
    engine::ByteBuffer buffer;
    for (const engine::Record& record : archive.records()) {
        Entry e;
        // The name may fill the whole field with no terminating zero.
        e.name = std::string(record.name, ::strnlen(record.name, engine::kNameSize));
        e.offset = record.offset;
        e.size = record.size;
        // An unreadable entry stays in the snapshot with empty bytes, so a change in readability
        // shows up in comparisons.
        e.readable = archive.readEntry(record, buffer);
        if (e.readable) e.bytes.assign(buffer.begin(), buffer.end());
        archive.clearErrors();
        s.entries.push_back(std::move(e));
    }
    return s;
}

::testing::AssertionResult keptEveryOtherEntry(const Snapshot& before, const Snapshot& after,
                                               const std::string& except) {
    if (!after.opened) return ::testing::AssertionFailure() << "does not open: " << after.failure;
    for (const Entry& b : before.entries) {
        if (b.name == except) continue;
        const Entry* a = after.find(b.name);
        if (a == nullptr) return ::testing::AssertionFailure() << b.name << " is gone";
        if (a->readable != b.readable || a->bytes != b.bytes)
            return ::testing::AssertionFailure() << b.name << " reads other bytes";
    }
    for (const Entry& a : after.entries)
        if (a.name != except && before.find(a.name) == nullptr)
            return ::testing::AssertionFailure()
                   << "a record that was not written: '" << a.name << "'";
    // Catches duplicate names, which the checks by name let through: with four entries before, a
    // new `except` allows five, an existing one four.
    if (after.entries.size() > before.entries.size() + (before.find(except) ? 0 : 1))
        return ::testing::AssertionFailure() << "the count is ahead: " << after.entries.size();
    return ::testing::AssertionSuccess();
}

bool sameArchive(const Snapshot& a, const Snapshot& b, bool withOffsets) {
    if (!a.opened || !b.opened || a.entries.size() != b.entries.size()) return false;
    // Compared slot by slot, so the same entries in another order do not match.
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const Entry& x = a.entries[i];
        const Entry& y = b.entries[i];
        if (x.name != y.name || x.size != y.size || x.readable != y.readable || x.bytes != y.bytes)
            return false;
        if (withOffsets && x.offset != y.offset) return false;
    }
    return true;
}

FolderSize measure(const std::string& folder) {
    FolderSize size;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::end(it); it.increment(ec)) {
        struct stat st {};
        // lstat does not follow symbolic links, so a link's target is not measured through it.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        size.largestLength =
            std::max<std::uint64_t>(size.largestLength, static_cast<std::uint64_t>(st.st_size));
        // st_blocks counts units of 512 bytes: 8 of them are 4096 bytes, however long a sparse
        // file claims to be.
        size.largestAllocated = std::max<std::uint64_t>(
            size.largestAllocated, static_cast<std::uint64_t>(st.st_blocks) * 512);
    }
    return size;
}

// Offsets are in blocks of 2048 bytes: a.dff takes blocks 10 and 11, car.dff only 14. So 2000 new
// bytes fit car.dff's place, while 9000 need five blocks.
void entriesWithHoles(ArchiveBuilder& b) {
    b.add("a.dff", pattern(4000, 1), 10)
        .add("car.dff", pattern(2048, 2), 14)
        .add("b.txd", pattern(10, 3), 20)
        .add("c.col", pattern(6000, 4), 30);
}

} // namespace korvex::test
