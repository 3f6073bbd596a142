#include "engine/entry_order.h"

#include <algorithm>
#include <new>

namespace korvex::engine {

namespace {
// Keys per chunk after a fresh sort; a chunk that grows to twice as many is split. Every chunk
// has room for twice as many, so an insertion never allocates.
constexpr std::size_t kChunkKeys = 64;
constexpr std::size_t kChunkRoom = 2 * kChunkKeys;

std::uint64_t endOfEntry(const Record& record) {
    return static_cast<std::uint64_t>(record.offset) + record.size;
}

// Room for one more element, grown by half so that a run of additions stays linear.
template <typename T> void reserveOneMore(std::vector<T>& v) {
    if (v.capacity() == v.size()) v.reserve(std::max<std::size_t>(16, v.size() + v.size() / 2));
}
} // namespace

void EntryOrder::clear() {
    seen_.clear();
    chunks_.clear();
    built_ = false;
}

void EntryOrder::summarise(Chunk& chunk) noexcept {
    const std::vector<std::uint64_t>& keys = chunk.keys;
    chunk.firstOffset = offsetOf(keys.front());
    chunk.lastOffset = offsetOf(keys.back());
    std::uint64_t maxEnd = endOf(keys.front());
    std::int64_t gap = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // offsets and ends stay below 2^33, so the difference fits
        gap = std::max(gap, static_cast<std::int64_t>(offsetOf(keys[i])) -
                                static_cast<std::int64_t>(maxEnd));
        maxEnd = std::max(maxEnd, endOf(keys[i]));
    }
    chunk.maxEnd = maxEnd;
    chunk.innerGap = gap;
}

// Builds aside and swaps in, so that running out of memory leaves no half-built order behind.
void EntryOrder::assign(const RecordList& records) {
    try {
        std::vector<std::uint64_t> seen(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            seen[i] = keyOf(records[i]);
        std::vector<std::uint64_t> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        std::vector<Chunk> chunks;
        chunks.reserve(sorted.size() / kChunkKeys + 1);
        for (std::size_t from = 0; from < sorted.size(); from += kChunkKeys) {
            const std::size_t to = std::min(from + kChunkKeys, sorted.size());
            Chunk chunk;
            chunk.keys.reserve(kChunkRoom);
            chunk.keys.assign(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                              sorted.begin() + static_cast<std::ptrdiff_t>(to));
            summarise(chunk);
            chunks.push_back(std::move(chunk));
        }
        seen_.swap(seen);
        chunks_.swap(chunks);
        built_ = true;
    } catch (...) {
        clear();
        throw;
    }
}

void EntryOrder::reserveForChange() {
    if (!built_) return;
    reserveOneMore(seen_);
    reserveOneMore(chunks_);
    if (spare_.keys.capacity() < kChunkRoom) spare_.keys.reserve(kChunkRoom);
}

std::size_t EntryOrder::chunkFor(std::uint64_t key) const noexcept {
    const auto it = std::partition_point(chunks_.begin(), chunks_.end(),
                                         [key](const Chunk& c) { return c.keys.back() < key; });
    return static_cast<std::size_t>(it - chunks_.begin());
}

// Removes one occurrence of key, which the order holds.
void EntryOrder::removeKey(std::uint64_t key) noexcept {
    const std::size_t c = chunkFor(key);
    Chunk& chunk = chunks_[c];
    chunk.keys.erase(std::lower_bound(chunk.keys.begin(), chunk.keys.end(), key));
    if (chunk.keys.empty())
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    else
        summarise(chunk);
}

// Within the room reserveForChange made: a chunk holds fewer than kChunkRoom keys before the
// insertion, chunks_ has room for one more chunk, and spare_ for the upper half of a split.
void EntryOrder::insertKey(std::uint64_t key) noexcept {
    if (chunks_.empty()) {
        chunks_.push_back(std::move(spare_));
        chunks_.back().keys.assign(1, key);
        summarise(chunks_.back());
        return;
    }
    const std::size_t c = std::min(chunkFor(key), chunks_.size() - 1);
    Chunk& chunk = chunks_[c];
    chunk.keys.insert(std::upper_bound(chunk.keys.begin(), chunk.keys.end(), key), key);
    if (chunk.keys.size() >= kChunkRoom) {
        Chunk upper = std::move(spare_);
        upper.keys.assign(chunk.keys.begin() + kChunkKeys, chunk.keys.end());
        chunk.keys.resize(kChunkKeys);
        summarise(upper);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(upper));
    }
    summarise(chunks_[c]);
}

void EntryOrder::update(std::size_t slot, std::uint64_t key) noexcept {
    if (!built_) return;
    if (slot < seen_.size()) {
        if (seen_[slot] == key) return;
        removeKey(seen_[slot]);
        insertKey(key);
        seen_[slot] = key;
        return;
    }
    seen_.push_back(key);
    insertKey(key);
}

std::uint64_t EntryOrder::firstFit(std::uint64_t need, std::uint64_t cursor) const {
    for (const Chunk& chunk : chunks_) {
        if (chunk.firstOffset >= cursor && chunk.firstOffset - cursor >= need) return cursor;
        // A fit after the first key needs a gap that wide inside the chunk, and a key that far
        // past the cursor; without both the walk would only move the cursor to the furthest end.
        const bool mayFit = chunk.innerGap >= 0 &&
                            static_cast<std::uint64_t>(chunk.innerGap) >= need &&
                            chunk.lastOffset >= cursor && chunk.lastOffset - cursor >= need;
        if (!mayFit) {
            cursor = std::max(cursor, chunk.maxEnd);
            continue;
        }
        for (const std::uint64_t key : chunk.keys) {
            const std::uint64_t offset = offsetOf(key);
            if (offset >= cursor && offset - cursor >= need) return cursor;
            cursor = std::max(cursor, endOf(key));
        }
    }
    return cursor;
}

bool EntryOrder::othersOwnBlocksOf(std::uint64_t key) const {
    const std::uint64_t first = offsetOf(key);
    const std::uint64_t end = endOf(key);
    if (first >= end) return false;
    bool self = false; // one key equal to the entry's own is the entry itself
    for (const Chunk& chunk : chunks_) {
        if (chunk.firstOffset >= end) break;
        if (chunk.maxEnd <= first) continue;
        for (const std::uint64_t k : chunk.keys) {
            if (offsetOf(k) >= end) break;
            if (sizeOf(k) == 0 || endOf(k) <= first) continue;
            if (k == key && !self) {
                self = true;
                continue;
            }
            return true;
        }
    }
    return false;
}

// Among entries of equal offset only the first can end the walk (it moves the cursor to that
// offset at least), so visiting the offsets once each, with the furthest end of everything
// before them, gives the same result as the walk over the sorted entries.
std::uint64_t firstFitByScan(const RecordList& records, std::uint64_t need, std::uint64_t cursor) {
    bool started = false;
    std::uint64_t previous = 0;
    for (;;) {
        bool found = false;
        std::uint64_t next = 0;
        for (const Record& e : records) {
            if ((!started || e.offset > previous) && (!found || e.offset < next)) {
                next = e.offset;
                found = true;
            }
        }
        if (!found) return cursor;
        if (next >= cursor && next - cursor >= need) return cursor;
        for (const Record& e : records)
            if (e.offset == next) cursor = std::max(cursor, endOfEntry(e));
        previous = next;
        started = true;
    }
}

} // namespace korvex::engine
