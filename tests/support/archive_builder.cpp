/*
 * Builds archive images in memory and writes them out, as one file with the directory in front or
 * as a data file with a separate directory file. The adding calls only collect records and
 * positioned byte pieces; nothing reaches the disk until a write call lays the pieces over a
 * zero-filled buffer. Those write calls are const, so one builder can produce both layouts from
 * the same state. The free functions supply repeatable data, block padding and whole-file input
 * and output, throwing when a read or write fails.
 */
#include "tests/support/archive_builder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace korvex::test {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::uint64_t fileLength(const std::string& path) { return fs::file_size(utf8Path(path)); }

bool makeSparseFile(const std::string& path, std::uint64_t length) {
    writeFile(path, "");
    std::error_code ec;
    fs::resize_file(utf8Path(path), length, ec);
    if (!ec) return true;
    // MinGW's resize_file takes a 32-bit length; one byte written at the end makes the same file
    // (sparse where the file system underneath is, as under Wine).
    if (length == 0) return false;
    // Opening for both input and output keeps the existing file and lets the seek go past its end;
    // output alone would truncate it.
    std::fstream f(utf8Path(path), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(length - 1));
    f.put('\0');
    f.flush();
    return static_cast<bool>(f) && fs::file_size(utf8Path(path), ec) == length;
}

bool readOnlyHolds(const std::string& path) {
    // The file must already exist, because append mode creates a missing one.
    const std::ofstream probe(utf8Path(path), std::ios::binary | std::ios::app); // changes nothing
    return !probe;
}

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::minstd_rand rng(seed * 7919u + 1u);
    // Values run from 1 to 255, so a pattern byte can't be mistaken for zero padding.
    for (auto& c : s) c = static_cast<char>(1 + rng() % 255); // never zero
    return s;
}

std::string padded(std::string data) {
    // Rounds up to whole blocks: 2049 bytes become 4096, 2048 stay as they are, and empty data
    // stays empty.
    data.resize((data.size() + 2047) / 2048 * 2048, '\0');
    return data;
}

engine::Record record(std::uint32_t offset, std::uint32_t size, std::string_view nameBytes) {
    engine::Record r{};
    r.offset = offset;
    r.size = size;
    // A longer name is cut at kNameSize; a shorter one keeps the zeros from the initialised record
    // behind it.
    std::memcpy(r.name, nameBytes.data(), std::min(nameBytes.size(), engine::kNameSize));
    return r;
}

ArchiveBuilder& ArchiveBuilder::add(std::string_view name, std::string_view data,
                                    std::optional<std::uint32_t> block,
                                    std::optional<std::uint32_t> blocks) {
    const auto need = static_cast<std::uint32_t>((data.size() + 2047) / 2048);
    std::uint32_t at = block.value_or(nextBlock_);
    // The lowest automatic block is 1 + 8200 / 2048 = 5, byte 10240. An explicit block skips this
    // limit.
    if (!block) {
        // keep clear of a single-file directory of up to a few hundred records
        at = std::max<std::uint32_t>(at, 1 + static_cast<std::uint32_t>((8 + 32 * 256) / 2048));
    }
    records_.push_back(record(at, blocks.value_or(need), name));
    std::string padded(data);
    padded.resize(static_cast<std::size_t>(need) * 2048, '\0');
    data_.emplace_back(static_cast<std::uint64_t>(at) * 2048, padded);
    // Taking the maximum keeps an entry placed lower down from pulling later automatic ones back
    // over existing data. 3000 bytes at block 10 need two blocks, so the next is at least 12.
    nextBlock_ = std::max(nextBlock_, at + need);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::addRecord(std::uint32_t offset, std::uint32_t size,
                                          std::string_view nameBytes) {
    records_.push_back(record(offset, size, nameBytes));
    return *this;
}

ArchiveBuilder& ArchiveBuilder::raw(std::uint64_t position, std::string_view bytes) {
    data_.emplace_back(position, std::string(bytes));
    return *this;
}

ArchiveBuilder& ArchiveBuilder::count(std::uint32_t value) {
    count_ = value;
    return *this;
}

std::string ArchiveBuilder::dataFile(std::uint64_t firstByte) const {
    std::uint64_t end = firstByte;
    for (const auto& [pos, bytes] : data_) end = std::max<std::uint64_t>(end, pos + bytes.size());
    std::string file(static_cast<std::size_t>(end), '\0');
    // Pieces are copied in the order they were added, so a later one wins where they overlap.
    for (const auto& [pos, bytes] : data_)
        std::memcpy(file.data() + pos, bytes.data(), bytes.size());
    return file;
}

void ArchiveBuilder::writeSingleFile(const std::string& imgPath) const {
    const std::uint64_t dirEnd = 8 + 32 * records_.size();
    std::string file = dataFile(dirEnd);
    const std::uint32_t n = count_.value_or(static_cast<std::uint32_t>(records_.size()));
    std::memcpy(file.data(), "VER2", 4);
    std::memcpy(file.data() + 4, &n, 4);
    // The directory goes in after the data, so it overwrites any piece placed below dirEnd.
    if (!records_.empty()) std::memcpy(file.data() + 8, records_.data(), 32 * records_.size());
    writeFile(imgPath, file);
}

void ArchiveBuilder::writePair(const std::string& imgPath, const std::string& dirPath) const {
    // The data file has no header here, so data may start at byte 0 and a count override has no
    // effect.
    writeFile(imgPath, dataFile(0));
    std::string dir(32 * records_.size(), '\0');
    if (!records_.empty()) std::memcpy(dir.data(), records_.data(), dir.size());
    writeFile(dirPath, dir);
}

void ArchiveBuilder::write(const std::string& imgPath, bool pair) const {
    if (pair)
        writePair(imgPath, imgPath.substr(0, imgPath.size() - 4) + ".dir");
    else
        writeSingleFile(imgPath);
}

} // namespace korvex::test
