#pragma once
// The directory in entry order (offset, then size), as the free-space search, the sharing test and
// the zeroing of left stretches see it. Sorting a copy of a directory of sixteen thousand entries
// on every placement would cost more than the file's own input and output, so the order is built
// from the directory at the first query that needs it and from then on told of every record the
// engine changes or appends (update); before that, updates have nothing to do, as the build reads
// the records as they are by then. The directory's records are private to the archive, so nothing
// else can change them: the order is in step by construction. Listing or rebuilding an archive
// never asks, and so never pays for the sort.
//
// The keys are kept in runs of a few dozen, each with a summary (furthest end, widest gap inside
// it), so that a query looks at the summaries and walks only the runs that can matter. An update
// never allocates: reserveForChange makes room beforehand, so that the engine can fail a change
// for want of memory before it writes anything, never after.

#include "engine/record.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace korvex::engine {

class EntryOrder {
public:
    // offset in the high half, size in the low half: ascending keys are entry order.
    static std::uint64_t keyOf(const Record& record) {
        return static_cast<std::uint64_t>(record.offset) << 32 | record.size;
    }
    static std::uint64_t offsetOf(std::uint64_t key) { return key >> 32; }
    static std::uint64_t sizeOf(std::uint64_t key) { return key & 0xFFFFFFFFu; }
    static std::uint64_t endOf(std::uint64_t key) { return (key >> 32) + (key & 0xFFFFFFFFu); }

    // Builds the order of a whole directory. Throws std::bad_alloc when memory runs out, leaving
    // the order unbuilt.
    void assign(const RecordList& records);
    bool built() const { return built_; }
    // Room for one update of any kind; throws std::bad_alloc when memory runs out.
    void reserveForChange();
    // The record in slot (at most one past the last known slot, for an addition) now has key.
    // Needs a reserveForChange since the previous update; nothing to do while unbuilt.
    void update(std::size_t slot, std::uint64_t key) noexcept;
    // Back to unbuilt, for another directory.
    void clear();
    std::size_t size() const { return seen_.size(); }

    // The queries answer for the keys as last assigned or updated; they need a built order.
    // First fit: the lowest block from cursor on before which `need` blocks are free, walking the
    // entries in entry order.
    std::uint64_t firstFit(std::uint64_t need, std::uint64_t cursor) const;
    // The offset of the entry first in entry order; 0 when there is none.
    std::uint64_t lowestOffset() const { return chunks_.empty() ? 0 : chunks_.front().firstOffset; }
    // Whether an entry other than one of the given key owns a block of that key's stretch.
    bool othersOwnBlocksOf(std::uint64_t key) const;
    // Calls run(from, to) for each maximal run of blocks in [first, end) that no entry owns, in
    // ascending order; stops early and returns false when run does.
    template <typename Run>
    bool forEachFreeRun(std::uint64_t first, std::uint64_t end, Run&& run) const;

private:
    struct Chunk {
        std::vector<std::uint64_t> keys; // ascending, never empty; room for a split's worth
        std::uint64_t firstOffset = 0;
        std::uint64_t lastOffset = 0;
        std::uint64_t maxEnd = 0;
        // The largest offset - (furthest end of the keys before it in the chunk) over all keys but
        // the first; the lowest value when there is only one key.
        std::int64_t innerGap = std::numeric_limits<std::int64_t>::min();
    };

    void removeKey(std::uint64_t key) noexcept;
    void insertKey(std::uint64_t key) noexcept;
    static void summarise(Chunk& chunk) noexcept;
    std::size_t
    chunkFor(std::uint64_t key) const noexcept; // the first chunk whose last key is >= key

    std::vector<std::uint64_t> seen_; // the key of each slot
    std::vector<Chunk> chunks_;       // the same keys in ascending order, in runs
    // A chunk with room for the upper half of a split, taken by the next split or first key.
    Chunk spare_;
    bool built_ = false;
};

template <typename Run>
bool EntryOrder::forEachFreeRun(std::uint64_t first, std::uint64_t end, Run&& run) const {
    std::uint64_t cursor = first;
    if (cursor >= end) return true;
    for (const Chunk& chunk : chunks_) {
        if (chunk.firstOffset >= end) break;
        if (chunk.maxEnd <= cursor) continue; // nothing in it reaches the cursor
        for (const std::uint64_t key : chunk.keys) {
            const std::uint64_t offset = offsetOf(key);
            if (offset >= end) break;
            const std::uint64_t keyEnd = endOf(key);
            if (sizeOf(key) == 0 || keyEnd <= cursor) continue;
            if (offset > cursor && !run(cursor, offset)) return false;
            cursor = keyEnd;
            if (cursor >= end) return true;
        }
    }
    return run(cursor, end);
}

// The first-fit walk over records in entry order without the kept order or any allocation: one
// scan per distinct offset. The yardstick the kept order's firstFit is checked against.
std::uint64_t firstFitByScan(const RecordList& records, std::uint64_t need, std::uint64_t cursor);

} // namespace korvex::engine
