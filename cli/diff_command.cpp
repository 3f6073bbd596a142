/*
 * Compares two archives by entry name and reports what OTHER adds, lacks or holds with different
 * contents. Both are opened first, then the visible entries of OTHER are indexed by key and those
 * of ARCHIVE are looked up in that index, which gives one row for each entry or matched pair. The
 * rows are complete before any result is printed, so a failed open or read ends the command with
 * no partial list. The counts taken from the rows also decide the exit status.
 */
#include "cli/diff_command.h"

#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "cli/json_document.h"
#include "cli/report_commands.h"
#include "cli/terminal_port.h"
#include "commands/open_archive.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/terminal.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace korvex::cli {

using nlohmann::ordered_json;

namespace {

// The values index counts and lists in runDiff, so their order matters: 0 to 2 are differences and
// Same is 3.
enum class Kind { Added, Removed, Changed, Same };

// These words are both the first column of the text output and the keys of the JSON lists, so
// changing one changes what scripts read.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Added:
        return "added";
    case Kind::Removed:
        return "removed";
    case Kind::Changed:
        return "changed";
    case Kind::Same:
        return "same";
    }
    return "same";
}

// Removed has only slot, Added only otherSlot, Changed and Same have both. The name is a copy, so
// a row stays usable after the archives are closed.
struct Row {
    Kind kind;
    std::optional<std::uint32_t> slot;      // in ARCHIVE
    std::optional<std::uint32_t> otherSlot; // in OTHER
    std::string name;
};

// The slots whose entries a lookup finds, in slot order: the entries the games read.
std::vector<std::uint32_t> visibleSlots(const engine::Archive& archive) {
    std::vector<std::uint32_t> out;
    const engine::RecordList& records = archive.records();
    for (std::uint32_t s = 0; s < records.size(); ++s) {
        const std::string_view name = engine::recordNameView(records[s]);
        if (name.empty()) continue;
        // When several records share a name, only the one the lookup returns is kept: if slots 3
        // and 7 match and find gives 3, slot 7 is left out.
        const auto found = archive.find(name);
        if (found && *found == s) out.push_back(s);
    }
    return out;
}

// The hash of the entry's blocks; false with the failure said.
bool hashOf(TerminalUserPort& user, engine::Archive& archive, std::uint32_t slot,
            engine::ByteBuffer& buffer, std::uint64_t& hash) {
    const engine::Record& record = archive.records()[slot];
    if (!archive.readEntry(record, buffer)) {
        user.note(texts::note(texts::kDiffUnreadable,
                              {user.shown(engine::recordName(record)),
                               user.shown(archive.dataPath()), archive.error().text()}));
        return false;
    }
    hash = XXH3_64bits(buffer.data(), buffer.size());
    return true;
}

void putName(ordered_json& object, std::string_view bytes) {
    putBytes(object, "name", bytes);
}

} // namespace

