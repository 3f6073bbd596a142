#pragma once
// Rebuilding an archive in its place: a copy without holes written into temporary files beside
// it, then put in the place of the archive's files, by one rename for a single file and by the
// marked swap of engine/swap_marker.h for a pair, whose next open finishes a swap that was
// interrupted. The command asks for each step and reports; the engine does them.

#include "engine/archive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace korvex::engine {

// Writes a copy of source without holes to destinationPath, in the source's layout; copied is
// called with the number of entries copied so far, after each write of at most 1 MiB. The
// destination is flushed to the device before success is reported. On failure the source's
// error says why; the destination stays as far as it was written. `order`: the source's slots in
// the order the copy holds them, directory and data alike, each slot once (otherwise refused,
// error 87); empty: the source's own order. Each entry's bytes are copied unchanged either way.
// After each call of copied, stop is asked whether to go on: true ends the copy there, as a
// failure that sets no error.
struct CopyEnd {
    bool stopped = false;                   // stop ended the copy
    std::optional<std::uint32_t> entrySlot; // the slot of the entry that could not be copied
    std::string entryName;                  // and its stored name
};
bool writeRebuiltCopy(const std::string& destinationPath, Archive& source,
                      const std::function<void(std::size_t copied)>& copied,
                      std::span<const std::uint32_t> order = {},
                      const std::function<bool()>& stop = {}, CopyEnd* end = nullptr);

// One rebuild of an archive in its place.
class Rebuild {
public:
    // The archive, open and held exclusively (Archive::open with Lock::Exclusive) until the
    // rebuilt files have taken its place.
    explicit Rebuild(Archive& archive);

    // Where the archive's files really lie (links followed: a linked archive is rebuilt beside
    // the file its link leads to, and the link stays), the rebuild's temporary files beside them
    // and the swap's marker.
    const ArchivePaths& paths() const { return paths_; }
    // Whether the rebuilt files can take the archive's place: not for a pair whose two files do
    // not lie side by side under one name (their links lead to different places).
    bool canSwap() const;
    // The directory file the archive was opened with, links followed: where it lies.
    std::string directoryTarget() const;

    // Writes the copy into the temporary files (writeRebuiltCopy). On failure the temporary files
    // are removed, the archive is closed, and error() says why; when stop ended it, stopped()
    // says so instead, and the archive is as it was. `order` as for writeRebuiltCopy.
    bool write(const std::function<void(std::size_t copied)>& copied,
               std::span<const std::uint32_t> order = {}, const std::function<bool()>& stop = {});
    bool stopped() const { return end_.stopped; }
    // The slot of the entry the copy failed at, when one entry's record was the cause (it lies
    // past the data file's end, or past the largest block number).
    std::optional<std::uint32_t> failedSlot() const { return end_.entrySlot; }
    const std::string& failedName() const { return end_.entryName; }
    // After write(), for a rebuild that keeps the archive for undo (rebuild --keep-undo): the
    // rebuild's undo record and the archive's files under their kept names, links and no copy
    // (keepForRebuildUndo in engine/journal.h), before the swap. On failure (a file system without
    // hard links, say) nothing of it is left, the temporary files are removed, the archive is
    // closed and as it was, and error() says why.
    bool keepForUndo();
    // Puts the copy in the archive's place and lets go of the archive: on success its old files'
    // blocks are freed in the background (Archive::closeInBackground), on failure it is closed.
    // Where the system cannot rename over an open file, the archive is closed first.
    SwapOutcome swap();

    // What the last failed step met.
    const Error& error() const { return error_; }

private:
    Archive& archive_;
    ArchivePaths paths_;
    Error error_;
    CopyEnd end_;
    std::string undoRecord_;
};

} // namespace korvex::engine
