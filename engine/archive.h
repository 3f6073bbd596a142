#pragma once
// The words the whole program uses, one thing each:
// - archive: an IMG archive, one file (the single-file "VER2" layout) or a .img/.dir pair.
// - entry: what the archive holds, a named stretch of data, described by its record.
// - record: an entry's 32 bytes in the directory: offset and size in blocks, then the name.
// - slot: a record's index in the directory.
// - block: 2048 bytes; offsets and sizes count blocks.
// - key: the first 24 bytes of a name with A-Z folded to a-z, by which entries are looked up.
//
// One archive as one command sees it: the directory in memory, its name index, the open files and
// the write options. The records, the streams and the paths are the engine's own: callers read
// them through const accessors and change them only through the operations, which keep the entry
// order in step as they go. Operations return a bool; on failure error() holds what failed, the
// code and the file at fault, taken at that moment (the thread's last error code is set to the
// same code). Nothing is thrown.

#include "engine/check.h"
#include "engine/entry_order.h"
#include "engine/error.h"
#include "engine/journal.h"
#include "engine/layout.h"
#include "engine/record.h"
#include "engine/name_index.h"
#include "engine/swap_marker.h"
#include "engine/write_options.h"
#include "platform/error.h"
#include "platform/file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::engine {

// Stretches of blocks, each from its first block up to, not including, its end block.
using BlockSpans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Final: nothing derives from it, so deleting one (a unique_ptr) is sound with the guard's virtuals.
class Archive final : private WriteGuard {
public:
    Archive() = default;
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Opening and closing. Opening first finishes a rebuild's swap that was interrupted
    // (engine/swap_marker.h; swapRecovery says what it found), then takes a lock on each of the
    // archive's files for as long as they are open: exclusive for writing, shared for reading; a
    // lock another Korvex process holds fails the open at once with error 32. Only regular files
    // are opened.
    bool open(const std::string& path, bool writable);
    // The same with the lock named: a rebuild reads only, but holds the archive exclusively until
    // the rebuilt files have taken its place.
    bool open(const std::string& path, bool writable, platform::BinaryFile::Lock lock);
    // Opens read-only for check: a single-file count that promises more records than the file
    // holds is taken as far as whole records fit (check reports it); anything else as open does.
    bool openToCheck(const std::string& path);
    void close();
    // After a failure: the files' streams usable again.
    void clearErrors();
    void setOptions(const WriteOptions& options) { options_ = options; }
    // What the last open found of a rebuild's swap: Finished when it put an interrupted rebuild
    // in place, Refused when it would not open because of a marker that is no such rebuild.
    SwapRecovery swapRecovery() const { return swapRecovery_; }
    // What the last open found of a command that was interrupted (engine/journal.h): RolledBack
    // when it put the archive back as it was before that command, Refused when it would not open
    // because of a journal that is not this archive's or is damaged. The journal's path.
    JournalRecovery journalRecovery() const { return journalRecovery_; }
    const std::string& recoveredJournal() const { return recoveredJournal_; }
    // What the last failed operation met: the code, the file at fault and which file it is.
    const Error& error() const { return error_; }

    // The rollback journal, which the commands turn on for the archive they change: from the
    // first write on, the bytes each write overwrites, or each cut takes away, are kept in the
    // journal and on the device before the write is made, and flush() seals it as the command's
    // undo record. A journal that was begun and not sealed is rolled back when the archive is
    // closed (or, should that fail, by the next open): a command happens whole or not at all.
    void setJournaled(bool on) { journaled_ = on; }
    // What the command is, for its undo record; before its first write.
    void describeCommand(CommandDescription description) { description_ = std::move(description); }
    // The figures of the journal the last flush() sealed (bytes, flushes), for the benchmarks.
    std::uint64_t lastJournalBytes() const { return lastJournalBytes_; }
    unsigned lastJournalFlushes() const { return lastJournalFlushes_; }

