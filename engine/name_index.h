#pragma once
// The index from name keys to slots: an open-addressing table of slot numbers. It keeps no key
// bytes of its own; a bucket's key is that of the record in its slot, which never changes while
// the archive is open (replacing an entry keeps its key).
//
// The table is filled lazily, not by rebuild() itself: hashing every name and filing it at random
// costs several times more than reading the directory, listing or rebuilding an archive never looks
// a name up, and a command that looks up a name or two (rename) is served faster by walking the
// records. The first few lookups after rebuild() walk them; the next one fills the table, so that a
// batch of lookups pays for the walks at most about as much again as for the table.

#include "engine/record.h"
#include "engine/names.h"

#include <optional>
#include <string_view>
#include <vector>

namespace korvex::engine {

class NameIndex {
public:
    void clear();
    // Maps every record of the first `count` slots to its key, the highest slot winning.
    void rebuild(std::size_t count);
    // Maps the key of records[slot] to slot, adding the key or overwriting its old slot.
    void assign(const Record* records, std::uint32_t slot);
    std::optional<std::uint32_t> find(const Record* records, std::string_view name) const;
    // Whether the table is filled, or lookups still walk the records.
    bool tableFilled() const { return !pending_; }

private:
    struct Bucket {
        std::uint32_t slotPlusOne; // 0: empty
        std::uint32_t tag;         // high bits of the key's hash, to skip most key comparisons
    };
    void place(const Record* records, std::uint32_t slot, std::uint64_t h) const;
    void grow(const Record* records);
    void fill(const Record* records) const;
    // The highest of the unfiled slots whose record has the key, by walking them.
    std::optional<std::uint32_t> scan(const Record* records, std::string_view name) const;

    // Filled lazily by const lookups; the index belongs to one archive on one thread.
    mutable std::vector<Bucket> buckets_;
    mutable std::size_t used_ = 0;
    mutable std::size_t unfiled_ = 0; // slots [0, unfiled_) still to be filed
    mutable bool pending_ = false;
    mutable unsigned scans_ = 0; // lookups answered by a walk since rebuild()
};

// The slots, ascending, of every record whose key is that of one of the names, and for each name
// whether a record bears its key (an empty name, or one that starts with a zero byte, is borne by
// none). One walk over the records, however many names: a command that takes a thousand names
// needs no table of every name.
std::vector<std::uint32_t> slotsBearingKeys(const Record* records, std::size_t count,
                                            const std::vector<std::string_view>& names,
                                            std::vector<bool>& borne);

} // namespace korvex::engine
