#pragma once
// Swapping a rebuilt pair archive in. No order of two renames is atomic, so the intent is first
// recorded in a small marker file beside the archive that names both moves; every open of the
// archive finishes a swap that a marker records before it reads anything, then removes the
// marker. After a crash at any point the next open sees the whole old or the whole new archive.

#include "platform/file.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex::engine {

// The marker of the archive at imgPath: its path with ".swap" appended.
std::string swapMarkerPathFor(std::string_view imgPath);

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

    // False with the last error set and nothing left behind.
    bool write(const std::string& markerPath, const std::vector<SwapMove>& moves);
    // Removes the marker and flushes its folder. False (last error set) when the folder's flush
    // failed; the marker is gone from the folder's view either way.
    bool remove();

private:
    platform::BinaryFile file_;
    std::string path_;
};

// Finishes the swap that the marker beside the archive at imgPath records, if there is one: every
// move whose source is still there is done, in order, the folder flushed, the marker removed.
// True when there was nothing to finish or it is finished. False with errorPath and the last error
// set: the marker is locked by a swap under way, or the archive by a command that runs (32), the
// marker is not one for this archive (13), or a rename failed.
bool finishInterruptedSwap(const std::string& imgPath, std::string& errorPath);

} // namespace korvex::engine
