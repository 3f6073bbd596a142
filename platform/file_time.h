#pragma once
// A file's last write time to the nanosecond (as far as the system keeps it), read and set. The
// journal records the times of the archive's files and puts them back when it takes a command
// back, so that an archive restored is the archive as it was, its time included.

#include <cstdint>
#include <string>

namespace korvex::platform {

// Nanoseconds since 1970-01-01 00:00 UTC (Windows keeps 100 ns steps).
using FileTime = std::int64_t;

// The last write time of the file the path leads to (through links). False with the last error
// set. A question: not an operation for the seam.
bool lastWriteTime(const std::string& path, FileTime& out);
// Sets the last write time of the file the path leads to (its last access time is left alone)
// and flushes the change to the device: an operation of the kind Sync for the seam. Only the
// file's owner (or root) may set it. False with the last error set.
bool setLastWriteTime(const std::string& path, FileTime time);

} // namespace korvex::platform
