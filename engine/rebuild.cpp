// New archives: creating an empty one, writing its whole directory, and rebuilding an archive
// into a fresh copy whose entries follow one another without holes.

#include "engine/img_file.h"
#include "platform/error.h"

#include <limits>
#include <new>

namespace korvex::engine {

using platform::BinaryFile;

bool ImgFile::create(const std::string& path, std::uint32_t newMagic) {
    reset();
    magic_ = newMagic;
    imgPath_ = path;
    if (!img_.open(imgPath_, BinaryFile::Mode::CreateAfresh)) {
        recordFailure(Stream::Img);
        return false;
    }
    if (!isSingleFile()) {
        dirPath_ = directoryPathFor(imgPath_);
        if (!dir_.open(dirPath_, BinaryFile::Mode::CreateAfresh)) {
            recordFailure(Stream::Dir);
            return false;
        }
    }
    return writeDirectory();
}

bool ImgFile::writeDirectory() {
    const std::size_t bytes = items_.size() * sizeof(ImgItem);
    if (isSingleFile()) {
        if (items_.size() > std::numeric_limits<std::uint32_t>::max()) return refuseTooLarge();
        const std::uint32_t header[2] = {kMagicVer2, static_cast<std::uint32_t>(items_.size())};
        img_.seek(0);
        if (img_.write(&header[0], 4) && img_.write(&header[1], 4) && bytes > 0)
            img_.write(items_.data(), bytes);
        if (!img_.good()) {
            recordFailure(Stream::Img);
            return false;
        }
    } else {
        if (bytes > 0) dir_.write(items_.data(), bytes);
        if (!dir_.good()) {
            recordFailure(Stream::Dir);
            return false;
        }
    }
    return true;
}

namespace {

// The destination's failure, reported through the source as the caller expects.
bool failOn(ImgFile& source, const ImgFile& destination) {
    source.errorPath = destination.errorPath;
    return false;
}

} // namespace

bool rebuildImg(const std::string& destinationPath, ImgFile& source,
                const std::function<void()>& itemCopied) {
    ImgFile destination;
    if (!destination.create(destinationPath, source.magic_)) return failOn(source, destination);

    const std::size_t count = source.items_.size();
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        platform::setLastError(platform::kErrorFileTooLarge);
        destination.errorPath = destination.imgPath_;
        return failOn(source, destination);
    }
    // Holds no items yet, so this only sets the reserved slots.
    destination.reserveSlots(static_cast<std::int32_t>(count));
    try {
        destination.items_.reserve(count);
    } catch (const std::bad_alloc&) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        destination.errorPath = destination.imgPath_;
        return failOn(source, destination);
    }

    const std::uint64_t dataStart =
        destination.isSingleFile()
            ? ImgFile::blocksFor(kHeaderSize +
                                 sizeof(ImgItem) * static_cast<std::uint64_t>(count)) *
                  kBlockSize
            : 0;
    destination.img_.seek(dataStart);

    ByteBuffer buffer; // one buffer for every entry: memory stays at the largest entry
    for (const ImgItem& item : source.items_) {
        if (!source.readItem(item, buffer)) return false;
        ImgItem copy = item;
        const std::uint64_t offset = ImgFile::blocksFor(destination.img_.tell());
        if (!ImgFile::fitsInBlockNumbers(offset, copy.size)) {
            platform::setLastError(platform::kErrorFileTooLarge);
            destination.errorPath = destination.imgPath_;
            return failOn(source, destination);
        }
        copy.offset = static_cast<std::uint32_t>(offset);
        if (!destination.roomForChange()) return failOn(source, destination);
        destination.setRecord(destination.items_.size(), copy);
        destination.img_.seek(offset * kBlockSize);
        if (!buffer.empty()) destination.img_.write(buffer.data(), buffer.size());
        if (!destination.img_.good()) {
            destination.recordFailure(ImgFile::Stream::Img);
            return failOn(source, destination);
        }
        if (itemCopied) itemCopied();
    }

    if (!destination.writeDirectory()) return failOn(source, destination);

    // On the device before success is reported: the caller puts these files in the archive's
    // place next, and a power cut must not leave it an empty or partial file.
    const auto flushAndClose = [&](BinaryFile& file, ImgFile::Stream stream) {
        if (!file.good() || !file.sync() || !file.close()) {
            destination.recordFailure(stream);
            return false;
        }
        return true;
    };
    if (!flushAndClose(destination.img_, ImgFile::Stream::Img)) return failOn(source, destination);
    if (!destination.isSingleFile() && !flushAndClose(destination.dir_, ImgFile::Stream::Dir))
        return failOn(source, destination);
    return true;
}

} // namespace korvex::engine
