#pragma once
// Swapping a rebuilt pair archive in, and finishing a swap that was interrupted: the whole swap,
// both its halves. No order of two renames is atomic, so the intent is first recorded in a small
// marker file beside the archive that names both moves; every open of the archive finishes a swap
// that a marker records before it reads anything, then removes the marker. After a crash at any
// point the next open sees the whole old or the whole new archive.
//
// A marker is a file anyone who may write into the folder can put there, so an open trusts it
// only as far as it describes what a rebuild of this very archive leaves behind: the rebuild's two
// temporary files moved onto the archive's two files, in that order, each source a regular file
// on the archive's device, and (where files have owners) the marker, the sources and the archive
// all of one owner, who runs the command or is acted for by root. Anything else is refused and
// nothing is moved.

#include "engine/error.h"
#include "engine/layout.h"
#include "platform/file.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex::engine {

// The files of a swap for the archive at archivePath, all in the folder of the data file the path
// leads to (through links, so that a linked archive is rebuilt where it lies and the link stays):
// that data file, the directory file an open of archivePath uses, the rebuild's temporary files
// beside the data file and the marker. `directory` is empty when the directory file does not lie
// beside the data file under its name (its case aside): a pair whose links lead to different
// places.
ArchivePaths swapPathsFor(const std::string& archivePath);

// The folder a swap flushes: the one the path lies in ("." for a bare name).
std::string swapFolderOf(std::string_view path);

// Puts a rebuilt pair in place on the paths swapPathsFor gives: the marker on the device, the data
// file renamed, then the directory file, the folder flushed, the marker removed. NotReplaced with
// the error about the archive's file that was not replaced; when that is the directory file the
// data file is already the rebuilt one, and the marker stays for the next open to finish the swap.
// NotFlushed with the error about the folder.
SwapOutcome swapPairIn(const ArchivePaths& paths, Error& error);

// One rename of the swap; both paths lie in the archive's folder.
struct SwapMove {
    std::string from;
    std::string to;
};

// The marker as the swapping command holds it: written and flushed (file and folder) before the
// first rename, locked for as long as the object lives so that no other Korvex process finishes
// the swap under the command's feet, removed once the renames are on the device.
class SwapMarker {
public:
    SwapMarker() = default;
    ~SwapMarker() { file_.close(); }
    SwapMarker(const SwapMarker&) = delete;
    SwapMarker& operator=(const SwapMarker&) = delete;

    // False with the last error set and nothing left behind. The marker gets the owner and group
    // of the first move's target (the archive's data file) where the process may give them, as
    // the rebuilt files do. Partial markers that an earlier swap left when it was killed while
    // writing its marker are removed first.
    bool write(const std::string& markerPath, const std::vector<SwapMove>& moves);
    // Removes the marker and flushes its folder. False (last error set) when the folder's flush
    // failed; the marker is gone from the folder's view either way.
    bool remove();

private:
    platform::BinaryFile file_;
    std::string path_;
};

// What an open found beside the archive.
enum class SwapRecovery {
    None,     // no marker, or one whose moves were all made: nothing was moved now
    Finished, // an interrupted swap was finished: the rebuilt files are now the archive
    Refused,  // the marker is not an interrupted rebuild of this archive; nothing was moved
    Failed,   // the swap could not be finished now
};

// Finishes the swap that the marker beside the archive at archivePath records, if there is one: every
// move whose source is still there is done, in order, the folder flushed, the marker removed.
// Refused (error 13 about the marker): the marker does not describe an interrupted rebuild of
// this archive, as the header above says. Failed, with the error (and the last error) set: the
// marker is locked by a swap under way, or the archive by a command that runs (32), or a read or a
// rename failed.
SwapRecovery finishInterruptedSwap(const std::string& archivePath, Error& error);

} // namespace korvex::engine
