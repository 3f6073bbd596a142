#include "cli/dry_run.h"

#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "cli/json_document.h"
#include "cli/report_commands.h"
#include "cli/terminal_port.h"
#include "commands/extract_command.h"
#include "commands/open_archive.h"
#include "commands/rebuild_command.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "engine/rebuild.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/terminal.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace korvex::cli {

using nlohmann::ordered_json;

namespace {
DryRunDocuments* gathering = nullptr; // the innermost DryRunDocuments alive
} // namespace

DryRunDocuments::DryRunDocuments() : outer_(gathering) {
    gathering = this;
}
DryRunDocuments::~DryRunDocuments() {
    gathering = outer_;
}

ordered_json DryRunDocuments::take() {
    ordered_json out = ordered_json::array();
    out.swap(documents_);
    return out;
}

namespace {

struct Step {
    std::optional<std::uint32_t> slot;
    const char* action;
    std::string name;   // as the archive would hold it
    std::string from;   // the file, the name given, or rename's new name; extract: the file written
    std::string reason; // refused: why, as the real run would say it
    bool cut = false;   // the name was cut to its first 24 bytes
    // rebuild: where the entry goes: its slot and first block after, its first block and size now
    std::uint32_t newSlot = 0;
    std::uint32_t offset = 0;
    std::uint32_t newOffset = 0;
    std::uint32_t size = 0;
};

// What a command's steps say beyond slot, action and name: replace, delete and rename say where
// from; extract, the file written; rebuild, the blocks before and after.
enum class StepKind { From, To, Blocks };

StepKind stepKind(std::string_view command) {
    if (command == "extract") return StepKind::To;
    if (command == "rebuild") return StepKind::Blocks;
    return StepKind::From;
}

// The steps as lines or as one document, then the note that nothing was written; the status.
// `sizes`: rebuild's archive bytes now and after, said after the steps.
int report(TerminalUserPort& user, const Given& given, const char* command, const char* layout,
           const std::vector<Step>& steps, const std::vector<std::string>& notFound, int status,
           std::optional<std::pair<std::uint64_t, std::uint64_t>> sizes = std::nullopt) {
    const StepKind kind = stepKind(command);
    std::string out;
    if (given.json) {
        ordered_json doc = newDocument();
        doc["command"] = command;
        doc["dryRun"] = true;
        doc["layout"] = layout;
        ordered_json list = ordered_json::array();
        for (const Step& s : steps) {
            ordered_json j;
            j["action"] = s.action;
            j["slot"] = s.slot ? ordered_json(*s.slot) : ordered_json(nullptr);
            putBytes(j, "name", s.name);
            switch (kind) {
            case StepKind::From:
                putBytes(j, "from", s.from);
                j["cut"] = s.cut;
                break;
            case StepKind::To:
                putBytes(j, "to", s.from);
                break;
            case StepKind::Blocks:
                j["newSlot"] = s.newSlot;
                j["offset"] = s.offset;
                j["newOffset"] = s.newOffset;
                j["size"] = s.size;
                break;
            }
            j["reason"] = s.reason.empty() ? ordered_json(nullptr) : ordered_json(s.reason);
            list.push_back(std::move(j));
        }
        doc["steps"] = std::move(list);
        if (sizes) {
            doc["bytesBefore"] = sizes->first;
            doc["bytesAfter"] = sizes->second;
        }
        ordered_json missing = ordered_json::array();
        for (const std::string& name : notFound) {
            ordered_json j;
            putBytes(j, "name", name);
            missing.push_back(std::move(j));
        }
        doc["notFound"] = std::move(missing);
        doc["status"] = status;
        if (gathering) {
            doc.erase("schemaVersion"); // the document it goes into has it
            gathering->add(std::move(doc));
            user.note(texts::note(texts::kDryRunNothingWritten));
            return status;
        }
        out = doc.dump(2) + "\n";
    } else {
        // Piped, the names as they are, for scripts; on a console escaped, as list shows them.
        const bool console = platform::isTerminal(platform::StandardStream::Output);
        const auto shown = [&](const std::string& name) {
            return console ? commands::texts::escapedName(name) : name;
        };
        for (const Step& s : steps) {
            out += s.slot ? std::to_string(*s.slot) : "-";
            out += '\t';
            out += s.action;
            out += '\t' + shown(s.name);
            if (kind == StepKind::Blocks)
                out += '\t' + std::to_string(s.offset) + '\t' + std::to_string(s.newSlot) + '\t' +
                       std::to_string(s.newOffset) + '\n';
            else
                out += '\t' + shown(s.from) + '\n';
        }
        for (const Step& s : steps)
            if (!s.reason.empty())
                user.note(texts::note(texts::kDryRunRefused, {user.shown(s.from), s.reason}));
        for (const std::string& name : notFound)
            user.note(texts::note(texts::kNotInArchive, {user.shown(name)}));
        if (sizes)
            user.note(texts::note(texts::kDryRunSizes,
                                  {std::to_string(sizes->first), std::to_string(sizes->second)}));
    }
    if (!given.json && platform::isTerminal(platform::StandardStream::Output))
        platform::writeText(platform::StandardStream::Output, out);
    else
        std::fwrite(out.data(), 1, out.size(), stdout);
    user.note(texts::note(texts::kDryRunNothingWritten));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
    return status;
}

bool openToRead(TerminalUserPort& user, const Given& given, engine::Archive& archive) {
    return commands::openArchive(user, archive, given.archive, false, given.writeOptions);
}

const char* layoutName(const engine::Archive& archive) {
    return archive.layout().kind() == engine::LayoutKind::SingleFile ? "VER2" : "pair";
}

// The slots a lookup of the key does not find: the entries it shadows.
std::vector<std::uint32_t> shadowed(const engine::Archive& archive, std::uint32_t found) {
    std::vector<std::uint32_t> out;
    const engine::RecordList& records = archive.records();
    const std::string key = engine::recordKey(records[found]);
    for (std::uint32_t s = 0; s < records.size(); ++s)
        if (s != found && engine::recordKey(records[s]) == key) out.push_back(s);
    return out;
}

std::string refusal(std::uint32_t code) {
    platform::setLastError(code);
    return platform::lastErrorText();
}

} // namespace

