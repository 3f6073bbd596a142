// Builds the fixtures of bench/cli_bench.sh in a folder:
//   big.img     the writing benchmarks' single-file archive of COUNT entries, holes between some
//   names.txt   the entry names, one a line
//   files/      every entry as the file extraction writes (its whole blocks), for tar
//               (left out with --no-files)
//   replace/    REPLACE files bearing names of entries, with fresh data and sizes
// Sizes run from 2 KiB to 2 MiB, most of them small, about 64 KiB on average, as in a
// San Andreas gta3.img; with --entry-bytes every entry has that size.
//
// Usage: bench_make_archive [--entry-bytes N] [--no-files] FOLDER [COUNT] [REPLACE]

#include "bench/bench_archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void fill(std::vector<unsigned char>& buffer, std::size_t bytes, std::uint64_t seed) {
    buffer.resize(bytes);
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        std::memcpy(buffer.data() + i, &s, 8);
    }
    for (; i < bytes; ++i)
        buffer[i] = static_cast<unsigned char>(i);
}

bool writeFile(const std::string& path, const unsigned char* data, std::size_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    return std::fclose(f) == 0 && ok;
}

[[noreturn]] void die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

std::string nameOf(const korvex::engine::Record& record) {
    return std::string(record.name, strnlen(record.name, sizeof record.name));
}

} // namespace

int main(int argc, char** argv) {
    using namespace korvex;
    std::uint64_t entryBytes = 0;
    bool withFiles = true;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--entry-bytes" && i + 1 < argc)
            entryBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--no-files")
            withFiles = false;
        else
            args.push_back(a);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: %s [--entry-bytes N] [--no-files] FOLDER [COUNT] [REPLACE]\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = args[0];
    const auto count =
        args.size() > 1 ? static_cast<std::uint32_t>(std::atol(args[1].c_str())) : 16000;
    const std::uint32_t replaceCount =
        args.size() > 2 ? static_cast<std::uint32_t>(std::atol(args[2].c_str())) : 1000;
    if (withFiles) ::mkdir((folder + "/files").c_str(), 0755);
    ::mkdir((folder + "/replace").c_str(), 0755);

    bench::GeneratedArchive g;
    try {
        g = bench::generateArchive(folder + "/big.img", count, 20040101, entryBytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const int img = ::open((folder + "/big.img").c_str(), O_RDONLY | O_CLOEXEC);
    if (img < 0) die("big.img");
    std::FILE* names = std::fopen((folder + "/names.txt").c_str(), "w");
    if (!names) die("names.txt");
    std::vector<unsigned char> data;
    std::uint64_t total = 0;
    for (const engine::Record& record : g.records) {
        const std::size_t bytes = static_cast<std::size_t>(record.size) * engine::kBlockSize;
        const std::string name = nameOf(record);
        if (withFiles) {
            data.resize(bytes);
            if (::pread(img, data.data(), bytes,
                        static_cast<off_t>(record.offset) * engine::kBlockSize) !=
                static_cast<ssize_t>(bytes))
                die("big.img");
            if (!writeFile(folder + "/files/" + name, data.data(), bytes)) die(name);
        }
        std::fprintf(names, "%s\n", name.c_str());
        total += bytes;
    }
    if (::close(img) != 0 || std::fclose(names) != 0) die("close");

    // Replacements: distinct existing names, fresh data, sizes from the same spread, so that
    // some fit in place and others move.
    std::mt19937_64 rng(20040101);
    std::uint64_t sizes = 20040101;
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::uint64_t replaced = 0;
    for (std::uint32_t k = 0; k < replaceCount && k < count; ++k) {
        const std::string name = nameOf(g.records[order[k]]);
        const auto bytes = static_cast<std::size_t>(bench::entrySize(sizes));
        fill(data, bytes, 1000000 + k);
        if (!writeFile(folder + "/replace/" + name, data.data(), bytes)) die(name);
        replaced += bytes;
    }
    std::printf("%u entries, %.1f MiB of data, archive %.1f MiB; %u replacements, %.1f MiB\n",
                count, static_cast<double>(total) / (1 << 20),
                static_cast<double>(g.bytes) / (1 << 20), replaceCount,
                static_cast<double>(replaced) / (1 << 20));
    return 0;
}
