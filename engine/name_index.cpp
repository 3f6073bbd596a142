#include "engine/name_index.h"

#include <algorithm>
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

void NameIndex::fill(const Record* records) const {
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
        place(records, static_cast<std::uint32_t>(s), hashes[s]);
    }
}

void NameIndex::place(const Record* records, std::uint32_t slot, std::uint64_t h) const {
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

std::optional<std::uint32_t> NameIndex::scan(const Record* records, std::string_view name) const {
    const KeyPattern pattern = keyPattern(name);
    for (std::size_t s = unfiled_; s-- > 0;)
        if (bearsKey(records[s], pattern)) return static_cast<std::uint32_t>(s);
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
        return scan(records, name);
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

std::vector<std::uint32_t> slotsBearingKeys(const Record* records, std::size_t count,
                                            const std::vector<std::string_view>& names,
                                            std::vector<bool>& borne) {
    struct Wanted {
        PackedKey key;
        std::size_t name;
    };
    const auto less = [](const PackedKey& a, const PackedKey& b) {
        return std::lexicographical_compare(std::begin(a.w), std::end(a.w), std::begin(b.w),
                                            std::end(b.w));
    };
    std::vector<Wanted> wanted;
    // A few bits of each wanted key's hash: most records are passed over on one bit test, and only
    // the rest are keyed and looked for among the wanted.
    constexpr std::size_t kFilterBits = std::size_t{1} << 16;
    std::vector<std::uint64_t> filter(kFilterBits / 64, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string_view name = names[i];
        const std::size_t z = name.find('\0');
        if (z != std::string_view::npos) name = name.substr(0, z);
        if (name.empty()) continue;
        wanted.push_back({packedNameKey(name), i});
        const std::uint64_t bit = nameKeyHash(name) & (kFilterBits - 1);
        filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    std::sort(wanted.begin(), wanted.end(),
              [&](const Wanted& a, const Wanted& b) { return less(a.key, b.key); });
    std::vector<bool> keyBorne(wanted.size(), false);
    std::vector<std::uint32_t> slots;
    for (std::size_t s = 0; s < count && !wanted.empty(); ++s) {
        const std::uint64_t bit = recordKeyHash(records[s]) & (kFilterBits - 1);
        if ((filter[bit / 64] >> (bit % 64) & 1) == 0) continue;
        const PackedKey key = packedRecordKey(records[s]);
        const auto it = std::lower_bound(wanted.begin(), wanted.end(), key,
                                         [&](const Wanted& w, const PackedKey& k) { return less(w.key, k); });
        if (it == wanted.end() || !(it->key == key)) continue;
        slots.push_back(static_cast<std::uint32_t>(s));
        // Every name of the key is borne: names equal but for case share it.
        for (auto same = it; same != wanted.end() && same->key == key; ++same)
            keyBorne[static_cast<std::size_t>(same - wanted.begin())] = true;
    }
    borne.assign(names.size(), false);
    for (std::size_t k = 0; k < wanted.size(); ++k)
        if (keyBorne[k]) borne[wanted[k].name] = true;
    return slots;
}

} // namespace korvex::engine
