// An archive of COUNT entries of one block each, with a hole after about every twentieth, whose
// data file is sparse: the records are real, the data blocks read as zeros and cost no disk. For
// timing the commands that work on the directory (list, check, info, rename, delete).
// With --pair, a pair archive: FILE holds the data alone and the records go into its .dir.
//
// Usage: bench_make_directory [--pair] FILE COUNT

#include "engine/layout.h"
#include "engine/record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The single file's header: "VER2" and the count.
constexpr std::uint64_t kHeaderBytes = 8;

bool writeFile(const std::string& path, const void* head, std::size_t headBytes, const void* body,
               std::size_t bodyBytes, std::uint64_t length) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    const auto wrote = [](ssize_t n, std::size_t want) { return n >= 0 && static_cast<std::size_t>(n) == want; };
    const bool ok = wrote(::pwrite(fd, head, headBytes, 0), headBytes) &&
                    wrote(::pwrite(fd, body, bodyBytes, static_cast<off_t>(headBytes)), bodyBytes) &&
                    ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    using namespace korvex::engine;
    const bool pair = argc > 1 && std::strcmp(argv[1], "--pair") == 0;
    if (argc < 3 + pair) {
        std::fprintf(stderr, "usage: %s [--pair] FILE COUNT\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1 + pair];
    const auto count = static_cast<std::uint32_t>(std::strtoul(argv[2 + pair], nullptr, 10));
    std::vector<Record> records(count);
    // The data begin after the header and records in the single-file layout, at block 0 in a pair.
    std::uint64_t block = pair ? 0 : (kHeaderBytes + 32ull * count + 2047) / 2048;
    std::uint64_t state = 20040101;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].offset = static_cast<std::uint32_t>(block);
        records[i].size = 1;
        const std::string name = "entry" + std::to_string(i) + ".dff";
        std::memcpy(records[i].name, name.data(), name.size());
        block += 1;
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        if ((state >> 33) % 20 == 0) block += 1 + (state >> 40) % 8;
    }
    const std::size_t bytes = records.size() * sizeof(Record);
    const std::uint32_t header[2] = {kMagicVer2, count};
    const bool ok = pair ? writeFile(directoryPathFor(path), nullptr, 0, records.data(), bytes, bytes) &&
                               writeFile(path, nullptr, 0, nullptr, 0, block * 2048)
                         : writeFile(path, header, sizeof header, records.data(), bytes, block * 2048);
    if (!ok) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
