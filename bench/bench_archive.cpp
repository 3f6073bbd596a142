/*
 * Builds a synthetic archive on disk for benchmarks and supplies small helpers for running
 * programs and measuring. generateArchive lays out the whole directory in memory first, then
 * writes header, records and entry data in ascending order of offset. Sizes, holes and filler
 * bytes are drawn in turn from one seeded state, so adding or moving a draw changes everything
 * after it. The helpers for processes, durations, medians and memory share no state with the
 * generator.
 */
#include "bench/bench_archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace korvex::bench {

namespace fs = std::filesystem;

namespace {
std::uint64_t next(std::uint64_t& s) { // splitmix64
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

std::uint64_t entrySize(std::uint64_t& state) {
    // The top 53 bits divided by 2^53 give a u from 0 up to but not including 1. The high power
    // keeps most sizes small: u = 0.5 gives about 2,387 bytes.
    const double u = static_cast<double>(next(state) >> 11) / 9007199254740992.0;
    const auto bytes = static_cast<std::uint64_t>(2048.0 * std::pow(1024.0, std::pow(u, 5.5)));
    return std::clamp<std::uint64_t>(bytes, 2048, 2u << 20);
}

GeneratedArchive generateArchive(const std::string& path, std::size_t entries, std::uint64_t seed,
                                 std::uint64_t entryBytes) {
    std::uint64_t state = seed;
    std::vector<engine::Record> records(entries);
    std::vector<std::uint64_t> bytes(entries);
    const std::uint64_t dirEnd = 8 + 32 * static_cast<std::uint64_t>(entries);
    // Data start at the first whole block after the directory. For 16,000 entries the directory
    // ends at byte 512,008, eight bytes into block 250, so the first entry lies at block 251.
    std::uint64_t block = (dirEnd + 2047) / 2048;
    GeneratedArchive g;
    g.entries = entries;
    for (std::size_t i = 0; i < entries; ++i) {
        bytes[i] = entryBytes != 0 ? entryBytes : entrySize(state);
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].offset = static_cast<std::uint32_t>(block);
        // Rounded up to whole blocks: 2,049 bytes take 2.
        records[i].size = static_cast<std::uint32_t>((bytes[i] + 2047) / 2048);
        const std::string name = "entry" + std::to_string(i) + ".dff";
        std::memcpy(records[i].name, name.data(), std::min(name.size(), sizeof records[i].name));
        block += records[i].size;
        if (next(state) % 20 == 0) { // a hole, of one block between entries of one size
            const std::uint64_t hole = 1 + next(state) % 64;
            block += entryBytes != 0 ? 1 : hole;
        }
        g.largestEntry = std::max<std::uint64_t>(g.largestEntry, records[i].size * 2048ull);
    }
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    const std::uint32_t header[2] = {engine::kMagicVer2, static_cast<std::uint32_t>(entries)};
    bool ok = ::pwrite(fd, header, 8, 0) == 8;
    const std::size_t dirBytes = entries * sizeof(engine::Record);
    ok = ok && ::pwrite(fd, records.data(), dirBytes, 8) == static_cast<ssize_t>(dirBytes);
    std::vector<unsigned char> noise(std::max<std::size_t>(2u << 20, g.largestEntry));
    for (auto& c : noise)
        c = static_cast<unsigned char>(next(state));
    // Holes hold zeros written to the disk, as in an archive that a tool has written: a sparse
    // file would make copying and freeing it cheaper than they are for a real archive.
    const std::vector<unsigned char> zeros(64 * 2048);
    // End of what has been written so far. The gap before an entry is the rest of the directory's
    // last block or a hole of at most 64 blocks, so the zeros buffer covers it in one write.
    std::uint64_t end = dirEnd;
    for (std::size_t i = 0; i < entries && ok; ++i) {
        const std::uint64_t start = std::uint64_t{records[i].offset} * 2048;
        if (start > end)
            ok = ::pwrite(fd, zeros.data(), start - end, static_cast<off_t>(end)) ==
                 static_cast<ssize_t>(start - end);
        const std::size_t n = records[i].size * 2048u;
        // The buffer is shared by all entries and is at least as long as the largest; only its
        // first 16 bytes change from one to the next.
        std::memcpy(noise.data(), records[i].name, 16); // each entry's data differ at their start
        ok = ok && ::pwrite(fd, noise.data(), n, static_cast<off_t>(start)) ==
                       static_cast<ssize_t>(n);
        end = start + n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    // Thrown only after the descriptor is closed, so a failed write doesn't leak it.
    if (!ok) throw std::runtime_error("cannot write " + path);
    g.bytes = fs::file_size(path);
    g.records = std::move(records);
    return g;
}

// The first element names the program, which is looked up in PATH, so argv must not be empty. A
// child ended by a signal counts as a failure.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 3, 10 gives 2.5;
// an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::uint64_t peakResident() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    // Linux reports ru_maxrss in KiB.
    return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

} // namespace korvex::bench
