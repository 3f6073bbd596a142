// Where a run of bytes goes in the .img file: first fit after the directory area, or past every
// entry. Pure: only the directory in memory is read, never the files.

#include "engine/img_file.h"

#include <algorithm>
#include <new>

namespace korvex::engine {

namespace {

// Entry order: offset, then size; the caller's scan keeps the lower slot among equals.
bool before(const ImgItem& a, const ImgItem& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
}

std::uint64_t endOf(const ImgItem& item) {
    return static_cast<std::uint64_t>(item.offset) + item.size;
}

} // namespace

// Among entries of equal offset only the first can end the walk (it moves the cursor to that
// offset at least), so visiting the offsets once each, with the furthest end of everything
// before them, gives the same result as the walk over the sorted entries.
std::uint64_t firstFitByScan(const ItemList& items, std::uint64_t need, std::uint64_t cursor) {
    bool started = false;
    std::uint64_t previous = 0;
    for (;;) {
        bool found = false;
        std::uint64_t next = 0;
        for (const ImgItem& e : items) {
            if ((!started || e.offset > previous) && (!found || e.offset < next)) {
                next = e.offset;
                found = true;
            }
        }
        if (!found) return cursor;
        if (next >= cursor && next - cursor >= need) return cursor;
        for (const ImgItem& e : items)
            if (e.offset == next) cursor = std::max(cursor, endOf(e));
        previous = next;
        started = true;
    }
}

std::uint64_t ImgFile::directoryEnd() const {
    if (!isSingleFile()) return 0;
    return kHeaderSize + sizeof(ImgItem) * static_cast<std::uint64_t>(std::max(reservedSlots, 0));
}

std::optional<std::uint32_t> ImgFile::lowestItem() const {
    if (items.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < items.size(); ++i)
        if (before(items[i], items[best])) best = i;
    return static_cast<std::uint32_t>(best);
}

std::uint64_t ImgFile::archiveEnd() const {
    if (items.empty()) return 0;
    std::size_t best = 0;
    for (std::size_t i = 1; i < items.size(); ++i)
        if (before(items[best], items[i])) best = i;
    return endOf(items[best]);
}

std::uint64_t ImgFile::furthestEnd() const {
    std::uint64_t end = 0;
    for (const ImgItem& e : items)
        end = std::max(end, endOf(e));
    return end;
}

bool ImgFile::orderReady() const {
    if (orderInStep_) return true;
    try {
        entryOrder_.sync(items);
        return true;
    } catch (const std::bad_alloc&) {
        entryOrder_.clear();
        return false;
    }
}

void ImgFile::itemChanged(std::size_t slot) {
    if (!orderInStep_) {
        // a write made outside addOrReplace (reserveSlots called directly): the next call compares
        orderTrusted_ = false;
        return;
    }
    if (!entryOrder_.update(slot, EntryOrder::keyOf(items[slot])))
        orderInStep_ = false; // the next query compares afresh
}

std::uint64_t ImgFile::findGap(std::uint64_t bytes, std::uint64_t dirEnd) const {
    const std::uint64_t need = blocksFor(bytes);
    const std::uint64_t cursor = blocksFor(dirEnd);
    if (orderReady()) return entryOrder_.firstFit(need, cursor);
    return firstFitByScan(items, need, cursor);
}

std::uint64_t ImgFile::placeData(std::uint64_t bytes, std::uint64_t dirEnd) const {
    if (usingGaps) return findGap(bytes, dirEnd);
    // Past the furthest end of any entry, not just of the last one in entry order: an earlier
    // entry that reaches further must not be written over.
    return std::max(furthestEnd(), blocksFor(dirEnd));
}

} // namespace korvex::engine
