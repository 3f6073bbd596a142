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

// Entries in entry order: the overlaps, and the blocks that at least one entry owns.
Owned findOverlaps(const RecordList& records, const Extent& extent,
                   std::vector<Finding>& overlaps) {
    std::uint64_t reach = 0; // the furthest end so far, in blocks
    std::uint32_t reacher = 0;
    Owned owned;
    std::uint64_t runStart = 0, runEnd = 0; // the current run of owned blocks, in bytes
    const auto closeRun = [&] {
        owned.inFile += within(runStart, runEnd, 0, extent.dataFile);
        owned.pastRecords += within(runStart, runEnd, extent.recordsEnd, extent.dataFile);
    };
    const auto next = [&](std::uint64_t key, std::uint32_t slot) {
        const std::uint64_t offset = EntryOrder::offsetOf(key);
        const std::uint64_t end = EntryOrder::endOf(key);
        if (offset < reach)
            overlaps.push_back({FindingKind::Overlap,
                                {std::min(reacher, slot), std::max(reacher, slot)}, 0, 0});
        if (end > reach) {
            reach = end;
            reacher = slot;
        }
        if (bytesOf(offset) > runEnd) {
            closeRun();
            runStart = bytesOf(offset);
        }
        runEnd = std::max(runEnd, bytesOf(end));
    };
    // Archives are mostly written in slot order: then the records are walked as they are, with
    // no sorted copy of them.
    bool inOrder = true;
    std::uint64_t last = 0;
    for (const Record& record : records) {
        if (record.size == 0) continue;
        const std::uint64_t key = EntryOrder::keyOf(record);
        if (key < last) {
            inOrder = false;
            break;
        }
        last = key;
    }
    if (inOrder) {
        for (std::size_t s = 0; s < records.size(); ++s)
            if (records[s].size > 0)
                next(EntryOrder::keyOf(records[s]), static_cast<std::uint32_t>(s));
    } else {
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
        for (const Placed& p : placed) next(p.key, p.slot);
    }
    closeRun();
    sortBySlots(overlaps);
    return owned;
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

// Each record on its own: where its data lie, its name, its size. Gives the blocks all entries
// take together.
std::uint64_t findRecordTrouble(const RecordList& records, const Extent& extent,
                                bool sizeReadInHalves, Findings& found) {
    std::uint64_t dataBlocks = 0;
    for (std::size_t s = 0; s < records.size(); ++s) {
        const Record& record = records[s];
        const auto slot = static_cast<std::uint32_t>(s);
        const std::uint64_t start = bytesOf(record.offset);
        const std::uint64_t end = bytesOf(std::uint64_t{record.offset} + record.size);
        dataBlocks += record.size;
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
    return dataBlocks;
}

// Equal keys: the slots of each key that more than one record bears, in slot order (lookups find
// the last). A bit per hash value marks the keys seen; only the records whose bit was met twice
// are keyed and sorted, a few per cent of them, instead of filing every record in a table.
void findEqualKeys(const RecordList& records, std::vector<Finding>& equalKeys) {
    const std::size_t n = records.size();
    if (n < 2) return;
    const std::size_t bits = std::bit_ceil(std::max<std::size_t>(64, n * 16));
    const int shift = 64 - std::countr_zero(bits);
    std::vector<std::uint64_t> seen(bits / 64, 0), twice(bits / 64, 0);
    // The hash's bits mixed once more and the highest taken: names that differ in a digit or two
    // differ little in the hash's lowest bits.
    const auto bitOf = [shift](const Record& record) {
        return (recordKeyHash(record) * 0x9E3779B97F4A7C15ull) >> shift;
    };
    // Each record's bit, fetched a few records ahead: the bits lie at random in memory larger
    // than the cache, and waiting for each in turn would cost most of the walk.
    constexpr std::size_t kAhead = 16;
    const auto walk = [&](const std::vector<std::uint64_t>& fetched, auto&& visit) {
        std::uint64_t ahead[kAhead];
        for (std::size_t s = 0; s < std::min(kAhead, n); ++s) {
            ahead[s] = bitOf(records[s]);
            __builtin_prefetch(&fetched[ahead[s] / 64]);
        }
        for (std::size_t s = 0; s < n; ++s) {
            const std::uint64_t b = ahead[s % kAhead];
            if (s + kAhead < n) {
                const std::uint64_t later = bitOf(records[s + kAhead]);
                ahead[s % kAhead] = later;
                __builtin_prefetch(&fetched[later / 64]);
            }
            if (records[s].name[0] != '\0') visit(s, b); // empty names: a finding of their own
        }
    };
    walk(seen, [&](std::size_t, std::uint64_t b) {
        const std::uint64_t word = b / 64, bit = std::uint64_t{1} << (b % 64);
        if (seen[word] & bit) twice[word] |= bit;
        seen[word] |= bit;
    });
    struct Keyed {
        PackedKey key;
        std::uint32_t slot;
    };
    std::vector<Keyed> met;
    walk(twice, [&](std::size_t s, std::uint64_t b) {
        if (twice[b / 64] >> (b % 64) & 1)
            met.push_back({packedRecordKey(records[s]), static_cast<std::uint32_t>(s)});
    });
    std::sort(met.begin(), met.end(), [](const Keyed& a, const Keyed& b) {
        if (!(a.key == b.key))
            return std::lexicographical_compare(std::begin(a.key.w), std::end(a.key.w),
                                                std::begin(b.key.w), std::end(b.key.w));
        return a.slot < b.slot;
    });
    for (std::size_t i = 0; i < met.size();) {
        std::size_t j = i + 1;
        while (j < met.size() && met[j].key == met[i].key) ++j;
        if (j - i > 1) {
            Finding group{FindingKind::EqualKeys, {}, 0, 0};
            for (std::size_t k = i; k < j; ++k) group.entrySlots.push_back(met[k].slot);
            equalKeys.push_back(std::move(group));
        }
        i = j;
    }
    sortBySlots(equalKeys);
}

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

    Findings found;
    const Owned owned = findOverlaps(records_, extent, found.overlaps);
    const std::uint64_t dataBlocks =
        findRecordTrouble(records_, extent, layout.sizeReadInHalves(), found);
    findEqualKeys(records_, found.equalKeys);
    std::vector<Finding>& all = report.findings;
    found.moveInto(all);
    // A pair's directory file can end in a piece of a record; a single file's header can count
    // more records than the file holds.
    if (extent.directoryFile % sizeof(Record) != 0)
        all.push_back({FindingKind::DirectoryTail, {}, extent.directoryFile % sizeof(Record), 0});
    if (countOnDisk_ > n) all.push_back({FindingKind::CountPastEnd, {}, countOnDisk_, n});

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
