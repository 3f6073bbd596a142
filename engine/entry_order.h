#pragma once
// The directory in entry order (offset, then size), as the free-space search walks it. Sorting a
// copy of a directory of sixteen thousand entries on every placement would cost more than the
// file's own input and output, so the order is kept from search to search and brought up to date
// by comparing it with the directory: whatever changed the records, the walk sees them as they are.

#include "engine/img_item.h"

#include <cstdint>
#include <vector>

namespace korvex::engine {

class EntryOrder {
public:
    // offset in the high half, size in the low half: ascending keys are entry order.
    static std::uint64_t keyOf(const ImgItem& item) {
        return static_cast<std::uint64_t>(item.offset) << 32 | item.size;
    }
    static std::uint64_t offsetOf(std::uint64_t key) { return key >> 32; }
    static std::uint64_t endOf(std::uint64_t key) { return (key >> 32) + (key & 0xFFFFFFFFu); }

    // The keys of items, sorted. Throws std::bad_alloc when memory runs out.
    const std::vector<std::uint64_t>& sorted(const ItemList& items);
    void clear();

private:
    void rebuild(const ItemList& items);
    void replaceKey(std::uint64_t from, std::uint64_t to);
    void insertKey(std::uint64_t key);

    std::vector<std::uint64_t> seen_;   // the key of each slot when last brought up to date
    std::vector<std::uint64_t> sorted_; // the same keys in ascending order
    std::vector<std::uint32_t> changed_;
};

// The first-fit walk over items in entry order without allocating anything: one scan per distinct
// offset. The search falls back to it when the kept order cannot be allocated.
std::uint64_t firstFitByScan(const ItemList& items, std::uint64_t need, std::uint64_t cursor);

} // namespace korvex::engine
