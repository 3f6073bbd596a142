#include "engine/entry_order.h"

#include <algorithm>

namespace korvex::engine {

namespace {
// Beyond this many changed records a fresh sort is cheaper than moving keys one by one.
constexpr std::size_t kMaxIncrementalChanges = 64;
} // namespace

void EntryOrder::clear() {
    seen_.clear();
    sorted_.clear();
    changed_.clear();
}

// Builds aside and swaps in, so that running out of memory leaves no half-updated order behind.
void EntryOrder::rebuild(const ItemList& items) {
    std::vector<std::uint64_t> seen(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) seen[i] = keyOf(items[i]);
    std::vector<std::uint64_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    seen_.swap(seen);
    sorted_.swap(sorted);
}

// Moves one occurrence of `from` to the place of `to`, shifting only the keys in between.
void EntryOrder::replaceKey(std::uint64_t from, std::uint64_t to) {
    auto p = std::lower_bound(sorted_.begin(), sorted_.end(), from);
    if (to >= from) {
        auto q = std::upper_bound(p, sorted_.end(), to);
        std::move(p + 1, q, p);
        *(q - 1) = to;
    } else {
        auto q = std::upper_bound(sorted_.begin(), p, to);
        std::move_backward(q, p, p + 1);
        *q = to;
    }
}

void EntryOrder::insertKey(std::uint64_t key) {
    sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), key), key);
}

const std::vector<std::uint64_t>& EntryOrder::sorted(const ItemList& items) {
    const std::size_t n = items.size();
    const std::size_t known = seen_.size();
    if (n < known) {
        // records never disappear from an open archive; another directory took its place
        rebuild(items);
        return sorted_;
    }
    changed_.clear();
    for (std::size_t i = 0; i < known; ++i) {
        if (keyOf(items[i]) != seen_[i]) {
            if (changed_.size() == kMaxIncrementalChanges) {
                rebuild(items);
                return sorted_;
            }
            changed_.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (n - known > kMaxIncrementalChanges) {
        rebuild(items);
        return sorted_;
    }
    seen_.reserve(n);
    sorted_.reserve(n);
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
    return sorted_;
}

} // namespace korvex::engine
