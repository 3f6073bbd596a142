#include "engine/entry_order.h"

#include <algorithm>
#include <new>

namespace korvex::engine {

namespace {
// Beyond this many changed records a fresh sort is cheaper than moving keys one by one.
constexpr std::size_t kMaxIncrementalChanges = 64;
// Keys per chunk after a fresh sort; a chunk that grows to twice as many is split.
constexpr std::size_t kChunkKeys = 64;
} // namespace

void EntryOrder::clear() {
    seen_.clear();
    chunks_.clear();
    changed_.clear();
}

void EntryOrder::summarise(Chunk& chunk) {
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

// Builds aside and swaps in, so that running out of memory leaves no half-updated order behind.
void EntryOrder::rebuild(const ItemList& items) {
    std::vector<std::uint64_t> seen(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        seen[i] = keyOf(items[i]);
    std::vector<std::uint64_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Chunk> chunks;
    chunks.reserve(sorted.size() / kChunkKeys + 1);
    for (std::size_t from = 0; from < sorted.size(); from += kChunkKeys) {
        const std::size_t to = std::min(from + kChunkKeys, sorted.size());
        Chunk chunk;
        chunk.keys.assign(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                          sorted.begin() + static_cast<std::ptrdiff_t>(to));
        summarise(chunk);
        chunks.push_back(std::move(chunk));
    }
    seen_.swap(seen);
    chunks_.swap(chunks);
}

std::size_t EntryOrder::chunkFor(std::uint64_t key) const {
    const auto it = std::partition_point(chunks_.begin(), chunks_.end(),
                                         [key](const Chunk& c) { return c.keys.back() < key; });
    return static_cast<std::size_t>(it - chunks_.begin());
}

// Removes one occurrence of key, which the order holds.
void EntryOrder::removeKey(std::uint64_t key) {
    const std::size_t c = chunkFor(key);
    Chunk& chunk = chunks_[c];
    chunk.keys.erase(std::lower_bound(chunk.keys.begin(), chunk.keys.end(), key));
    if (chunk.keys.empty())
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    else
        summarise(chunk);
}

void EntryOrder::insertKey(std::uint64_t key) {
    if (chunks_.empty()) {
        Chunk chunk;
        chunk.keys.push_back(key);
        summarise(chunk);
        chunks_.push_back(std::move(chunk));
        return;
    }
    const std::size_t c = std::min(chunkFor(key), chunks_.size() - 1);
    Chunk& chunk = chunks_[c];
    chunk.keys.insert(std::upper_bound(chunk.keys.begin(), chunk.keys.end(), key), key);
    if (chunk.keys.size() >= 2 * kChunkKeys) {
        Chunk upper;
        upper.keys.assign(chunk.keys.begin() + kChunkKeys, chunk.keys.end());
        chunk.keys.resize(kChunkKeys);
        summarise(upper);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(upper));
    }
    summarise(chunks_[c]);
}

void EntryOrder::replaceKey(std::uint64_t from, std::uint64_t to) {
    if (from == to) return;
    removeKey(from);
    insertKey(to);
}

bool EntryOrder::update(std::size_t slot, std::uint64_t key) {
    try {
        if (slot < seen_.size()) {
            replaceKey(seen_[slot], key);
            seen_[slot] = key;
            return true;
        }
        if (slot == seen_.size()) {
            seen_.push_back(key);
            insertKey(key);
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    // a half-done change, or a slot the order never knew: only a fresh comparison can tell
    clear();
    return false;
}

void EntryOrder::sync(const ItemList& items) {
    try {
        const std::size_t n = items.size();
        const std::size_t known = seen_.size();
        if (n < known) {
            // records never disappear from an open archive; another directory took its place
            rebuild(items);
            return;
        }
        changed_.clear();
        // Runs of records are compared without a branch per record; only a run that differs is
        // looked at record by record. This comparison is most of the cost of a query.
        constexpr std::size_t kRun = 32;
        for (std::size_t base = 0; base < known; base += kRun) {
            const std::size_t end = std::min(base + kRun, known);
            std::uint64_t differs = 0;
            for (std::size_t i = base; i < end; ++i)
                differs |= keyOf(items[i]) ^ seen_[i];
            if (differs == 0) continue;
            for (std::size_t i = base; i < end; ++i) {
                if (keyOf(items[i]) == seen_[i]) continue;
                if (changed_.size() == kMaxIncrementalChanges) {
                    rebuild(items);
                    return;
                }
                changed_.push_back(static_cast<std::uint32_t>(i));
            }
        }
        if (n - known > kMaxIncrementalChanges) {
            rebuild(items);
            return;
        }
        seen_.reserve(n);
        for (const std::uint32_t i : changed_) {
            const std::uint64_t key = keyOf(items[i]);
            replaceKey(seen_[i], key);
            seen_[i] = key;
        }
        for (std::size_t i = known; i < n; ++i) {
            const std::uint64_t key = keyOf(items[i]);
            insertKey(key);
            seen_.push_back(key);
        }
    } catch (...) {
        clear();
        throw;
    }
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

} // namespace korvex::engine
