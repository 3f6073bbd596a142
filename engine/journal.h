#pragma once
// The rollback journal: a file beside the archive that holds the old bytes of everything a
// command overwrites, so that the command happens whole or not at all, and can be taken back.
//
// Before a command writes anything into the archive, its journal holds the archive's identity and
// old state (the lengths and times of its files, a checksum of its directory); before any byte
// the archive already holds is overwritten or cut off, the journal holds that byte's old value and
// is on the device. Bytes written past a file's old length need no copy: cutting the file back
// takes them away. Once the command has flushed the archive, the journal is sealed with the state
// the command left; it is then the command's undo record. An open that finds a journal not sealed
// puts the old bytes back (rollBack); undo does the same for the newest sealed one, when the
// archive is still as that command left it.
//
// The file names, beside the data file the archive's path leads to (its name, then):
//   NAME.journal.N  the journal of the command under way (or interrupted): N counts up from 1
//   NAME.undo.N     a sealed journal: the undo record of a finished command, newest N first
//   NAME.journal-new.XXXXXXXX  a journal being started, before its first flush
//   NAME.undo.N.img, NAME.undo.N.dir  the archive's files as they were before a rebuild that was
//                   asked to keep them (rebuild --keep-undo): the undo record NAME.undo.N of that
//                   rebuild names them, and they go with it
// A journal is trusted only as the swap marker is: ours by name, a regular file (no link) on the
// archive's device, of the archive's owner, who runs the command (or root acts for); its header
// naming this very archive (the identities of its files), and every part of it checksummed.
// Anything else is refused, naming the file, and nothing is written. docs/architecture.md ("The
// journal and undo") says more.

#include "engine/layout.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/fs.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvex::engine {

// The journal works on the archive's files by ArchivePaths (engine/layout.h) whose `directory` is
// empty for a single-file archive: the data file's path after its links, and a pair's directory
// file beside it.
inline bool journalsDirectory(const ArchivePaths& paths) { return !paths.directory.empty(); }

// Who the archive is: its files' identities and the owner of its data file.
struct ArchiveIdentity {
    platform::FileIdentity data;
    platform::FileIdentity directory; // zero for a single file
    bool pair = false;
    std::uint32_t owner = 0;
    friend bool operator==(const ArchiveIdentity&, const ArchiveIdentity&) = default;
};

// What the archive is like at a moment: the lengths and last write times of its files and a
// checksum of its directory's bytes. A command's journal records it before the command and when
// it is sealed; undo takes back only a command whose state is still the archive's.
struct ArchiveState {
    std::uint64_t length[2] = {0, 0}; // by ArchiveFile
    platform::FileTime time[2] = {0, 0};
    std::uint64_t directoryChecksum = 0;
    friend bool operator==(const ArchiveState&, const ArchiveState&) = default;
};

// Where the directory's bytes lie: the single-file header and records, or a pair's whole .dir.
struct DirectoryArea {
    ArchiveFile file = ArchiveFile::Data;
    std::uint64_t offset = 0;
    std::uint64_t length = 0; // kToTheEnd: up to the file's end
    static constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
};

// What history and undo say about a command ("delete 3 entries"): words the commands make into
// text, kept in no language. `command` at most 64 bytes, `detail` (an entry's name, say) at most
// 1,024.
struct CommandDescription {
    std::string command;
    std::uint64_t entries = 0;
    std::string detail;
    friend bool operator==(const CommandDescription&, const CommandDescription&) = default;
};

// The undo records beside an archive take this much at most, together: the directory of any
// real archive many times over (a million records are 32 MiB), and the old bytes of a few
// entries rewritten in place; more would quietly keep disk that a modder expects back.
inline constexpr std::uint64_t kUndoCapBytes = 64ull << 20;

// The journal's paths for the archive's data file (after its links) and a number.
std::string journalPathFor(const std::string& dataPath, std::uint64_t sequence);
std::string undoPathFor(const std::string& dataPath, std::uint64_t sequence);

// The archive's identity, read from the open files.
bool identityOf(const platform::BinaryFile& data, const platform::BinaryFile* directory,
                ArchiveIdentity& out);
// Where the directory's checksum stood at the start of each MiB of its file, taken while the
// state before a command is read, so that the state after it is hashed again only from the first
// byte the command changed: the same checksum, from fewer bytes.
struct DirectoryHashMarks {
    ArchiveFile file = ArchiveFile::Data;
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> at;     // where each mark stands in the file, in order
    std::vector<unsigned char> states; // the hash's state at each, as bytes
};