    // What the engine keeps, read-only.
    // The layout the data file's first four bytes select (engine/layout.h).
    const Layout& layout() const { return Layout::of(magic_); }
    const RecordList& records() const { return records_; }
    // The slot lookups find for the name's key (names.h), or none.
    std::optional<std::uint32_t> find(std::string_view name) const;
    const platform::BinaryFile& dataFile() const { return data_; }
    const platform::BinaryFile& directoryFile() const { return directory_; }
    const std::string& dataPath() const { return dataPath_; }
    const std::string& directoryPath() const { return directoryPath_; }

    // Reading an entry's whole blocks into buffer (resized to size x 2048 bytes).
    bool readEntry(const Record& record, ByteBuffer& buffer);

    // Puts the file at path into the archive under name, replacing the entry of that key or adding.
    // A name that is no plain entry name (names.h) is refused with error 123 and nothing read or
    // written; the error is then about path. With the journal on, an entry rewritten in place
    // whose write fails part-way is put back from the journal before this returns: whole and as
    // it was, its record too, so that the command may go on without it.
    bool addOrReplace(std::string_view name, const std::string& path);
    // Set when such an entry could not be put back (the failure of that): the archive holds it
    // torn, and refuses its flush, so that the command ends with its journal unfinished and is
    // taken back whole, as the archive closes or at the next open.
    const std::optional<Error>& notPutBack() const { return notPutBack_; }
    // Whether addOrReplace of a file of `bytes` bytes over the entry in the slot rewrites the
    // entry's own stretch (true) or relocates it: the one rule, also for a dry run. False too when
    // memory for the entry order runs out.
    bool replacesInPlace(std::uint32_t slot, std::uint64_t bytes);
    // Flushes what was written to the archive's files to the device: the data file, and a pair's
    // directory file; then seals the command's journal. Once per command (a batch), not per file.
    bool flush();

    // Before a batch of addOrReplace calls, with the journal on: the old bytes the batch will
    // overwrite, as far as the archive tells now, go into the journal together (each file's
    // record, each in-place entry's stretch, the stretches a relocation or a shrinking leaves to
    // be zeroed, the count and the directory room the additions take, with the records of the
    // entries that must move out of it), so that one journal flush, at the batch's first write,
    // covers them all instead of one for each file. Each file's size is read here; what this
    // did not foresee (a file that changed meanwhile, a relocation into a gap) is still saved
    // by the write itself, as without it. Nothing of the archive is written, and a failure here
    // is left for the writes to meet and report.
    void journalAhead(const std::vector<std::pair<std::string, std::string>>& namesAndPaths);

    // Removes the entries in the given slots (any order; a slot given twice counts once); the
    // others keep their order and close up. Single-file: the records after the first removed one
    // are rewritten in their new slots, then the count is lowered, then the records past it are
    // zeroed; pair: the same in the .dir, which is then shortened. Interrupted anywhere, the
    // archive opens with every remaining entry listed (one that was being moved possibly twice)
    // and its data untouched. With zeroFill on, the stretches the removed entries leave are
    // zeroed last, as far as the data file holds them, sparing blocks another entry or the
    // directory still uses. Error 87 for a slot that does not exist (nothing written). On a
    // failure after the directory is final (while zeroing), the entries are gone, on disk and in
    // memory.
    bool deleteEntries(std::vector<std::uint32_t> slots);

    // Gives the entry a new name with one record write. Refused, with nothing written: a name
    // over 24 bytes (206: a record holds 24), an empty name or one that is no plain entry name
    // (123, names.h), and a name whose key another entry bears (183); a new spelling of the
    // entry's own key is allowed. The error is then about the data file.
    bool renameEntry(std::uint32_t slot, std::string_view newName);

