// Managing the entries of an open archive: deleting them and renaming one. Like every writer in
// the engine, each changes the disk first and memory only after what it changed has reached the
// file, and an interruption at any point leaves an archive that opens with nothing lost.

#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"

#include <algorithm>
#include <new>

namespace korvex::engine {

using platform::BinaryFile;

namespace {

// Records rewritten per write request while closing up: 1 MiB a request keeps the number of
// requests small without asking the system for one huge transfer.
constexpr std::size_t kRecordsPerWrite = 32768;

// The records that stay, in their order, and those removed in the slots given (ascending, each
// once); the room for all of them kept, for mergeBack. False when memory runs out, before anything
// is written.
bool splitRecords(const RecordList& records, const std::vector<std::uint32_t>& slots,
                  RecordList& kept, std::vector<Record>& removed) {
    try {
        kept.reserve(records.size());
        removed.reserve(slots.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t next = 0;
    for (std::size_t s = 0; s < records.size(); ++s) {
        if (next < slots.size() && slots[next] == s) {
            removed.push_back(records[s]);
            ++next;
        } else {
            kept.push_back(records[s]);
        }
    }
    return true;
}

// The records as they were before splitRecords, put together again in `kept` (within the room it
// has), from the last slot down, so that no record is overwritten before it has moved.
void mergeBack(RecordList& kept, const std::vector<Record>& removed,
               const std::vector<std::uint32_t>& slots) noexcept {
    std::size_t stay = kept.size();
    std::size_t gone = removed.size();
    kept.resize(stay + gone);
    for (std::size_t s = kept.size(); s-- > 0;)
        kept[s] = gone > 0 && slots[gone - 1] == s ? removed[--gone] : kept[--stay];
}

// The stretches of blocks the removed entries leave, disjoint and ascending.
BlockSpans leftStretches(const std::vector<Record>& removedRecords) {
    std::vector<Record> removed(removedRecords);
    std::sort(removed.begin(), removed.end(), [](const Record& a, const Record& b) {
        return EntryOrder::keyOf(a) < EntryOrder::keyOf(b);
    });
    BlockSpans left;
    for (const Record& gone : removed) {
        const std::uint64_t from = gone.offset;
        const std::uint64_t to = from + gone.size;
        if (to <= from) continue;
        if (!left.empty() && from <= left.back().second)
            left.back().second = std::max(left.back().second, to);
        else
            left.emplace_back(from, to);
    }
    return left;
}

} // namespace

bool Archive::deleteEntries(std::vector<std::uint32_t> slots) {
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    if (slots.empty()) return true;
    if (slots.back() >= records_.size()) return refuse(platform::kErrorInvalidParameter);

    // The new directory in memory before anything is written, so that running out of memory
    // changes nothing.
    RecordList kept;
    std::vector<Record> removed;
    if (!splitRecords(records_, slots, kept, removed))
        return refuse(platform::kErrorNotEnoughMemory);
    BlockSpans left;
    if (options_.zeroFill) {
        try {
            left = leftStretches(removed);
        } catch (const std::bad_alloc&) {
            return refuse(platform::kErrorNotEnoughMemory);
        }
    }
    // Records mapped from the file would show the closing up as it goes. They are not read again:
    // the kept ones take their place, or after a failure the kept and the removed put together
    // again. So the closing up is not copied into them page by page first, and their pages are
    // given back meanwhile, which keeps the memory of a deletion at two directories.
    const bool mapped = recordsAreMapped(records_);
    if (mapped) {
        keepSharedRecords_ = true;
        BinaryFile::releasePages(reinterpret_cast<unsigned char*>(records_.data()) - layout().recordsStart(), 0,
                                 layout().recordsStart() + sizeof(Record) * std::uint64_t{records_.capacity()});
    }
    const bool closedUp = journalDeletion(slots.front(), kept.size(), left) && closeUpRecords(kept, slots.front());
    keepSharedRecords_ = false;
    if (!closedUp) {
        if (mapped) {
            mergeBack(kept, removed, slots);
            records_.swap(kept);
        }
        return false;
    }

    // The directory on disk is final: memory follows.
    const std::size_t oldCount = records_.size();
    records_.swap(kept);
    entryOrder_.clear();
    buildIndex();

    // The records past the new count are no longer read, but would still show the deleted
    // entries' names and places to anyone looking: they go, as a shortened .dir's do.
    if (!layout().clearPastCount(files(), records_.size(), oldCount)) {
        noteFailure(layout().recordsFile());
        return false;
    }
    // Last, the stretches left behind.
    return !options_.zeroFill || zeroLeftStretches(left);
}

// Everything a deletion overwrites, saved in the journal together so that one flush, before
// its first write, covers it: every record from the first removed slot on (closed up, or
// cleared past the new count, or cut off with a .dir's tail), the single-file count, and the
// stretches to be zeroed, as far as the data file holds them past the directory.
bool Archive::journalDeletion(std::size_t first, std::size_t remaining, const BlockSpans& left) {
    if (!journaled_) return true;
    const Layout& layout = this->layout();
    const ArchiveFile recordsIn = layout.recordsFile();
    const std::uint64_t start = layout.recordsStart();
    if (!alsoJournal(recordsIn, 0, start) ||
        !alsoJournal(recordsIn, start + sizeof(Record) * static_cast<std::uint64_t>(first),
                     sizeof(Record) * (records_.size() - first)))
        return false;
    const std::uint64_t directory = blocksFor(layout.directoryEnd(remaining)) * kBlockSize;
    for (const auto& [from, to] : left) {
        const std::uint64_t a = std::max(from * kBlockSize, directory);
        const std::uint64_t b = std::min(to * kBlockSize, dataLength_);
        if (a < b && !alsoJournal(ArchiveFile::Data, a, b - a)) return false;
    }
    return true;
}

// Closing up in ascending slot order: each record lands in a slot whose old record was removed
// or has already been written to its own new slot, so at every moment each remaining entry is in
// the directory at least once. What follows the new end stays until the count is lowered (or the
// .dir shortened), which is the last directory write.
bool Archive::closeUpRecords(const RecordList& kept, std::size_t first) {
    const Layout& layout = this->layout();
    const ArchiveFile recordsIn = layout.recordsFile();
    BinaryFile& records = file(recordsIn);
    const std::uint64_t recordsStart = layout.recordsStart();
    // The journal keeps every record this rewrites in one piece, flushed once, rather than a
    // flush per request.
    if (first < kept.size() &&
        !guarded(recordsIn, recordsStart + sizeof(Record) * static_cast<std::uint64_t>(first),
                 sizeof(Record) * static_cast<std::uint64_t>(kept.size() - first)))
        return false;
    for (std::size_t from = first; from < kept.size(); from += kRecordsPerWrite) {
        const std::size_t n = std::min(kRecordsPerWrite, kept.size() - from);
        if (!guarded(recordsIn, recordsStart + sizeof(Record) * static_cast<std::uint64_t>(from),
                     n * sizeof(Record)))
            return false;
        records.seek(recordsStart + sizeof(Record) * static_cast<std::uint64_t>(from));
        records.write(kept.data() + from, n * sizeof(Record));
        if (!records.good()) {
            noteFailure(recordsIn);
            return false;
        }
    }
    if (!layout.countLowered(files(), kept.size())) {
        noteFailure(recordsIn);
        return false;
    }
    return true;
}

// Sparing every block that a remaining entry or the directory still uses: one walk over the
// records finds the parts of the left stretches that remaining entries own, without the entry
// order of the whole directory (a sort of every record for a few stretches).
bool Archive::zeroLeftStretches(const BlockSpans& left) {
    if (left.empty()) return true;
    const std::uint64_t zeroFrom = std::max<std::uint64_t>(left.front().first, recordBlocks());
    const std::uint64_t zeroTo = std::min(left.back().second, blocksFor(dataLength_));
    if (zeroFrom >= zeroTo) return true;
    BlockSpans owned;
    try {
        std::size_t k = 0; // the first left stretch that ends after the last record's offset
        for (const Record& record : records_) {
            const std::uint64_t from = record.offset;
            const std::uint64_t to = from + record.size;
            if (record.size == 0 || to <= zeroFrom || from >= zeroTo) continue;
            // Records mostly come in ascending order, so the stretch is found by stepping on;
            // one that lies before the last is searched for.
            if (k > 0 && left[k - 1].second > from)
                k = static_cast<std::size_t>(
                    std::partition_point(left.begin(), left.end(),
                                         [from](const auto& span) { return span.second <= from; }) -
                    left.begin());
            while (k < left.size() && left[k].second <= from) ++k;
            for (std::size_t j = k; j < left.size() && left[j].first < to; ++j)
                owned.emplace_back(std::max(from, left[j].first), std::min(to, left[j].second));
        }
        std::sort(owned.begin(), owned.end());
    } catch (const std::bad_alloc&) {
        return refuse(platform::kErrorNotEnoughMemory);
    }
    // Each left stretch, within the span, less what is owned, from its lowest block up.
    std::size_t next = 0; // the first owned part not yet passed
    for (const auto& [first, end] : left) {
        std::uint64_t cursor = std::max(first, zeroFrom);
        const std::uint64_t stop = std::min(end, zeroTo);
        while (cursor < stop) {
            while (next < owned.size() && owned[next].second <= cursor) ++next;
            std::uint64_t runEnd = stop;
            if (next < owned.size() && owned[next].first <= cursor) {
                cursor = owned[next].second; // owned from here on
                continue;
            }
            if (next < owned.size()) runEnd = std::min(runEnd, owned[next].first);
            // Only what is in the data file: the part of a stretch past its end is not there, and
            // zeroing it would only make the file grow.
            const std::uint64_t a = cursor * kBlockSize;
            const std::uint64_t b = std::min(runEnd * kBlockSize, dataLength_);
            if (a < b) {
                if (!guarded(ArchiveFile::Data, a, b - a)) return false;
                data_.seek(a);
                data_.writeZeroBytes(b - a);
                if (!data_.good()) {
                    noteFailure(ArchiveFile::Data);
                    return false;
                }
            }
            cursor = runEnd;
        }
    }
    return true;
}

bool Archive::renameEntry(std::uint32_t slot, std::string_view newName) {
    if (slot >= records_.size()) return refuse(platform::kErrorInvalidParameter);
    if (newName.size() > kNameSize) return refuse(platform::kErrorFilenameTooLong);
    if (!isPlainEntryName(newName)) return refuse(platform::kErrorInvalidName);
    // Another entry's key would shadow one of the two; a new spelling of the entry's own key
    // changes no lookup.
    if (packedNameKey(newName) != packedRecordKey(records_[slot]) && find(newName))
        return refuse(platform::kErrorAlreadyExists);

    if (!roomForChange()) return false;
    Record record = records_[slot];
    storeName(record, newName);
    if (!writeRecord(slot, record)) return false;
    setRecord(slot, record);
    // The old key may now belong to a record the index never held (one it shadowed).
    buildIndex();
    return true;
}

} // namespace korvex::engine
