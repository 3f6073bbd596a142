#pragma once
// A large single-file archive generated at bench time in a temporary folder, and small helpers
// shared by the writing benchmarks (the temporary folder is test::TempDir). Nothing is downloaded;
// the folder is removed at the end.

#include "engine/layout.h"
#include "engine/record.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex::bench {

// Entry sizes between 2 KiB and 2 MiB, most of them small: 2 KiB x 1024^(u^5.5) for uniform u,
// which makes 16,000 entries about 1 GiB.
std::uint64_t entrySize(std::uint64_t& state);

struct GeneratedArchive {
    std::uint64_t bytes = 0;
    std::uint64_t largestEntry = 0;
    std::size_t entries = 0;
    std::vector<engine::Record> records; // the directory as written
};

// Writes a single-file archive of `entries` entries in slot order with a hole after about every
// twentieth, flushed to the device, so that the timed runs start from a clean page cache state.
// Entry sizes follow entrySize, or are all entryBytes when that is not 0.
GeneratedArchive generateArchive(const std::string& path, std::size_t entries, std::uint64_t seed,
                                 std::uint64_t entryBytes = 0);

// Runs a program with an argument vector (no shell) and waits for it; true when it exited 0.
bool run(const std::vector<std::string>& argv);

double seconds(std::chrono::steady_clock::duration d);
double median(std::vector<double> v);
// Peak resident memory of this process so far, in bytes.
std::uint64_t peakResident();

} // namespace korvex::bench