    // Undo (engine/journal.h). The undo records beside the archive, newest first, as far as they
    // can be taken back one after another: each sealed, this archive's, and checking out; at most
    // `most` of them. With SealOnly each is read no further than its header and seal: enough to
    // name, list and chain them (what the Undo caption and history show), not to take one back.
    void undoRecords(std::vector<Journal>& out, JournalRead read = JournalRead::Whole,
                     std::size_t most = SIZE_MAX);
    // Whether the archive is still as the command of the record left it: nothing that kept no
    // journal changed it since (its files' lengths and times, its directory's checksum).
    bool stillAsLeftBy(const Journal& record);
    // Takes back the command of the newest undo record: marks it as being undone (so that an
    // interrupted undo is finished by the next open), puts the old bytes back, removes it. What
    // the archive holds in memory is then out of date: the caller closes it.
    // A rebuild's record (Journal::rebuild) is taken back by swapping its kept files in, as the
    // rebuild swapped its copy in (a pair through the swap marker), after checking that they are
    // still the files it kept; the archive is then closed.
    bool undo(Journal record);
    // Removes every undo record beside the archive; how many.
    bool forgetUndoRecords(std::size_t& removed);

    // Reads what is wrong with the archive, and its summary; changes nothing. False only when
    // the file lengths cannot be read (the error says why).
    bool check(CheckReport& report);
    // A new archive at path that holds no entries, in that layout (a VER2 header, or an empty data
    // file and .dir), flushed and closed; files of those names are emptied.
    bool createEmpty(const std::string& path, LayoutKind kind);
    // Closes the archive and hands its records over, for a report that outlives it: a
    // directory is not copied to be kept.
    RecordList releaseRecords();

private:
    friend struct ArchiveTestAccess; // tests/support: fixtures no file can hold, and the parts
    friend class RebuiltCopy;        // engine/rebuild.cpp: the copy a rebuild writes
    friend class Rebuild;            // engine/rebuild.h: which lets go of the archive it swapped

    bool openWith(const std::string& path, bool writable, platform::BinaryFile::Lock lock,
                  bool lenientCount);

    // The journal: WriteGuard's two, which begin it at the first write; its seal after the
    // command's flush; its rollback when the command ends without one.
    bool beforeWrite(ArchiveFile file, std::uint64_t offset, std::uint64_t length) override;
    bool beforeCut(ArchiveFile file, std::uint64_t newLength) override;
    // beforeWrite when the journal is on; a write the engine makes itself goes through this.
    bool guarded(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
        return (!journaled_ && !recordsShowWrites_) || beforeWrite(file, offset, length);
    }
    // Records taken from a mapping of a file the archive writes: before a write into the
    // records' bytes, the pages of memory it touches become the process's own, so that the
    // records in memory stay as they were until the operation sets them (a write that fails
    // part-way leaves them as they were).
    void unshareRecords(ArchiveFile file, std::uint64_t offset, std::uint64_t length);
    // The pages of mapped records that hold the bytes [offset, offset + length) of the records
    // file made the process's own copies of them as they are now.
    void ownRecordPages(std::uint64_t offset, std::uint64_t length);
    // Keeps the old bytes of a range the operation is about to write too, without a flush of its
    // own: the next write's flush takes them along, one flush for an entry and its record.
    bool alsoJournal(ArchiveFile file, std::uint64_t offset, std::uint64_t length);
    bool alsoJournalRecord(std::uint32_t slot);
    // After an in-place rewrite of the entry in slot (its record was `old`) failed: when a write
    // of it was let through since the guard had made writesBefore, its stretch and record are
    // written back from the journal; if that fails, notPutBack_. False, the write's error kept.
    bool putBackInPlace(std::uint32_t slot, const Record& old, unsigned writesBefore);
    // Which of the archive's files a path names, for an error about it.
    ErrorFile fileAt(const std::string& at) const;
    bool startJournal();
    bool journalFailed(const std::string& at);
    bool sealJournal();
    bool undoRebuild(const Journal& record);
    void abandonJournal();
    // The archive's files as the journal names them, and where its directory lies.
    ArchivePaths journalPaths() const;
    DirectoryArea directoryArea() const;
    // Makes the records, `count` of them, a private mapping of the records file
    // (mapDirectoriesForReading); false when the records are to be read instead.
    bool mapRecords(std::size_t count);
    void reset();
    void buildIndex();
    // Closes too, without waiting for the data file's blocks to be freed when its last name is
    // gone (after the archive was replaced): see BinaryFile::closeInBackground.
    void closeInBackground();

