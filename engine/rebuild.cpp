// New archives: creating an empty one, writing its whole directory, and rebuilding an archive
// into a fresh copy whose entries follow one another without holes.

#include "engine/rebuild.h"

#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"

#include <algorithm>
#include <limits>
#include <new>

namespace korvex::engine {

using platform::BinaryFile;

bool Archive::create(const std::string& path, std::uint32_t newMagic,
                     const platform::FileAttributes* like) {
    reset();
    magic_ = newMagic;
    dataPath_ = path;
    const Layout& layout = this->layout();
    const BinaryFile::Mode mode = like != nullptr ? BinaryFile::Mode::CreatePrivate : BinaryFile::Mode::CreateAfresh;
    for (std::size_t i = 0; i < layout.files().size(); ++i) {
        const ArchiveFile f = layout.files()[i];
        // The directory file's name follows from the data file's, by the layout's rule.
        if (f == ArchiveFile::Directory) directoryPath_ = layout.directoryPath(dataPath_);
        BinaryFile& created = file(f);
        if (!created.open(f == ArchiveFile::Data ? dataPath_ : directoryPath_, mode) ||
            (like != nullptr && !created.takeAccessOf(like[i]))) {
            noteFailure(f);
            return false;
        }
    }
    return writeDirectory();
}

bool Archive::writeDirectory() {
    const Layout& layout = this->layout();
    if (records_.size() > layout.mostRecords()) return refuseTooLarge();
    const ArchiveFile recordsIn = layout.recordsFile();
    BinaryFile& records = file(recordsIn);
    const std::size_t bytes = records_.size() * sizeof(Record);
    if (layout.writeHeader(records, static_cast<std::uint32_t>(records_.size())) && bytes > 0)
        records.write(records_.data(), bytes);
    if (!records.good()) {
        noteFailure(recordsIn);
        return false;
    }
    return true;
}

namespace {

// A failure of the copy's files, as the source reports it: they are its temporary files.
Error asTemporary(Error error) {
    if (error.file == ErrorFile::Data) error.file = ErrorFile::TemporaryData;
    if (error.file == ErrorFile::Directory) error.file = ErrorFile::TemporaryDirectory;
    return error;
}

} // namespace

bool writeRebuiltCopy(const std::string& destinationPath, Archive& source,
                const std::function<void(std::size_t)>& copied) {
    // The destination's failure, reported through the source as the caller expects.
    const auto failOn = [](Archive& to, const Archive& from) {
        to.error_ = asTemporary(from.error_);
        return false;
    };
    // The copy takes the archive's place: it keeps who may read and write the archive's files.
    // (A source whose directory file is not open, as only tests make, lends the data file's.)
    platform::FileAttributes like[2];
    if (!source.data_.attributes(like[0])) {
        source.noteFailure(ArchiveFile::Data);
        return false;
    }
    like[1] = like[0];
    if (source.directory_.isOpen() && !source.directory_.attributes(like[1])) {
        source.noteFailure(ArchiveFile::Directory);
        return false;
    }
    Archive destination;
    if (!destination.create(destinationPath, source.magic_, like)) return failOn(source, destination);

    const std::size_t count = source.records_.size();
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        destination.refuse(platform::kErrorFileTooLarge);
        return failOn(source, destination);
    }

    // Asked once, not per entry; a file cut short meanwhile still fails as a short read would.
    std::uint64_t sourceLength = 0;
    if (!source.data_.good() || !source.data_.length(sourceLength)) {
        source.noteFailure(ArchiveFile::Data);
        return false;
    }

    const Layout& layout = destination.layout();
    const std::uint64_t dataStart = blocksFor(layout.directoryEnd(count)) * kBlockSize;
    std::uint64_t total = 0;
    for (const Record& record : source.records_)
        total += static_cast<std::uint64_t>(record.size) * kBlockSize;

    // The entries' bytes pass through one buffer of at most kBufferBytes: entries that follow one
    // another in the source are read in one request, and the destination, where every entry
    // follows the one before, is written a full buffer at a time. (Copying inside the kernel was
    // tried and made the flush that follows slower.)
    constexpr std::uint64_t kBufferBytes = 1u << 20;
    ByteBuffer buffer;
    try {
        buffer.resize(static_cast<std::size_t>(std::min(total, kBufferBytes)));
    } catch (const std::bad_alloc&) {
        destination.refuse(platform::kErrorNotEnoughMemory);
        return failOn(source, destination);
    }
    const std::size_t capacity = buffer.size();
    std::size_t filled = 0;     // buffer bytes read and not yet written
    std::uint64_t runStart = 0; // source bytes waiting to be read into the buffer after them
    std::size_t runBytes = 0;
    std::size_t complete = 0; // entries whose bytes are all read or waiting to be
    std::size_t written = 0;  // entries whose bytes are all in the destination
    const auto readRun = [&] {
        if (runBytes == 0) return true;
        if (!source.data_.seek(runStart) ||
            source.data_.read(buffer.data() + filled, runBytes) != runBytes) {
            source.noteFailure(ArchiveFile::Data);
            return false;
        }
        filled += runBytes;
        runBytes = 0;
        return true;
    };
    const auto writeBuffer = [&] {
        if (!readRun()) return false;
        const std::uint64_t at = destination.data_.tell();
        if (filled > 0 && !destination.data_.write(buffer.data(), filled)) {
            destination.noteFailure(ArchiveFile::Data);
            return failOn(source, destination);
        }
        // The device writes this piece while the next is read: the flush at the end then waits
        // for the last pieces only, not for the whole archive.
        destination.data_.startWriteback(at, filled);
        filled = 0;
        if (complete > written) {
            written = complete;
            if (copied) copied(written);
        }
        return true;
    };

