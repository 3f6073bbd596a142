#pragma once
// Binary files over the system's file handles: unbuffered, 64-bit positions, and the stream states the
// engine relies on. A failure is sticky (fail, and eof for a short read) until clear(); while a
// file is failed, positioning is ignored and reads and writes fail at once. Every failure sets the
// thread's last error code at the call that caused it (38 for a read that met the end of file).

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::platform {

struct FileAttributes; // platform/fs.h
struct FileIdentity;   // platform/fs.h
enum class FileOp : unsigned; // platform/seam.h

class BinaryFile {
public:
    enum class Mode {
        Read,        // existing file, reading only
        ReadWrite,   // existing file, reading and writing; never created or truncated
        CreateWrite, // created, or an existing file cut to length 0; writing
        CreateNew,   // created as a new file; fails (80) when anything, a link included, is there
        // created anew: what is at the path is removed first, never written through (a link, a
        // file with other names); on Windows, where the name cannot be freed while another
        // handle is open, an existing file is cut to length 0 instead
        CreateAfresh,
        // as CreateAfresh, but open to its owner alone (POSIX: permissions 0600) until it is given
        // the access it is to have (takeAccessOf): a copy of a private file is never readable by
        // others, not even while it is empty
        CreatePrivate,
    };

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;

    // Opens at position 0 with a clear state. Only a regular file is opened: a folder is refused
    // with access denied, a FIFO, device or socket with error 110, and neither ever blocks.
    bool open(const std::string& path, Mode mode);
    // Creates a new file for writing in the folder of `near`, under a name no other file bears
    // (`near` with a random suffix), never through a link. createdPath is the name chosen.
    bool createUnique(const std::string& near, std::string& createdPath);
    // Closes; false when the system reported a failure. The state is kept.
    bool close();
    // Closes without waiting for the work that closing starts. When the file's last name is gone,
    // its last close frees its blocks, which can take a second for a large file on a file system
    // that discards what it frees; on POSIX systems a short-lived child process holding only this
    // file does that once this process has let go of it, and nobody waits for the child (it keeps
    // no standard stream or other file open). Elsewhere, or when no process can be started, a
    // plain close.
    void closeInBackground();
    bool isOpen() const { return handle_ != kNoHandle; }
    // The identity in the open file's attributes(). False (last error set) when it is not open or
    // the system does not tell; the stream state is left as it was.
    bool identity(FileIdentity& out) const;
    const std::string& path() const { return path_; }

    bool good() const { return !fail_; }
    bool fail() const { return fail_; }
    bool eof() const { return eof_; }
    void clear() { fail_ = eof_ = false; }

    // Positioning; ignored (false) while failed.
    bool seek(std::uint64_t position);
    std::uint64_t tell() const { return pos_; }
    // The file's length, without moving the position.
    bool length(std::uint64_t& out);

    // Reads up to n bytes at the position, looping until all came or the file ended; returns how
    // many came. Fewer than n: fail and eof, last error 38 (or the system's code on an error).
    std::size_t read(void* buffer, std::size_t n);
    // Writes all n bytes at the position; false (fail) when not all of them were written.
    bool write(const void* buffer, std::size_t n);
    // Writes n zero bytes at the position, as one request.
    bool writeZeroBytes(std::uint64_t n);
    // Flushes the file's data to the device.
    bool sync();
    // Makes the file readable by everyone and writable by its owner, whatever the process's
    // creation mask (POSIX; nothing to do on Windows).
    bool makeReadableByEveryone();
    // The open file's attributes, as fileAttributes gives them for its path (whatever its name
    // is by now). A question: the stream state is left as it was.
    bool attributes(FileAttributes& out) const;
    // Gives the file the owner and group of `like` as far as the process may set them: a change
    // the system refuses this process (another user's id, a group it is not in) is left out, and
    // is no failure. Nothing where files have no owners.
    bool takeOwnerOf(const FileAttributes& like);
    // takeOwnerOf, then the permission bits of `like`.
    bool takeAccessOf(const FileAttributes& like);
    // Lets the device start on bytes written in [position, position + n) while the caller goes
    // on, so that a later sync() has less left to wait for. Changes nothing in the file and never
    // fails; ignored while failed.
    void startWriteback(std::uint64_t position, std::uint64_t n);
    // Cuts (or extends with zeros) the file to length bytes; the position stays. Ignored (false)
    // while failed.
    bool truncate(std::uint64_t length);

    // The file's first `length` bytes mapped into memory, private to this process: writes to the
    // memory change a copy of the page, never the file, and the mapping outlives the file's
    // close. Reading a large file's start this way costs no fresh memory and no copy. Null where
    // the system has no such mapping here, when it fails, while the file is failed, and while a
    // test fault is armed: the caller then reads. Never fails the file. Should the file be cut
    // shorter than the mapping while it is mapped (by another program), its pages past the new
    // end read as zeros instead of ending the process.
    void* mapPrivately(std::uint64_t length);
    static void unmap(void* mapping, std::uint64_t length);
    // Gives back the memory of the mapping's pages in [offset, offset + length) (offset a multiple
    // of 4 KiB): a page the process changed loses its change, and any of them read again reads the
    // file. For pages that were only read once, so that they stop counting towards the process's
    // memory; nothing where the system has no such request.
    static void releasePages(void* mapping, std::uint64_t offset, std::uint64_t length);

    // Advisory locks, through which Korvex processes coordinate: a writer holds an exclusive lock for
    // its whole command, a reader a shared one. Never waits: false with error 32 when another holder's
    // lock conflicts. Programs that take no locks are denied nothing. Held until close; locking again
    // changes the kind held.
    enum class Lock { Shared, Exclusive };
    bool tryLock(Lock kind);

private:
    bool admitWrite(std::uint64_t n, std::uint64_t& allowed, std::uint32_t& code);
    bool putBytes(const void* buffer, std::size_t n);
    void failWith(std::uint32_t code);
    // The preamble of an operation: nothing is done while the file is failed, a closed file fails
    // with 6, and (given an operation of the seam's) the seam may fail it with the fault's code or
    // `otherwise`.
    bool ready();
    bool ready(FileOp op, std::uint32_t otherwise);
    // Its parts: a closed file sets the last error 6 (and fails nothing: questions use it too);
    // the seam fails the file when a fault meets the operation.
    bool hasHandle() const;
    bool seamLets(FileOp op, std::uint32_t otherwise);
    // The result of a system call, which set the last error when it failed: a failure fails the
    // file.
    bool succeeded(bool ok);

    // A descriptor on POSIX, a HANDLE on Windows; -1 is neither.
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;
    std::string path_;
    std::uint64_t pos_ = 0;
    bool fail_ = false;
    bool eof_ = false;
    // The lock this handle holds, for systems that cannot change its kind in place.
    bool locked_ = false;
    Lock lockKind_ = Lock::Shared;
};

// A lock this process holds across several commands (korvex-cli batch): the file opened for
// reading and locked. While it is held, a lock on any other handle of the same file that it covers
// (a shared one under a shared lock, any under an exclusive one) is granted at once, without the
// system's: this process holds that lock already, and the system would refuse it to a second
// handle. Other processes meet it as any lock.
class HeldLock {
public:
    HeldLock() = default;
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // False, with the last error set (32 when another holder's lock conflicts), when the file
    // cannot be opened or locked; nothing is held then.
    bool take(const std::string& path, BinaryFile::Lock kind);
    void release();
    bool held() const { return file_.isOpen(); }

private:
    BinaryFile file_;
};

} // namespace korvex::platform
