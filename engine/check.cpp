// Check: what is wrong with an open archive, found from its directory in memory and the lengths
// of its files alone. Nothing is written and no entry's data are read.

#include "engine/archive.h"
#include "engine/names.h"
#include "platform/path.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace korvex::engine {

namespace {

constexpr std::uint32_t kMostBlocksStreamed = 0xFFFF;

std::uint64_t bytesOf(std::uint64_t blocks) { return blocks * kBlockSize; }

// The plain-name rule without what only Windows refuses, for a name Windows refuses: so that such
// a name is no plain file name on Windows exactly when it is none anywhere else.
bool plainApartFromWindows(std::string_view name) {
    if (name == "." || name == "..") return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

// Bytes of [from, to) inside [low, high).
std::uint64_t within(std::uint64_t from, std::uint64_t to, std::uint64_t low, std::uint64_t high) {
    from = std::max(from, low);
    to = std::min(to, high);
    return to > from ? to - from : 0;
}

// The lengths check works from: the data file's, a pair's directory file's (0 where there is
// none), and the end of the header and records in the data file.
struct Extent {
    std::uint64_t dataFile = 0;
    std::uint64_t directoryFile = 0;
    std::uint64_t recordsEnd = 0;
};

// The findings of each kind, gathered apart and reported in this order.
struct Findings {
    std::vector<Finding> overlaps, overDirectory, pastEnd, partlyPastEnd, equalKeys, emptyNames,
        notPlain, notWindows, halves, tooLarge;

    void moveInto(std::vector<Finding>& all) {
        for (std::vector<Finding>* group : {&overlaps, &overDirectory, &pastEnd, &partlyPastEnd,
                                            &equalKeys, &emptyNames, &notPlain, &notWindows,
                                            &halves, &tooLarge})
            all.insert(all.end(), std::make_move_iterator(group->begin()),
                       std::make_move_iterator(group->end()));
    }
};

void sortBySlots(std::vector<Finding>& findings) {
    std::sort(findings.begin(), findings.end(),
              [](const Finding& a, const Finding& b) { return a.entrySlots < b.entrySlots; });
}

// The bytes of the data file that at least one entry owns: in all, and past the records.
struct Owned {
    std::uint64_t inFile = 0;
    std::uint64_t pastRecords = 0;
};

// Entries in entry order, one at a time: the overlaps, and the blocks that at least one entry owns.
class EntryWalk {
public:
    EntryWalk(const Extent& extent, std::vector<Finding>& overlaps)
        : extent_(extent), overlaps_(overlaps) {}

    // The next entry in entry order (offset, then end; the slot breaks ties), by its order key.
    void next(std::uint64_t key, std::uint32_t slot) {
        const std::uint64_t offset = EntryOrder::offsetOf(key);
        const std::uint64_t end = EntryOrder::endOf(key);
        if (offset < reach_)
            overlaps_.push_back({FindingKind::Overlap,
                                 {std::min(reacher_, slot), std::max(reacher_, slot)}, 0, 0});
        if (end > reach_) {
            reach_ = end;
            reacher_ = slot;
        }
        if (bytesOf(offset) > runEnd_) {
            closeRun();
            runStart_ = bytesOf(offset);
        }
        runEnd_ = std::max(runEnd_, bytesOf(end));
    }
    Owned finish() {
        closeRun();
        sortBySlots(overlaps_);
        return owned_;
    }

private:
    void closeRun() {
        owned_.inFile += within(runStart_, runEnd_, 0, extent_.dataFile);
        owned_.pastRecords += within(runStart_, runEnd_, extent_.recordsEnd, extent_.dataFile);
    }

    const Extent& extent_;
    std::vector<Finding>& overlaps_;
    std::uint64_t reach_ = 0; // the furthest end so far, in blocks
    std::uint32_t reacher_ = 0;
    std::uint64_t runStart_ = 0, runEnd_ = 0; // the current run of owned blocks, in bytes
    Owned owned_;
};

// The walk over records that are not in entry order: a sorted copy of their order keys.
Owned findOverlapsSorted(const RecordList& records, const Extent& extent,
                         std::vector<Finding>& overlaps) {
    struct Placed {
        std::uint64_t key;
        std::uint32_t slot;
    };
    std::vector<Placed> placed;
    placed.reserve(records.size());
    for (std::size_t s = 0; s < records.size(); ++s)
        if (records[s].size > 0)
            placed.push_back({EntryOrder::keyOf(records[s]), static_cast<std::uint32_t>(s)});
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.key != b.key ? a.key < b.key : a.slot < b.slot;
    });
    EntryWalk walk(extent, overlaps);
    for (const Placed& p : placed) walk.next(p.key, p.slot);
    return walk.finish();
}

