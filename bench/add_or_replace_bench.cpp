// 1,000 addOrReplace calls into a generated archive of 16,000 entries and about 1 GiB, reuseGaps
// on: additions (which grow the single-file directory and so move the lowest entries now and
// then) alternating with replacements by larger files (relocations). Per-call cost, and the cost
// of the free-space search alone on the same directory, kept order against a fresh sort per call.
//
//   bench_add_or_replace [entries] [calls]

#include "bench/bench_archive.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "tests/support/archive_test_access.h"
#include "tests/support/reference_first_fit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

using namespace korvex;
using engine::Archive;
using engine::Record;
using Clock = std::chrono::steady_clock;
using Door = engine::ArchiveTestAccess;

namespace {


} // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16000;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 1000;

    test::TempDir tmp("korvex-bench");
    const std::string img = tmp.file("gta3.img");
    std::printf("generating %zu entries...\n", entries);
    const auto g = bench::generateArchive(img, entries, 42);
    std::printf("archive: %zu entries, %.1f MiB\n", g.entries, static_cast<double>(g.bytes) / 1048576.0);

    // Files to write, sized like the entries.
    std::uint64_t state = 7;
    std::vector<std::pair<std::string, std::uint64_t>> pool;
    for (unsigned i = 0; i < 64; ++i) {
        const std::uint64_t n = bench::entrySize(state) + i;
        const std::string path = tmp.file("file" + std::to_string(i) + ".dff");
        std::ofstream(path, std::ios::binary) << std::string(n, static_cast<char>('a' + i % 26));
        pool.emplace_back(path, n);
    }

    Archive f;
    if (!f.open(img, true)) return 1;
    std::mt19937 rng(11);
    std::vector<double> addTimes, relocationTimes;
    std::size_t inPlace = 0;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        std::string name;
        const std::pair<std::string, std::uint64_t>* file = nullptr;
        bool relocation = false;
        if (i % 2 == 0) {
            name = "added" + std::to_string(i) + ".dff";
            file = &pool[rng() % pool.size()];
        } else {
            // an original entry and a file larger than it
            for (int attempt = 0; attempt < 50 && !relocation; ++attempt) {
                const auto slot = static_cast<std::uint32_t>(rng() % entries);
                const auto& candidate = pool[rng() % pool.size()];
                if (candidate.second > std::uint64_t{f.records()[slot].size} * 2048) {
                    name = engine::recordName(f.records()[slot]);
                    file = &candidate;
                    relocation = true;
                }
            }
            if (!relocation) {
                ++inPlace;
                name = engine::recordName(f.records()[rng() % entries]);
                file = &pool[0];
            }
        }
        const auto t0 = Clock::now();
        if (!f.addOrReplace(name, file->first)) {
            std::fprintf(stderr, "addOrReplace failed: %s %s\n", f.error().path.c_str(),
                         platform::lastErrorText().c_str());
            return 1;
        }
        (relocation ? relocationTimes : addTimes)
            .push_back(bench::seconds(Clock::now() - t0) * 1e6);
    }
    const double total = bench::seconds(Clock::now() - start);
    std::vector<double> all = addTimes;
    all.insert(all.end(), relocationTimes.begin(), relocationTimes.end());
    std::printf("%d calls in %.3f s: %.0f us per call on average, median %.0f us; additions median "
                "%.0f us, "
                "relocations median %.0f us (%zu replaced in place instead)\n",
                calls, total, total * 1e6 / calls, bench::median(all), bench::median(addTimes),
                bench::median(relocationTimes), inPlace);
    std::printf("directory now %zu entries, reserved slots %d\n", f.records().size(),
                Door::reservedSlots(f));

    // The search alone on that directory: each step changes one record as a call does (a move
    // or an addition), then asks for a place. Only the question is timed: the kept order takes
    // in each change as it is made, which the calls above pay for.
    Archive probe;
    Door::setDirectory(probe, Door::magic(f), Door::reservedSlots(f), f.records());
    std::vector<double> kept, sorting;
    std::uint64_t check = 0;
    for (int i = 0; i < calls; ++i) {
        if (i % 2) {
            const std::size_t slot = rng() % probe.records().size();
            Record moved = probe.records()[slot];
            moved.offset = static_cast<std::uint32_t>(Door::furthestEnd(probe));
            Door::setRecord(probe, slot, moved);
        } else {
            Door::setRecord(probe, probe.records().size(),
                            probe.records()[rng() % probe.records().size()]);
        }
        const std::uint64_t bytes = pool[rng() % pool.size()].second;
        auto t0 = Clock::now();
        const std::uint64_t a = Door::findGap(probe, bytes, Door::directoryEnd(probe));
        kept.push_back(bench::seconds(Clock::now() - t0) * 1e6);
        if (i % 10 == 0) {
            t0 = Clock::now();
            const std::uint64_t b =
                test::referenceFindGap(probe.records(), bytes, Door::directoryEnd(probe));
            sorting.push_back(bench::seconds(Clock::now() - t0) * 1e6);
            if (a != b) {
                std::fprintf(stderr, "different places: %llu and %llu\n",
                             static_cast<unsigned long long>(a),
                             static_cast<unsigned long long>(b));
                return 1;
            }
        }
        check += a;
    }
    const double perCall = bench::median(all);
    std::printf(
        "free-space search per call: kept order %.1f us (%.1f%% of a call), copy and sort %.0f us "
        "(%.0f%% of a call); same places (checksum %llu)\n",
        bench::median(kept), 100 * bench::median(kept) / perCall, bench::median(sorting),
        100 * bench::median(sorting) / perCall, static_cast<unsigned long long>(check));
    f.close();
    Archive again;
    if (!again.open(img, false) || again.records().size() != f.records().size()) {
        std::fprintf(stderr, "the archive does not reopen as written\n");
        return 1;
    }
    return 0;
}
