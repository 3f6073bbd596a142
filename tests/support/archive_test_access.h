#pragma once
// The tests' one door into an archive: states that no archive file can hold (records without
// files, a directory changed record by record) for the search and placement tests and the writing
// benchmark, and the parts the engine's operations are made of, which the engine keeps to itself.
// Every change goes the way the engine's own do, so the entry order follows.

#include "engine/archive.h"

#include <cstdint>
#include <optional>
#include <string>

#include <new>
#include <utility>

namespace korvex::engine {

struct ArchiveTestAccess {
    // A directory in memory only: the layout, the reserved slots and the records as given.
    static void setDirectory(Archive& f, std::uint32_t magic, std::int32_t reservedSlots,
                             RecordList records) {
        f.magic_ = magic;
        f.reservedSlots_ = reservedSlots;
        f.records_ = std::move(records);
        f.entryOrder_.clear(); // built afresh by the next query
        f.buildIndex();
    }
    // The record in slot changed, or appended when slot is the count. The record is a copy: making
    // room may move the records it could come from.
    static void setRecord(Archive& f, std::size_t slot, Record record) {
        if (!f.roomForChange(slot == f.records_.size())) throw std::bad_alloc();
        f.setRecord(slot, record);
        f.buildIndex();
    }

    // What the engine keeps.
    static std::uint32_t magic(const Archive& f) { return f.magic_; }
    static std::int32_t reservedSlots(const Archive& f) { return f.reservedSlots_; }
    static const WriteOptions& options(const Archive& f) { return f.options_; }
    // What a command made the archive hold in memory besides its records.
    static bool nameTableFilled(const Archive& f) { return f.index_.tableFilled(); }
    static std::size_t recordRoom(const Archive& f) { return f.records_.capacity(); }
    static bool entryOrderBuilt(const Archive& f) { return f.entryOrder_.built(); }

    // The free-space search.
    static std::uint64_t directoryEnd(const Archive& f) { return f.directoryEnd(); }
    static std::optional<std::uint32_t> lowestEntry(const Archive& f) { return f.lowestEntry(); }
    static std::uint64_t archiveEnd(const Archive& f) { return f.archiveEnd(); }
    static std::uint64_t furthestEnd(const Archive& f) { return f.furthestEnd(); }
    static std::uint64_t findGap(const Archive& f, std::uint64_t bytes, std::uint64_t dirEnd) {
        return f.findGap(bytes, dirEnd);
    }
    static std::uint64_t placeData(const Archive& f, std::uint64_t bytes, std::uint64_t dirEnd) {
        return f.placeData(bytes, dirEnd);
    }

    // The writing back.
    static bool writeStretch(Archive& f, std::uint32_t firstBlock, std::uint32_t blockCount,
                             const void* data, std::size_t length) {
        return f.writeStretch(firstBlock, blockCount, data, length);
    }
    static bool zeroFill(Archive& f, std::uint32_t firstBlock, std::uint32_t blockCount) {
        return f.zeroFill(firstBlock, blockCount);
    }
    static bool writeRecord(Archive& f, std::uint32_t slot, const Record& record) {
        return f.writeRecord(slot, record);
    }
    static bool writeCount(Archive& f, std::uint32_t count) { return f.writeCount(count); }
    static bool reserveSlots(Archive& f, std::int32_t slots) { return f.reserveSlots(slots); }

    // A new archive, as a rebuild makes its copy.
    static bool create(Archive& f, const std::string& path, std::uint32_t magic) {
        return f.create(path, magic);
    }
    static bool writeDirectory(Archive& f) { return f.writeDirectory(); }
};

} // namespace korvex::engine
