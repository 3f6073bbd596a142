// Where a run of bytes goes in the .img file: first fit after the directory area, or past every
// entry. The placement policy; the kept entry order answers its questions. Pure: only the
// directory in memory is read, never the files.

#include "engine/archive.h"

#include <algorithm>

namespace korvex::engine {

namespace {

// Entry order: offset, then size; the caller's scan keeps the lower slot among equals.
bool before(const Record& a, const Record& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
}

std::uint64_t endOf(const Record& record) {
    return static_cast<std::uint64_t>(record.offset) + record.size;
}

} // namespace

std::uint64_t Archive::directoryEnd() const {
    return layout().directoryEnd(static_cast<std::uint64_t>(std::max(reservedSlots_, 0)));
}

std::optional<std::uint32_t> Archive::lowestEntry() const {
    if (records_.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < records_.size(); ++i)
        if (before(records_[i], records_[best])) best = i;
    return static_cast<std::uint32_t>(best);
}

std::uint64_t Archive::archiveEnd() const {
    if (records_.empty()) return 0;
    std::size_t best = 0;
    for (std::size_t i = 1; i < records_.size(); ++i)
        if (before(records_[best], records_[i])) best = i;
    return endOf(records_[best]);
}

std::uint64_t Archive::furthestEnd() const {
    std::uint64_t end = 0;
    for (const Record& e : records_)
        end = std::max(end, endOf(e));
    return end;
}

std::uint64_t Archive::findGap(std::uint64_t bytes, std::uint64_t dirEnd) const {
    const std::uint64_t need = blocksFor(bytes);
    const std::uint64_t cursor = blocksFor(dirEnd);
    // Within an operation the order is built already. Asked from outside with no memory left to
    // build it, the plain walk gives the same answer without allocating.
    if (!buildOrder()) return firstFitByScan(records_, need, cursor);
    return entryOrder_.firstFit(need, cursor);
}

std::uint64_t Archive::placeData(std::uint64_t bytes, std::uint64_t dirEnd) const {
    if (options_.reuseGaps) return findGap(bytes, dirEnd);
    // Past the furthest end of any entry, not just of the last one in entry order: an earlier
    // entry that reaches further must not be written over.
    return std::max(furthestEnd(), blocksFor(dirEnd));
}

std::uint64_t Archive::placeWithinData(std::uint64_t bytes, std::uint64_t dirEnd) const {
    const std::uint64_t place = placeData(bytes, dirEnd);
    const std::uint64_t dataBlocks = blocksFor(dataLength_);
    if (place <= dataBlocks) return place; // the usual case: no scan
    // Every entry that is there ends by the data's end, so nothing real lies past this point.
    const std::uint64_t end = std::max(std::min(furthestEnd(), dataBlocks), blocksFor(dirEnd));
    return std::min(place, end);
}

} // namespace korvex::engine
