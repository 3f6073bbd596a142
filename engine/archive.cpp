#include "engine/archive.h"

#include "engine/swap_marker.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace korvex::engine {

using platform::BinaryFile;

namespace {
bool mapsDirectories = false;
// Below this, reading the records costs less than setting up and tearing down a mapping.
constexpr std::size_t kRecordsWorthMapping = 4096;
} // namespace

Archive::~Archive() { close(); }

void Archive::close() {
    if (journal_) abandonJournal();
    data_.close();
    directory_.close();
}

void Archive::closeInBackground() {
    // The directory first: the background close starts a process that holds every descriptor
    // open at that moment for an instant, and with it their locks, while a rebuild's kept
    // directory file may be opened again at once (by its undo).
    directory_.close();
    data_.closeInBackground();
}

RecordList Archive::releaseRecords() {
    close();
    RecordList released;
    released.swap(records_);
    index_.clear();
    entryOrder_.clear();
    return released;
}

void Archive::clearErrors() {
    data_.clear();
    directory_.clear();
    if (journal_) journal_->clearErrors();
}

void Archive::reset() {
    close();
    clearErrors();
    // The memory stays for the next open: a command that opens the same archive again (delete,
    // after its question) reads it into pages it already has (openWith gives back what a much
    // smaller directory leaves over).
    records_.clear();
    index_.clear();
    dataPath_.clear();
    directoryPath_.clear();
    error_ = {};
    magic_ = 0;
    swapRecovery_ = SwapRecovery::None;
    journalRecovery_ = JournalRecovery::None;
    recoveredJournal_.clear();
    journaled_ = false;
    recordsShowWrites_ = false;
    keepSharedRecords_ = false;
    guardFailed_ = false;
    guardedWrites_ = 0;
    notPutBack_.reset();
    journalIdentity_ = {};
    description_ = {};
    lastJournalBytes_ = 0;
    lastJournalFlushes_ = 0;
    reservedSlots_ = 0;
    countOnDisk_ = 0;
    dataLength_ = 0;
    unflushedFirst_ = unflushedEnd_ = unflushedBytes_ = 0;
    options_ = WriteOptions{};
    entryOrder_.clear();
}

bool Archive::roomForChange(bool appends) {
    try {
        const std::size_t n = records_.size();
        if (appends && records_.capacity() == n)
            records_.reserve(std::max<std::size_t>(16, n + n / 2));
        entryOrder_.reserveForChange();
        return true;
    } catch (const std::bad_alloc&) {
        return refuse(platform::kErrorNotEnoughMemory);
    }
}

void Archive::setRecord(std::size_t slot, const Record& record) noexcept {
    if (slot == records_.size())
        records_.push_back(record); // within the capacity roomForChange(true) made
    else
        records_[slot] = record;
    entryOrder_.update(slot, EntryOrder::keyOf(record));
}

