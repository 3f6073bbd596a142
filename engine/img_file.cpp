#include "engine/img_file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <cstring>
#include <new>

namespace korvex::engine {

using platform::BinaryFile;

std::string directoryPathFor(std::string_view imgPath) {
    return platform::replaceExtension(imgPath, ".dir");
}

ImgFile::~ImgFile() { close(); }

void ImgFile::close() {
    img.close();
    dir.close();
}

void ImgFile::clearErrors() {
    img.clear();
    dir.clear();
}

void ImgFile::reset() {
    close();
    clearErrors();
    items.clear();
    items.shrink_to_fit();
    index.clear();
    imgPath.clear();
    dirPath.clear();
    errorPath.clear();
    magic = 0;
    reservedSlots = 0;
    setOptions(WriteOptions{});
    entryOrder_.clear();
    orderTrusted_ = false;
}

void ImgFile::setOptions(const WriteOptions& o) {
    usingGaps = o.usingGaps;
    shrinkFiles = o.shrinkFiles;
    zeroAddition = o.zeroAddition;
    writeZeros = o.writeZeros;
    overwriteNames = o.overwriteNames;
}

void ImgFile::recordFailure(Stream s) {
    BinaryFile& f = stream(s);
    errorPath = s == Stream::Img ? imgPath : dirPath;
    if (f.eof() && platform::lastError() == 0) platform::setLastError(platform::kErrorHandleEof);
}

std::optional<std::uint32_t> ImgFile::find(std::string_view name) const {
    return index.find(items.data(), name);
}

void ImgFile::buildIndex() { index.rebuild(items.size()); }

namespace {

// Reads a little-endian 32-bit number; missing bytes stay zero and the stream's state is cleared.
std::uint32_t readWordLenient(BinaryFile& f) {
    unsigned char b[4] = {};
    f.read(b, 4);
    f.clear();
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

} // namespace

bool ImgFile::open(const std::string& path, bool writable) {
    reset();
    imgPath = path;
    const auto mode = writable ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Read;

    if (!img.open(imgPath, mode)) {
        recordFailure(Stream::Img);
        return false;
    }
    magic = readWordLenient(img);

    BinaryFile* source = &img;
    Stream sourceStream = Stream::Img;
    std::uint64_t available = 0; // bytes the file holds from the directory's start on
    std::uint64_t count = 0;
    if (magic == kMagicVer2) {
        count = readWordLenient(img);
        std::uint64_t length = 0;
        if (!img.length(length)) {
            recordFailure(Stream::Img);
            return false;
        }
        available = length > kHeaderSize ? length - kHeaderSize : 0;
        img.seek(kHeaderSize);
    } else {
        dirPath = directoryPathFor(imgPath);
        // Archives copied from Windows often name the directory file in another case.
        if (auto found = platform::findFileIgnoringCase(dirPath)) dirPath = *found;
        if (!dir.open(dirPath, mode)) {
            recordFailure(Stream::Dir);
            return false;
        }
        if (!dir.length(available)) {
            recordFailure(Stream::Dir);
            return false;
        }
        count = available / sizeof(ImgItem);
        source = &dir;
        sourceStream = Stream::Dir;
    }

    // A corrupt count must not cost more memory than the file holds: the records it promises
    // beyond the file's end could not be read anyway.
    if (count * sizeof(ImgItem) > available) {
        platform::setLastError(platform::kErrorHandleEof);
        recordFailure(sourceStream);
        return false;
    }
    try {
        items.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        items.clear();
        platform::setLastError(platform::kErrorNotEnoughMemory);
        recordFailure(sourceStream);
        return false;
    }
    const std::size_t bytes = items.size() * sizeof(ImgItem);
    if (bytes > 0 && source->read(items.data(), bytes) != bytes) {
        recordFailure(sourceStream);
        return false;
    }
    reservedSlots = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
    buildIndex();
    return true;
}

bool ImgFile::readItem(const ImgItem& item, ByteBuffer& buffer) {
    const std::uint64_t start = static_cast<std::uint64_t>(item.offset) * kBlockSize;
    const std::uint64_t length = static_cast<std::uint64_t>(item.size) * kBlockSize;
    if (!img.good()) {
        recordFailure(Stream::Img);
        return false;
    }
    if (length == 0) {
        buffer.clear();
        if (!img.seek(start)) {
            recordFailure(Stream::Img);
            return false;
        }
        return true;
    }
    // A record that points past the file's end fails as a short read would, before a buffer of
    // its (possibly corrupt) size is allocated.
    std::uint64_t fileLength = 0;
    if (!img.length(fileLength)) {
        recordFailure(Stream::Img);
        return false;
    }
    if (start > fileLength || length > fileLength - start) {
        img.seek(fileLength);
        unsigned char probe;
        img.read(&probe, 1); // meets the end of the file: eof, fail, error 38
        recordFailure(Stream::Img);
        return false;
    }
    if (!img.seek(start)) {
        recordFailure(Stream::Img);
        return false;
    }
    try {
        // Grown to exactly the entry's length (not a vector's growth step), so that a buffer
        // reused from entry to entry stays as large as the largest entry.
        if (length > buffer.capacity()) {
            ByteBuffer().swap(buffer);
            buffer.reserve(static_cast<std::size_t>(length));
        }
        buffer.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        recordFailure(Stream::Img);
        return false;
    }
    if (img.read(buffer.data(), buffer.size()) != buffer.size() || !img.good()) {
        recordFailure(Stream::Img);
        return false;
    }
    return true;
}

} // namespace korvex::engine
