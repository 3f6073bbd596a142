// writeRebuiltCopy of a single-file archive of 16,000 entries and about 1 GiB, against `cp` of the same
// file followed by `sync` of the copy, alternating in one run; medians and their ratio. The
// rebuild's peak memory is measured in a process of its own.
//
//   bench_rebuild [entries] [runs] [entry-bytes]   (entry-bytes: every entry that size)
//   bench_rebuild --rebuild-only SOURCE DESTINATION   (the measured child)

#include "bench/bench_archive.h"
#include "engine/rebuild.h"
#include "platform/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace korvex;
using Clock = std::chrono::steady_clock;

namespace {

bool rebuildOnce(const std::string& src, const std::string& dst) {
    engine::Archive source;
    if (!source.open(src, false)) return false;
    if (!engine::writeRebuiltCopy(dst, source, nullptr)) {
        std::fprintf(stderr, "rebuild failed: %s %s\n", source.error().path.c_str(),
                     platform::lastErrorText().c_str());
        return false;
    }
    return true;
}

// The high-water mark of this process's resident memory, from the system's own accounting.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Peak resident memory of a separate process that only rebuilds (-1 when it failed).
long childPeakKiB(const std::string& src, const std::string& dst) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string flag = "--rebuild-only";
    char* argv[] = {self, flag.data(), const_cast<char*>(src.c_str()),
                    const_cast<char*>(dst.c_str()), nullptr};
    pid_t pid;
    const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    char text[64] = {};
    const ssize_t got = spawned == 0 ? ::read(pipeFds[0], text, sizeof text - 1) : -1;
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || got <= 0)
        return -1;
    return std::strtol(text, nullptr, 10);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--rebuild-only") == 0) {
        if (!rebuildOnce(argv[2], argv[3])) return 1;
        std::printf("%ld\n", peakKiB());
        return 0;
    }
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::uint64_t entryBytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;

    test::TempDir tmp("korvex-bench");
    const std::string src = tmp.file("gta3.img");
    const std::string dst = tmp.file("gta3.temp.img");
    std::printf("generating %zu entries...\n", entries);
    const auto g = bench::generateArchive(src, entries, 42, entryBytes);
    std::printf("archive: %zu entries, %.1f MiB, largest entry %.0f KiB, directory %.0f KiB\n",
                g.entries, static_cast<double>(g.bytes) / 1048576.0, static_cast<double>(g.largestEntry) / 1024.0, static_cast<double>(g.entries * 32) / 1024.0);

    // Both contenders read a source that is in the page cache and write to a fresh file that
    // they flush to the device.
    if (!bench::run({"cp", src, dst}) || ::unlink(dst.c_str()) != 0) return 1;
    std::vector<double> rebuild, copy;
    for (int r = 0; r < runs; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            bench::run({"sync"});
            const bool rebuildTurn = (turn == 0) == (r % 2 == 0);
            const auto t0 = Clock::now();
            const bool ok = rebuildTurn ? rebuildOnce(src, dst)
                                        : bench::run({"cp", src, dst}) && bench::run({"sync", dst});
            const double s = bench::seconds(Clock::now() - t0);
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", rebuildTurn ? "rebuild" : "cp");
                return 1;
            }
            (rebuildTurn ? rebuild : copy).push_back(s);
            std::printf("run %d %-8s %.3f s\n", r + 1, rebuildTurn ? "rebuild" : "cp+sync", s);
            ::unlink(dst.c_str());
        }
    }
    const double mr = bench::median(rebuild), mc = bench::median(copy);
    std::printf(
        "median writeRebuiltCopy %.3f s (%.0f MiB/s), cp + sync %.3f s (%.0f MiB/s), ratio %.2f\n", mr,
        static_cast<double>(g.bytes) / 1048576.0 / mr, mc, static_cast<double>(g.bytes) / 1048576.0 / mc, mr / mc);
    const long kib = childPeakKiB(src, dst);
    ::unlink(dst.c_str());
    // the same process rebuilding an empty archive: what the program costs by itself
    const std::string empty = tmp.file("empty.img");
    bench::generateArchive(empty, 0, 1);
    const long baseline = childPeakKiB(empty, dst);
    std::printf(
        "peak resident memory of a process that only rebuilds: %ld KiB, %ld KiB above the same "
        "process rebuilding an empty archive (largest entry %.0f KiB, directory %.0f KiB)\n",
        kib, kib - baseline, static_cast<double>(g.largestEntry) / 1024.0, static_cast<double>(g.entries * 32) / 1024.0);
    ::unlink(dst.c_str());
    return 0;
}
