#pragma once
// File-system services beyond reading and writing one file: attributes and times, finding a file
// under another letter case, putting one file in another's place, flushing a folder, the
// millisecond clock, the program's own path and starting a process.

#include "platform/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::platform {

// What tells one file from every other on the system, whatever name or link reaches it: its device
// (on Windows, its volume's serial number) and its number there (the inode; the file index).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileAttributes {
    bool isFolder = false;
    // A plain file: no folder, device, FIFO or socket, and (from linkAttributes) no link.
    bool isRegular = false;
    // From linkAttributes only: the path names a symbolic link (on Windows a reparse point).
    bool isLink = false;
    std::uint64_t size = 0;
    std::int64_t lastWriteSeconds = 0; // seconds since 1970-01-01 00:00 UTC
    FileIdentity identity;
    // Who may do what with it, where files have owners (kFilesHaveOwners): the owner's and the
    // group's ids and the permission bits (07777). Zero elsewhere.
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t permissions = 0;
};

// Whether files have an owner, a group and permission bits (POSIX), or not (Windows, where the
// read-only attribute alone is honoured: such a file cannot be opened for writing).
#ifdef _WIN32
inline constexpr bool kFilesHaveOwners = false;
#else
inline constexpr bool kFilesHaveOwners = true;
#endif
// The user the process acts as (the effective user id); 0 where files have no owners.
std::uint32_t currentUser();
// Whether the process may act on any user's files (runs as root); false where files have no owners.
bool actsForEveryUser();

// The attributes of the file the path leads to (through any links). False (last error set) when
// nothing exists there, or when a link there leads nowhere.
bool fileAttributes(const std::string& path, FileAttributes& out);
// As fileAttributes, but about the path itself when it is a link (the link is not followed).
bool linkAttributes(const std::string& path, FileAttributes& out);
// The path, or when it names a symbolic link, the path of the file the link leads to (through
// further links), formed from the link's own folder for a relative target. A path that is no
// link, and a link that leads nowhere (or round in a circle), come back as they are.
std::string followLinks(const std::string& path);
// The names in a folder, "." and ".." left out, in no particular order. False with the last
// error set when it cannot be read.
bool folderEntries(const std::string& folder, std::vector<std::string>& names);
// The identity in fileAttributes (with followLinks) or linkAttributes (without) of the path.
bool fileIdentity(const std::string& path, bool followLinks, FileIdentity& out);
// Something that is not a folder exists at the path.
bool fileExists(const std::string& path);
// New files can be created in the folder (it exists and the process may write into it).
bool folderWritable(const std::string& folder);
// Removes a file (not a folder). False with the last error set.
bool removeFile(const std::string& path);
bool folderExists(const std::string& path);

// When no file exists at the path: the file in the same folder whose name equals the path's file
// name compared without regard to ASCII case; among several, the first in byte order.
// When the path itself names a file, that path. Nothing found: nullopt.
std::optional<std::string> findFileIgnoringCase(const std::string& path);

// Puts `from` in the place of `to` atomically, replacing whatever is at `to` (a link there is
// replaced, not followed). Nothing is flushed. False with the last error set.
bool renameFile(const std::string& from, const std::string& to);
// Gives the file at `from` a second name `to` in the same file system (a hard link), without
// copying a byte; nothing is flushed. False with the last error set: `to` exists (80), or the
// file system keeps no such links (FAT, some network shares).
bool linkFile(const std::string& from, const std::string& to);
// renameFile, then a flush of the folder of `to` so that the rename survives a power cut. The two
// results are kept apart: a rename that happened is never reported as one that did not.
enum class ReplaceResult {
    Replaced,         // renamed and flushed
    NotReplaced,      // the rename failed; `to` is as it was (last error set)
    FolderNotFlushed, // renamed, but the folder's flush failed (last error set)
};
ReplaceResult replaceFile(const std::string& from, const std::string& to);
// Whether a file may be renamed over one that is open (POSIX); Windows refuses while a handle is.
#ifdef _WIN32
inline constexpr bool kRenamesOverOpenFiles = false;
#else
inline constexpr bool kRenamesOverOpenFiles = true;
#endif
// Flushes a folder's entries to the device (an operation of the kind Sync for the seam).
bool syncFolder(const std::string& folder);

// A monotonic clock in milliseconds.
std::uint64_t tickCount();

// The real path of the running executable; empty when the system does not tell.
std::string executablePath();

// Starts a program with an argument vector (argv[0] is looked up on PATH when it has no '/'),
// without a shell, its output discarded, and without waiting for it. False when it could not be
// started.
bool startDetached(const std::vector<std::string>& argv);

// Starts the programs one after another, each once the one before it has ended, on a background
// thread, so the caller never waits. Their output is discarded; one that cannot be started is
// skipped. Chains from several calls run in turn, never at the same time, so two runs cannot
// interleave their edits of the same files. Every program gets the environment as it was at the
// call. False when the background thread could not be started.
bool startDetachedInTurn(std::vector<std::vector<std::string>> commands);

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> environmentValue(const char* name);

// Creates the folder and any missing folders above it. True when it exists afterwards.
bool makeFolders(const std::string& path);

// Writes the whole file through a temporary file in the same folder that then takes its place, so
// a reader sees the old contents or the new ones, never a part. The file is readable by everyone
// and writable by its owner. False with the last error set; nothing is left behind then. Once the
// new file has taken the old one's place the result is true, even when the folder's flush fails.
bool writeFileAtomically(const std::string& path, std::string_view contents);

} // namespace korvex::platform