bool Archive::buildOrder() const noexcept {
    if (entryOrder_.built()) return true;
    try {
        entryOrder_.assign(records_);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Archive::orderBuilt() {
    if (buildOrder()) return true;
    return refuse(platform::kErrorNotEnoughMemory);
}

void Archive::noteFailure(ArchiveFile failed) {
    if (guardFailed_) { // the journal failed before the write: its error stands
        guardFailed_ = false;
        return;
    }
    if (file(failed).eof() && platform::lastError() == 0)
        platform::setLastError(platform::kErrorHandleEof);
    error_ = failed == ArchiveFile::Data ? Error::last(dataPath_, ErrorFile::Data)
                                         : Error::last(directoryPath_, ErrorFile::Directory);
}

bool Archive::refuse(std::uint32_t code) {
    error_ = Error::refusal(code, dataPath_, ErrorFile::Data);
    return false;
}

std::optional<std::uint32_t> Archive::find(std::string_view name) const {
    return index_.find(records_.data(), name);
}

void Archive::buildIndex() {
    index_.rebuild(records_.size());
}

bool Archive::open(const std::string& path, bool writable) {
    return openWith(path, writable, writable ? BinaryFile::Lock::Exclusive : BinaryFile::Lock::Shared,
                    false);
}

bool Archive::open(const std::string& path, bool writable, BinaryFile::Lock lock) {
    return openWith(path, writable, lock, false);
}

bool Archive::openToCheck(const std::string& path) {
    return openWith(path, false, BinaryFile::Lock::Shared, true);
}

bool Archive::openWith(const std::string& path, bool writable, BinaryFile::Lock lock,
                       bool lenientCount) {
    reset();
    dataPath_ = path;
    const auto mode = writable ? BinaryFile::Mode::ReadWrite : BinaryFile::Mode::Read;

    swapRecovery_ = finishInterruptedSwap(dataPath_, error_);
    if (swapRecovery_ == SwapRecovery::Refused || swapRecovery_ == SwapRecovery::Failed) return false;
    // Then a command that did not finish is taken back, before anything is read.
    std::uint32_t code = 0;
    std::string at;
    journalRecovery_ = rollBackInterrupted(dataPath_, recoveredJournal_, code, at);
    if (journalRecovery_ == JournalRecovery::Refused) {
        error_ = Error::refusal(code, at, ErrorFile::Journal);
        return false;
    }
    if (journalRecovery_ == JournalRecovery::Failed) {
        platform::setLastError(code);
        error_ = Error::last(at, at == recoveredJournal_ ? ErrorFile::Journal : ErrorFile::Data);
        return false;
    }
    if (!data_.open(dataPath_, mode) || !data_.tryLock(lock) || !data_.length(dataLength_)) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!Layout::readMagic(data_, magic_)) {
        noteFailure(ArchiveFile::Data);
        return false;
    }

    const Layout& layout = this->layout();
    const ArchiveFile recordsIn = layout.recordsFile();
    std::uint64_t available = 0; // bytes the records file holds from the first record on
    std::uint64_t count = 0;
    if (!layout.findRecords(files(), mode, lock, count, available)) {
        noteFailure(recordsIn);
        return false;
    }

    // A corrupt count must not cost more memory than the file holds: the records it promises
    // beyond the file's end could not be read anyway.
    countOnDisk_ = count;
    if (lenientCount && count * sizeof(Record) > available) count = available / sizeof(Record);
    if (count * sizeof(Record) > available) {
        platform::setLastError(platform::kErrorHandleEof);
        noteFailure(recordsIn);
        return false;
    }
    if (mapsDirectories && count > 0 && mapRecords(static_cast<std::size_t>(count))) {
        // The archive's own writes would show in the pages not yet copied: each write into the
        // records' bytes first makes the pages it touches the process's own (unshareRecords).
        recordsShowWrites_ = writable;
        reservedSlots_ = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
        buildIndex();
        return true;
    }
    if (recordsAreMapped(records_)) RecordList().swap(records_);
    try {
        records_.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        records_.clear();
        platform::setLastError(platform::kErrorNotEnoughMemory);
        noteFailure(recordsIn);
        return false;
    }
    if (records_.capacity() / 2 > records_.size()) records_.shrink_to_fit();
    const std::size_t bytes = records_.size() * sizeof(Record);
    if (bytes > 0 && file(recordsIn).read(records_.data(), bytes) != bytes) {
        noteFailure(recordsIn);
        return false;
    }
    reservedSlots_ = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
    buildIndex();
    return true;
}

// ---- the journal ----

ArchivePaths Archive::journalPaths() const {
    ArchivePaths paths;
    paths.data = platform::followLinks(dataPath_);
    if (layout().kind() == LayoutKind::Pair) paths.directory = directoryPath_;
    return paths;
}

DirectoryArea Archive::directoryArea() const {
    const Layout& layout = this->layout();
    if (layout.recordsFile() == ArchiveFile::Directory)
        return {ArchiveFile::Directory, 0, DirectoryArea::kToTheEnd};
    return {ArchiveFile::Data, 0, layout.directoryEnd(records_.size())};
}

ErrorFile Archive::fileAt(const std::string& at) const {
    return at == dataPath_ || at == platform::followLinks(dataPath_) ? ErrorFile::Data
           : at == directoryPath_                                      ? ErrorFile::Directory
                                                                       : ErrorFile::Journal;
}

bool Archive::journalFailed(const std::string& at) {
    error_ = Error::last(at, fileAt(at));
    guardFailed_ = true;
    return false;
}

bool Archive::startJournal() {
    const bool pair = layout().kind() == LayoutKind::Pair;
    if (!identityOf(data_, pair ? &directory_ : nullptr, journalIdentity_))
        return journalFailed(dataPath_);
    const ArchivePaths paths = journalPaths();
    ArchiveState before;
    if (!readArchiveState(paths, directoryArea(), before, &directoryMarks_)) return journalFailed(dataPath_);
    CommandDescription description = description_;
    if (description.command.empty()) description.command = "write";
    auto journal = std::make_unique<JournalWriter>();
    if (!journal->begin(paths, journalIdentity_, before, description))
        return journalFailed(journal->errorPath.empty() ? dataPath_ : journal->errorPath);
    journal_ = std::move(journal);
    return true;
}

void Archive::unshareRecords(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
    if (!recordsShowWrites_ || keepSharedRecords_ || file != layout().recordsFile()) return;
    if (!recordsAreMapped(records_)) { // records replaced since (a deletion's)
        recordsShowWrites_ = false;
        return;
    }
    ownRecordPages(offset, length);
}

void Archive::ownRecordPages(std::uint64_t offset, std::uint64_t length) {
    // The mapping starts at the file's first byte, the records at recordsStart().
    auto* const mapping = reinterpret_cast<unsigned char*>(records_.data()) - layout().recordsStart();
    const std::uint64_t mapped = layout().recordsStart() + sizeof(Record) * std::uint64_t{records_.capacity()};
    const std::uint64_t end = std::min(mapped, offset > ~length ? ~std::uint64_t{0} : offset + length);
    if (offset >= end) return;
    // A write to a privately mapped page makes it the process's copy of the page as it is now;
    // the byte is written back unchanged.
    constexpr std::uint64_t kPage = 4096; // a step no larger than any system's page
    for (std::uint64_t at = offset / kPage * kPage; at < end; at += kPage) {
        volatile unsigned char* const byte = mapping + std::max(at, offset);
        *byte = *byte;
    }
}

bool Archive::beforeWrite(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
    unshareRecords(file, offset, length);
    if (!journaled_) return true;
    if (!journal_ && !startJournal()) return false;
    if (!journal_->beforeWrite(file, offset, length)) return journalFailed(journal_->errorPath);
    ++guardedWrites_;
    return true;
}

bool Archive::alsoJournal(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
    if (!journaled_) return true;
    if (!journal_ && !startJournal()) return false;
    if (journal_->save(file, offset, length)) return true;
    return journalFailed(journal_->errorPath);
}

bool Archive::alsoJournalRecord(std::uint32_t slot) {
    const Layout& layout = this->layout();
    return alsoJournal(layout.recordsFile(),
                       layout.recordsStart() + static_cast<std::uint64_t>(slot) * sizeof(Record),
                       sizeof(Record));
}

bool Archive::beforeCut(ArchiveFile file, std::uint64_t newLength) {
    unshareRecords(file, newLength, ~std::uint64_t{0} - newLength);
    if (!journaled_) return true;
    if (!journal_ && !startJournal()) return false;
    if (!journal_->beforeCut(file, newLength)) return journalFailed(journal_->errorPath);
    ++guardedWrites_;
    return true;
}

bool Archive::putBackInPlace(std::uint32_t slot, const Record& old, unsigned writesBefore) {
    if (!journal_ || guardedWrites_ == writesBefore) return false; // nothing of it was written
    const Layout& layout = this->layout();
    const std::uint64_t from = std::uint64_t{old.offset} * kBlockSize;
    const std::uint64_t to = std::min((std::uint64_t{old.offset} + old.size) * kBlockSize, dataLength_);
    const std::uint64_t record = layout.recordsStart() + std::uint64_t{slot} * sizeof(Record);
    // The failed write left its file failed; the old bytes go back through the same handles.
    clearErrors();
    const bool back = journal_->putBack(ArchiveFile::Data, from, to, data_) &&
                      journal_->putBack(layout.recordsFile(), record, record + sizeof(Record),
                                        file(layout.recordsFile()));
    if (!back) {
        notPutBack_ = Error::last(journal_->errorPath, fileAt(journal_->errorPath));
        clearErrors();
    }
    return false;
}

bool Archive::sealJournal() {
    if (!journal_) return true;
    // Old bytes saved ahead for writes that never came: nothing of the archive changed, and no
    // undo record is left for a command that did nothing.
    if (!journal_->placed()) {
        journal_->discard();
        journal_.reset();
        return true;
    }
    ArchiveState after;
    // Only what follows the first byte the command changed is hashed again.
    const DirectoryArea area = directoryArea();
    if (!readArchiveStateSince(journalPaths(), area, after, directoryMarks_, journal_->unchangedBelow(area.file))) {
        error_ = Error::last(dataPath_, ErrorFile::Data);
        return false;
    }
    if (!journal_->seal(after)) {
        error_ = Error::last(journal_->errorPath, ErrorFile::Journal);
        return false;
    }
    lastJournalBytes_ = journal_->bytes();
    lastJournalFlushes_ = journal_->flushes();
    journal_.reset();
    // The oldest undo records go once they take more than the cap together. The command is done
    // whatever becomes of them.
    std::size_t removed = 0;
    keepUndoWithin(journalPaths().data, journalIdentity_, kUndoCapBytes, removed);
    return true;
}

// The command ended without its flush: what it wrote is taken back now. Should that fail (the
// device gone), the journal stays for the next open.
void Archive::abandonJournal() {
    std::unique_ptr<JournalWriter> writer = std::move(journal_);
    if (!writer->placed()) {
        writer->discard();
        return;
    }
    const std::string path = writer->path();
    writer.reset();
    const ArchivePaths paths = journalPaths();
    Journal journal;
    if (readJournal(path, paths.data, journalIdentity_, journal) != JournalProblem::None) return;
    std::string errorPath;
    rollBack(journal, paths, errorPath);
}

void Archive::undoRecords(std::vector<Journal>& out, JournalRead read, std::size_t most) {
    out.clear();
    ArchiveIdentity identity;
    const bool pair = layout().kind() == LayoutKind::Pair;
    if (!identityOf(data_, pair ? &directory_ : nullptr, identity)) return;
    const std::string data = platform::followLinks(dataPath_);
    for (const JournalName& name : journalsBeside(data)) {
        if (out.size() >= most) break;
        Journal record;
        if (readJournal(name.path, data, identity, record, read) != JournalProblem::None ||
            record.state != JournalState::Complete)
            break;
        // Each takes back the state the one before it left.
        if (!out.empty() && !(out.back().before == record.after)) break;
        out.push_back(std::move(record));
    }
}

bool Archive::stillAsLeftBy(const Journal& record) {
    ArchiveState now;
    return readArchiveState(journalPaths(), directoryArea(), now) && unchangedSince(record, now);
}

bool Archive::undo(Journal record) {
    if (record.rebuild) return undoRebuild(record);
    std::string at;
    if (beginUndo(record, at) && rollBack(record, journalPaths(), at)) return true;
    error_ = Error::last(at, at == record.path ? ErrorFile::Journal
                             : at == directoryPath_ ? ErrorFile::Directory
                                                    : ErrorFile::Data);
    return false;
}

bool Archive::undoRebuild(const Journal& record) {
    const Layout& layout = this->layout();
    const bool pair = layout.kind() == LayoutKind::Pair;
    ArchivePaths paths = swapPathsFor(dataPath_);
    paths.tempData = keptPathFor(record.path, ArchiveFile::Data);
    paths.tempDirectory = keptPathFor(record.path, ArchiveFile::Directory);
    if (record.state != JournalState::Complete || pair != record.identity.pair || (pair && paths.directory.empty())) {
        error_ = Error::refusal(platform::kErrorInvalidData, record.path, ErrorFile::Journal);
        return false;
    }
    // The kept files, as the rebuild left them: anything else under their names is not put in
    // the archive's place.
    for (const ArchiveFile f : layout.files()) {
        const std::string& kept = paths.temporaryOf(f);
        const int i = static_cast<int>(f);
        platform::FileAttributes a;
        if (!platform::linkAttributes(kept, a)) {
            error_ = Error::last(kept, ErrorFile::Journal);
            return false;
        }
        const platform::FileIdentity& id = f == ArchiveFile::Data ? record.kept.data : record.kept.directory;
        if (!a.isRegular || a.identity != id || a.size != record.before.length[i] ||
            (platform::kFilesHaveOwners && a.owner != record.identity.owner)) {
            error_ = Error::refusal(platform::kErrorInvalidData, kept, ErrorFile::Journal);
            return false;
        }
    }
    if (!platform::kRenamesOverOpenFiles) close();
    const SwapOutcome outcome = layout.swapIn(paths, error_);
    if (outcome == SwapOutcome::NotReplaced) {
        close();
        return false;
    }
    // The rebuilt files' blocks are freed as they are let go of, in the background.
    closeInBackground();
    if (outcome == SwapOutcome::NotFlushed) return false;
    // The archive is the kept one now, so the record reads as undone: should its removal fail,
    // the next open removes it.
    std::string at;
    Journal undone = record;
    if (!removeRebuildRecord(undone, at)) {
        error_ = Error::last(at, ErrorFile::Journal);
        return false;
    }
    return true;
}

bool Archive::forgetUndoRecords(std::size_t& removed) {
    ArchiveIdentity identity;
    const bool pair = layout().kind() == LayoutKind::Pair;
    const std::string data = platform::followLinks(dataPath_);
    if (identityOf(data_, pair ? &directory_ : nullptr, identity) &&
        forgetUndo(data, identity, removed))
        return true;
    error_ = Error::last(data, ErrorFile::Journal);
    return false;
}
bool Archive::mapRecords(std::size_t count) {
    const ArchiveFile recordsIn = layout().recordsFile();
    const std::uint64_t start = layout().recordsStart();
    const std::uint64_t length = start + std::uint64_t{count} * sizeof(Record);
    if (count > SIZE_MAX / sizeof(Record) || count < kRecordsWorthMapping) return false;
    void* const mapping = file(recordsIn).mapPrivately(length);
    if (mapping == nullptr) return false;
    auto* const first = reinterpret_cast<Record*>(static_cast<unsigned char*>(mapping) + start);
    if (!adoptMappedRecords(records_, first, count, mapping, length)) {
        platform::BinaryFile::unmap(mapping, length);
        return false;
    }
    return true;
}

void mapDirectoriesForReading(bool on) { mapsDirectories = on; }

bool Archive::readEntry(const Record& record, ByteBuffer& buffer) {
    const std::uint64_t start = static_cast<std::uint64_t>(record.offset) * kBlockSize;
    const std::uint64_t length = static_cast<std::uint64_t>(record.size) * kBlockSize;
    if (!data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (length == 0) {
        buffer.clear();
        if (!data_.seek(start)) {
            noteFailure(ArchiveFile::Data);
            return false;
        }
        return true;
    }
    // A record that points past the file's end fails as a short read would, before a buffer of
    // its (possibly corrupt) size is allocated. The length kept since the open is enough for the
    // entries inside it (a file cut short meanwhile by another program still fails at the read);
    // the file is asked only for an entry beyond it, which another program may have lengthened
    // the file to hold since.
    std::uint64_t fileLength = dataLength_;
    if (start > fileLength || length > fileLength - start) {
        if (!data_.length(fileLength)) {
            noteFailure(ArchiveFile::Data);
            return false;
        }
        dataWrittenTo(fileLength);
    }
    if (start > fileLength || length > fileLength - start) {
        data_.seek(fileLength);
        unsigned char probe;
        data_.read(&probe, 1); // meets the end of the file: eof, fail, error 38
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!data_.seek(start)) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (!resizeExactly(buffer, static_cast<std::size_t>(length))) {
        platform::setLastError(platform::kErrorNotEnoughMemory);
        noteFailure(ArchiveFile::Data);
        return false;
    }
    if (data_.read(buffer.data(), buffer.size()) != buffer.size() || !data_.good()) {
        noteFailure(ArchiveFile::Data);
        return false;
    }
    return true;
}

} // namespace korvex::engine