// What is wrong with the record's name: none, or the names every system reports; a name that only
// Windows cannot hold is a finding of its own there, which says why.
void findNameTrouble(std::string_view name, std::uint32_t slot, Findings& found) {
    if (name.empty()) {
        found.emptyNames.push_back({FindingKind::EmptyName, {slot}, 0, 0});
        return;
    }
    const auto windows = platform::kWindowsFileNames
                             ? platform::windowsNameTrouble(platform::fileNameForEntry(name))
                             : platform::WindowsNameTrouble::None;
    if (windows == platform::WindowsNameTrouble::None ? !isPlainEntryName(name)
                                                      : !plainApartFromWindows(name))
        found.notPlain.push_back({FindingKind::NotPlainName, {slot}, 0, 0});
    else if (windows != platform::WindowsNameTrouble::None)
        found.notWindows.push_back(
            {FindingKind::NotWindowsName, {slot}, static_cast<std::uint64_t>(windows), 0});
}

// The record on its own: where its data lie, its name, its size.
void findRecordTrouble(const Record& record, std::uint32_t slot, const Extent& extent,
                       bool sizeReadInHalves, Findings& found) {
    const std::uint64_t start = bytesOf(record.offset);
    const std::uint64_t end = bytesOf(std::uint64_t{record.offset} + record.size);
    if (record.size > 0) {
        if (start < extent.recordsEnd)
            found.overDirectory.push_back({FindingKind::OverDirectory, {slot}, 0, 0});
        if (start >= extent.dataFile)
            found.pastEnd.push_back({FindingKind::PastEnd, {slot}, 0, 0});
        else if (end > extent.dataFile)
            found.partlyPastEnd.push_back(
                {FindingKind::PartlyPastEnd, {slot}, extent.dataFile - start, 0});
    }
    // Where the system refuses no other name, most names pass a test of their words; only the
    // others are looked at byte by byte.
    if (platform::kWindowsFileNames || !plainEntryNameByBytes(record))
        findNameTrouble(recordNameView(record), slot, found);
    if (sizeReadInHalves && (record.size >> 16) != 0)
        found.halves.push_back(
            {FindingKind::SizeHalves, {slot}, record.size & 0xFFFFu, record.size >> 16});
    if (record.size > kMostBlocksStreamed)
        found.tooLarge.push_back({FindingKind::TooLargeToStream, {slot}, record.size, 0});
}

// Equal keys: the slots of each key that more than one record bears, in slot order (lookups find
// the last). Each record's hash is taken once, as the walk goes by; the records are then filed
// by the hash's top bits into 256 buckets, each small enough for a bitmap of its own to stay in
// the cache, which marks the hash values met twice. Only those records, a few per cent of them,
// are sorted, and only those of a hash more than one bears are keyed, to tell their keys apart.
// A bitmap over the whole directory would be touched at random, each mark a wait for memory.
class KeyMarks {
public:
    explicit KeyMarks(std::size_t records) : emptyName_(records, false) { hashOfSlot_.resize(records); }

