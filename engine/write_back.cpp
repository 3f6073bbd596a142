// The positioned writes into an open archive: data stretches, zeros, single records, the header,
// and making room for a larger single-file directory. Each write goes straight to the file; the
// callers keep the order data, record, header count, and zeros for a left stretch last.

#include "engine/archive.h"
#include "platform/error.h"

#include <algorithm>

namespace korvex::engine {

namespace {
std::uint64_t bytesOf(std::uint64_t blocks) {
    return blocks * kBlockSize;
}
} // namespace

bool Archive::flush() {
    if (!img_.sync()) {
        noteFailure(Stream::Img);
        return false;
    }
    if (!isSingleFile() && !dir_.sync()) {
        noteFailure(Stream::Dir);
        return false;
    }
    return true;
}

void Archive::wroteEntryBytes(std::uint64_t start, std::uint64_t length) {
    constexpr std::uint64_t kGather = 2u << 20;
    if (unflushedBytes_ == 0) unflushedFirst_ = start;
    unflushedFirst_ = std::min(unflushedFirst_, start);
    unflushedEnd_ = std::max(unflushedEnd_, start + length);
    unflushedBytes_ += length;
    if (unflushedBytes_ < kGather) return;
    // Only dirty pages are written: a span over entries left alone costs nothing more.
    img_.startWriteback(unflushedFirst_, unflushedEnd_ - unflushedFirst_);
    unflushedBytes_ = 0;
    unflushedEnd_ = 0;
}

bool Archive::refuseTooLarge() {
    platform::setLastError(platform::kErrorFileTooLarge);
    errorPath = imgPath_;
    return false;
}

bool Archive::writeStretch(std::uint32_t firstBlock, std::uint32_t blockCount, const void* data,
                           std::size_t length) {
    const std::uint64_t start = bytesOf(firstBlock);
    const std::uint64_t capacity = bytesOf(blockCount);
    if (length > capacity) {
        // would spill into whatever follows the stretch
        platform::setLastError(platform::kErrorInvalidParameter);
        noteFailure(Stream::Img);
        return false;
    }
    img_.seek(start);
    if (length > 0) img_.write(data, length);
    if (!img_.good()) {
        noteFailure(Stream::Img);
        return false;
    }
    if (length > 0) dataWrittenTo(start + length);
    const std::uint64_t end = start + capacity;
    if (options_.zeroPad) {
        if (capacity > length) img_.writeZeroBytes(capacity - length);
    } else if (dataLength_ < end) {
        // The tail keeps what the file held; only a file that ends inside the stretch is
        // lengthened, by one zero byte at its end.
        const unsigned char zero = 0;
        img_.seek(end - 1);
        img_.write(&zero, 1);
    }
    if (!img_.good()) {
        noteFailure(Stream::Img);
        return false;
    }
    if (capacity > 0) {
        dataWrittenTo(end);
        wroteEntryBytes(start, capacity);
    }
    return true;
}

std::uint64_t Archive::recordBlocks() const {
    return isSingleFile() ? blocksFor(kHeaderSize +
                                      sizeof(Record) * static_cast<std::uint64_t>(records_.size()))
                          : 0;
}

// Within addOrReplace, which has built the entry order.
bool Archive::stretchIsShared(std::uint32_t slot) const {
    const Record& entry = records_[slot];
    if (entry.size == 0) return false;
    if (entry.offset < recordBlocks()) return true;
    return entryOrder_.othersOwnBlocksOf(EntryOrder::keyOf(entry));
}

bool Archive::stretchIsThere(const Record& entry) const {
    return bytesOf(static_cast<std::uint64_t>(entry.offset) + entry.size) <= dataLength_;
}

bool Archive::zeroFill(std::uint32_t firstBlock, std::uint32_t blockCount) {
    if (!img_.good()) {
        noteFailure(Stream::Img);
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
        img_.seek(bytesOf(from));
        img_.writeZeroBytes(stop - bytesOf(from));
        if (img_.good()) return true;
        noteFailure(Stream::Img);
        return false;
    };
    // A left stretch normally meets no other entry and costs one request.
    return entryOrder_.forEachFreeRun(cursor, end, zeroRun);
}

bool Archive::writeRecord(std::uint32_t slot, const Record& record) {
    const std::uint64_t position = static_cast<std::uint64_t>(slot) * sizeof(Record);
    if (isSingleFile()) {
        img_.seek(kHeaderSize + position);
        img_.write(&record, sizeof record);
        if (!img_.good()) {
            noteFailure(Stream::Img);
            return false;
        }
        dataWrittenTo(kHeaderSize + position + sizeof record);
    } else {
        dir_.seek(position);
        dir_.write(&record, sizeof record);
        if (!dir_.good()) {
            noteFailure(Stream::Dir);
            return false;
        }
    }
    return true;
}

bool Archive::writeHeader(std::uint32_t count) {
    const std::uint32_t header[2] = {kMagicVer2, count};
    img_.seek(0);
    if (img_.write(&header[0], 4)) img_.write(&header[1], 4);
    if (!img_.good()) {
        noteFailure(Stream::Img);
        return false;
    }
    dataWrittenTo(sizeof header);
    return true;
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
    const std::uint64_t dirEnd =
        isSingleFile() ? kHeaderSize + sizeof(Record) * static_cast<std::uint64_t>(slots) : 0;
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
