// Opening and indexing a San Andreas-sized directory (16,000 records), and finding every name,
// against reading the same 512 KiB directory into memory.
//   bench_open [ITERATIONS]

#include "engine/archive.h"
#include "engine/names.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace korvex::engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kRecords = 16000;

// Takes the vector by value, so sorting leaves the caller's samples alone. It must hold at least
// one sample; with an even count the upper of the two middle values is returned, index 150 of 300.
double medianMicros(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each call is timed on its own, and whatever f creates is also destroyed inside the sample, so an
// Archive local to f adds its teardown to the time.
template <typename F>
double timeMedian(int iterations, F&& f) {
    std::vector<double> samples;
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = Clock::now();
        f();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return medianMicros(samples);
}

// Names as games spell them: mixed case, varied lengths, shared prefixes.
std::string entryName(std::uint32_t i) {
    static const char* stems[] = {"LODcar", "hotdog_", "Vegas_Tex", "wheel", "gta_tree", "SW_road"};
    static const char* exts[] = {".dff", ".txd", ".col", ".ifp", ".ipl"};
    // The factor and the prime modulus give every i below kRecords a different number, and the
    // product stays within 32 bits. For i = 127, 1005713 wraps to 5710, giving "hotdog_5710.col".
    return std::string(stems[i % 6]) + std::to_string(i * 7919u % 1000003u) + exts[i % 5];
}

} // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 300;
    // A writable array, because mkdtemp replaces the X's in place.
    char dirTemplate[] = "/tmp/korvex-bench-XXXXXX";
    if (!::mkdtemp(dirTemplate)) return 1;
    // With the variable set, the archive goes to a fixed path whose folder must already exist.
    const std::string path = std::getenv("KORVEX_BENCH_KEEP") ? std::string("/tmp/kb/gta3.img") : std::string(dirTemplate) + "/gta3.img";

    std::vector<Record> records(kRecords);
    std::vector<std::string> names;
    // Rounds the header and records up to whole blocks: 512008 bytes take 251, so the first entry
    // starts at block 251.
    std::uint32_t block = (8 + 32 * kRecords + 2047) / 2048;
    for (std::uint32_t i = 0; i < kRecords; ++i) {
        records[i] = Record{};
        records[i].offset = block;
        records[i].size = 1 + i % 40;
        block += records[i].size;
        names.push_back(entryName(i));
        storeName(records[i], names.back());
    }
    {
        // Only the header and records are written, so the entries' offsets point past the end of
        // the file.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const std::uint32_t count = kRecords;
        std::fwrite("VER2", 1, 4, f);
        std::fwrite(&count, 4, 1, f);
        std::fwrite(records.data(), sizeof(Record), records.size(), f);
        std::fclose(f);
    }

    const std::size_t dirBytes = kRecords * sizeof(Record);
    // The baseline opens the file anew each time, as the archive timings do, and reads from offset
    // 8 to skip the header.
    const double readUs = timeMedian(iterations, [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::unique_ptr<char[]> buf(new char[dirBytes]);
        if (::pread(fd, buf.get(), dirBytes, 8) != static_cast<ssize_t>(dirBytes)) std::abort();
        ::close(fd);
    });

    std::size_t memory = 0;
    const double openUs = timeMedian(iterations, [&] {
        Archive archive;
        if (!archive.open(path, false)) std::abort();
        memory = archive.records().capacity() * sizeof(Record);
    });

    // One lookup is enough to include the cost of filling the index.
    const double indexedUs = timeMedian(iterations, [&] {
        Archive archive;
        if (!archive.open(path, false) || !archive.find(names[0])) std::abort();
    });

    // Kept open across the samples below, so only the first pass can pay for the index and the
    // median reflects plain lookups.
    Archive archive;
    archive.open(path, false);
    std::size_t found = 0;
    const double findUs = timeMedian(iterations, [&] {
        found = 0;
        for (const auto& n : names) found += archive.find(n).has_value();
    });
    if (found != kRecords) std::fprintf(stderr, "warning: found %zu of %u\n", found, kRecords);

    std::printf("records                 %u (directory %zu KiB)\n", kRecords, dirBytes / 1024);
    std::printf("read directory (median) %8.1f us\n", readUs);
    std::printf("open (median)           %8.1f us  = %.2fx reading the directory\n", openUs,
                openUs / readUs);
    std::printf("open + index (median)   %8.1f us  = %.2fx (the index fills at the first lookup)\n",
                indexedUs, indexedUs / readUs);
    std::printf("find every name         %8.1f us  = %.1f ns per lookup\n", findUs,
                findUs * 1000.0 / kRecords);
    std::printf("directory in memory     %zu KiB\n", memory / 1024);

    // The file has to go first, since rmdir removes only an empty folder.
    if (!std::getenv("KORVEX_BENCH_KEEP")) ::unlink(path.c_str());
    ::rmdir(dirTemplate);
    return 0;
}
