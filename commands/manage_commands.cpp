// Delete, rename and the archive report behind check and info: over the user port, like the
// batch commands, each with its own archive object closed on every way out.

#include "commands/commands.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/path.h"

#include <algorithm>
#include <iterator>

namespace korvex::app {

namespace {

// The deletion after the archive is open and the slots are known: one question, then the engine
// with the failure prompt.
CommandResult deleteResolved(UserPort& user, engine::ImgFile& archive, const std::string& path,
                             std::vector<std::uint32_t> slots, CommandResult result) {
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    if (slots.empty()) return result;
    if (user.message(texts::deleteQuestion(user.shown(path), slots.size()), Icon::Question,
                     Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    const std::size_t before = archive.items().size();
    const Attempt attempt = attemptWithRetry(
        user, archive,
        [&] {
            // A failure while zeroing comes after the directory is final: the entries are gone
            // already, and a second deletion of the same slots would take others.
            if (archive.items().size() != before) return true;
            return archive.deleteEntries(slots);
        },
        [&](const std::string& errorText) {
            return texts::deleteFailure(user.shown(path), user.shown(archive.errorPath), errorText);
        });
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
    CommandResult result;
    const std::string path = archivePath();
    engine::ImgFile archive;
    if (!openArchive(user, archive, path, true, options, result)) return result;
    // Every entry of a named key: removing only the one lookups find would bring a shadowed
    // entry of the same name forward, and the name would still be in the archive.
    std::vector<engine::PackedKey> keys;
    for (const std::string& name : names) {
        // Names as the user types them are file names; the archive holds entry names (the same
        // bytes except on Windows).
        const std::string entryName = platform::entryNameForFile(name);
        // A name the code page cannot hold is no entry's, whatever it would be taken for.
        if (platform::entryNameIsExact(name) && archive.find(entryName))
            keys.push_back(engine::packedNameKey(entryName));
        else
            result.notFound.push_back(name);
    }
    // Sorted, so that each record costs a binary search however many names were given.
    const auto less = [](const engine::PackedKey& a, const engine::PackedKey& b) {
        return std::lexicographical_compare(std::begin(a.w), std::end(a.w), std::begin(b.w),
                                            std::end(b.w));
    };
    std::sort(keys.begin(), keys.end(), less);
    std::vector<std::uint32_t> slots;
    if (!keys.empty()) {
        const engine::ItemList& items = archive.items();
        for (std::size_t s = 0; s < items.size(); ++s)
            if (std::binary_search(keys.begin(), keys.end(), engine::packedItemKey(items[s]), less))
                slots.push_back(static_cast<std::uint32_t>(s));
    }
    return deleteResolved(user, archive, path, std::move(slots), std::move(result));
}

CommandResult deleteSlots(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::uint32_t>& slots, const engine::WriteOptions& options) {
    CommandResult result;
    const std::string path = archivePath();
    engine::ImgFile archive;
    if (!openArchive(user, archive, path, true, options, result)) return result;
    return deleteResolved(user, archive, path, slots, std::move(result));
}

namespace {

// Renames the entry in the slot of the open archive; the refusals and the prompt of rename.
void renameAt(UserPort& user, engine::ImgFile& archive, std::uint32_t slot,
              const std::string& newFileName, CommandResult& result) {
    const std::string newName = platform::entryNameForFile(newFileName);
    const std::string stored = engine::itemName(archive.items()[slot]);
    const auto failureText = [&](const std::string& errorText) {
        return texts::renameFailure(user.shown(stored), user.shown(newName),
                                    user.shown(archive.errorPath), errorText,
                                    platform::lastError() == platform::kErrorFilenameTooLong);
    };
    // A name the system's code page cannot hold would be stored as another.
    const bool exact = platform::entryNameIsExact(newFileName);
    if (!exact) archive.errorPath = archive.imgPath();
    if (!exact || !archive.renameEntry(slot, newName)) {
        const std::uint32_t code = platform::lastError();
        // A name the engine refuses stays refused: there is nothing to try again.
        if (code == platform::kErrorFilenameTooLong || code == platform::kErrorInvalidName ||
            code == platform::kErrorAlreadyExists) {
            user.message(failureText(platform::lastErrorText()), Icon::Error, Buttons::Ok);
            result.outcome = Outcome::Failed;
            return;
        }
        const Attempt attempt = attemptWithRetry(
            user, archive,
            [first = true, &archive, slot, &newName]() mutable {
                if (first) { // the failure already met, shown before the first retry
                    first = false;
                    return false;
                }
                return archive.renameEntry(slot, newName);
            },
            failureText);
        if (attempt != Attempt::Done) {
            result.outcome = attempt == Attempt::Cancelled ? Outcome::Cancelled : Outcome::SomeSkipped;
            return;
        }
    }
    result.renamed = 1;
    user.message(texts::renamedReport(user.shown(stored), user.shown(newName)), Icon::Information,
                 Buttons::Ok);
}

} // namespace

CommandResult renameNamed(UserPort& user, const ArchivePath& archivePath, const std::string& oldName,
                          const std::string& newFileName, const engine::WriteOptions& options) {
    CommandResult result;
    engine::ImgFile archive;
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
    engine::ImgFile archive;
    if (!openArchive(user, archive, archivePath(), true, options, result)) return result;
    // The slot as the caller saw it: an archive changed since then is not renamed blindly.
    if (slot >= archive.items().size() || engine::itemName(archive.items()[slot]) != expectedName) {
        result.notFound.push_back(expectedName);
        return result;
    }
    renameAt(user, archive, slot, newFileName, result);
    return result;
}

bool inspectArchive(UserPort& user, const std::string& archivePath, ArchiveReport& out) {
    engine::ImgFile archive;
    if (!archive.openToCheck(archivePath)) {
        const std::string errorText = platform::lastErrorText(); // before any other system call
        user.message(openFailureText(user.shown(archivePath), user.shown(archive.errorPath), errorText),
                     Icon::Error, Buttons::Ok);
        return false;
    }
    if (!archive.check(out.check)) {
        const std::string errorText = platform::lastErrorText();
        user.message(texts::checkFailure(user.shown(archivePath), user.shown(archive.errorPath),
                                         errorText),
                     Icon::Error, Buttons::Ok);
        return false;
    }
    out.imgPath = archive.imgPath();
    out.dirPath = archive.dirPath();
    out.singleFile = archive.isSingleFile();
    out.items = archive.items();
    return true;
}

} // namespace korvex::app
