// The positioned writes into an open archive: data stretches, zeros, single records, the header,
// and making room for a larger single-file directory. Each write goes straight to the file; the
// callers keep the order data, record, header count, and zeros for a left stretch last.

#include "engine/img_file.h"
#include "platform/error.h"

#include <algorithm>

namespace korvex::engine {

namespace {
std::uint64_t bytesOf(std::uint64_t blocks) {
    return blocks * kBlockSize;
}
} // namespace

bool ImgFile::refuseTooLarge() {
    platform::setLastError(platform::kErrorFileTooLarge);
    errorPath = imgPath;
    return false;
}

bool ImgFile::writeStretch(std::uint32_t firstBlock, std::uint32_t blockCount, const void* data,
                           std::size_t length) {
    const std::uint64_t start = bytesOf(firstBlock);
    const std::uint64_t capacity = bytesOf(blockCount);
    if (length > capacity) {
        // would spill into whatever follows the stretch
        platform::setLastError(platform::kErrorInvalidParameter);
        recordFailure(Stream::Img);
        return false;
    }
    img.seek(start);
    if (length > 0) img.write(data, length);
    if (!img.good()) {
        recordFailure(Stream::Img);
        return false;
    }
    const std::uint64_t end = start + capacity;
    if (zeroAddition) {
        if (capacity > length) img.writeZeros(capacity - length);
    } else {
        // The tail keeps what the file held; only a file that ends inside the stretch is
        // lengthened, by one zero byte at its end.
        std::uint64_t fileLength = 0;
        if (img.length(fileLength) && fileLength < end) {
            const unsigned char zero = 0;
            img.seek(end - 1);
            img.write(&zero, 1);
        }
    }
    if (!img.good()) {
        recordFailure(Stream::Img);
        return false;
    }
    return true;
}

std::uint64_t ImgFile::recordBlocks() const {
    return isSingleFile()
               ? blocksFor(kHeaderSize + sizeof(ImgItem) * static_cast<std::uint64_t>(items.size()))
               : 0;
}

bool ImgFile::stretchIsShared(std::uint32_t slot) const {
    const ImgItem& entry = items[slot];
    if (entry.size == 0) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(entry.offset) + entry.size;
    if (entry.offset < recordBlocks()) return true;
    if (orderReady()) return entryOrder_.othersOwnBlocksOf(EntryOrder::keyOf(entry));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ImgItem& e = items[i];
        if (i != slot && e.size > 0 &&
            e.offset<end&& static_cast<std::uint64_t>(e.offset) + e.size> entry.offset)
            return true;
    }
    return false;
}

bool ImgFile::zeroFill(std::uint32_t firstBlock, std::uint32_t blockCount) {
    if (!img.good()) {
        recordFailure(Stream::Img);
        return false;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(firstBlock) + blockCount;
    std::uint64_t cursor = std::max<std::uint64_t>(firstBlock, recordBlocks());
    const auto zeroRun = [this](std::uint64_t from, std::uint64_t to) {
        img.seek(bytesOf(from));
        img.writeZeros(bytesOf(to - from));
        if (img.good()) return true;
        recordFailure(Stream::Img);
        return false;
    };
    // The kept order gives the free runs at once; without it they are found by scanning the
    // directory, so nothing is allocated. A left stretch normally meets no other entry and costs
    // one request.
    if (orderReady()) return entryOrder_.forEachFreeRun(cursor, end, zeroRun);
    while (cursor < end) {
        std::uint64_t runEnd = end;
        bool owned = false;
        for (const ImgItem& e : items) {
            const std::uint64_t eEnd = static_cast<std::uint64_t>(e.offset) + e.size;
            if (e.offset <= cursor && cursor < eEnd) {
                cursor = eEnd; // past blocks another entry owns; the run is then sought again
                owned = true;
            } else if (e.offset > cursor && e.offset < runEnd && e.size > 0) {
                runEnd = e.offset;
            }
        }
        if (owned) continue;
        if (!zeroRun(cursor, runEnd)) return false;
        cursor = runEnd;
    }
    return true;
}

bool ImgFile::writeItem(std::uint32_t slot, const ImgItem& item) {
    const std::uint64_t position = static_cast<std::uint64_t>(slot) * sizeof(ImgItem);
    if (isSingleFile()) {
        img.seek(kHeaderSize + position);
        img.write(&item, sizeof item);
        if (!img.good()) {
            recordFailure(Stream::Img);
            return false;
        }
    } else {
        dir.seek(position);
        dir.write(&item, sizeof item);
        if (!dir.good()) {
            recordFailure(Stream::Dir);
            return false;
        }
    }
    return true;
}

bool ImgFile::writeHeader(std::uint32_t count) {
    const std::uint32_t header[2] = {kMagicVer2, count};
    img.seek(0);
    if (img.write(&header[0], 4)) img.write(&header[1], 4);
    if (!img.good()) {
        recordFailure(Stream::Img);
        return false;
    }
    return true;
}

// Moves the entry in slot out of the directory area that ends at dirEnd: its data to the place
// the search gives for that directory, then its record, then zeros over what it left.
bool ImgFile::moveEntry(std::uint32_t slot, std::uint64_t dirEnd, ByteBuffer& buffer) {
    const ImgItem old = items[slot];
    if (!readItem(old, buffer)) return false;
    const std::uint64_t place = placeData(bytesOf(old.size), dirEnd);
    if (!fitsInBlockNumbers(place, old.size)) return refuseTooLarge();
    ImgItem moved = old;
    moved.offset = static_cast<std::uint32_t>(place);
    if (!writeStretch(moved.offset, moved.size, buffer.data(), buffer.size())) return false;
    if (!writeItem(slot, moved)) return false;
    items[slot] = moved;
    itemChanged(slot);
    if (writeZeros && !zeroFill(old.offset, old.size)) return false;
    return true;
}

bool ImgFile::reserveSlots(std::int32_t slots) {
    if (slots < reservedSlots) return true;
    if (items.empty()) {
        reservedSlots = slots;
        return true;
    }
    const std::uint64_t dirEnd =
        isSingleFile() ? kHeaderSize + sizeof(ImgItem) * static_cast<std::uint64_t>(slots) : 0;
    ByteBuffer buffer;
    for (;;) {
        // The kept order knows the lowest offset; only an entry that must move is sought.
        std::optional<std::uint32_t> lowest;
        std::uint64_t lowestOffset;
        if (orderReady()) {
            lowestOffset = entryOrder_.lowestOffset();
        } else {
            lowest = lowestItem();
            lowestOffset = items[*lowest].offset;
        }
        if (bytesOf(lowestOffset) >= dirEnd) {
            reservedSlots = slots;
            return true;
        }
        if (!lowest) lowest = lowestItem();
        // Each move puts the entry at or beyond the new directory end, so this ends after at
        // most one pass per entry.
        if (!moveEntry(*lowest, dirEnd, buffer)) return false;
    }
}

} // namespace korvex::engine
