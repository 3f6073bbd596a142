// A single-file archive of COUNT entries of one block each, with a hole after about every
// twentieth, whose data file is sparse: the records are real, the data blocks read as zeros and
// cost no disk. For timing the commands that work on the directory (list, check, delete).
//
// Usage: bench_make_directory FILE COUNT

#include "engine/layout.h"
#include "engine/record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    using namespace korvex::engine;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE COUNT\n", argv[0]);
        return 2;
    }
    const auto count = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::vector<Record> records(count);
    std::uint64_t block = (8 + 32ull * count + 2047) / 2048;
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
    const int fd = ::open(argv[1], O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::uint32_t header[2] = {kMagicVer2, count};
    const auto bytes = static_cast<ssize_t>(records.size() * sizeof(Record));
    const bool ok = ::pwrite(fd, header, 8, 0) == 8 &&
                    ::pwrite(fd, records.data(), static_cast<size_t>(bytes), 8) == bytes &&
                    ::ftruncate(fd, static_cast<off_t>(block * 2048)) == 0;
    if (!ok || ::close(fd) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