int dryRunReplace(const Given& given, const std::vector<std::string>& files) {
    TerminalUserPort user(TerminalAnswers{});
    engine::Archive archive;
    if (!openToRead(user, given, archive)) return kExitFailed;
    const char* layout = layoutName(archive);
    std::vector<Step> steps;
    std::vector<std::string> names;
    for (const std::string& path : files)
        names.push_back(platform::entryNameForFile(platform::fileNamePart(path)));

    // Files the archive would store under one key, as the real run refuses them: all together,
    // before anything is written. The same path twice is one file.
    std::map<std::string, std::set<std::string>> pathsByKey;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (platform::entryNameIsExact(platform::fileNamePart(files[i])))
            pathsByKey[engine::nameKey(names[i])].insert(files[i]);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto it = pathsByKey.find(engine::nameKey(names[i]));
        if (it != pathsByKey.end() && it->second.size() > 1)
            steps.push_back({std::nullopt, "sameName", names[i].substr(0, engine::kNameSize),
                             files[i], "", names[i].size() > engine::kNameSize});
    }
    if (!steps.empty()) return report(user, given, "replace", layout, steps, {}, kExitFailed);

    int status = kExitOk;
    std::map<std::string, std::uint32_t> added; // key: the slot an earlier file of the run adds
    auto next = static_cast<std::uint32_t>(archive.records().size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        const std::string stored = names[i].substr(0, engine::kNameSize);
        Step step{std::nullopt, "", stored, path, "", names[i].size() > engine::kNameSize};
        platform::FileAttributes file;
        if (!platform::entryNameIsExact(platform::fileNamePart(path)))
            step.reason = platform::lastErrorText();
        else if (!engine::isPlainEntryName(names[i]))
            step.reason = refusal(platform::kErrorInvalidName);
        else if (!platform::fileAttributes(path, file))
            step.reason = platform::lastErrorText();
        else if (file.isFolder)
            step.reason = refusal(platform::kErrorAccessDenied);
        else if (engine::blocksFor(file.size) > engine::kMaxBlock)
            step.reason = refusal(platform::kErrorFileTooLarge);
        if (!step.reason.empty()) {
            step.action = "refused";
            steps.push_back(std::move(step));
            // Without --keep-going the real run stops at the first file that fails.
            if (!given.keepGoing) {
                status = kExitFailed;
                break;
            }
            status = kExitSomeSkipped;
            continue;
        }
        const std::string key = engine::nameKey(stored);
        if (const auto again = added.find(key); again != added.end()) {
            step.slot = again->second;
            step.action = "replaced";
        } else if (const auto slot = archive.find(stored)) {
            step.slot = *slot;
            step.action = archive.replacesInPlace(*slot, file.size) ? "replaced" : "relocated";
            // --keep-names: the entry keeps the archive's spelling.
            if (!given.writeOptions.rewriteNames)
                step.name = engine::recordName(archive.records()[*slot]);
            steps.push_back(step);
            for (const std::uint32_t other : shadowed(archive, *slot))
                steps.push_back({other, "shadowed", engine::recordName(archive.records()[other]),
                                 path, "", false});
            continue;
        } else {
            step.slot = next;
            step.action = "added";
            added[key] = next++;
        }
        steps.push_back(std::move(step));
    }
    archive.close();
    return report(user, given, "replace", layout, steps, {}, status);
}

