#pragma once
// Builds archive fixtures of both layouts byte by byte, and the small file helpers around them.

#include "engine/record.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);
std::uint64_t fileLength(const std::string& path);
// Whether the system refuses to open the file for writing (it was made read-only, and no root
// privilege overrides that).
bool readOnlyHolds(const std::string& path);
// Creates the file with this length and no data written, where the file system keeps such files
// sparse; false where it cannot hold the length.
bool makeSparseFile(const std::string& path, std::uint64_t length);

// The code for a path through a folder that does not exist, as each system reports it.
#ifdef _WIN32
inline constexpr std::uint32_t kNoSuchFolderError = 3; // ERROR_PATH_NOT_FOUND
#else
inline constexpr std::uint32_t kNoSuchFolderError = 2; // ENOENT
#endif
// n bytes of a repeatable pattern that differs with the seed, so misplaced data shows.
std::string pattern(std::size_t n, unsigned seed);
// The data padded with zeros to whole 2048-byte blocks, as an entry holds them in the archive.
std::string padded(std::string data);

engine::Record record(std::uint32_t offset, std::uint32_t size, std::string_view nameBytes);

class ArchiveBuilder {
public:
    // A record with data: placed at `block` (or, without one, right after the last data so far,
    // but never inside the directory area). The data are padded with zeros to whole blocks;
    // `blocks` overrides the recorded size.
    ArchiveBuilder& add(std::string_view name, std::string_view data,
                        std::optional<std::uint32_t> block = std::nullopt,
                        std::optional<std::uint32_t> blocks = std::nullopt);
    // A record only; no data are written for it.
    ArchiveBuilder& addRecord(std::uint32_t offset, std::uint32_t size, std::string_view nameBytes);
    // Bytes written at a byte position of the data file, whatever the records say.
    ArchiveBuilder& raw(std::uint64_t position, std::string_view bytes);
    // The count written into the single-file header instead of the number of records.
    ArchiveBuilder& count(std::uint32_t value);

    void writeSingleFile(const std::string& imgPath) const;
    void writePair(const std::string& imgPath, const std::string& dirPath) const;
    // Either layout at imgPath (NAME.img): a pair's directory file is NAME.dir beside it.
    void write(const std::string& imgPath, bool pair) const;

    const std::vector<engine::Record>& records() const { return records_; }

private:
    std::string dataFile(std::uint64_t firstByte) const;
    std::uint32_t nextBlock_ = 0;
    std::vector<engine::Record> records_;
    std::vector<std::pair<std::uint64_t, std::string>> data_;
    std::optional<std::uint32_t> count_;
};

} // namespace korvex::test
