#include "engine/layout.h"

#include "engine/error.h"
#include "engine/record.h"
#include "engine/swap_marker.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <limits>

namespace korvex::engine {

using platform::BinaryFile;

namespace {

// Reads a little-endian 32-bit number; bytes past the file's end stay zero and the stream's
// state is cleared. False when the read itself fails.
bool readWordLenient(BinaryFile& f, std::uint32_t& word) {
    unsigned char b[4] = {};
    if (f.read(b, 4) < 4 && !f.eof()) return false;
    f.clear();
    word = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

std::uint64_t recordBytes(std::uint64_t records) { return sizeof(Record) * records; }

std::uint64_t wholeBlocks(std::uint64_t bytes) {
    return (bytes / kBlockSize + (bytes % kBlockSize != 0)) * kBlockSize;
}

// One file: "VER2", the count, the records from byte 8 on, then the data from the first block
// boundary the directory leaves.
class SingleFileLayout final : public Layout {
public:
    static constexpr std::uint64_t kHeaderSize = 8;

    LayoutKind kind() const override { return LayoutKind::SingleFile; }
    std::span<const ArchiveFile> files() const override { return kFiles; }
    std::string directoryPath(std::string_view) const override { return {}; }
    ArchiveFile recordsFile() const override { return ArchiveFile::Data; }
    std::uint64_t recordsStart() const override { return kHeaderSize; }
    std::uint64_t directoryEnd(std::uint64_t slots) const override {
        return kHeaderSize + recordBytes(slots);
    }
    std::uint64_t mostRecords() const override { return std::numeric_limits<std::uint32_t>::max(); }
    bool sizeReadInHalves() const override { return true; }
    std::uint64_t rebuiltBytes(std::uint64_t records, std::uint64_t dataBytes) const override {
        // The header and records, then the data from the next block boundary on; with no data,
        // nothing past the records.
        const std::uint64_t recordsEnd = directoryEnd(records);
        return dataBytes == 0 ? recordsEnd : wholeBlocks(recordsEnd) + dataBytes;
    }

    bool findRecords(LayoutFiles files, BinaryFile::Mode, BinaryFile::Lock, std::uint64_t& count,
                     std::uint64_t& available) const override {
        std::uint32_t word = 0;
        if (!readWordLenient(files.data, word)) return false;
        count = word;
        available = files.dataLength > kHeaderSize ? files.dataLength - kHeaderSize : 0;
        files.data.seek(kHeaderSize);
        return true;
    }
    bool countAppended(LayoutFiles files, std::uint64_t count) const override {
        return writeCount(files, count);
    }
    bool countLowered(LayoutFiles files, std::uint64_t count) const override {
        return writeCount(files, count);
    }
    bool clearPastCount(LayoutFiles files, std::uint64_t count,
                        std::uint64_t oldCount) const override {
        if (!files.guardWrite(ArchiveFile::Data, kHeaderSize + recordBytes(count),
                              recordBytes(oldCount - count)))
            return false;
        files.data.seek(kHeaderSize + recordBytes(count));
        files.data.writeZeroBytes(recordBytes(oldCount - count));
        return files.data.good();
    }
    bool writeHeader(BinaryFile& records, std::uint32_t count) const override {
        const std::uint32_t header[2] = {kMagicVer2, count};
        records.seek(0);
        return records.write(&header[0], 4) && records.write(&header[1], 4);
    }
    bool writeRebuiltHeader(BinaryFile& records, std::uint32_t count) const override {
        const std::uint32_t header[2] = {kMagicVer2, count};
        return records.seek(0) && records.write(header, sizeof header);
    }
    // One file is replaced by one rename, whole or not at all.
    SwapOutcome swapIn(const ArchivePaths& paths, Error& error) const override {
        switch (platform::replaceFile(paths.tempData, paths.data)) {
        case platform::ReplaceResult::NotReplaced:
            error = Error::last(paths.data, ErrorFile::Data);
            return SwapOutcome::NotReplaced;
        case platform::ReplaceResult::FolderNotFlushed:
            error = Error::last(swapFolderOf(paths.data), ErrorFile::Folder);
            return SwapOutcome::NotFlushed;
        case platform::ReplaceResult::Replaced: break;
        }
        return SwapOutcome::Done;
    }

private:
    static constexpr ArchiveFile kFiles[] = {ArchiveFile::Data};

    // The header rewritten in place: the magic, then the count.
    // The count always fits the header's 32 bits: a deletion lowers one read from there, and
    // additions stop below 2^31.
    bool writeCount(LayoutFiles files, std::uint64_t count) const {
        if (!files.guardWrite(ArchiveFile::Data, 0, kHeaderSize)) return false;
        if (!writeHeader(files.data, static_cast<std::uint32_t>(count))) return false;
        files.dataLength = std::max(files.dataLength, kHeaderSize);
        return true;
    }
};

// Two files: the records alone in the directory file, their count its length divided by 32 (a
// shorter piece at its end ignored); the data alone in the data file, from byte 0.
class PairLayout final : public Layout {
public:
    LayoutKind kind() const override { return LayoutKind::Pair; }
    std::span<const ArchiveFile> files() const override { return kFiles; }
    std::string directoryPath(std::string_view dataPath) const override {
        return directoryPathFor(dataPath);
    }
    ArchiveFile recordsFile() const override { return ArchiveFile::Directory; }
    std::uint64_t recordsStart() const override { return 0; }
    std::uint64_t directoryEnd(std::uint64_t) const override { return 0; }
    std::uint64_t mostRecords() const override { return std::numeric_limits<std::uint64_t>::max(); }
    bool sizeReadInHalves() const override { return false; }
    std::uint64_t rebuiltBytes(std::uint64_t records, std::uint64_t dataBytes) const override {
        return dataBytes + recordBytes(records);
    }

    bool findRecords(LayoutFiles files, BinaryFile::Mode mode, BinaryFile::Lock lock,
                     std::uint64_t& count, std::uint64_t& available) const override {
        files.directoryPath = directoryPath(files.dataPath);
        // Archives copied from Windows often name the directory file in another case.
        if (auto found = platform::findFileIgnoringCase(files.directoryPath))
            files.directoryPath = *found;
        if (!files.directory.open(files.directoryPath, mode) || !files.directory.tryLock(lock))
            return false;
        if (!files.directory.length(available)) return false;
        count = available / sizeof(Record);
        return true;
    }
    // The record written at the directory file's end made it one record longer: its length is the
    // count.
    bool countAppended(LayoutFiles, std::uint64_t) const override { return true; }
    bool countLowered(LayoutFiles files, std::uint64_t count) const override {
        if (!files.guardCut(ArchiveFile::Directory, recordBytes(count))) return false;
        return files.directory.truncate(recordBytes(count));
    }
    // Gone with the directory file's tail.
    bool clearPastCount(LayoutFiles, std::uint64_t, std::uint64_t) const override { return true; }
    bool writeHeader(BinaryFile&, std::uint32_t) const override { return true; }
    bool writeRebuiltHeader(BinaryFile&, std::uint32_t) const override { return true; }
    SwapOutcome swapIn(const ArchivePaths& paths, Error& error) const override {
        return swapPairIn(paths, error);
    }

private:
    static constexpr ArchiveFile kFiles[] = {ArchiveFile::Data, ArchiveFile::Directory};
};

constinit const SingleFileLayout kSingleFile{};
constinit const PairLayout kPair{};

} // namespace

std::string directoryPathFor(std::string_view dataPath) {
    return platform::replaceExtension(dataPath, ".dir");
}

std::string swapMarkerPathFor(std::string_view dataPath) { return std::string(dataPath) + ".swap"; }

ArchivePaths archivePathsFor(const std::string& archivePath) {
    ArchivePaths p;
    p.data = archivePath;
    p.directory = directoryPathFor(archivePath);
    p.tempData = platform::replaceExtension(archivePath, ".temp.img");
    // The same rule by which the engine names the directory file it creates beside the data.
    p.tempDirectory = directoryPathFor(p.tempData);
    p.marker = swapMarkerPathFor(archivePath);
    return p;
}

const Layout& Layout::of(std::uint32_t magic) {
    if (magic == kMagicVer2) return kSingleFile;
    return kPair;
}

bool Layout::readMagic(BinaryFile& data, std::uint32_t& magic) {
    return readWordLenient(data, magic);
}

} // namespace korvex::engine
