// New archives: creating an empty one, writing its whole directory, and rebuilding an archive
// into a fresh copy whose entries follow one another without holes.

#include "engine/rebuild.h"

#include "engine/names.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"

#include <algorithm>
#include <limits>
#include <new>
#include <span>
#include <vector>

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

bool Archive::createEmpty(const std::string& path, LayoutKind kind) {
    // Any magic but VER2 selects the pair.
    const bool made = create(path, kind == LayoutKind::SingleFile ? kMagicVer2 : 0) && flush();
    close();
    return made;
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

// The copy a rebuild writes, step by step: created with the source's access, the entries copied
// one after another, the directory with their new offsets, all of it on the device. Every failure
// is reported through the source, as its caller expects.
class RebuiltCopy {
public:
    RebuiltCopy(Archive& source, const std::function<void(std::size_t)>& copied,
                std::span<const std::uint32_t> order, const std::function<bool()>& stop)
        : source_(source), copied_(copied), stop_(stop), count_(source.records_.size()),
          order_(order) {}

    bool stopped() const { return stopped_; }
    std::optional<std::uint32_t> failedSlot() const { return failedSlot_; }

    bool write(const std::string& destinationPath) {
        return create(destinationPath) && measure() && copyEntries() && writeDirectory() &&
               flushAndClose();
    }

private:
    // The entries' bytes pass through one buffer of at most kBufferBytes: entries that follow one
    // another in the source are read in one request, and the destination, where every entry
    // follows the one before, is written a full buffer at a time. (Copying inside the kernel was
    // tried and made the flush that follows slower.)
    static constexpr std::uint64_t kBufferBytes = 1u << 20;
    // The directory is written in pieces of this many records rather than kept whole twice.
    static constexpr std::size_t kPieceRecords = 2048;

    // The destination's failure, as the source's.
    bool copyFailed() {
        source_.error_ = asTemporary(destination_.error_);
        return false;
    }
    bool copyFailed(ArchiveFile file) {
        destination_.noteFailure(file);
        return copyFailed();
    }
    bool copyRefused(std::uint32_t code) {
        destination_.refuse(code);
        return copyFailed();
    }
    bool sourceFailed() {
        source_.noteFailure(ArchiveFile::Data);
        return false;
    }

    // The copy takes the archive's place: it keeps who may read and write the archive's files.
    // (A source whose directory file is not open, as only tests make, lends the data file's.)
    bool create(const std::string& destinationPath) {
        platform::FileAttributes like[2];
        if (!source_.data_.attributes(like[0])) return sourceFailed();
        like[1] = like[0];
        if (source_.directory_.isOpen() && !source_.directory_.attributes(like[1])) {
            source_.noteFailure(ArchiveFile::Directory);
            return false;
        }
        if (!destination_.create(destinationPath, source_.magic_, like)) return copyFailed();
        if (count_ > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return copyRefused(platform::kErrorFileTooLarge);
        if (!order_.empty() && !isOrderOfAll()) return copyRefused(platform::kErrorInvalidParameter);
        return true;
    }

    // The source's length, asked once, not per entry (a file cut short meanwhile still fails as a
    // short read would); where the data begin, and the buffer for them.
    bool measure() {
        if (!source_.data_.good() || !source_.data_.length(sourceLength_)) return sourceFailed();
        dataStart_ = blocksFor(destination_.layout().directoryEnd(count_)) * kBlockSize;
        std::uint64_t total = 0;
        for (const Record& record : source_.records_)
            total += static_cast<std::uint64_t>(record.size) * kBlockSize;
        try {
            buffer_.resize(static_cast<std::size_t>(std::min(total, kBufferBytes)));
        } catch (const std::bad_alloc&) {
            return copyRefused(platform::kErrorNotEnoughMemory);
        }
        return true;
    }

    // Reads the run of source bytes waiting into the buffer after what it holds.
    bool readRun() {
        if (runBytes_ == 0) return true;
        if (!source_.data_.seek(runStart_) ||
            source_.data_.read(buffer_.data() + filled_, runBytes_) != runBytes_)
            return sourceFailed();
        filled_ += runBytes_;
        runBytes_ = 0;
        return true;
    }

    // Empties the buffer into the destination, and tells how many entries are in it whole.
    bool writeBuffer() {
        if (!readRun()) return false;
        BinaryFile& data = destination_.data_;
        const std::uint64_t at = data.tell();
        if (filled_ > 0 && !data.write(buffer_.data(), filled_))
            return copyFailed(ArchiveFile::Data);
        // The device writes this piece while the next is read: the flush at the end then waits
        // for the last pieces only, not for the whole archive.
        data.startWriteback(at, filled_);
        filled_ = 0;
        if (complete_ > written_) {
            written_ = complete_;
            if (copied_) copied_(written_);
            if (stop_ && stop_()) {
                stopped_ = true;
                return false;
            }
        }
        return true;
    }

    // Every entry's blocks, one entry after another from the data start on.
    bool copyEntries() {
        if (!destination_.data_.seek(dataStart_)) return copyFailed(ArchiveFile::Data);
        const std::size_t capacity = buffer_.size();
        std::uint64_t next = dataStart_; // where the next entry goes, a multiple of the block size
        for (std::size_t i = 0; i < count_; ++i) {
            const Record& record = nth(i);
            std::uint64_t at = static_cast<std::uint64_t>(record.offset) * kBlockSize;
            std::uint64_t left = static_cast<std::uint64_t>(record.size) * kBlockSize;
            // A record that points past the file's end fails as a short read of it would, once
            // what came before it is in place.
            if (left > 0 && (at > sourceLength_ || left > sourceLength_ - at)) {
                if (!writeBuffer()) return false;
                failedSlot_ = slotOf(i);
                source_.data_.seek(sourceLength_);
                unsigned char probe;
                source_.data_.read(&probe, 1); // meets the end of the file: eof, fail, error 38
                return sourceFailed();
            }
            if (!fitsInBlockNumbers(next / kBlockSize, record.size)) {
                if (!writeBuffer()) return false;
                failedSlot_ = slotOf(i);
                return copyRefused(platform::kErrorFileTooLarge);
            }
            next += left;
            while (left > 0) {
                if (runBytes_ > 0 && at != runStart_ + runBytes_ && !readRun()) return false;
                if (filled_ + runBytes_ == capacity && !writeBuffer()) return false;
                if (runBytes_ == 0) runStart_ = at;
                const auto take = static_cast<std::size_t>(
                    std::min<std::uint64_t>(left, capacity - filled_ - runBytes_));
                runBytes_ += take;
                at += take;
                left -= take;
            }
            ++complete_;
        }
        return writeBuffer();
    }

    // The source's records with their new offsets, after the header the layout writes (a pair's
    // directory file is still empty, at its start).
    bool writeDirectory() {
        const Layout& layout = destination_.layout();
        const ArchiveFile recordsIn = layout.recordsFile();
        BinaryFile& records = destination_.file(recordsIn);
        if (!layout.writeRebuiltHeader(records, static_cast<std::uint32_t>(count_)))
            return copyFailed(recordsIn);
        RecordList piece;
        try {
            piece.resize(std::min(count_, kPieceRecords));
        } catch (const std::bad_alloc&) {
            platform::setLastError(platform::kErrorNotEnoughMemory);
            return copyFailed(recordsIn);
        }
        std::uint64_t block = dataStart_ / kBlockSize;
        for (std::size_t first = 0; first < count_; first += piece.size()) {
            const std::size_t n = std::min(piece.size(), count_ - first);
            for (std::size_t k = 0; k < n; ++k) {
                piece[k] = nth(first + k);
                piece[k].offset = static_cast<std::uint32_t>(block); // checked while copying
                block += piece[k].size;
            }
            if (!records.write(piece.data(), n * sizeof(Record))) return copyFailed(recordsIn);
        }
        return true;
    }

    // On the device before success is reported: the caller puts these files in the archive's
    // place next, and a power cut must not leave it an empty or partial file.
    bool flushAndClose() {
        for (const ArchiveFile f : destination_.layout().files()) {
            BinaryFile& file = destination_.file(f);
            if (!file.good() || !file.sync() || !file.close()) return copyFailed(f);
        }
        return true;
    }

    // The source's slot of the record the copy holds at slot i.
    std::uint32_t slotOf(std::size_t i) const {
        return static_cast<std::uint32_t>(order_.empty() ? i : order_[i]);
    }
    // The record the copy holds at slot i.
    const Record& nth(std::size_t i) const {
        return source_.records_[order_.empty() ? i : order_[i]];
    }
    // Whether the order names every slot once.
    bool isOrderOfAll() const {
        if (order_.size() != count_) return false;
        std::vector<bool> seen(count_, false);
        for (const std::uint32_t slot : order_) {
            if (slot >= count_ || seen[slot]) return false;
            seen[slot] = true;
        }
        return true;
    }

    Archive& source_;
    const std::function<void(std::size_t)>& copied_;
    const std::function<bool()>& stop_;
    bool stopped_ = false;
    std::optional<std::uint32_t> failedSlot_;
    const std::size_t count_;
    const std::span<const std::uint32_t> order_;
    Archive destination_;
    std::uint64_t sourceLength_ = 0;
    std::uint64_t dataStart_ = 0;
    ByteBuffer buffer_;
    std::size_t filled_ = 0;     // buffer bytes read and not yet written
    std::uint64_t runStart_ = 0; // source bytes waiting to be read into the buffer after them
    std::size_t runBytes_ = 0;
    std::size_t complete_ = 0; // entries whose bytes are all read or waiting to be
    std::size_t written_ = 0;  // entries whose bytes are all in the destination
};

bool writeRebuiltCopy(const std::string& destinationPath, Archive& source,
                      const std::function<void(std::size_t)>& copied,
                      std::span<const std::uint32_t> order, const std::function<bool()>& stop,
                      CopyEnd* end) {
    RebuiltCopy copy(source, copied, order, stop);
    const bool written = copy.write(destinationPath);
    if (end != nullptr) {
        end->stopped = copy.stopped();
        end->entrySlot = copy.failedSlot();
        end->entryName = end->entrySlot ? recordName(source.records()[*end->entrySlot]) : std::string();
    }
    return written;
}

Rebuild::Rebuild(Archive& archive) : archive_(archive), paths_(swapPathsFor(archive.dataPath())) {}

bool Rebuild::canSwap() const {
    for (const ArchiveFile f : archive_.layout().files())
        if (paths_.of(f).empty()) return false;
    return true;
}

std::string Rebuild::directoryTarget() const {
    return platform::followLinks(archive_.directoryPath());
}

bool Rebuild::write(const std::function<void(std::size_t copied)>& copied,
                    std::span<const std::uint32_t> order, const std::function<bool()>& stop) {
    if (writeRebuiltCopy(paths_.tempData, archive_, copied, order, stop, &end_)) return true;
    error_ = archive_.error();
    // A partial copy is of no use to anyone, and after a full disk it would keep the disk full.
    for (const ArchiveFile f : archive_.layout().files())
        platform::removeFile(paths_.temporaryOf(f));
    archive_.close(); // no box waits with the archive held
    return false;
}

bool Rebuild::keepForUndo() {
    const bool pair = archive_.layout().kind() == LayoutKind::Pair;
    // The archive's files as they lie (links followed), and the rebuilt ones.
    ArchivePaths now;
    now.data = paths_.data;
    if (pair) now.directory = paths_.directory;
    ArchivePaths rebuilt;
    rebuilt.data = paths_.tempData;
    rebuilt.tempData = paths_.tempData;
    if (pair) rebuilt.directory = rebuilt.tempDirectory = paths_.tempDirectory;
    // The single-file copy holds as many records as the archive: its directory ends where the
    // archive's does.
    const DirectoryArea area = archive_.directoryArea();
    ArchiveIdentity identity;
    ArchiveState before, after;
    std::string at = paths_.data;
    ErrorFile file = ErrorFile::Data;
    bool ok = identityOf(archive_.data_, pair ? &archive_.directory_ : nullptr, identity) &&
              readArchiveState(now, area, before);
    if (ok) {
        at = paths_.tempData;
        file = ErrorFile::TemporaryData;
        ok = readArchiveState(rebuilt, area, after);
    }
    if (ok) {
        const CommandDescription description{"rebuild", archive_.records().size(), ""};
        std::string errorPath;
        ok = keepForRebuildUndo(now, identity, before, rebuilt, after, description, undoRecord_, errorPath);
        if (!ok) {
            at = errorPath;
            file = errorPath == paths_.data        ? ErrorFile::Data
                   : errorPath == paths_.directory ? ErrorFile::Directory
                                                   : ErrorFile::Journal;
        }
    }
    if (ok) return true;
    error_ = Error::last(at, file);
    const platform::KeptError kept = platform::keepLastError();
    for (const ArchiveFile f : archive_.layout().files())
        platform::removeFile(paths_.temporaryOf(f));
    archive_.close();
    platform::restoreLastError(kept);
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
