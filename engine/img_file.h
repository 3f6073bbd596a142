#pragma once
// One archive as one command sees it: the directory in memory, its name index, the open files and
// the write options. Operations return a bool; on failure errorPath names the file at fault and the
// thread's last error code says why. Nothing is thrown.

#include "engine/entry_order.h"
#include "engine/img_item.h"
#include "engine/name_index.h"
#include "platform/file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::engine {

// The directory file of a pair-layout archive: the archive path with the extension of its file
// name replaced by ".dir" (appended when the file name has none). The one rule for every .dir path.
std::string directoryPathFor(std::string_view imgPath);

struct WriteOptions {
    bool usingGaps = true;
    bool shrinkFiles = true;
    bool zeroAddition = true;
    bool writeZeros = true;
    bool overwriteNames = true;
};

class ImgFile {
public:
    enum class Stream { Img, Dir };

    ImgFile() = default;
    ~ImgFile();
    ImgFile(const ImgFile&) = delete;
    ImgFile& operator=(const ImgFile&) = delete;

    // Opening, closing, lookup.
    bool open(const std::string& path, bool writable);
    void close();
    void clearErrors();
    std::optional<std::uint32_t> find(std::string_view name) const;
    void buildIndex();
    void recordFailure(Stream stream);
    bool isSingleFile() const { return magic == kMagicVer2; }
    void setOptions(const WriteOptions& options);

    // Reading an entry's whole blocks into buffer (resized to size x 2048 bytes).
    bool readItem(const ImgItem& item, ByteBuffer& buffer);

    // Free-space search. Block arithmetic is 64-bit so nothing wraps; the results are block
    // numbers that the caller checks with fitsInBlockNumbers before it writes anything.
    static std::uint64_t blocksFor(std::uint64_t bytes) {
        return bytes / kBlockSize + (bytes % kBlockSize != 0);
    }
    // Whether a stretch from firstBlock of blocks blocks can be recorded: its end block must be a
    // 32-bit number like every offset.
    static bool fitsInBlockNumbers(std::uint64_t firstBlock, std::uint64_t blocks) {
        return firstBlock <= kMaxBlock && blocks <= kMaxBlock - firstBlock;
    }
    static constexpr std::uint64_t kMaxBlock = 0xFFFFFFFFu;
    // Bytes 0 up to the end of the reserved directory slots (single-file layout); 0 for a pair.
    std::uint64_t directoryEnd() const;
    // The slot first in entry order (offset, then size, then slot), or none when empty.
    std::optional<std::uint32_t> lowestItem() const;
    // offset + size of the entry last in entry order; 0 when empty.
    std::uint64_t archiveEnd() const;
    // The furthest end of any entry, which can lie beyond archiveEnd when entries overlap.
    std::uint64_t furthestEnd() const;
    // First fit after the directory area: the lowest block from which blocksFor(bytes) blocks are
    // free, judged over the entries in entry order.
    std::uint64_t findGap(std::uint64_t bytes, std::uint64_t dirEnd) const;
    // findGap with usingGaps on; otherwise past every entry (and never inside the directory area).
    std::uint64_t placeData(std::uint64_t bytes, std::uint64_t dirEnd) const;

    // Writing back, one record at a time. Each returns false after recordFailure.
    // The bytes at the start of the stretch, then its tail by the zeroAddition rule.
    bool writeStretch(std::uint32_t firstBlock, std::uint32_t blockCount, const void* data,
                      std::size_t length);
    // Zeroes the blocks of the stretch that no entry owns: a stretch an entry has left may still be
    // shared with another entry, whose data must survive. The single-file header and records are
    // never zeroed either.
    bool zeroFill(std::uint32_t firstBlock, std::uint32_t blockCount);
    bool writeItem(std::uint32_t slot, const ImgItem& item);
    bool writeHeader(std::uint32_t count);
    // Makes the single-file directory area hold `slots` records, moving the lowest entries out of
    // its way; entries moved before a failure stay moved, on disk and in memory.
    bool reserveSlots(std::int32_t slots);

    // Puts the file at path into the archive under name, replacing the entry of that key or adding.
    bool addOrReplace(std::string_view name, const std::string& path);

    // A new, empty archive at path in the layout the magic selects.
    bool create(const std::string& path, std::uint32_t newMagic);
    bool writeDirectory();

    // Records changed in place from outside the engine (not appended or removed, and not a new
    // vector) must be followed by this before the next addOrReplace, which otherwise trusts the
    // order it kept from its previous call. Queries made from outside (findGap, zeroFill, ...)
    // always compare and need no such call.
    void itemsEdited() { orderTrusted_ = false; }

    std::uint32_t magic = 0;
    ItemList items;
    NameIndex index;
    platform::BinaryFile img;
    platform::BinaryFile dir;
    std::string imgPath;
    std::string dirPath;
    std::string errorPath;
    std::int32_t reservedSlots = 0;
    bool usingGaps = true;
    bool shrinkFiles = true;
    bool zeroAddition = true;
    bool writeZeros = true;
    bool overwriteNames = true;

private:
    void reset();
    platform::BinaryFile& stream(Stream s) { return s == Stream::Img ? img : dir; }
    bool refuseTooLarge(); // error 223 on imgPath, for a placement that cannot be recorded
    bool addEntry(std::string_view name, const ByteBuffer& data);
    bool replaceInPlace(std::uint32_t slot, std::string_view name, const ByteBuffer& data);
    bool relocate(std::uint32_t slot, std::string_view name, const ByteBuffer& data);
    bool moveEntry(std::uint32_t slot, std::uint64_t dirEnd, ByteBuffer& buffer);
    // Blocks from 0 up to this one hold the single-file header and records; nothing zeroes or
    // overwrites them with data, whatever a damaged record claims.
    std::uint64_t recordBlocks() const;
    // Whether writing into the entry's own stretch would change another entry's data or the
    // directory: such an entry is relocated instead of rewritten in place.
    bool stretchIsShared(std::uint32_t slot) const;

    // Brings entryOrder_ up to date with items for a query: by comparing them, except within an
    // engine call that keeps it in step itself. False when memory runs out: the callers then fall
    // back to scanning items.
    bool orderReady() const;
    // Tells the kept order that the engine has just changed or appended items[slot].
    void itemChanged(std::size_t slot);

    // The directory in entry order, kept between calls; checked against items at each query made
    // from outside an engine call, and at the start of an addOrReplace that cannot trust it.
    mutable EntryOrder entryOrder_;
    // Within addOrReplace: entryOrder_ matches items, and every change the engine makes to items
    // is passed on to it at once, so queries need no comparison. Nothing else runs in between.
    mutable bool orderInStep_ = false;
    // Between calls: the last addOrReplace left entryOrder_ in step with items, then at
    // trustedData_. A different size or buffer since then is seen at once; other edits are
    // announced with itemsEdited.
    bool orderTrusted_ = false;
    const ImgItem* trustedData_ = nullptr;
    // The file being written, reused from call to call so that a batch does not allocate per file.
    ByteBuffer fileData_;
};

// Reads the whole file at path into data, sized to the file's length exactly. False, with the last
// error set, when it cannot be opened or read, when it is too large for an entry's 32-bit block
// count (223), or when it does not fit in memory (8).
bool readWholeFile(const std::string& path, ByteBuffer& data);

// Writes a copy of source without holes to destinationPath, in the source's layout; copied is
// called with the number of entries copied so far, after each write of at most 1 MiB. The destination is flushed to the device before success is reported.
bool rebuildImg(const std::string& destinationPath, ImgFile& source,
                const std::function<void(std::size_t copied)>& copied);

} // namespace korvex::engine
