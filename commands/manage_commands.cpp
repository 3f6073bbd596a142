// Delete, rename and the archive report behind check and info: over the user port, like the
// batch commands, each with its own archive object closed on every way out.

#include "commands/commands.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/path.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace korvex::commands {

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

// The slots a deletion takes in the open archive, and the names given that no entry bears.
using Resolve = std::function<std::vector<std::uint32_t>(const engine::Archive& archive,
                                                         std::vector<std::string>& notFound)>;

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
    const Chosen asked = chosenIn(archive, resolve(archive, result.notFound));
    archive.close();
    if (asked.slots.empty()) return result;
    if (user.message(texts::deleteQuestion(user.shown(path), shownNames(user, asked)),
                     Icon::Question, Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }

    if (!openArchive(user, archive, path, true, options, result)) return result;
    std::vector<std::string> notFoundNow;
    const Chosen now = chosenIn(archive, resolve(archive, notFoundNow));
    if (!now.sameEntries(asked)) {
        // Another command changed them while the question was open: deleting now would take
        // other entries than those asked about, or leave some of a name behind.
        archive.close();
        user.message(texts::deleteChanged(user.shown(path)), Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    const std::vector<std::uint32_t>& slots = now.slots; // where those entries are now
    const std::size_t before = archive.records().size();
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
    const Resolve resolve = [&names](const engine::Archive& archive,
                                     std::vector<std::string>& notFound) {
        // Every entry of a named key: removing only the one lookups find would bring a shadowed
        // entry of the same name forward, and the name would still be in the archive.
        std::vector<engine::PackedKey> keys;
        for (const std::string& name : names) {
            // Names as the user types them are file names; the archive holds entry names (the
            // same bytes except on Windows).
            const std::string entryName = platform::entryNameForFile(name);
            // A name the code page cannot hold is no entry's, whatever it would be taken for.
            if (platform::entryNameIsExact(name) && archive.find(entryName))
                keys.push_back(engine::packedNameKey(entryName));
            else
                notFound.push_back(name);
        }
        // Sorted, so that each record costs a binary search however many names were given.
        const auto less = [](const engine::PackedKey& a, const engine::PackedKey& b) {
            return std::lexicographical_compare(std::begin(a.w), std::end(a.w), std::begin(b.w),
                                                std::end(b.w));
        };
        std::sort(keys.begin(), keys.end(), less);
        std::vector<std::uint32_t> slots;
        if (!keys.empty()) {
            const engine::RecordList& records = archive.records();
            for (std::size_t s = 0; s < records.size(); ++s)
                if (std::binary_search(keys.begin(), keys.end(),
                                       engine::packedRecordKey(records[s]), less))
                    slots.push_back(static_cast<std::uint32_t>(s));
        }
        return slots;
    };
    return deleteResolved(user, archivePath(), resolve, options);
}

CommandResult deleteSlots(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::uint32_t>& slots, const engine::WriteOptions& options) {
    return deleteResolved(
        user, archivePath(),
        [&slots](const engine::Archive&, std::vector<std::string>&) { return slots; }, options);
}

namespace {

// Renames the entry in the slot of the open archive; the refusals and the prompt of rename.
void renameAt(UserPort& user, engine::Archive& archive, std::uint32_t slot,
              const std::string& newFileName, CommandResult& result) {
    const std::string newName = platform::entryNameForFile(newFileName);
    const std::string stored = engine::recordName(archive.records()[slot]);
    const auto failureText = [&](const engine::Error& error) {
        return texts::renameFailure(user.shown(stored), user.shown(newName), user.shown(error.path),
                                    error.text(), error.code == platform::kErrorFilenameTooLong);
    };
    // A name the system's code page cannot hold would be stored as another.
    Failure failure = platform::entryNameIsExact(newFileName)
                          ? failureOf(archive, archive.renameEntry(slot, newName))
                          : engine::Error::last(archive.dataPath(), engine::ErrorFile::Data);
    if (failure) {
        const std::uint32_t code = failure->code;
        // A name the engine refuses stays refused: there is nothing to try again.
        if (code == platform::kErrorFilenameTooLong || code == platform::kErrorInvalidName ||
            code == platform::kErrorAlreadyExists) {
            const std::string text = failureText(*failure);
            archive.close();
            user.message(text, Icon::Error, Buttons::Ok);
            result.outcome = Outcome::Failed;
            return;
        }
        // The lock stays through the prompt, as for every write that failed part-way.
        const Attempt attempt = attemptWithRetry(
            user, archive,
            [&archive, slot, &newName, &failure]() -> Failure {
                if (failure) { // the failure already met, shown before the first retry
                    Failure met;
                    met.swap(failure);
                    return met;
                }
                return failureOf(archive, archive.renameEntry(slot, newName));
            },
            failureText);
        if (attempt != Attempt::Done) {
            result.outcome = attempt == Attempt::Cancelled ? Outcome::Cancelled : Outcome::SomeSkipped;
            return;
        }
    }
    archive.close();
    result.renamed = 1;
    user.message(texts::renamedReport(user.shown(stored), user.shown(newName)), Icon::Information,
                 Buttons::Ok);
}

} // namespace

CommandResult renameNamed(UserPort& user, const ArchivePath& archivePath, const std::string& oldName,
                          const std::string& newFileName, const engine::WriteOptions& options) {
    CommandResult result;
    engine::Archive archive;
    if (!openArchive(user, archive, archivePath(), true, options, result)) return result;
    const auto slot = platform::entryNameIsExact(oldName)
                          ? archive.find(platform::entryNameForFile(oldName))
                          : std::nullopt;
    if (!slot) {
        result.notFound.push_back(oldName);
        return result;
    }
    renameAt(user, archive, *slot, newFileName, result);
    return result;
}

CommandResult renameSlot(UserPort& user, const ArchivePath& archivePath, std::uint32_t slot,
                         const std::string& expectedName, const std::string& newFileName,
                         const engine::WriteOptions& options) {
    CommandResult result;
    engine::Archive archive;
    if (!openArchive(user, archive, archivePath(), true, options, result)) return result;
    // The slot as the caller saw it: an archive changed since then is not renamed blindly.
    if (slot >= archive.records().size() ||
        engine::recordName(archive.records()[slot]) != expectedName) {
        result.notFound.push_back(expectedName);
        return result;
    }
    renameAt(user, archive, slot, newFileName, result);
    return result;
}

bool inspectArchive(UserPort& user, const std::string& archivePath, ArchiveReport& out) {
    engine::Archive archive;
    if (!archive.openToCheck(archivePath)) {
        archive.close(); // a pair's data file, opened before its directory failed
        const engine::Error& error = archive.error();
        user.message(openFailureText(archive, user.shown(archivePath), user.shown(error.path),
                                     error.text()),
                     Icon::Error, Buttons::Ok);
        return false;
    }
    if (archive.swapRecovery() == engine::SwapRecovery::Finished) {
        // Told with the archive let go, as every box is; the swap is done, so the second open
        // finds no marker.
        const bool letGo = !user.answersAtOnce(Buttons::Ok);
        if (letGo) archive.close();
        reportSwapRecovery(user, archive, archivePath);
        if (letGo) return inspectArchive(user, archivePath, out);
    }
    if (!archive.check(out.check)) {
        archive.close();
        user.message(texts::checkFailure(user.shown(archivePath), user.shown(archive.error().path),
                                         archive.error().text()),
                     Icon::Error, Buttons::Ok);
        return false;
    }
    out.dataPath = archive.dataPath();
    out.directoryPath = archive.directoryPath();
    out.singleFile = archive.layout().kind() == engine::LayoutKind::SingleFile;
    out.records = archive.records();
    return true;
}

} // namespace korvex::commands
