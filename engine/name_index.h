#pragma once
// The index from name keys to slots: an open-addressing table of slot numbers. It keeps no key
// bytes of its own; a bucket's key is that of the record in its slot, which never changes while
// the archive is open (replacing an entry keeps its key).

#include "engine/img_item.h"
#include "engine/names.h"

#include <optional>
#include <string_view>
#include <vector>

namespace korvex::engine {

class NameIndex {
public:
    void clear();
    // Maps every record's key to the highest slot that has it.
    void rebuild(const ImgItem* items, std::size_t count);
    // Maps the key of items[slot] to slot, adding the key or overwriting its old slot.
    void assign(const ImgItem* items, std::uint32_t slot);
    std::optional<std::uint32_t> find(const ImgItem* items, std::string_view name) const;
    std::size_t size() const { return used_; }

private:
    struct Bucket {
        std::uint32_t slotPlusOne; // 0: empty
        std::uint32_t tag;         // high bits of the key's hash, to skip most key comparisons
    };
    static std::uint64_t hash(const PackedKey& k);
    void place(const ImgItem* items, std::uint32_t slot, const PackedKey& key, std::uint64_t h);
    void grow(const ImgItem* items);

    std::vector<Bucket> buckets_;
    std::size_t used_ = 0;
};

} // namespace korvex::engine
