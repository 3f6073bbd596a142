// Builds the fixtures of bench/cli_bench.sh in a folder:
//   big.img     a single-file archive of COUNT entries with small holes between them
//   names.txt   the entry names, one a line
//   files/      every entry as the file extraction writes (its whole blocks), for tar
//   replace/    REPLACE files bearing names of entries, with fresh data and sizes
// Sizes run from 2 KiB to 2 MiB, most of them small, about 64 KiB on average, as in a
// San Andreas gta3.img.
//
// Usage: bench_make_archive FOLDER [COUNT] [REPLACE]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::uint32_t kBlock = 2048;

struct Record {
    std::uint32_t offset;
    std::uint32_t size;
    char name[24];
};
static_assert(sizeof(Record) == 32);

// Blocks of one entry: 1 to 1024, skewed towards small ones (mean about 32).
std::uint32_t entryBlocks(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double x = u(rng);
    double p = 1.0;
    for (int i = 0; i < 31; ++i) p *= x;
    return 1 + static_cast<std::uint32_t>(1023.0 * p);
}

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
    for (; i < bytes; ++i) buffer[i] = static_cast<unsigned char>(i);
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [COUNT] [REPLACE]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint32_t count = argc > 2 ? static_cast<std::uint32_t>(std::atol(argv[2])) : 16000;
    const std::uint32_t replaceCount = argc > 3 ? static_cast<std::uint32_t>(std::atol(argv[3])) : 1000;
    ::mkdir((folder + "/files").c_str(), 0755);
    ::mkdir((folder + "/replace").c_str(), 0755);

    static const char* const kTypes[] = {".dff", ".txd", ".col", ".ifp", ".ipl", ".dat"};
    std::mt19937_64 rng(20040101);
    std::vector<Record> records(count);
    const std::uint64_t dirEnd = 8 + 32ull * count;
    std::uint32_t next = static_cast<std::uint32_t>((dirEnd + kBlock - 1) / kBlock);
    for (std::uint32_t i = 0; i < count; ++i) {
        Record& r = records[i];
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.name, sizeof r.name, "e%05u%s", i, kTypes[i % 6]);
        r.size = entryBlocks(rng);
        if (rng() % 8 == 0) next += 1 + static_cast<std::uint32_t>(rng() % 4); // a hole
        r.offset = next;
        next += r.size;
    }

    std::FILE* img = std::fopen((folder + "/big.img").c_str(), "wb");
    if (!img) die("big.img");
    const std::uint32_t header[2] = {0x32524556u, count};
    std::fwrite(header, 4, 2, img);
    std::fwrite(records.data(), sizeof(Record), records.size(), img);
    std::FILE* names = std::fopen((folder + "/names.txt").c_str(), "w");
    if (!names) die("names.txt");

    std::vector<unsigned char> data;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Record& r = records[i];
        const std::size_t bytes = static_cast<std::size_t>(r.size) * kBlock;
        fill(data, bytes, i + 1);
        // The last block is only partly used, as in a real archive.
        const std::size_t used = bytes - static_cast<std::size_t>(rng() % kBlock);
        std::memset(data.data() + used, 0, bytes - used);
        if (std::fseek(img, static_cast<long>(static_cast<std::uint64_t>(r.offset) * kBlock), SEEK_SET) != 0 ||
            std::fwrite(data.data(), 1, bytes, img) != bytes)
            die("big.img");
        if (!writeFile(folder + "/files/" + r.name, data.data(), bytes)) die(r.name);
        std::fprintf(names, "%s\n", r.name);
        total += bytes;
    }
    if (std::fclose(img) != 0 || std::fclose(names) != 0) die("close");

    // Replacements: distinct existing names, fresh data, sizes from the same spread, so that
    // some fit in place and others move.
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::uint64_t replaced = 0;
    for (std::uint32_t k = 0; k < replaceCount && k < count; ++k) {
        const Record& r = records[order[k]];
        const std::size_t bytes = static_cast<std::size_t>(entryBlocks(rng)) * kBlock - rng() % kBlock;
        fill(data, bytes, 1000000 + k);
        if (!writeFile(folder + "/replace/" + r.name, data.data(), bytes)) die(r.name);
        replaced += bytes;
    }
    std::printf("%u entries, %.1f MiB of data, archive %.1f MiB; %u replacements, %.1f MiB\n", count,
                static_cast<double>(total) / (1 << 20),
                static_cast<double>(static_cast<std::uint64_t>(next) * kBlock) / (1 << 20),
                replaceCount, static_cast<double>(replaced) / (1 << 20));
    return 0;
}
