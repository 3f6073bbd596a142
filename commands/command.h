#pragma once
// What every command shares: how it ended and what it did, for callers that report it further
// (korvex-cli's exit status, the window's list), and the archive path it reads.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex::commands {

// How a command ended.
enum class Outcome {
    Done,        // everything asked for was done
    SomeSkipped, // some file failed and the user went on without it
    Failed,      // the archive could not be opened, or the command itself failed
    Cancelled,   // the user stopped the command part-way
    Declined,    // the user said no before anything was done
};

// An entry extract --all did not write: another entry bears its key, and lookups find that one.
struct ShadowedEntry {
    std::uint32_t slot;
    std::string name;
    std::uint32_t foundSlot;
};

struct CommandResult {
    Outcome outcome = Outcome::Done;
    int extracted = 0;
    int replaced = 0;
    int added = 0;
    int skipped = 0;                   // files given up with Continue
    int deleted = 0;
    int renamed = 0;
    std::vector<std::string> notFound; // listed names that no entry bears
    std::vector<ShadowedEntry> shadowed; // extractAll: entries of a key another entry holds
};

// The archive path as the path field holds it at the moment the command reads it.
using ArchivePath = std::function<std::string()>;

} // namespace korvex::commands
