#pragma once
// The tests' one door into an archive's directory: states that no archive file can hold (records
// without files, a directory changed record by record) for the search and placement tests and the
// writing benchmark. Every change goes the way the engine's own do, so the entry order follows.

#include "engine/archive.h"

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
        if (!f.roomForChange()) throw std::bad_alloc();
        f.setRecord(slot, record);
        f.buildIndex();
    }
};

} // namespace korvex::engine
