// What the rollback journal costs the engine's commands, each run with the journal and without
// (Archive::setJournaled), from the same fresh archive every time, median of the runs; the
// journal's size and the flushes it made (files and folders) are printed with each.
//   replace 1,000   1,000 files of 4 KiB put over the 1,000 entries of an archive, in place
//   add 1,000       the same files added to it under new names
//   delete 1,000    1,000 entries spread over a directory of 1,000,000 (empty entries: 32 MiB),
//                   in a single file and in a pair's .dir
//   in place 16 MiB an entry of 16 MiB rewritten in place (its old bytes copied first)
//
//   bench_journal_commands [runs]

#include "bench/bench_archive.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace korvex;
using Clock = std::chrono::steady_clock;

namespace {

struct Case {
    const char* name;
    std::function<bool(const std::string& img)> make;        // the archive, fresh
    std::function<bool(engine::Archive& archive)> command;   // the command's operations
};

std::string name(const char* prefix, std::size_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%07zu.dff", prefix, i);
    return b;
}

bool writeBig(const std::string& path, std::size_t records) {
    // The header and the records of empty entries past the directory, in one write.
    std::vector<engine::Record> r(records);
    const auto past = static_cast<std::uint32_t>(engine::blocksFor(8 + 32 * records));
    for (std::size_t i = 0; i < records; ++i) {
        r[i].offset = past;
        r[i].size = 0;
        engine::storeName(r[i], name("e", i));
    }
    platform::BinaryFile f;
    const std::uint32_t header[2] = {engine::kMagicVer2, static_cast<std::uint32_t>(records)};
    return f.open(path, platform::BinaryFile::Mode::CreateWrite) && f.write(header, 8) &&
           f.write(r.data(), r.size() * sizeof(engine::Record)) && f.sync() && f.close();
}

// The same entries as a pair: the records alone in NAME.dir, an empty data file at path.
bool writeBigPair(const std::string& path, std::size_t records) {
    std::vector<engine::Record> r(records);
    for (std::size_t i = 0; i < records; ++i) engine::storeName(r[i], name("e", i));
    const std::string dir = path.substr(0, path.size() - 4) + ".dir";
    platform::BinaryFile d, img;
    return d.open(dir, platform::BinaryFile::Mode::CreateWrite) &&
           d.write(r.data(), r.size() * sizeof(engine::Record)) && d.sync() && d.close() &&
           img.open(path, platform::BinaryFile::Mode::CreateWrite) && img.sync() && img.close();
}

// 1,000 slots spread evenly over 1,000,000.
bool deleteSpread(engine::Archive& a) {
    std::vector<std::uint32_t> slots;
    for (std::uint32_t i = 0; i < 1000; ++i) slots.push_back(i * 1000 + 500);
    return a.deleteEntries(slots);
}

// As the replace command does it: the batch's old bytes journalled ahead, then each file.
bool replaceAll(engine::Archive& a, const std::vector<std::string>& files) {
    std::vector<std::pair<std::string, std::string>> planned;
    for (const std::string& f : files) planned.emplace_back(std::string(platform::fileNamePart(f)), f);
    a.journalAhead(planned);
    for (const auto& [entry, path] : planned)
        if (!a.addOrReplace(entry, path)) return false;
    return true;
}

struct Result {
    double seconds = 0;
    std::uint64_t journalBytes = 0;
    unsigned flushes = 0;
};

bool runOnce(const std::string& folder, const Case& c, bool journaled, Result& out) {
    const std::string img = folder + "/a.img";
    for (const std::string& stale : {img + ".undo.1", img + ".undo.2", folder + "/a.dir"}) std::remove(stale.c_str());
    if (!c.make(img)) return false;
    engine::Archive archive;
    const auto start = Clock::now();
    if (!archive.open(img, true)) return false;
    archive.setJournaled(journaled);
    if (!c.command(archive) || !archive.flush()) return false;
    out.seconds = bench::seconds(Clock::now() - start);
    out.journalBytes = archive.lastJournalBytes();
    out.flushes = archive.lastJournalFlushes();
    archive.close();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TempDir tmp;
    const std::string folder = tmp.path();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < 1000; ++i) {
        files.push_back(folder + "/" + name("f", i));
        test::writeFile(files.back(), test::pattern(4096, static_cast<unsigned>(i)));
    }
    const std::string big = folder + "/big.dff";
    test::writeFile(big, test::pattern(16u << 20, 7));

    const std::vector<Case> cases = {
        {"replace 1,000 files in place",
         [](const std::string& img) {
             test::ArchiveBuilder b;
             for (std::size_t i = 0; i < 1000; ++i)
                 b.add(name("f", i), test::pattern(4096, static_cast<unsigned>(i + 5000)));
             b.writeSingleFile(img);
             return true;
         },
         [&files](engine::Archive& a) { return replaceAll(a, files); }},
        {"add 1,000 files",
         [](const std::string& img) {
             test::ArchiveBuilder b;
             for (std::size_t i = 0; i < 1000; ++i)
                 b.add(name("g", i), test::pattern(4096, static_cast<unsigned>(i + 5000)));
             b.writeSingleFile(img);
             return true;
         },
         [&files](engine::Archive& a) { return replaceAll(a, files); }},
        {"delete 1,000 of 1,000,000 entries", [](const std::string& img) { return writeBig(img, 1000000); },
         deleteSpread},
        {"delete 1,000 of 1,000,000 entries, pair",
         [](const std::string& img) { return writeBigPair(img, 1000000); }, deleteSpread},
        {"rewrite a 16 MiB entry in place",
         [](const std::string& img) {
             test::ArchiveBuilder().add("big.dff", test::pattern(16u << 20, 8)).writeSingleFile(img);
             return true;
         },
         [&big](engine::Archive& a) { return replaceAll(a, {big}); }},
    };

    std::printf("%-40s %12s %12s %7s %14s %8s\n", "case", "without (s)", "journal (s)", "ratio",
                "journal bytes", "flushes");
    for (const Case& c : cases) {
        std::vector<double> plain, journaled;
        Result r;
        for (int i = 0; i < runs; ++i) {
            if (!runOnce(folder, c, false, r)) return 1;
            plain.push_back(r.seconds);
            if (!runOnce(folder, c, true, r)) return 1;
            journaled.push_back(r.seconds);
        }
        const double p = bench::median(plain), j = bench::median(journaled);
        std::printf("%-40s %12.4f %12.4f %7.2f %14llu %8u\n", c.name, p, j, j / p,
                    static_cast<unsigned long long>(r.journalBytes), r.flushes);
    }
    return 0;
}