int dryRunDelete(const Given& given, const std::vector<std::string>& names) {
    TerminalUserPort user(TerminalAnswers{});
    engine::Archive archive;
    if (!openToRead(user, given, archive)) return kExitFailed;
    const char* layout = layoutName(archive);
    const engine::RecordList& records = archive.records();
    std::vector<Step> steps;
    std::vector<std::string> notFound;
    for (const std::string& name : names) {
        const std::string key = engine::nameKey(platform::entryNameForFile(name));
        bool any = false;
        // Every entry of the name, as delete removes them all.
        for (std::uint32_t s = 0; s < records.size(); ++s) {
            if (engine::recordKey(records[s]) != key) continue;
            steps.push_back({s, "deleted", engine::recordName(records[s]), name, "", false});
            any = true;
        }
        if (!any) notFound.push_back(name);
    }
    archive.close();
    return report(user, given, "delete", layout, steps, notFound,
                  notFound.empty() ? kExitOk : kExitSomeSkipped);
}

int dryRunRename(const Given& given, const std::string& oldName) {
    TerminalUserPort user(TerminalAnswers{});
    engine::Archive archive;
    if (!openToRead(user, given, archive)) return kExitFailed;
    const char* layout = layoutName(archive);
    const auto slot = platform::entryNameIsExact(oldName)
                          ? archive.find(platform::entryNameForFile(oldName))
                          : std::nullopt;
    if (!slot) {
        archive.close();
        return report(user, given, "rename", layout, {}, {oldName}, kExitSomeSkipped);
    }
    const std::string& newName = given.newName;
    Step step{*slot, "renamed", engine::recordName(archive.records()[*slot]), newName, "", false};
    // The refusals of the real rename, in its order.
    const std::string stored = platform::entryNameForFile(newName);
    // Another entry's key; a new spelling of the entry's own key is allowed.
    const bool taken = engine::nameKey(stored) != engine::recordKey(archive.records()[*slot]) &&
                       archive.find(stored).has_value();
    if (!platform::entryNameIsExact(newName))
        step.reason = platform::lastErrorText();
    else if (stored.size() > engine::kNameSize)
        step.reason = refusal(platform::kErrorFilenameTooLong);
    else if (!engine::isPlainEntryName(stored))
        step.reason = refusal(platform::kErrorInvalidName);
    else if (taken)
        step.reason = refusal(platform::kErrorAlreadyExists);
    if (!step.reason.empty()) step.action = "refused";
    archive.close();
    const int status = step.reason.empty() ? kExitOk : kExitFailed;
    return report(user, given, "rename", layout, {step}, {}, status);
}

namespace {

// extract: what becomes of the entry at the file it would be written to, in the real run's order
// of tests; empty when it would be written. `fate` the action when it is.
const char* extractFate(const Given& given, const commands::ArchiveFiles& own,
                        const std::string& entryName, const std::string& output,
                        std::string& reason) {
    if (!engine::isPlainFileName(entryName)) {
        reason = refusal(platform::kErrorInvalidName);
        return "refused";
    }
    if (const std::string archiveFile = own.at(output); !archiveFile.empty()) {
        reason = commands::texts::extractOverArchive(output, archiveFile);
        return "refused";
    }
    platform::FileAttributes there;
    if (!platform::linkAttributes(output, there)) return "extracted";
    // A folder where the file goes: the rename over it is refused.
    if (there.isFolder) {
        reason = refusal(platform::kErrorAccessDenied);
        return "refused";
    }
    if (given.overwrite || (given.yes && !given.skipExisting)) return "overwritten";
    if (given.skipExisting) return "skipped";
    return "asked"; // the real run asks; answered Yes, the file is replaced
}

} // namespace