int runDiff(const Given& given) {
    TerminalUserPort user(TerminalAnswers{});
    engine::Archive archive, other;
    if (!commands::openArchive(user, archive, given.archive, false, engine::WriteOptions{}))
        return kExitFailed;
    if (!commands::openArchive(user, other, given.other, false, engine::WriteOptions{}))
        return kExitFailed;

    const engine::RecordList& records = archive.records();
    const engine::RecordList& otherRecords = other.records();
    std::unordered_map<std::string, std::uint32_t> otherByKey;
    const std::vector<std::uint32_t> otherSlots = visibleSlots(other);
    for (const std::uint32_t s : otherSlots)
        otherByKey.emplace(engine::recordKey(otherRecords[s]), s);

    std::vector<Row> rows;
    // Indexed by slot in OTHER, not by position in otherSlots, hence the size of the whole record
    // list.
    std::vector<bool> matched(otherRecords.size(), false);
    engine::ByteBuffer buffer;
    for (const std::uint32_t s : visibleSlots(archive)) {
        const auto it = otherByKey.find(engine::recordKey(records[s]));
        // A row starts as Removed and becomes Same once a partner is found; only a difference in
        // size or hash then makes it Changed.
        Row row{Kind::Removed, s, std::nullopt, engine::recordName(records[s])};
        if (it != otherByKey.end()) {
            const std::uint32_t o = it->second;
            matched[o] = true;
            row.otherSlot = o;
            row.kind = Kind::Same;
            if (!given.namesOnly) {
                // Different sizes settle the matter without reading any data. With namesOnly
                // neither check runs, so a pair stays Same.
                if (records[s].size != otherRecords[o].size) {
                    row.kind = Kind::Changed;
                } else {
                    std::uint64_t a = 0, b = 0;
                    // One buffer serves both reads, since only the hashes are compared.
                    if (!hashOf(user, archive, s, buffer, a) || !hashOf(user, other, o, buffer, b))
                        return kExitFailed;
                    if (a != b) row.kind = Kind::Changed;
                }
            }
        }
        rows.push_back(std::move(row));
    }
    for (const std::uint32_t o : otherSlots)
        if (!matched[o])
            rows.push_back({Kind::Added, std::nullopt, o, engine::recordName(otherRecords[o])});
    archive.close();
    other.close();

    std::size_t counts[4] = {0, 0, 0, 0};
    for (const Row& row : rows)
        ++counts[static_cast<int>(row.kind)];
    // With 2 added, 0 removed, 1 changed and 40 the same, the sum is 3 and the exit status is
    // kExitDiffer.
    const bool differ = counts[0] + counts[1] + counts[2] > 0;

    std::string out;
    if (given.json) {
        ordered_json doc = newDocument();
        doc["namesOnly"] = given.namesOnly;
        ordered_json lists[4] = {ordered_json::array(), ordered_json::array(),
                                 ordered_json::array(), ordered_json::array()};
        for (const Row& row : rows) {
            ordered_json j;
            j["slot"] = row.slot ? ordered_json(*row.slot) : ordered_json(nullptr);
            j["otherSlot"] = row.otherSlot ? ordered_json(*row.otherSlot) : ordered_json(nullptr);
            putName(j, row.name);
            lists[static_cast<int>(row.kind)].push_back(std::move(j));
        }
        // ordered_json keeps insertion order, so this loop fixes the order of the keys. A kind
        // without rows still gets an empty array, and Same is listed here though the text output
        // skips it.
        for (const Kind kind : {Kind::Added, Kind::Removed, Kind::Changed, Kind::Same})
            doc[kindName(kind)] = std::move(lists[static_cast<int>(kind)]);
        doc["differ"] = differ;
        out = doc.dump(2) + "\n";
    } else {
        // Piped, the names as the archive holds them, for scripts; on a console escaped.
        const bool console = platform::isTerminal(platform::StandardStream::Output);
        // The rows are in that order already: ARCHIVE's entries, then those only OTHER has.
        for (const Row& row : rows) {
            if (row.kind == Kind::Same) continue;
            out += kindName(row.kind);
            out += '\t';
            out += console ? commands::texts::escapedName(row.name) : row.name;
            out += '\n';
        }
    }
    if (!given.json && platform::isTerminal(platform::StandardStream::Output))
        platform::writeText(platform::StandardStream::Output, out);
    else
        std::fwrite(out.data(), 1, out.size(), stdout);
    // The dash says that contents were not compared, where a 0 would claim that nothing changed.
    user.note(texts::note(texts::kDiffCounts,
                          {std::to_string(counts[0]), std::to_string(counts[1]),
                           given.namesOnly ? std::string("-") : std::to_string(counts[2]),
                           std::to_string(counts[3])}));
    // Output may still be buffered, so a write error can surface only at the flush. It takes
    // precedence over the result of the comparison.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
    return differ ? kExitDiffer : kExitOk;
}

} // namespace korvex::cli