// The archive's state now, read through its paths. False with the last error set. With marks,
// they are taken on the way (replacing any held).
bool readArchiveState(const ArchivePaths& paths, const DirectoryArea& directory, ArchiveState& out,
                      DirectoryHashMarks* marks = nullptr);
// The same, for an archive whose directory file is, below unchangedBelow, as it was when marks
// were taken (a command's journal holds every byte it changed): hashed on from the last mark
// there, or whole when the marks are of another area.
bool readArchiveStateSince(const ArchivePaths& paths, const DirectoryArea& directory, ArchiveState& out,
                           const DirectoryHashMarks& marks, std::uint64_t unchangedBelow);

// Writing one command's journal. The caller holds the archive's exclusive lock throughout.
class JournalWriter {
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Starts the journal of a command on the archive: checks that no journal beside it needs
    // rolling back (error 13 naming it otherwise), forgets the undo records when the newest no
    // longer matches `before` (the archive was changed by something that kept no journal),
    // removes partial journals that a kill left, and creates the new one under a temporary name,
    // with the archive's owner, group and permissions. Nothing is flushed yet: save what the
    // command will overwrite first, then flush() once.
    bool begin(const ArchivePaths& paths, const ArchiveIdentity& identity, const ArchiveState& before,
               const CommandDescription& description);

    // Copies the old bytes of [offset, offset + length) of the file into the journal: the parts
    // not saved before and lying within the file's old length. Not flushed.
    bool save(ArchiveFile file, std::uint64_t offset, std::uint64_t length);
    // To be called before every write into the archive's files: the journal is on the device
    // under its name, and, within the old length, the range's old bytes are saved and flushed.
    bool beforeWrite(ArchiveFile file, std::uint64_t offset, std::uint64_t length);
    // Before cutting the file to newLength: what lies past it is saved and flushed.
    bool beforeCut(ArchiveFile file, std::uint64_t newLength);
    // Writes what is saved, flushes it; the first time, the journal takes its name and the folder
    // is flushed too.
    bool flush();
    // After the command's last flush of the archive: the state it left goes into the journal,
    // which is flushed and becomes the undo record (NAME.undo.N).
    bool seal(const ArchiveState& after);
    // Removes the journal of a command that wrote nothing into the archive.
    bool discard();
    // After a failure: a write into the journal, or a read of the archive's old bytes, may be
    // tried again (what was not written is still held). A failed flush stays failed: the device
    // may have dropped what it was given, and a second flush would not tell.
    void clearErrors();
    // Writes the saved old bytes of [from, to) of the file back into target (the archive's file
    // open for writing), each piece checked as it is read from the journal: what a write that
    // failed part-way had changed of the range is old again. Parts never saved were never
    // written. Nothing is flushed; the journal is unchanged and still takes the command back.
    bool putBack(ArchiveFile file, std::uint64_t from, std::uint64_t to, platform::BinaryFile& target);

    bool started() const { return file_.isOpen() || sealed_; }
    // Where the file's bytes may first differ from what they were at begin(): the first byte
    // saved, or the file's old length (bytes past it need no saving).
    std::uint64_t unchangedBelow(ArchiveFile file) const;
    // Whether it is on the device under its name: from then on the archive may have been written.
    bool placed() const { return placed_; }
    // The journal's path (its temporary one before the first flush).
    const std::string& path() const { return path_; }
    std::uint64_t sequence() const { return sequence_; }
    // The undo records that begin() forgot because the archive had been changed since.
    std::size_t forgotten() const { return forgotten_; }
    // For the benchmarks and the reports: the journal's length, the old bytes saved (of which
    // this many were zeros, kept as a length alone), and the flushes made (files and folders).
    std::uint64_t bytes() const { return written_ + buffer_.size(); }
    std::uint64_t savedBytes() const { return savedBytes_; }
    std::uint64_t savedZeroBytes() const { return savedZeroBytes_; }
    unsigned flushes() const { return flushes_; }

    // The file at fault after a failure (the journal, or an archive file it read).
    std::string errorPath;

private:
    bool fail(const std::string& path);
    bool writeOut();
    bool saveRange(ArchiveFile file, std::uint64_t offset, std::uint64_t length);
    // Whether any of [from, to) of the file was saved since the last flush.
    bool pendingWithin(ArchiveFile file, std::uint64_t from, std::uint64_t to) const;

