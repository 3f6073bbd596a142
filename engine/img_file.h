#pragma once
// One archive as one command sees it: the directory in memory, its name index, the open files and
// the write options. Operations return a bool; on failure errorPath names the file at fault and the
// thread's last error code says why. Nothing is thrown.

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

    // Free-space search. Block arithmetic is 64-bit so nothing wraps.
    static std::uint64_t blocksFor(std::uint64_t bytes) { return (bytes + (kBlockSize - 1)) / kBlockSize; }
    std::uint64_t directoryEnd() const;
    std::optional<std::uint32_t> lowestItem() const;
    std::uint64_t archiveEnd() const;
    std::uint64_t findGap(std::uint64_t bytes, std::uint64_t dirEnd) const;
    std::uint64_t placeData(std::uint64_t bytes, std::uint64_t dirEnd) const;

    // Writing back, one record at a time.
    bool writeStretch(std::uint32_t firstBlock, std::uint32_t blockCount, const void* data,
                      std::size_t length);
    bool zeroFill(std::uint32_t firstBlock, std::uint32_t blockCount);
    bool writeItem(std::uint32_t slot, const ImgItem& item);
    bool writeHeader(std::uint32_t count);
    bool reserveSlots(std::int32_t slots);

    // Puts the file at path into the archive under name, replacing the entry of that key or adding.
    bool addOrReplace(std::string_view name, const std::string& path);

    // A new, empty archive at path in the layout the magic selects.
    bool create(const std::string& path, std::uint32_t newMagic);
    bool writeDirectory();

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
};

// Writes a copy of source without holes to destinationPath, in the source's layout; itemCopied is
// called after each entry. The destination is flushed to the device before success is reported.
bool rebuildImg(const std::string& destinationPath, ImgFile& source,
                const std::function<void()>& itemCopied);

} // namespace korvex::engine