int dryRunExtract(const Given& given, const std::vector<std::string>& names) {
    TerminalUserPort user(TerminalAnswers{});
    engine::Archive archive;
    if (!openToRead(user, given, archive)) return kExitFailed;
    const char* layout = layoutName(archive);
    const engine::RecordList& records = archive.records();
    commands::ArchiveFiles own;
    commands::ArchiveFiles::of(archive, own);

    // What the run goes through: with --all the entries as extract --all plans them (the
    // shadowed ones after, as its report names them), otherwise each name's entry.
    struct Item {
        std::uint32_t slot;
        std::string name;       // the entry's
        std::string outputName; // the file's entry name
    };
    std::vector<Item> items;
    std::vector<std::string> notFound;
    std::vector<commands::ShadowedEntry> shadowedEntries;
    if (given.all) {
        for (const commands::PlannedEntry& p :
             commands::planExtractAll(archive, given.duplicates == "number", shadowedEntries)) {
            const std::string name = engine::recordName(p.record);
            items.push_back({p.slot, name, p.outputName.empty() ? name : p.outputName});
        }
    } else {
        for (const std::string& caption : names) {
            const auto found = platform::entryNameIsExact(caption)
                                   ? archive.find(platform::entryNameForFile(caption))
                                   : std::nullopt;
            if (!found) {
                notFound.push_back(caption);
                continue;
            }
            const std::string name = engine::recordName(records[*found]);
            items.push_back({*found, name, name});
        }
    }

    std::vector<Step> steps;
    int status = notFound.empty() ? kExitOk : kExitSomeSkipped;
    for (const Item& item : items) {
        const std::string output =
            platform::joinPath(given.folder, platform::fileNameForEntry(item.outputName));
        Step step{item.slot, "", item.name, output, "", false};
        step.action = extractFate(given, own, item.outputName, output, step.reason);
        steps.push_back(std::move(step));
        if (!steps.back().reason.empty()) {
            // Without --keep-going the real run stops at the first entry that fails.
            if (!given.keepGoing) {
                status = kExitFailed;
                break;
            }
            status = kExitSomeSkipped;
        }
    }
    if (status != kExitFailed)
        for (const commands::ShadowedEntry& e : shadowedEntries)
            if (e.writtenAs.empty())
                steps.push_back(
                    {e.slot, "shadowed", e.name,
                     platform::joinPath(given.folder, platform::fileNameForEntry(engine::recordName(
                                                          records[e.foundSlot]))),
                     "", false});
    archive.close();
    return report(user, given, "extract", layout, steps, notFound, status);
}

int dryRunRebuild(const Given& given, const std::vector<std::uint32_t>& order) {
    TerminalUserPort user(TerminalAnswers{});
    engine::Archive archive;
    if (!openToRead(user, given, archive)) return kExitFailed;
    const char* layout = layoutName(archive);
    const engine::RecordList& records = archive.records();
    int status = kExitOk;
    {
        engine::Rebuild rebuild(archive);
        if (!rebuild.canSwap()) {
            user.note(commands::texts::rebuildPairApart(user.shown(given.archive),
                                                        user.shown(rebuild.paths().data),
                                                        user.shown(rebuild.directoryTarget())));
            status = kExitFailed;
        }
    }
    platform::FileAttributes data, directory;
    std::uint64_t before = 0;
    if (platform::fileAttributes(archive.dataPath(), data)) before += data.size;
    if (archive.directoryFile().isOpen() &&
        platform::fileAttributes(archive.directoryPath(), directory))
        before += directory.size;

    // The entries one after another from the first block past the directory, in the new order, as
    // the rebuild copies them.
    const engine::Layout& shape = archive.layout();
    std::uint64_t block = engine::blocksFor(shape.directoryEnd(records.size()));
    std::uint64_t dataBytes = 0;
    std::vector<Step> steps;
    for (std::uint32_t newSlot = 0; newSlot < order.size(); ++newSlot) {
        const std::uint32_t slot = order[newSlot];
        const engine::Record& r = records[slot];
        Step step{slot, "", engine::recordName(r), engine::recordName(r), "", false};
        step.newSlot = newSlot;
        step.offset = r.offset;
        step.size = r.size;
        step.newOffset = static_cast<std::uint32_t>(block);
        const std::uint64_t at = std::uint64_t{r.offset} * engine::kBlockSize;
        const std::uint64_t bytes = std::uint64_t{r.size} * engine::kBlockSize;
        // The copy fails at an entry past the data file's end, as reading it fails, and at one
        // whose blocks would not fit in block numbers.
        if (bytes > 0 && (at > data.size || bytes > data.size - at))
            step.reason = refusal(platform::kErrorHandleEof);
        else if (!engine::fitsInBlockNumbers(block, r.size))
            step.reason = refusal(platform::kErrorFileTooLarge);
        step.action = !step.reason.empty()                                 ? "refused"
                      : (newSlot == slot && step.newOffset == step.offset) ? "kept"
                                                                           : "moved";
        steps.push_back(std::move(step));
        if (!steps.back().reason.empty()) {
            status = kExitFailed;
            break;
        }
        block += r.size;
        dataBytes += bytes;
    }
    const std::uint64_t after = shape.rebuiltBytes(records.size(), dataBytes);
    archive.close();
    return report(user, given, "rebuild", layout, steps, {}, status, std::pair{before, after});
}

} // namespace korvex::cli