    ArchivePaths paths_;
    ArchiveIdentity identity_;
    std::uint64_t oldLength_[2] = {0, 0};
    platform::BinaryFile source_[2]; // the archive's files, read for their old bytes
    platform::BinaryFile file_;
    std::string path_;
    std::string finalPath_;
    std::uint64_t sequence_ = 0;
    std::uint64_t headerChecksum_ = 0;
    std::vector<unsigned char> buffer_; // entries not yet written
    std::uint64_t written_ = 0;         // journal bytes written to the file
    std::uint64_t flushedEnd_ = 0;      // ... of which this many are on the device
    bool placed_ = false;               // under its own name, the folder flushed
    std::uint32_t syncFailure_ = 0;     // the error of a flush that failed
    bool sealed_ = false;
    // Saved ranges per file, start -> end, disjoint and merged; and those since the last flush.
    std::map<std::uint64_t, std::uint64_t> saved_[2];
    // Each saved piece by where it lies in the file: its length, whether it was all zeros, and
    // where its entry begins in the journal (for putBack).
    struct Piece {
        std::uint64_t length = 0;
        bool zeros = false;
        std::uint64_t entryAt = 0;
    };
    std::map<std::uint64_t, Piece> pieces_[2];
    std::map<std::uint64_t, std::uint64_t> pending_[2];
    std::uint64_t records_ = 0;
    std::uint64_t savedBytes_ = 0;
    std::uint64_t savedZeroBytes_ = 0;
    unsigned flushes_ = 0;
    std::size_t forgotten_ = 0;
};

// What reading a journal found.
enum class JournalState {
    Incomplete, // its command did not finish: to be rolled back before the archive is read
    Complete,   // sealed: an undo record
    Undoing,    // an undo of it was begun: to be rolled back, as an incomplete one
    // A rebuild's record whose kept files are the archive again: its undo swapped them in, or
    // the rebuild ended before its swap. Nothing to take back; only removed, with its kept names.
    Undone,
};

enum class JournalProblem {
    None,
    Missing,       // nothing at the path
    Unreadable,    // it could not be read (the last error says why)
    NotAFile,      // a link, a folder or anything but a regular file
    NotOurName,    // its name is no journal name of this archive
    OtherOwner,    // not the archive's owner's, or not one the process may act for
    OtherDevice,   // not on the archive's device
    NotAJournal,   // no journal's header at all
    OtherVersion,  // a journal of another version of the program
    DamagedHeader, // its header does not check out (or is cut short)
    OtherArchive,  // the journal of another archive, or of this path's earlier files
    DamagedRecord, // a part of it that reached the device does not check out, or a sealed one is cut short
};

// One saved range: where its old bytes go and where they lie in the journal.
struct SavedRange {
    ArchiveFile file = ArchiveFile::Data;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool zeros = false;          // the old bytes were all zeros; none are stored
    std::uint64_t entryAt = 0;   // where its entry begins in the journal
};

struct Journal {
    std::string path;
    std::uint64_t sequence = 0;
    platform::FileTime created = 0;
    ArchiveIdentity identity;
    ArchiveState before;
    CommandDescription description;
    JournalState state = JournalState::Incomplete;
    std::vector<SavedRange> ranges;
    // Sealed ones: the state the command left, and when.
    ArchiveState after;
    platform::FileTime completed = 0;
    std::uint64_t fileBytes = 0;  // the journal's length
    std::uint64_t validBytes = 0; // up to the end of its last part that checks out
    std::uint64_t headerChecksum = 0;
    // A rebuild's record (rebuild --keep-undo): `identity` is the rebuilt archive's, `before` the
    // state of the archive it replaced, whose files are kept, under keptPathFor's names, as
    // `kept` says they were. It holds no ranges: its undo swaps the kept files back in.
    bool rebuild = false;
    ArchiveIdentity kept;
};

// Reads the journal at path and checks it against the archive whose identity is given (read now
// from its files): by the rules in this file's header. JournalProblem::None and the journal, or
// the problem (the last error 13 for a refusal, or the system's code when it could not be read).
// With SealOnly, an undo record (NAME.undo.N) whose seal ends it is read no further than its
// header and that seal, both checked: what an open and the start of a command ask of the newest
// (whether it is finished, and the state it left), without reading every old byte it holds. Its
// ranges are then not read; undo reads it whole. Anything else is read whole either way.
enum class JournalRead { Whole, SealOnly };
JournalProblem readJournal(const std::string& path, const std::string& dataPath,
                           const ArchiveIdentity& archive, Journal& out,
                           JournalRead read = JournalRead::Whole);