    // Failures. noteFailure takes the failure of an operation on the file as the error: end of
    // file with no system error pending becomes error 38. refuse makes a refusal about the data
    // file with the code the error; false.
    void noteFailure(ArchiveFile file);
    bool refuse(std::uint32_t code);
    // A placement that cannot be recorded.
    bool refuseTooLarge() { return refuse(platform::kErrorFileTooLarge); }

    // The files as the layout works on them.
    platform::BinaryFile& file(ArchiveFile f) { return files()[f]; }
    LayoutFiles files() {
        return {data_, directory_, dataPath_, directoryPath_, dataLength_,
                journaled_ || recordsShowWrites_ ? static_cast<WriteGuard*>(this) : nullptr};
    }

    // Free-space search. The results are block numbers that the caller checks with
    // fitsInBlockNumbers before it writes anything.
    // Bytes 0 up to the end of the reserved directory slots (single-file layout); 0 for a pair.
    std::uint64_t directoryEnd() const;
    // The slot first in entry order (offset, then size, then slot), or none when empty.
    std::optional<std::uint32_t> lowestEntry() const;
    // offset + size of the entry last in entry order; 0 when empty.
    std::uint64_t archiveEnd() const;
    // The furthest end of any entry, which can lie beyond archiveEnd when entries overlap.
    std::uint64_t furthestEnd() const;
    // First fit after the directory area: the lowest block from which blocksFor(bytes) blocks are
    // free, judged over the entries in entry order.
    std::uint64_t findGap(std::uint64_t bytes, std::uint64_t dirEnd) const;
    // findGap with reuseGaps on; otherwise past every entry (and never inside the directory area).
    std::uint64_t placeData(std::uint64_t bytes, std::uint64_t dirEnd) const;
    // Where the engine writes: placeData, but never further than the end of the data that is
    // there. A stretch that lies past the data file's end is not there: a corrupt record claiming
    // blocks far beyond it must not make the archive grow to that size.
    std::uint64_t placeWithinData(std::uint64_t bytes, std::uint64_t dirEnd) const;

    // Writing back, one record at a time. Each returns false after noteFailure.
    // The bytes at the start of the stretch, then its tail by the zeroPad rule.
    bool writeStretch(std::uint32_t firstBlock, std::uint32_t blockCount, const void* data,
                      std::size_t length);
    // Zeroes the blocks of the stretch that no entry owns: a stretch an entry has left may still be
    // shared with another entry, whose data must survive. The single-file header and records are
    // never zeroed either.
    bool zeroFill(std::uint32_t firstBlock, std::uint32_t blockCount);
    bool writeRecord(std::uint32_t slot, const Record& record);
    // The count, once a record was written in the slot after the last, as the layout keeps it.
    bool writeCount(std::uint32_t count);
    // Makes the single-file directory area hold `slots` records, moving the lowest entries out of
    // its way; entries moved before a failure stay moved, on disk and in memory.
    bool reserveSlots(std::int32_t slots);

    // A new, empty archive at path in the layout the magic selects (a rebuild's copy). With
    // `like`, each new file is created open to its owner alone and then given the owner, group
    // and permissions of its counterpart (like[0] for the data file, like[1] for a pair's
    // directory file) as far as the process may set them, before anything is written into it.
    bool create(const std::string& path, std::uint32_t newMagic,
                const platform::FileAttributes* like = nullptr);
    // The header and every record of a new archive, in one write.
    bool writeDirectory();

    // The steps of deleteEntries: the remaining records written closer together and their count
    // lowered; the stretches the removed entries left zeroed (blocks, disjoint and ascending).
    bool closeUpRecords(const RecordList& kept, std::size_t first);
    bool journalDeletion(std::size_t first, std::size_t remaining, const BlockSpans& left);
    bool zeroLeftStretches(const BlockSpans& left);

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
    // Whether the entry's stretch lies wholly inside the data file; one that does not is relocated.
    bool stretchIsThere(const Record& record) const;
    // Keep dataLength_ after a write that ended at byte `end`, into the data file or into the
    // file named.
    void dataWrittenTo(std::uint64_t end) { dataLength_ = std::max(dataLength_, end); }
    void wroteInto(ArchiveFile f, std::uint64_t end) {
        if (f == ArchiveFile::Data) dataWrittenTo(end);
    }
    // Lets the device start on entries' bytes written so far once a few MiB have gathered, so
    // that the final flush waits only for the last of them.
    void wroteEntryBytes(std::uint64_t start, std::uint64_t length);

