// What the rollback journal adds to a command's writing, against the same writes without it, best
// of five runs each, with every flush a command makes. The archive is a plain file here (the
// journal does not look into it):
//   records   1,000 records of 32 bytes spread over a directory of a million, overwritten (what a
//             replace of 1,000 files writes over, besides the data it appends)
//   in place  a 16 MiB entry rewritten in place (its old bytes copied first)
//   close-up  the records after a delete's first removed slot in a million, 32 MiB, rewritten
//             (a delete of 1,000 spread entries)
// Each case: the command's writes and its flush alone; then the same with the journal (begin,
// the old bytes saved and flushed, the writes, the flush, the seal). The journal's size and the
// flushes of each are printed.
//
//   bench_journal [runs]

#include "bench/bench_archive.h"
#include "engine/journal.h"
#include "platform/error.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace korvex;
using Clock = std::chrono::steady_clock;
using platform::BinaryFile;

namespace {

struct Write {
    std::uint64_t offset;
    std::string bytes;
};

struct Case {
    const char* name;
    std::uint64_t fileBytes;
    std::uint64_t directoryBytes; // checksummed before and after, as the command's state
    std::vector<Write> writes;
};

bool makeFile(const std::string& path, std::uint64_t bytes, unsigned seed) {
    BinaryFile f;
    if (!f.open(path, BinaryFile::Mode::CreateWrite)) return false;
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> chunk(1 << 17);
    for (std::uint64_t done = 0; done < bytes;) {
        for (auto& v : chunk) v = rng();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, chunk.size() * 8));
        if (!f.write(chunk.data(), n)) return false;
        done += n;
    }
    return f.sync();
}

// The writes and the flush of the command itself.
bool writeAll(const std::string& path, const Case& c, engine::JournalWriter* journal) {
    BinaryFile f;
    if (!f.open(path, BinaryFile::Mode::ReadWrite)) return false;
    if (journal != nullptr) {
        // The command knows what it will overwrite: saved first, flushed once.
        for (const Write& w : c.writes)
            if (!journal->save(engine::ArchiveFile::Data, w.offset, w.bytes.size())) return false;
        if (!journal->flush()) return false;
    }
    for (const Write& w : c.writes) {
        if (journal != nullptr && !journal->beforeWrite(engine::ArchiveFile::Data, w.offset, w.bytes.size()))
            return false;
        if (!f.seek(w.offset) || !f.write(w.bytes.data(), w.bytes.size())) return false;
    }
    return f.sync();
}

struct Result {
    double seconds = 0;
    std::uint64_t journalBytes = 0;
    unsigned flushes = 0;
};

bool runOnce(const std::string& folder, const Case& c, bool journaled, Result& out) {
    const std::string path = folder + "/a.img";
    if (!makeFile(path, c.fileBytes, 5)) return false;
    engine::ArchivePaths paths;
    paths.data = path;
    const engine::DirectoryArea area{engine::ArchiveFile::Data, 0, c.directoryBytes};
    const auto start = Clock::now();
    if (!journaled) {
        if (!writeAll(path, c, nullptr)) return false;
        out.flushes = 1;
    } else {
        engine::ArchiveIdentity identity;
        engine::ArchiveState before, after;
        BinaryFile d;
        engine::JournalWriter journal;
        if (!d.open(path, BinaryFile::Mode::Read) || !engine::identityOf(d, nullptr, identity) ||
            !engine::readArchiveState(paths, area, before) || !journal.begin(paths, identity, before, {"bench", 0, ""}) ||
            !writeAll(path, c, &journal) || !engine::readArchiveState(paths, area, after) || !journal.seal(after))
            return false;
        out.journalBytes = journal.bytes();
        out.flushes = journal.flushes() + 1;
        std::size_t removed = 0;
        engine::forgetUndo(path, identity, removed);
    }
    out.seconds = bench::seconds(Clock::now() - start);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    std::mt19937_64 rng(7);
    std::vector<Case> cases;
    {
        Case c{"1,000 records of 32 bytes", 8 + 32ull * 1000000, 8 + 32ull * 1000000, {}};
        for (int i = 0; i < 1000; ++i)
            c.writes.push_back({8 + 32 * (rng() % 1000000), std::string(32, static_cast<char>('a' + i % 26))});
        cases.push_back(std::move(c));
    }
    // In an archive of San Andreas' size: a directory of 16,000 records.
    cases.push_back(Case{"16 MiB entry in place", 48ull << 20, 8 + 32ull * 16000, {{16ull << 20, std::string(16u << 20, 'n')}}});
    {
        std::string tail(32u * 1000000, 'r');
        cases.push_back(Case{"32 MiB of records closed up", 8 + 32ull * 1000000 + (1u << 20), 8 + 32ull * 1000000,
                             {{8, std::move(tail)}}});
    }

    test::TempDir tmp("korvex-bench");
    std::printf("%-30s %12s %12s %8s %14s %8s\n", "", "plain", "journaled", "ratio", "journal bytes", "flushes");
    for (const Case& c : cases) {
        Result plain, journaled;
        double bestPlain = 1e9, bestJournaled = 1e9;
        for (int r = 0; r < runs; ++r) {
            if (!runOnce(tmp.path(), c, false, plain) || !runOnce(tmp.path(), c, true, journaled)) {
                std::fprintf(stderr, "%s: %s\n", c.name, platform::lastErrorText().c_str());
                return 1;
            }
            bestPlain = std::min(bestPlain, plain.seconds);
            bestJournaled = std::min(bestJournaled, journaled.seconds);
        }
        std::printf("%-30s %10.1f ms %10.1f ms %7.2fx %14llu %3u (+%u)\n", c.name, bestPlain * 1e3, bestJournaled * 1e3,
                    bestJournaled / bestPlain, static_cast<unsigned long long>(journaled.journalBytes), journaled.flushes,
                    journaled.flushes - plain.flushes);
    }
    return 0;
}
