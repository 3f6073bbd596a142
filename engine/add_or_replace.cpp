// Putting one file from disk into an open archive: replacing the entry of its key in place or by
// relocation, or adding a new entry. The data reach the file first, then the record that points
// to them, then (single-file additions) the count that makes the record visible; a stretch the
// entry leaves is zeroed last. Memory follows only what reached the disk.

#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/fs.h"

#include <algorithm>
#include <limits>

namespace korvex::engine {

using platform::BinaryFile;

namespace {
// A buffer that once held a very large file is given back after the call instead of being kept
// for the rest of the batch.
constexpr std::size_t kKeptBufferBytes = 64u << 20;
} // namespace

bool readWholeFile(const std::string& path, ByteBuffer& data) {
    BinaryFile file;
    if (!file.open(path, BinaryFile::Mode::Read)) return false;
    std::uint64_t length = 0;
    if (!file.length(length)) return false;
    // Checked before anything is allocated: a file whose block count does not fit in an entry's
    // 32-bit size cannot be stored whatever the memory.
    if (blocksFor(length) > kMaxBlock) {
        platform::setLastError(platform::kErrorFileTooLarge);
        return false;
    }
    if (length > std::numeric_limits<std::size_t>::max()) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        return false;
    }
    if (!resizeExactly(data, static_cast<std::size_t>(length))) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        return false;
    }
    // Exactly the measured length: a file that shrank meanwhile is a short read (error 38), one
    // that grew is read as far as it was measured.
    if (!data.empty() && file.read(data.data(), data.size()) != data.size()) return false;
    return true;
}

bool Archive::addOrReplace(std::string_view name, const std::string& path) {
    // The name check would report: never stored, whichever command asks.
    if (!isPlainEntryName(name)) {
        error_ = Error::refusal(platform::kErrorInvalidName, path, ErrorFile::Outside);
        return false;
    }
    if (!orderBuilt()) return false;
    if (!readWholeFile(path, fileData_)) {
        error_ = Error::last(path, ErrorFile::Outside);
        return false;
    }
    bool done;
    if (const auto slot = find(name)) {
        if (replacesInPlace(*slot, fileData_.size()))
            done = replaceInPlace(*slot, name, fileData_);
        else
            done = relocate(*slot, name, fileData_);
    } else {
        done = addEntry(name, fileData_);
    }
    if (fileData_.capacity() > kKeptBufferBytes) ByteBuffer().swap(fileData_);
    return done;
}

void Archive::journalAhead(const std::vector<std::pair<std::string, std::string>>& namesAndPaths) {
    if (!journaled_ || namesAndPaths.empty()) return;
    const Error before = error_;
    const auto bytesOf = [](std::uint64_t blocks) { return blocks * kBlockSize; };
    const Layout& layout = this->layout();
    // A stretch no other entry shares, past the directory and as far as the data file holds it:
    // what any write of the batch may overwrite or zero of it.
    const auto saveStretch = [&](std::uint32_t slot) {
        const Record& r = records_[slot];
        if (r.size == 0 || entryOrder_.othersOwnBlocksOf(EntryOrder::keyOf(r))) return true;
        const std::uint64_t from = std::max(bytesOf(r.offset), bytesOf(recordBlocks()));
        const std::uint64_t to = std::min(bytesOf(static_cast<std::uint64_t>(r.offset) + r.size), dataLength_);
        return from >= to || alsoJournal(ArchiveFile::Data, from, to - from);
    };
    // Blocks the batch places anew (relocations, additions, entries moved out of the way), and
    // the size of the smallest of them.
    std::uint64_t placed = 0;
    std::uint64_t smallest = ~std::uint64_t{0};
    const auto willPlace = [&](std::uint64_t blocks) {
        placed += blocks;
        smallest = std::min(smallest, blocks);
    };
    // The free runs past the directory that first fit will fill, in order, until twice what the
    // batch places is saved: only those it can fill, each from its start (where first fit puts
    // a file), and never more than the data file holds.
    const auto saveGaps = [&](std::uint64_t dirEnd) {
        if (!options_.reuseGaps || placed == 0) return true;
        std::uint64_t saved = 0;
        bool ok = true;
        entryOrder_.forEachFreeRun(blocksFor(dirEnd), blocksFor(dataLength_), [&](std::uint64_t from, std::uint64_t to) {
            if (to - from < smallest) return true;
            to = std::min(to, from + (2 * placed - saved));
            const std::uint64_t end = std::min(bytesOf(to), dataLength_);
            if (bytesOf(from) < end && !alsoJournal(ArchiveFile::Data, bytesOf(from), end - bytesOf(from))) {
                ok = false;
                return false;
            }
            saved += to - from;
            return saved < 2 * placed;
        });
        return ok;
    };
    const auto saveAll = [&]() {
        if (!orderBuilt()) return false;
        std::uint64_t additions = 0;
        for (const auto& [name, path] : namesAndPaths) {
            if (!isPlainEntryName(name)) continue;
            platform::FileAttributes file;
            if (!platform::fileAttributes(path, file)) continue;
            const auto slot = find(name);
            const bool inPlace = slot && replacesInPlace(*slot, file.size);
            if (!inPlace) willPlace(blocksFor(file.size));
            if (!slot) {
                ++additions;
                continue;
            }
            if (!alsoJournalRecord(*slot)) return false;
            // In place the stretch is written over, and what a shrinking gives up zeroed; a
            // relocation zeroes the stretch it leaves.
            if ((inPlace || options_.zeroFill) && !saveStretch(*slot)) return false;
        }
        if (additions == 0) return saveGaps(layout.directoryEnd(records_.size()));
        const std::uint64_t count = records_.size();
        // The count, and the room the new records take (past the file's old end, nothing).
        if (!alsoJournal(layout.recordsFile(), 0, layout.recordsStart()) ||
            !alsoJournal(layout.recordsFile(), layout.recordsStart() + count * sizeof(Record),
                         additions * sizeof(Record)))
            return false;
        // The entries a single-file directory that grows must move out of its way: their
        // records, and the stretches they leave.
        const std::uint64_t dirEnd = layout.directoryEnd(count + additions);
        if (layout.kind() == LayoutKind::SingleFile && bytesOf(entryOrder_.lowestOffset()) < dirEnd) {
            for (std::uint32_t slot = 0; slot < count; ++slot) {
                if (bytesOf(records_[slot].offset) >= dirEnd) continue;
                if (!alsoJournalRecord(slot) || (options_.zeroFill && !saveStretch(slot))) return false;
                willPlace(records_[slot].size);
            }
        }
        return saveGaps(dirEnd);
    };
    if (saveAll()) return;
    // Each write of the batch meets the fault again and reports it as its own.
    error_ = before;
    guardFailed_ = false;
}

