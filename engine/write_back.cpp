// The positioned writes into an open archive: data stretches, zeros, single records, the header,
// and making room for a larger single-file directory. Each write goes straight to the file; the
// callers keep the order data, record, header count, and zeros for a left stretch last.

#include "engine/archive.h"
#include "platform/error.h"

#include <algorithm>

namespace korvex::engine {

using platform::BinaryFile;

namespace {
std::uint64_t bytesOf(std::uint64_t blocks) {
    return blocks * kBlockSize;
}
} // namespace

bool Archive::flush() {
    // An entry left torn must not be sealed into a finished command: the journal takes it back.
    if (notPutBack_) {
        error_ = *notPutBack_;
        return false;
    }
    for (const ArchiveFile f : layout().files()) {
        if (!file(f).sync()) {
            noteFailure(f);
            return false;
        }
    }
    return sealJournal();
}

void Archive::wroteEntryBytes(std::uint64_t start, std::uint64_t length) {
    constexpr std::uint64_t kGather = 2u << 20;
    if (unflushedBytes_ == 0) unflushedFirst_ = start;
    unflushedFirst_ = std::min(unflushedFirst_, start);
    unflushedEnd_ = std::max(unflushedEnd_, start + length);
    unflushedBytes_ += length;
    if (unflushedBytes_ < kGather) return;
    // Only dirty pages are written: a span over entries left alone costs nothing more.
    data_.startWriteback(unflushedFirst_, unflushedEnd_ - unflushedFirst_);
    unflushedBytes_ = 0;
    unflushedEnd_ = 0;
}

bool Archive::writeStretch(std::uint32_t firstBlock, std::uint32_t blockCount, const void* data,
                           std::size_t length) {
    const std::uint64_t start = bytesOf(firstBlock);
    const std::uint64_t capacity = bytesOf(blockCount);
    if (length > capacity) {
        // would spill into whatever follows the stretch
        platform::setLastError(platform::kErrorInvalidParameter);
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!guarded(ArchiveFile::Data, start, capacity)) return false;
    data_.seek(start);
    if (length > 0) data_.write(data, length);
    if (!data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (length > 0) dataWrittenTo(start + length);
    const std::uint64_t end = start + capacity;
    if (options_.zeroPad) {
        if (capacity > length) data_.writeZeroBytes(capacity - length);
    } else if (dataLength_ < end) {
        // The tail keeps what the file held; only a file that ends inside the stretch is
        // lengthened, by one zero byte at its end.
        const unsigned char zero = 0;
        data_.seek(end - 1);
        data_.write(&zero, 1);
    }
    if (!data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (capacity > 0) {
        dataWrittenTo(end);
        wroteEntryBytes(start, capacity);
    }
    return true;
}

std::uint64_t Archive::recordBlocks() const {
    return blocksFor(layout().directoryEnd(records_.size()));
}

// Once the entry order is built (addOrReplace, replacesInPlace).
bool Archive::stretchIsShared(std::uint32_t slot) const {
    const Record& record = records_[slot];
    if (record.size == 0) return false;
    if (record.offset < recordBlocks()) return true;
    return entryOrder_.othersOwnBlocksOf(EntryOrder::keyOf(record));
}

bool Archive::stretchIsThere(const Record& record) const {
    return bytesOf(static_cast<std::uint64_t>(record.offset) + record.size) <= dataLength_;
}

bool Archive::zeroFill(std::uint32_t firstBlock, std::uint32_t blockCount) {
    if (!data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!orderBuilt()) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(firstBlock) + blockCount;
    std::uint64_t cursor = std::max<std::uint64_t>(firstBlock, recordBlocks());
    // Only what is in the data file is zeroed: the part of a stretch past its end is not there,
    // and zeroing it would only make the file grow.
    const auto zeroRun = [this](std::uint64_t from, std::uint64_t to) {
        const std::uint64_t stop = std::min(bytesOf(to), dataLength_);
        if (bytesOf(from) >= stop) return true;
        if (!guarded(ArchiveFile::Data, bytesOf(from), stop - bytesOf(from))) return false;
        data_.seek(bytesOf(from));
        data_.writeZeroBytes(stop - bytesOf(from));
        if (data_.good()) return true;
        noteFailure(ArchiveFile::Data);
        return false;
    };
    // A left stretch normally meets no other entry and costs one request.
    return entryOrder_.forEachFreeRun(cursor, end, zeroRun);
}

bool Archive::writeRecord(std::uint32_t slot, const Record& record) {
    const ArchiveFile recordsIn = layout().recordsFile();
    BinaryFile& records = file(recordsIn);
    const std::uint64_t position =
        layout().recordsStart() + static_cast<std::uint64_t>(slot) * sizeof(Record);
    if (!guarded(recordsIn, position, sizeof record)) return false;
    records.seek(position);
    records.write(&record, sizeof record);
    if (!records.good()) {
        noteFailure(recordsIn);
        return false;
    }
    wroteInto(recordsIn, position + sizeof record);
    return true;
}

bool Archive::writeCount(std::uint32_t count) {
    if (layout().countAppended(files(), count)) return true;
    noteFailure(layout().recordsFile());
    return false;
}

// Moves the entry in slot out of the directory area that ends at dirEnd: its data to the place
// the search gives for that directory, then its record, then zeros over what it left.
bool Archive::moveEntry(std::uint32_t slot, std::uint64_t dirEnd, ByteBuffer& buffer) {
    const Record old = records_[slot];
    if (!roomForChange()) return false;
    if (!readEntry(old, buffer)) return false;
    const std::uint64_t place = placeWithinData(bytesOf(old.size), dirEnd);
    if (!fitsInBlockNumbers(place, old.size)) return refuseTooLarge();
    Record moved = old;
    moved.offset = static_cast<std::uint32_t>(place);
    if (!writeStretch(moved.offset, moved.size, buffer.data(), buffer.size())) return false;
    if (!writeRecord(slot, moved)) return false;
    setRecord(slot, moved);
    if (options_.zeroFill && !zeroFill(old.offset, old.size)) return false;
    return true;
}

bool Archive::reserveSlots(std::int32_t slots) {
    if (slots < reservedSlots_) return true;
    if (records_.empty()) {
        reservedSlots_ = slots;
        return true;
    }
    if (!orderBuilt()) return false;
    const std::uint64_t dirEnd = layout().directoryEnd(static_cast<std::uint64_t>(slots));
    ByteBuffer buffer;
    // The kept order knows the lowest offset; only an entry that must move is sought. Each move
    // puts the entry at or beyond the new directory end, so this ends after at most one pass per
    // entry.
    while (bytesOf(entryOrder_.lowestOffset()) < dirEnd)
        if (!moveEntry(*lowestEntry(), dirEnd, buffer)) return false;
    reservedSlots_ = slots;
    return true;
}

} // namespace korvex::engine
