#include "engine/name_index.h"

#include <bit>

namespace korvex::engine {

std::uint64_t NameIndex::hash(const PackedKey& k) {
    std::uint64_t h = k.w[0] * 0x9E3779B97F4A7C15ull;
    h ^= (k.w[1] + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (k.w[2] + 0x165667B19E3779F9ull) * 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

void NameIndex::clear() {
    buckets_.clear();
    used_ = 0;
}

void NameIndex::rebuild(const ImgItem* items, std::size_t count) {
    used_ = 0;
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    buckets_.assign(capacity, Bucket{0, 0});
    for (std::size_t s = 0; s < count; ++s) {
        const PackedKey key = packedItemKey(items[s]);
        place(items, static_cast<std::uint32_t>(s), key, hash(key));
    }
}

void NameIndex::place(const ImgItem* items, std::uint32_t slot, const PackedKey& key,
                      std::uint64_t h) {
    const std::size_t mask = buckets_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
        Bucket& b = buckets_[i];
        if (b.slotPlusOne == 0) {
            b = Bucket{slot + 1, tag};
            ++used_;
            return;
        }
        if (b.tag == tag && packedItemKey(items[b.slotPlusOne - 1]) == key) {
            b.slotPlusOne = slot + 1;
            return;
        }
    }
}

void NameIndex::grow(const ImgItem* items) {
    std::vector<Bucket> old = std::move(buckets_);
    buckets_.assign(old.size() * 2, Bucket{0, 0});
    used_ = 0;
    const std::size_t mask = buckets_.size() - 1;
    for (const Bucket& b : old) {
        if (b.slotPlusOne == 0) continue;
        const std::uint64_t h = hash(packedItemKey(items[b.slotPlusOne - 1]));
        std::size_t i = static_cast<std::size_t>(h) & mask;
        while (buckets_[i].slotPlusOne != 0) i = (i + 1) & mask;
        buckets_[i] = b;
        ++used_;
    }
}

void NameIndex::assign(const ImgItem* items, std::uint32_t slot) {
    if (buckets_.empty()) buckets_.assign(16, Bucket{0, 0});
    else if ((used_ + 1) * 2 > buckets_.size()) grow(items);
    const PackedKey key = packedItemKey(items[slot]);
    place(items, slot, key, hash(key));
}

std::optional<std::uint32_t> NameIndex::find(const ImgItem* items, std::string_view name) const {
    if (buckets_.empty()) return std::nullopt;
    const std::size_t z = name.find('\0');
    if (z != std::string_view::npos) name = name.substr(0, z);
    const PackedKey key = packedNameKey(name);
    const std::uint64_t h = hash(key);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
        const Bucket& b = buckets_[i];
        if (b.slotPlusOne == 0) return std::nullopt;
        if (b.tag == tag && packedItemKey(items[b.slotPlusOne - 1]) == key) return b.slotPlusOne - 1;
    }
}

} // namespace korvex::engine
