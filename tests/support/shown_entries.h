#pragma once
// Entries chosen as a list of the archive's contents shows them: by slot, with their records as
// read now.

#include "commands/command.h"
#include "engine/archive.h"
#include "engine/names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::test {

inline commands::ShownEntry shownEntry(const engine::Record& record, std::uint32_t slot) {
    return {slot, engine::recordName(record), record.offset, record.size};
}

// The slots of the archive as they stand; a slot it lacks is shown with an empty record.
inline std::vector<commands::ShownEntry> shownEntries(const std::string& path,
                                                      const std::vector<std::uint32_t>& slots) {
    engine::Archive archive;
    std::vector<commands::ShownEntry> shown;
    const bool open = archive.open(path, false);
    for (const std::uint32_t slot : slots)
        shown.push_back(open && slot < archive.records().size()
                            ? shownEntry(archive.records()[slot], slot)
                            : commands::ShownEntry{slot, {}, 0, 0});
    return shown;
}

} // namespace korvex::test
