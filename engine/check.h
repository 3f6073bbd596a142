#pragma once
// What check finds in an archive: each finding names the slots it concerns and its kind, with the
// numbers that say more; and a summary of where the archive's bytes go.

#include <cstdint>
#include <vector>

namespace korvex::engine {

enum class FindingKind {
    Overlap,          // entrySlots[0]'s data and entrySlots[1]'s share blocks
    OverDirectory,    // single-file: the entry's data lie over the header and records
    PastEnd,          // the entry's data lie wholly past the end of the data file
    PartlyPastEnd,    // the entry's data run past the end of the data file; `value` bytes are there
    EqualKeys,        // the slots share one key; lookups find the last, the others are shadowed
    EmptyName,        // the name field starts with a zero byte: no lookup finds the entry
    NotPlainName,     // the name holds '/', '\', a control byte, or is "." or ".."
    NotWindowsName,   // on Windows only: Windows cannot hold a file of the name, though it is
                      // plain everywhere else; `value` is the platform::WindowsNameTrouble
    SizeHalves,       // VER2: the size's upper 16 bits are set; the games read `value` blocks
                      // (the lower half) and `value2` (the upper half) as a second number
    TooLargeToStream, // the size, `value` blocks, is over 65,535: more than the games can stream
    DirectoryTail,    // pair: the .dir's last `value` bytes make no whole record and are ignored
    CountPastEnd,     // single-file: the header counts `value` records, the file holds `value2`
};

struct Finding {
    FindingKind kind;
    std::vector<std::uint32_t> entrySlots; // in slot order; empty for findings about the files
    std::uint64_t value = 0;
    std::uint64_t value2 = 0;
};

struct CheckSummary {
    std::uint64_t entries = 0;
    std::uint64_t archiveBytes = 0;   // the data file, and the .dir of a pair
    std::uint64_t entryBytes = 0;     // bytes of the data file that at least one entry owns
    std::uint64_t freeBytes = 0;      // bytes of the data file past the header and records that
                                      // no entry owns: between the entries and after them
    std::int64_t reclaimable = 0;     // archiveBytes less what a rebuild would write (negative:
                                      // a rebuild grows the archive, as shared blocks are copied
                                      // for each entry)
};

struct CheckReport {
    std::vector<Finding> findings; // grouped by kind in the order above, then by slot
    CheckSummary summary;
    bool clean() const { return findings.empty(); }
};

} // namespace korvex::engine
