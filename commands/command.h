#pragma once
// What every command shares: how it ended and what it did, for callers that report it further
// (korvex-cli's exit status, the window's list), and the archive path it reads.

#include "engine/names.h"
#include "engine/record.h"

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
    std::string writtenAs; // the numbered name it was written as; empty: not written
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

// An entry as a list of the archive's contents showed it: its slot and its record as read then.
// A command given such entries acts only while each slot still holds exactly that record: the
// archive may have been changed by another program since, and the slot then holds another entry.
struct ShownEntry {
    std::uint32_t slot = 0;
    std::string name;         // the record's name, up to its first zero byte
    std::uint32_t offset = 0; // first block
    std::uint32_t size = 0;   // blocks
};

// Whether the slot of the records holds exactly the entry shown.
inline bool stillShown(const engine::RecordList& records, const ShownEntry& shown) {
    if (shown.slot >= records.size()) return false;
    const engine::Record& r = records[shown.slot];
    return r.offset == shown.offset && r.size == shown.size &&
           engine::recordNameView(r) == shown.name;
}

// The archive path as the path field holds it at the moment the command reads it.
using ArchivePath = std::function<std::string()>;

} // namespace korvex::commands