    // Every change to the records goes through these two, so that the entry order follows.
    // roomForChange comes before anything is written (error 8 when memory runs out); setRecord
    // then stores records[slot], or appends it when slot is the count, and cannot fail. Only an
    // addition needs room in the records: a change in place must not copy the whole directory
    // into a larger one.
    bool roomForChange(bool appends = false);
    void setRecord(std::size_t slot, const Record& record) noexcept;
    // Builds the entry order if no query has yet; false when memory runs out. Every operation
    // that asks the order calls orderBuilt first, which then fails with error 8 on the data path.
    bool buildOrder() const noexcept;
    bool orderBuilt();

    Error error_;
    std::uint32_t magic_ = 0;
    SwapRecovery swapRecovery_ = SwapRecovery::None;
    JournalRecovery journalRecovery_ = JournalRecovery::None;
    std::string recoveredJournal_;
    bool journaled_ = false;
    // The records are a private mapping of a file the archive may write (unshareRecords); and
    // while a deletion rewrites them, which puts its records in memory together itself.
    bool recordsShowWrites_ = false;
    bool keepSharedRecords_ = false;
    // Set when the guard failed, so that the failure noted is the journal's, not the write's.
    bool guardFailed_ = false;
    // The writes the guard let through, counted: whether an operation that failed wrote anything.
    unsigned guardedWrites_ = 0;
    std::optional<Error> notPutBack_;
    std::unique_ptr<JournalWriter> journal_;
    ArchiveIdentity journalIdentity_;
    // Taken with the state before the journal's command, for the hash of the state after it.
    DirectoryHashMarks directoryMarks_;
    CommandDescription description_;
    std::uint64_t lastJournalBytes_ = 0;
    unsigned lastJournalFlushes_ = 0;
    RecordList records_;
    NameIndex index_;
    platform::BinaryFile data_;
    platform::BinaryFile directory_;
    std::string dataPath_;
    std::string directoryPath_;
    // Records the single-file directory area has room for.
    std::int32_t reservedSlots_ = 0;
    // The single-file header's count as read, which openToCheck may have found larger than the
    // records the file holds.
    std::uint64_t countOnDisk_ = 0;
    // The data file's length, measured at open and kept up to date as the engine writes.
    std::uint64_t dataLength_ = 0;
    std::uint64_t unflushedFirst_ = 0; // the span of entry bytes written since the last start of
    std::uint64_t unflushedEnd_ = 0;   // writing-back, and how many bytes were written within it
    std::uint64_t unflushedBytes_ = 0;
    WriteOptions options_;
    // The records in entry order, in step with records_ once built; built by the first query
    // (const ones included), hence mutable.
    mutable EntryOrder entryOrder_;
    // The file being written, reused from call to call so that a batch does not allocate per file.
    ByteBuffer fileData_;
};

// Whether archives take their records straight from a private mapping of the directory's bytes
// (where the system offers one) instead of reading them into fresh memory: for a large directory
// the reading costs several times more than anything a listing, a check or a rename does with it.
// The archive's own writes never show in them (each write first makes the pages it touches the
// process's own). Off by default; a short-lived command turns it on, since the records then show
// the file as it is (another program changing the directory meanwhile changes them too).
void mapDirectoriesForReading(bool on);

// Reads the whole file at path into data, sized to the file's length exactly. False, with the last
// error set, when it cannot be opened or read, when it is too large for an entry's 32-bit block
// count (223), or when it does not fit in memory (8).
bool readWholeFile(const std::string& path, ByteBuffer& data);

} // namespace korvex::engine