    // Visits each record in slot order, keeping its hash; empty names are a finding of their own
    // and are not filed.
    template <typename Visit>
    void walk(const RecordList& records, Visit&& visit) {
        for (std::size_t s = 0; s < records.size(); ++s) {
            const std::uint32_t top = topOf(recordKeyHash(records[s]));
            hashOfSlot_[s] = top;
            if (records[s].name[0] != '\0')
                ++inBucket_[top >> 24];
            else
                emptyName_[s] = true;
            visit(s);
        }
    }
    // Once every record was walked: the groups of equal keys.
    void findEqualKeys(const RecordList& records, std::vector<Finding>& equalKeys) const {
        // The records are not walked again: filing them needs only the hashes kept.
        // Each filed record: its hash's top 32 bits, then its slot, so that sorting sorts by both.
        std::vector<std::uint64_t, DefaultInitAllocator<std::uint64_t>> filed;
        std::size_t start[257] = {};
        for (std::size_t b = 0; b < 256; ++b) start[b + 1] = start[b] + inBucket_[b];
        filed.resize(start[256]);
        std::size_t next[256];
        std::copy(start, start + 256, next);
        for (std::size_t s = 0; s < hashOfSlot_.size(); ++s) {
            if (emptyName_[s]) continue;
            const std::uint32_t top = hashOfSlot_[s];
            filed[next[top >> 24]++] = std::uint64_t{top} << 32 | s;
        }
        std::vector<std::uint64_t> seen, twice, met;
        struct Keyed {
            PackedKey key;
            std::uint32_t slot;
        };
        std::vector<Keyed> same;
        for (std::size_t b = 0; b < 256; ++b) {
            const std::size_t first = start[b], end = start[b + 1];
            if (end - first < 2) continue;
            // 16 bits for each record of the bucket, as many as the hash has below the bucket's.
            const std::size_t bits = std::bit_ceil(std::clamp<std::size_t>((end - first) * 16, 64, 1u << 24));
            const auto bitOf = [bits](std::uint64_t f) { return (f >> 32) & (bits - 1); };
            seen.assign(bits / 64, 0);
            twice.assign(bits / 64, 0);
            for (std::size_t i = first; i < end; ++i) {
                const std::uint64_t k = bitOf(filed[i]), word = k / 64, bit = std::uint64_t{1} << (k % 64);
                twice[word] |= seen[word] & bit;
                seen[word] |= bit;
            }
            met.clear();
            for (std::size_t i = first; i < end; ++i) {
                const std::uint64_t k = bitOf(filed[i]);
                if (twice[k / 64] >> (k % 64) & 1) met.push_back(filed[i]);
            }
            std::sort(met.begin(), met.end());
            for (std::size_t i = 0; i < met.size();) {
                std::size_t j = i + 1;
                while (j < met.size() && met[j] >> 32 == met[i] >> 32) ++j;
                if (j - i > 1) {
                    same.clear();
                    for (std::size_t k = i; k < j; ++k) {
                        const auto slot = static_cast<std::uint32_t>(met[k]);
                        same.push_back({packedRecordKey(records[slot]), slot});
                    }
                    // Stable: the slots of each key stay in order.
                    std::stable_sort(same.begin(), same.end(), [](const Keyed& x, const Keyed& y) {
                        return std::lexicographical_compare(std::begin(x.key.w), std::end(x.key.w),
                                                            std::begin(y.key.w), std::end(y.key.w));
                    });
                    for (std::size_t k = 0; k < same.size();) {
                        std::size_t m = k + 1;
                        while (m < same.size() && same[m].key == same[k].key) ++m;
                        if (m - k > 1) {
                            Finding group{FindingKind::EqualKeys, {}, 0, 0};
                            for (std::size_t x = k; x < m; ++x) group.entrySlots.push_back(same[x].slot);
                            equalKeys.push_back(std::move(group));
                        }
                        k = m;
                    }
                }
                i = j;
            }
        }
        sortBySlots(equalKeys);
    }

private:
    // The hash's bits mixed once more and the highest 32 taken: names that differ in a digit or
    // two differ little in the hash's lowest bits.
    static std::uint32_t topOf(std::uint64_t hash) {
        return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32);
    }

    std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>> hashOfSlot_; // each filled by walk()
    std::vector<bool> emptyName_;
    std::size_t inBucket_[256] = {};
};

} // namespace

