#pragma once
// The two layouts of an archive, each in one place. The single-file layout: the data file begins
// with "VER2", the count and the records, and the data follow. The pair: a directory file that
// holds nothing but records beside a data file that holds nothing but data. The rest of the engine
// asks its archive's layout whatever differs between the two (which files there are and what they
// are called, where the records live, how the count is kept, how far the directory reaches into
// the data file, what a rebuild writes and how it takes the archive's place) and never tells them
// apart itself.

#include "platform/file.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvex::engine {

inline constexpr std::uint32_t kMagicVer2 = 0x32524556; // "VER2" read little-endian

// The archive's files: its data file, and the directory file of a pair.
enum class ArchiveFile { Data, Directory };

enum class LayoutKind { SingleFile, Pair };

// The directory file of a pair-layout archive: the archive path with the extension of its file
// name replaced by ".dir" (appended when the file name has none). The one rule for every .dir path.
std::string directoryPathFor(std::string_view dataPath);
// The marker of a pair's swap (engine/swap_marker.h): the data file's path with ".swap" appended.
std::string swapMarkerPathFor(std::string_view dataPath);

// The names around an archive: its files, the temporary files a rebuild writes beside them, and
// the marker of a pair's swap.
struct ArchivePaths {
    std::string data;
    std::string directory;     // the directory file (pair layout)
    std::string tempData;      // the data path with the extension ".temp.img"
    std::string tempDirectory; // the directory file the engine writes beside tempData
    std::string marker;

    const std::string& of(ArchiveFile file) const {
        return file == ArchiveFile::Data ? data : directory;
    }
    // The temporary file that takes the place of the archive's file.
    const std::string& temporaryOf(ArchiveFile file) const {
        return file == ArchiveFile::Data ? tempData : tempDirectory;
    }
};
// All of them formed from the archive path as text, each by its one rule (engine/swap_marker.h
// has them as they lie, links followed).
ArchivePaths archivePathsFor(const std::string& archivePath);

struct Error;

// How putting a rebuilt archive in the old one's place ended.
enum class SwapOutcome {
    Done,
    NotReplaced, // the error names the archive's file that was not replaced
    NotFlushed,  // the files were replaced, but the error names the folder that was not flushed
};

// What stands before every write into the archive's files: the rollback journal
// (engine/journal.h) keeps the bytes about to be overwritten, or cut off, first. False when it
// could not; the write must then not be made.
class WriteGuard {
public:
    virtual bool beforeWrite(ArchiveFile file, std::uint64_t offset, std::uint64_t length) = 0;
    virtual bool beforeCut(ArchiveFile file, std::uint64_t newLength) = 0;

protected:
    ~WriteGuard() = default;
};

// The archive's files as a layout reads and writes them: the open files, their paths, and the
// data file's length as the archive keeps it (raised by what a layout writes there); and the
// guard each write into them goes past, when there is one.
struct LayoutFiles {
    platform::BinaryFile& data;
    platform::BinaryFile& directory;
    const std::string& dataPath;
    std::string& directoryPath;
    std::uint64_t& dataLength;
    WriteGuard* guard = nullptr;

    bool guardWrite(ArchiveFile file, std::uint64_t offset, std::uint64_t length) const {
        return guard == nullptr || guard->beforeWrite(file, offset, length);
    }
    bool guardCut(ArchiveFile file, std::uint64_t newLength) const {
        return guard == nullptr || guard->beforeCut(file, newLength);
    }

    platform::BinaryFile& operator[](ArchiveFile file) const {
        return file == ArchiveFile::Data ? data : directory;
    }
};

class Layout {
public:
    virtual ~Layout() = default;

    // The layout that the first four bytes of the data file select: "VER2" the single file,
    // anything else (a file shorter than four bytes too) a pair.
    static const Layout& of(std::uint32_t magic);
    // Reads those four bytes from the start of the data file; bytes past its end count as zero and
    // its state is cleared. False when the read itself fails: a header that could not be read must
    // not make an archive look empty, or of the other layout.
    static bool readMagic(platform::BinaryFile& data, std::uint32_t& magic);

    virtual LayoutKind kind() const = 0;
    // The archive's files, the data file first.
    virtual std::span<const ArchiveFile> files() const = 0;
    // The directory file's path for the data file at dataPath; empty when there is none.
    virtual std::string directoryPath(std::string_view dataPath) const = 0;
    // The file the records live in, and where in it slot 0's record begins.
    virtual ArchiveFile recordsFile() const = 0;
    virtual std::uint64_t recordsStart() const = 0;
    // The bytes at the start of the data file that the header and `slots` records take: no data
    // may begin before. How the directory grows: a larger one moves entries out of this area.
    virtual std::uint64_t directoryEnd(std::uint64_t slots) const = 0;
    // The most records the directory can count.
    virtual std::uint64_t mostRecords() const = 0;
    // Whether the games read a record's size as two 16-bit halves, so that a size with its upper
    // half set is read as another.
    virtual bool sizeReadInHalves() const = 0;
    // What a rebuild writes for `records` records whose data take dataBytes: the bytes of all the
    // archive's files together.
    virtual std::uint64_t rebuiltBytes(std::uint64_t records, std::uint64_t dataBytes) const = 0;

    // The operations below act on the records file; false when it failed there.

    // Opening, once the data file is open and its magic read: opens what else the records need,
    // and gives the count the layout keeps and the bytes the records file holds from the first
    // record on. The records file is left at the first record.
    virtual bool findRecords(LayoutFiles files, platform::BinaryFile::Mode mode,
                             platform::BinaryFile::Lock lock, std::uint64_t& count,
                             std::uint64_t& available) const = 0;
    // After a record was written in the slot after the last: the count that makes it visible.
    virtual bool countAppended(LayoutFiles files, std::uint64_t count) const = 0;
    // After the records were closed up into `count` slots: the count lowered, the last directory
    // write of a deletion.
    virtual bool countLowered(LayoutFiles files, std::uint64_t count) const = 0;
    // Then what would still show the records past the count to anyone looking goes.
    virtual bool clearPastCount(LayoutFiles files, std::uint64_t count,
                                std::uint64_t oldCount) const = 0;
    // A new directory: what precedes the records, written into the records file (after its
    // creation, at its start), with the count it gives.
    virtual bool writeHeader(platform::BinaryFile& records, std::uint32_t count) const = 0;
    // The same for a rebuilt archive, in one request.
    virtual bool writeRebuiltHeader(platform::BinaryFile& records, std::uint32_t count) const = 0;
    // Puts the rebuilt files (closed, on the device) in the place of the archive's, on the paths
    // engine/swap_marker.h finds them; the error says what failed.
    virtual SwapOutcome swapIn(const ArchivePaths& paths, Error& error) const = 0;
};

} // namespace korvex::engine
