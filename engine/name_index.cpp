#include "engine/name_index.h"

#include <bit>

namespace korvex::engine {

namespace {
// Walks a lookup may take before the table is filled instead: a walk reads the records in order,
// filing them all costs several walks.
constexpr unsigned kScansBeforeFill = 4;
} // namespace

void NameIndex::clear() {
    buckets_.clear();
    used_ = 0;
    unfiled_ = 0;
    pending_ = false;
    scans_ = 0;
}

void NameIndex::rebuild(std::size_t count) {
    clear();
    unfiled_ = count;
    pending_ = true;
}

void NameIndex::fill(const Record* records, Shadowed* shadowed) const {
    pending_ = false;
    const std::size_t count = unfiled_;
    unfiled_ = 0;
    used_ = 0;
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    buckets_.assign(capacity, Bucket{0, 0});
    // Two passes: hashing walks the records in order; filing them touches the table at random,
    // so each bucket is fetched well before it is needed.
    constexpr std::size_t kAhead = 16;
    std::vector<std::uint64_t> hashes(count);
    for (std::size_t s = 0; s < count; ++s) hashes[s] = recordKeyHash(records[s]);
    const std::size_t mask = capacity - 1;
    for (std::size_t s = 0; s < count; ++s) {
        if (s + kAhead < count) __builtin_prefetch(&buckets_[hashes[s + kAhead] & mask], 1);
        place(records, static_cast<std::uint32_t>(s), hashes[s], shadowed);
    }
}

void NameIndex::place(const Record* records, std::uint32_t slot, std::uint64_t h,
                      Shadowed* shadowed) const {
    const std::size_t mask = buckets_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
        Bucket& b = buckets_[i];
        if (b.slotPlusOne == 0) {
            b = Bucket{slot + 1, tag};
            ++used_;
            return;
        }
        if (b.tag == tag &&
            packedRecordKey(records[b.slotPlusOne - 1]) == packedRecordKey(records[slot])) {
            if (shadowed) shadowed->emplace_back(b.slotPlusOne - 1, slot);
            b.slotPlusOne = slot + 1;
            return;
        }
    }
}

void NameIndex::grow(const Record* records) {
    std::vector<Bucket> old = std::move(buckets_);
    buckets_.assign(old.size() * 2, Bucket{0, 0});
    used_ = 0;
    const std::size_t mask = buckets_.size() - 1;
    for (const Bucket& b : old) {
        if (b.slotPlusOne == 0) continue;
        const std::uint64_t h = recordKeyHash(records[b.slotPlusOne - 1]);
        std::size_t i = static_cast<std::size_t>(h) & mask;
        while (buckets_[i].slotPlusOne != 0) i = (i + 1) & mask;
        buckets_[i] = b;
        ++used_;
    }
}

void NameIndex::assign(const Record* records, std::uint32_t slot) {
    if (pending_) fill(records);
    if (buckets_.empty()) buckets_.assign(16, Bucket{0, 0});
    else if ((used_ + 1) * 2 > buckets_.size()) grow(records);
    place(records, slot, recordKeyHash(records[slot]));
}

std::optional<std::uint32_t> NameIndex::scan(const Record* records, const PackedKey& key) const {
    for (std::size_t s = unfiled_; s-- > 0;)
        if (packedRecordKey(records[s]) == key) return static_cast<std::uint32_t>(s);
    return std::nullopt;
}

std::optional<std::uint32_t> NameIndex::find(const Record* records, std::string_view name) const {
    const std::size_t z = name.find('\0');
    if (z != std::string_view::npos) name = name.substr(0, z);
    // The empty key belongs to records whose name field starts with a zero byte; no file is named
    // so, so such a record is never found.
    if (name.empty()) return std::nullopt;
    if (pending_ && scans_ < kScansBeforeFill) {
        ++scans_;
        return scan(records, packedNameKey(name));
    }
    if (pending_) fill(records);
    if (buckets_.empty()) return std::nullopt;
    const std::uint64_t h = nameKeyHash(name);
    const PackedKey key = packedNameKey(name);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
        const Bucket& b = buckets_[i];
        if (b.slotPlusOne == 0) return std::nullopt;
        if (b.tag == tag && packedRecordKey(records[b.slotPlusOne - 1]) == key)
            return b.slotPlusOne - 1;
    }
}

void NameIndex::refillNotingShadowed(const Record* records, std::size_t count, Shadowed& shadowed) {
    rebuild(count);
    fill(records, &shadowed);
}

} // namespace korvex::engine