bool Archive::check(CheckReport& report) {
    report = CheckReport{};
    const Layout& layout = this->layout();
    std::uint64_t lengths[2] = {};
    for (const ArchiveFile f : layout.files()) {
        if (!file(f).length(lengths[static_cast<std::size_t>(f)])) {
            noteFailure(f);
            return false;
        }
    }
    const std::size_t n = records_.size();
    const Extent extent{lengths[static_cast<std::size_t>(ArchiveFile::Data)],
                        lengths[static_cast<std::size_t>(ArchiveFile::Directory)],
                        layout.directoryEnd(n)};

    // One walk over the records for everything but the equal keys' second look: a large directory
    // does not fit in the cache, and each walk would fetch it again. The entries are taken in
    // entry order as they go, which they mostly are (archives are written in slot order); only
    // when they are not are they sorted and walked again.
    Findings found;
    const bool halves = layout.sizeReadInHalves();
    EntryWalk inSlotOrder(extent, found.overlaps);
    KeyMarks marks(n);
    bool inOrder = true;
    std::uint64_t lastKey = 0;
    std::uint64_t dataBlocks = 0;
    marks.walk(records_, [&](std::size_t s) {
        const Record& record = records_[s];
        const auto slot = static_cast<std::uint32_t>(s);
        dataBlocks += record.size;
        findRecordTrouble(record, slot, extent, halves, found);
        if (inOrder && record.size > 0) {
            const std::uint64_t key = EntryOrder::keyOf(record);
            if (key < lastKey) {
                inOrder = false;
            } else {
                lastKey = key;
                inSlotOrder.next(key, slot);
            }
        }
    });
    Owned owned;
    if (inOrder) {
        owned = inSlotOrder.finish();
    } else {
        found.overlaps.clear();
        owned = findOverlapsSorted(records_, extent, found.overlaps);
    }
    if (n >= 2) marks.findEqualKeys(records_, found.equalKeys);
    std::vector<Finding>& all = report.findings;
    found.moveInto(all);
    // A pair's directory file can end in a piece of a record; a single file's header can count
    // more records than the file holds.
    if (extent.directoryFile % sizeof(Record) != 0)
        all.push_back({FindingKind::DirectoryTail, {}, extent.directoryFile % sizeof(Record), 0});
    if (countOnDisk_ > n) all.push_back({FindingKind::CountPastEnd, {}, countOnDisk_, n});
    // Records mapped from the file would show what a writer changes once the archive is let go:
    // the records the findings name are kept as they are now, for the report to show them so.
    if (recordsAreMapped(records_)) {
        for (const Finding& f : all)
            for (const std::uint32_t slot : f.entrySlots)
                ownRecordPages(layout.recordsStart() + sizeof(Record) * std::uint64_t{slot}, sizeof(Record));
    }

    CheckSummary& sum = report.summary;
    sum.entries = n;
    sum.archiveBytes = extent.dataFile + extent.directoryFile;
    sum.entryBytes = owned.inFile;
    sum.freeBytes = extent.dataFile > extent.recordsEnd
                        ? extent.dataFile - extent.recordsEnd - owned.pastRecords
                        : 0;
    const std::uint64_t rebuilt = layout.rebuiltBytes(n, bytesOf(dataBlocks));
    sum.reclaimable = static_cast<std::int64_t>(sum.archiveBytes) - static_cast<std::int64_t>(rebuilt);
    return true;
}

} // namespace korvex::engine