    if (!destination.data_.seek(dataStart)) {
        destination.noteFailure(ArchiveFile::Data);
        return failOn(source, destination);
    }
    std::uint64_t next = dataStart; // where the next entry goes, a multiple of the block size
    for (const Record& record : source.records_) {
        std::uint64_t at = static_cast<std::uint64_t>(record.offset) * kBlockSize;
        std::uint64_t left = static_cast<std::uint64_t>(record.size) * kBlockSize;
        // A record that points past the file's end fails as a short read of it would, once what
        // came before it is in place.
        if (left > 0 && (at > sourceLength || left > sourceLength - at)) {
            if (!writeBuffer()) return false;
            source.data_.seek(sourceLength);
            unsigned char probe;
            source.data_.read(&probe, 1); // meets the end of the file: eof, fail, error 38
            source.noteFailure(ArchiveFile::Data);
            return false;
        }
        if (!fitsInBlockNumbers(next / kBlockSize, record.size)) {
            if (!writeBuffer()) return false;
            destination.refuse(platform::kErrorFileTooLarge);
            return failOn(source, destination);
        }
        next += left;
        while (left > 0) {
            if (runBytes > 0 && at != runStart + runBytes && !readRun()) return false;
            if (filled + runBytes == capacity && !writeBuffer()) return false;
            if (runBytes == 0) runStart = at;
            const auto take = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, capacity - filled - runBytes));
            runBytes += take;
            at += take;
            left -= take;
        }
        ++complete;
    }
    if (!writeBuffer()) return false;

    // The directory: the source's records with their new offsets, written in pieces rather than
    // kept whole a second time.
    const ArchiveFile recordsIn = layout.recordsFile();
    BinaryFile& records = destination.file(recordsIn);
    const auto failRecords = [&] {
        destination.noteFailure(recordsIn);
        return failOn(source, destination);
    };
    // (After the data, a pair's directory file is still empty, at its start.)
    if (!layout.writeRebuiltHeader(records, static_cast<std::uint32_t>(count))) return failRecords();
    constexpr std::size_t kPieceRecords = 2048;
    RecordList piece;
    try {
        piece.resize(std::min(count, kPieceRecords));
    } catch (const std::bad_alloc&) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        return failRecords();
    }
    std::uint64_t block = dataStart / kBlockSize;
    for (std::size_t first = 0; first < count; first += piece.size()) {
        const std::size_t n = std::min(piece.size(), count - first);
        for (std::size_t k = 0; k < n; ++k) {
            piece[k] = source.records_[first + k];
            piece[k].offset = static_cast<std::uint32_t>(block); // checked above
            block += piece[k].size;
        }
        if (!records.write(piece.data(), n * sizeof(Record))) return failRecords();
    }

    // On the device before success is reported: the caller puts these files in the archive's
    // place next, and a power cut must not leave it an empty or partial file.
    const auto flushAndClose = [&](BinaryFile& file, ArchiveFile stream) {
        if (!file.good() || !file.sync() || !file.close()) {
            destination.noteFailure(stream);
            return false;
        }
        return true;
    };
    for (const ArchiveFile f : layout.files())
        if (!flushAndClose(destination.file(f), f)) return failOn(source, destination);
    return true;
}

Rebuild::Rebuild(Archive& archive) : archive_(archive), paths_(swapPathsFor(archive.dataPath())) {}

bool Rebuild::canSwap() const {
    for (const ArchiveFile f : archive_.layout().files())
        if (paths_.of(f).empty()) return false;
    return true;
}

std::string Rebuild::directoryTarget() const { return platform::followLinks(archive_.directoryPath()); }

bool Rebuild::write(const std::function<void(std::size_t copied)>& copied) {
    if (writeRebuiltCopy(paths_.tempData, archive_, copied)) return true;
    error_ = archive_.error();
    // A partial copy is of no use to anyone, and after a full disk it would keep the disk full.
    for (const ArchiveFile f : archive_.layout().files()) platform::removeFile(paths_.temporaryOf(f));
    archive_.close(); // no box waits with the archive held
    return false;
}

SwapOutcome Rebuild::swap() {
    // The archive's files stay open, and so locked, through the swap, where the system lets a file
    // be renamed over an open one; elsewhere they are closed first. Kept open, their blocks are
    // freed at their last close, not by the renames, so neither the swap nor the user waits for
    // that.
    if (!platform::kRenamesOverOpenFiles) archive_.close();
    const SwapOutcome outcome = archive_.layout().swapIn(paths_, error_);
    // Let go, as before every box; a pair's half-made swap is finished by the next open.
    if (outcome == SwapOutcome::Done)
        archive_.closeInBackground();
    else
        archive_.close();
    return outcome;
}

} // namespace korvex::engine
