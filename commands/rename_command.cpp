#include "commands/rename_command.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/path.h"

#include <optional>

namespace korvex::commands {

namespace texts {

std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong) {
    std::string text = kRenameFailure.with({oldName, newName, errorPath, errorText});
    if (tooLong) text += "\n" + std::string(kNamesHold24.shown());
    return text;
}

std::string renameChangedSinceShown(const std::string& archivePath) {
    return kRenameChangedSinceShown.with({archivePath});
}

std::string renamedReport(const std::string& oldName, const std::string& newName) {
    return kRenamedReport.with({oldName, newName});
}

} // namespace texts

namespace {

// Renames the entry in the slot of the open archive; the refusals and the prompt of rename.
void renameAt(UserPort& user, engine::Archive& archive, std::uint32_t slot,
              const std::string& newFileName, CommandResult& result) {
    const std::string newName = platform::entryNameForFile(newFileName);
    const std::string stored = engine::recordName(archive.records()[slot]);
    const auto failureText = [&](const engine::Error& error) {
        engine::Error said = error;
        if (error.code == platform::kErrorAlreadyExists) said.sentence = std::string(texts::kNameTaken.shown());
        return texts::renameFailure(user.shown(stored), user.shown(newName), user.shown(error.path),
                                    said.text(), error.code == platform::kErrorFilenameTooLong);
    };
    archive.describeCommand({"rename", 1, stored + "\n" + newName});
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
    if (!finishWriting(user, archive, result)) return;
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

CommandResult renameSlot(UserPort& user, const ArchivePath& archivePath, const ShownEntry& shown,
                         const std::string& newFileName, const engine::WriteOptions& options) {
    CommandResult result;
    const std::string path = archivePath();
    engine::Archive archive;
    if (!openArchive(user, archive, path, true, options, result)) return result;
    // The slot as the caller saw it, record and all: another entry of the same name may stand
    // there now, after another program changed the archive.
    if (!stillShown(archive.records(), shown)) {
        archive.close();
        user.message(texts::renameChangedSinceShown(user.shown(path)), Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    renameAt(user, archive, shown.slot, newFileName, result);
    return result;
}

} // namespace korvex::commands
