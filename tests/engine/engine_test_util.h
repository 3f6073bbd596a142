#pragma once
// Small helpers shared by the engine's writing tests.

#include "engine/archive.h"
#include "engine/names.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace korvex::test {

inline std::string slice(const std::string& bytes, std::uint64_t from, std::uint64_t n) {
    if (from >= bytes.size()) return {};
    return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(n));
}

// n bytes of the file from byte position `from` (fewer at its end).
inline std::string bytesAt(const std::string& path, std::uint64_t from, std::uint64_t n) {
    return slice(readFile(path), from, n);
}

// The first n bytes and the length of a file too large to read whole (a sparse one of terabytes).
inline std::string headAndLength(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head + "|" + std::to_string(fileLength(path));
}

// Makes the data file `blocks` blocks long without writing them (a sparse file); false where the
// file system cannot hold such a file.
inline bool lengthenSparsely(const std::string& path, std::uint64_t blocks) {
    // One zero byte at the new end: the same file as a resize, and with any standard library.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(blocks * 2048 - 1));
    f.put('\0');
    f.flush();
    return static_cast<bool>(f) && fileLength(path) == blocks * 2048;
}

inline std::string blocksAt(const std::string& path, std::uint64_t block, std::uint64_t blocks) {
    return bytesAt(path, block * 2048, blocks * 2048);
}

// Equal bytes; otherwise where they first differ, without printing whole files.
inline testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size()
           << ", first difference at byte " << i << " (block " << i / 2048 << ")";
}

inline std::string recordBytes(const engine::Record& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

inline std::string entryData(engine::Archive& f, std::uint32_t slot) {
    engine::ByteBuffer buffer;
    EXPECT_TRUE(f.readEntry(f.records()[slot], buffer)) << "slot " << slot;
    return std::string(buffer.begin(), buffer.end());
}

// One write option of an open archive changed, the others kept.
inline void setOption(engine::Archive& f, bool engine::WriteOptions::*option, bool on) {
    engine::WriteOptions options = engine::ArchiveTestAccess::options(f);
    options.*option = on;
    f.setOptions(options);
}

inline bool sameRecords(const engine::RecordList& a, const engine::RecordList& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(engine::Record)) == 0);
}

} // namespace korvex::test
