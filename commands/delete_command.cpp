#include "commands/delete_command.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/name_index.h"
#include "engine/names.h"
#include "platform/path.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace korvex::commands {

namespace texts {

std::string deleteQuestion(const std::string& archivePath,
                           const std::vector<std::string>& shownNames) {
    return kDeleteQuestion.with(
        {archivePath, std::to_string(shownNames.size()), nameLines(shownNames)});
}

std::string deleteFailure(const std::string& archivePath, const std::string& errorPath,
                          const std::string& errorText) {
    return kDeleteFailure.with({archivePath, errorPath, errorText});
}

std::string deleteChanged(const std::string& archivePath) {
    return kDeleteChanged.with({archivePath});
}

std::string deleteChangedSinceShown(const std::string& archivePath) {
    return kDeleteChangedSinceShown.with({archivePath});
}

std::string deletedReport(int deleted) { return kDeletedReport.with({std::to_string(deleted)}); }

} // namespace texts

namespace {

// What a deletion is about: the slots, ascending and each once, with their records as they stood
// (none for a slot the archive does not have, which the engine refuses).
struct Chosen {
    std::vector<std::uint32_t> slots;
    std::vector<std::optional<engine::Record>> records;

    // The same entries: the same records (name, place and size) in the same order, wherever
    // the slots they are in now. Entries chosen by slot are whatever records those slots hold.
    bool sameEntries(const Chosen& other) const {
        const auto same = [](const std::optional<engine::Record>& a,
                             const std::optional<engine::Record>& b) {
            return a.has_value() == b.has_value() &&
                   (!a || std::memcmp(&*a, &*b, sizeof(engine::Record)) == 0);
        };
        return std::equal(records.begin(), records.end(), other.records.begin(), other.records.end(), same);
    }
};

Chosen chosenIn(const engine::Archive& archive, std::vector<std::uint32_t> slots) {
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    Chosen chosen;
    chosen.records.reserve(slots.size());
    for (const std::uint32_t s : slots)
        chosen.records.push_back(s < archive.records().size() ? std::optional(archive.records()[s])
                                                            : std::nullopt);
    chosen.slots = std::move(slots);
    return chosen;
}

// The names of the entries chosen, as a question shows them.
std::vector<std::string> shownNames(const UserPort& user, const Chosen& chosen) {
    std::vector<std::string> names;
    names.reserve(chosen.records.size());
    for (const std::optional<engine::Record>& record : chosen.records) {
        if (!record) continue; // a slot the archive lacks: the engine refuses it after the question
        names.push_back(user.shown(platform::fileNameForEntry(engine::recordNameView(*record))));
    }
    return names;
}

// The slots a deletion takes in the open archive, and the names given that no entry bears; none
// when the entries were chosen as shown and the archive no longer holds them so.
using Resolve = std::function<std::optional<std::vector<std::uint32_t>>(
    const engine::Archive& archive, std::vector<std::string>& notFound)>;

// A deletion asks before it takes the archive for itself: the entries are found under a shared
// lock, the question is asked with the archive closed, and only then is the archive opened for
// writing, found again, and changed only when what was asked about is still there as it was.
CommandResult deleteResolved(UserPort& user, const std::string& path, const Resolve& resolve,
                             const engine::WriteOptions& options) {
    CommandResult result;
    engine::Archive archive;
    // Opened for writing, so that an archive the user may not change is refused before the
    // question, yet shared: readers go on meanwhile.
    if (!openArchive(user, archive, path, true, options, platform::BinaryFile::Lock::Shared, result))
        return result;
    const std::optional<std::vector<std::uint32_t>> found = resolve(archive, result.notFound);
    if (!found) {
        archive.close();
        user.message(texts::deleteChangedSinceShown(user.shown(path)), Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    const Chosen asked = chosenIn(archive, *found);
    archive.close();
    if (asked.slots.empty()) return result;
    if (user.message(texts::deleteQuestion(user.shown(path), shownNames(user, asked)),
                     Icon::Question, Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }

    if (!openArchive(user, archive, path, true, options, result)) return result;
    std::vector<std::string> notFoundNow;
    const std::optional<std::vector<std::uint32_t>> foundNow = resolve(archive, notFoundNow);
    const Chosen now = chosenIn(archive, foundNow.value_or(std::vector<std::uint32_t>()));
    if (!foundNow || !now.sameEntries(asked)) {
        // Another command changed them while the question was open: deleting now would take
        // other entries than those asked about, or leave some of a name behind.
        archive.close();
        user.message(texts::deleteChanged(user.shown(path)), Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    const std::vector<std::uint32_t>& slots = now.slots; // where those entries are now
    const std::size_t before = archive.records().size();
    archive.describeCommand({"delete", slots.size(),
                             slots.size() == 1 ? engine::recordName(archive.records()[slots[0]])
                                               : std::string()});
    // The lock stays through this prompt: after a failed write the directory may be half closed
    // up on disk, and only this command, which holds the change in memory, can finish it.
    const Attempt attempt = attemptWithRetry(
        user, archive,
        [&]() -> Failure {
            // A failure while zeroing comes after the directory is final: the entries are gone
            // already, and a second deletion of the same slots would take others.
            if (archive.records().size() != before) return std::nullopt;
            return failureOf(archive, archive.deleteEntries(slots));
        },
        [&](const engine::Error& error) {
            return texts::deleteFailure(user.shown(path), user.shown(error.path), error.text());
        });
    // A deletion given up is taken back whole as the archive closes.
    if (attempt == Attempt::Done && !finishWriting(user, archive, result)) return result;
    archive.close();
    if (attempt != Attempt::Done) {
        result.outcome = attempt == Attempt::Cancelled ? Outcome::Cancelled : Outcome::SomeSkipped;
        return result;
    }
    result.deleted = static_cast<int>(slots.size());
    user.message(texts::deletedReport(result.deleted), Icon::Information, Buttons::Ok);
    return result;
}

} // namespace

CommandResult deleteNamed(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::string>& names, const engine::WriteOptions& options) {
    const Resolve resolve =
        [&names](const engine::Archive& archive,
                 std::vector<std::string>& notFound) -> std::optional<std::vector<std::uint32_t>> {
        // Every entry of a named key: removing only the one lookups find would bring a shadowed
        // entry of the same name forward, and the name would still be in the archive.
        // Names as the user types them are file names; the archive holds entry names (the same
        // bytes except on Windows). A name the code page cannot hold is no entry's, whatever it
        // would be taken for.
        std::vector<std::string> entryNames;
        entryNames.reserve(names.size());
        for (const std::string& name : names)
            entryNames.push_back(platform::entryNameIsExact(name) ? platform::entryNameForFile(name)
                                                                  : std::string());
        const std::vector<std::string_view> asked(entryNames.begin(), entryNames.end());
        std::vector<bool> borne;
        const engine::RecordList& records = archive.records();
        std::vector<std::uint32_t> slots =
            engine::slotsBearingKeys(records.data(), records.size(), asked, borne);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!borne[i]) notFound.push_back(names[i]);
        return slots;
    };
    return deleteResolved(user, archivePath(), resolve, options);
}

CommandResult deleteSlots(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<ShownEntry>& shown,
                          const engine::WriteOptions& options) {
    const Resolve resolve =
        [&shown](const engine::Archive& archive,
                 std::vector<std::string>&) -> std::optional<std::vector<std::uint32_t>> {
        // A slot another program has changed since the list was read holds another entry, or
        // none: deleting by slot then would take what nobody chose.
        std::vector<std::uint32_t> slots;
        slots.reserve(shown.size());
        for (const ShownEntry& e : shown) {
            if (!stillShown(archive.records(), e)) return std::nullopt;
            slots.push_back(e.slot);
        }
        return slots;
    };
    return deleteResolved(user, archivePath(), resolve, options);
}

} // namespace korvex::commands
