#pragma once
// What the reliability campaign's tests share: a program run with a time limit and a bound on the
// files it may write, and snapshots of an archive's entries to compare before and after.

#include "engine/archive.h"
#include "tests/support/archive_builder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace korvex::test {

struct Limits {
    int seconds = 20;                         // then the program and its children are killed
    std::uint64_t maxFileBytes = 64ull << 20; // a write past it ends the program with SIGXFSZ
};

struct ProgramRun {
    int status = -1; // exit status, or -1 when it ended by a signal or was killed
    int signal = 0;  // the signal that ended it
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs argv in folder cwd, standard input from /dev/null, in a process group of its own.
ProgramRun runLimited(const std::vector<std::string>& argv, const std::string& cwd,
                      const Limits& limits = {});

// The path of korvex-cli as built with the tests.
std::string cliPath();

// "exit 3" or "killed by signal 9" or "timed out", for failure messages.
std::string describe(const ProgramRun& run);

struct Entry {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool readable = false;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};

struct Snapshot {
    bool opened = false;
    std::string failure; // why it did not open
    std::vector<Entry> entries;
    const Entry* find(const std::string& name) const;
};

// Reads the archive at path from disk through the command layer's open, as the next command
// would (so that whatever an open does first has been done).
Snapshot reopen(const std::string& path);

// Every entry of before, other than one named `except`, is in after with the same bytes; after
// holds nothing else but that one.
::testing::AssertionResult keptEveryOtherEntry(const Snapshot& before, const Snapshot& after,
                                               const std::string& except);

// The same names and bytes in the same slots (offsets too when withOffsets).
bool sameArchive(const Snapshot& a, const Snapshot& b, bool withOffsets);

// Every regular file under folder, and the largest length and allocation among them.
struct FolderSize {
    std::uint64_t largestLength = 0;
    std::uint64_t largestAllocated = 0;
};
FolderSize measure(const std::string& folder);

// Four entries of several blocks with holes between them, the scenarios' usual archive: an entry
// can be rewritten in place, or moved into a hole or to the end.
void entriesWithHoles(ArchiveBuilder& b);

} // namespace korvex::test