bool Archive::replacesInPlace(std::uint32_t slot, std::uint64_t bytes) {
    if (!orderBuilt() || slot >= records_.size()) return false;
    const Record& old = records_[slot];
    // A stretch that another entry or the directory shares is left as it is, and so is one that
    // is not (wholly) in the data file: the file goes elsewhere, as if it did not fit.
    return bytes <= static_cast<std::uint64_t>(old.size) * kBlockSize && stretchIsThere(old) &&
           !stretchIsShared(slot);
}

bool Archive::addEntry(std::string_view name, const ByteBuffer& data) {
    const std::size_t n = records_.size();
    if (n >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return refuseTooLarge();
    // Room for the record in memory first: once the count on disk is raised, appending must not
    // be able to fail.
    if (!roomForChange(true)) return false;
    if (!reserveSlots(static_cast<std::int32_t>(n + 1))) return false;
    if (!roomForChange(true)) return false; // the moves may have used it
    const std::uint64_t need = blocksFor(data.size());
    const std::uint64_t place = placeWithinData(data.size(), directoryEnd());
    if (!fitsInBlockNumbers(place, need)) return refuseTooLarge();

    Record record{};
    record.offset = static_cast<std::uint32_t>(place);
    record.size = static_cast<std::uint32_t>(need);
    storeName(record, name);
    // The record's slot and the count: kept with the data's, in one flush.
    if (!alsoJournalRecord(static_cast<std::uint32_t>(n)) ||
        !alsoJournal(layout().recordsFile(), 0, layout().recordsStart()))
        return false;
    if (!writeStretch(record.offset, record.size, data.data(), data.size())) return false;
    if (!writeRecord(static_cast<std::uint32_t>(n), record)) return false;
    if (!writeCount(static_cast<std::uint32_t>(n + 1))) return false;
    setRecord(n, record);
    index_.assign(records_.data(), static_cast<std::uint32_t>(n));
    return true;
}

bool Archive::replaceInPlace(std::uint32_t slot, std::string_view name, const ByteBuffer& data) {
    const auto need = static_cast<std::uint32_t>(blocksFor(data.size()));
    if (!roomForChange()) return false;
    const Record old = records_[slot];
    Record record = old;
    const std::uint32_t oldSize = record.size;
    // With both zero options on, the stretch is cut only after writing: the zeros after the data
    // then cover every block the entry gives up, in the same request.
    const bool padsLeftBlocks = options_.zeroFill && options_.zeroPad;
    if (options_.shrink && !padsLeftBlocks) record.size = need;
    if (!alsoJournalRecord(slot)) return false;
    // Failed part-way, the entry would be part new, part old: it goes back as it was.
    const unsigned writesBefore = guardedWrites_;
    if (!writeStretch(record.offset, record.size, data.data(), data.size()))
        return putBackInPlace(slot, old, writesBefore);
    if (options_.shrink) record.size = need;
    if (options_.rewriteNames) storeName(record, name);
    if (!writeRecord(slot, record)) return putBackInPlace(slot, old, writesBefore);
    setRecord(slot, record);
    // Without the padding, the blocks given up are zeroed once the record no longer holds them;
    // the tail of the last block keeps what it held, as zero padding off asks.
    if (options_.zeroFill && !padsLeftBlocks && record.size < oldSize &&
        !zeroFill(record.offset + record.size, oldSize - record.size))
        return false;
    return true;
}

bool Archive::relocate(std::uint32_t slot, std::string_view name, const ByteBuffer& data) {
    if (!roomForChange()) return false;
    const Record old = records_[slot];
    // The entry still holds its old stretch during the search, so the new one never overlaps it.
    const std::uint64_t need = blocksFor(data.size());
    const std::uint64_t place = placeWithinData(data.size(), directoryEnd());
    if (!fitsInBlockNumbers(place, need)) return refuseTooLarge();
    Record record = old;
    record.offset = static_cast<std::uint32_t>(place);
    record.size = static_cast<std::uint32_t>(need);
    if (options_.rewriteNames) storeName(record, name);
    if (!alsoJournalRecord(slot)) return false;
    if (!writeStretch(record.offset, record.size, data.data(), data.size())) return false;
    if (!writeRecord(slot, record)) return false;
    setRecord(slot, record);
    // The entry has moved whatever happens now; a retry finds it in its new place.
    if (options_.zeroFill && !zeroFill(old.offset, old.size)) return false;
    return true;
}

} // namespace korvex::engine