// Puts the archive back as it was before the journal's command: every saved range written back,
// the last saved first, each file cut to its old length, the old times restored, the files
// flushed; then the journal is removed and its folder flushed. Interrupted anywhere, it can be run
// again from the same journal to the same end. The paths must lead to the files the journal names
// (error 13 otherwise); the caller holds the archive's exclusive lock.
bool rollBack(const Journal& journal, const ArchivePaths& paths, std::string& errorPath);

// What an open found of a command that did not finish.
enum class JournalRecovery {
    None,       // no journal needed rolling back
    RolledBack, // one did: the archive is as it was before that command, and on the device
    Refused,    // one is there that is not this archive's, or is damaged; nothing was written
    Failed,     // one could not be rolled back now (locked by a command under way, unreadable)
};

// Rolls back, before the archive at archivePath is read, the journal of a command that did not
// finish (or of an undo under way), holding the archive's exclusive lock meanwhile. journalPath
// is the journal's; on Refused and Failed the error says what failed (13 about the journal for a
// refusal, 32 when the archive is locked). An undo record that does not check out is no reason
// to refuse the archive: it is only never taken back.
JournalRecovery rollBackInterrupted(const std::string& archivePath, std::string& journalPath,
                                    std::uint32_t& errorCode, std::string& errorPath);

// The names a rebuild's record (undo path `record`) keeps the archive's files under: the data
// file NAME.undo.N.img, a pair's directory file NAME.undo.N.dir, so that the kept pair opens as
// an archive of its own.
std::string keptPathFor(const std::string& record, ArchiveFile file);

// The undo record of a rebuild that keeps the archive for undo, written before its swap: the
// rebuilt files (at rebuilt.tempData, rebuilt.tempDirectory) with the state `after` they will
// bring, the archive's files now (paths.data, paths.directory) with their identity and state
// `before`. Under the next undo number, sealed and on the device with its folder before it
// returns; then the archive's files are given their kept names (links, no copy) and the folder is
// flushed again. Until the swap the archive is still the kept one, so that an open meeting the
// record then finds it Undone and removes it with the kept names: a rebuild that did not swap
// leaves nothing. False with the last error set and nothing left behind; errorPath says where.
bool keepForRebuildUndo(const ArchivePaths& paths, const ArchiveIdentity& archive,
                        const ArchiveState& before, const ArchivePaths& rebuilt,
                        const ArchiveState& after, const CommandDescription& description,
                        std::string& recordPath, std::string& errorPath);
// Removes a rebuild's record and its kept names (those that are regular files of the archive's
// owner), then flushes the folder.
bool removeRebuildRecord(const Journal& record, std::string& errorPath);

// Whether the archive is still as the sealed journal's command left it.
bool unchangedSince(const Journal& journal, const ArchiveState& now);
// The start of an undo of a sealed journal: a mark appended and flushed, after which any open
// finishes the undo (rollBack) instead of leaving the archive half restored.
bool beginUndo(Journal& journal, std::string& errorPath);

// The journals beside the archive by their names alone, newest first.
struct JournalName {
    std::string path;
    std::uint64_t sequence = 0;
    bool sealed = false; // NAME.undo.N
    std::uint64_t bytes = 0;
    std::uint32_t owner = 0;
    bool isRegular = false;
};
std::vector<JournalName> journalsBeside(const std::string& dataPath);

// Removes the oldest undo records until those left take at most capBytes together (the newest
// too, when it alone takes more). `removed` counts them. Only regular files of the archive's
// owner are removed. A rebuild's kept files do not count against the cap (they are what the
// archive took before it, and the user asked to keep them); they go with their record.
bool keepUndoWithin(const std::string& dataPath, const ArchiveIdentity& archive, std::uint64_t capBytes,
                    std::size_t& removed);
// Removes every undo record beside the archive (undo --forget, and a rebuild without --keep-undo),
// with the kept files of a rebuild's record, kept names that no record names any more, and
// journals a kill left before their first flush (their command wrote nothing).
// A journal that still needs rolling back is not an undo record and stays.
bool forgetUndo(const std::string& dataPath, const ArchiveIdentity& archive, std::size_t& removed);

} // namespace korvex::engine
