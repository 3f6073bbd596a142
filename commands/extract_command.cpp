#include "commands/commands.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <cstdint>

namespace korvex::app {

namespace {

// Writes all the bytes into a new file created beside the path, under a hidden name of its own,
// then renames it over the path. Whatever was there (a file, a link, a file with other names) is
// replaced, never written through, and stays whole until the new file is complete; a failed
// write leaves nothing of its own behind. A failure to close counts too: some file systems report
// a lost write only there.
bool writeWholeFile(const std::string& path, const engine::ByteBuffer& bytes) {
    platform::BinaryFile out;
    std::string temporary;
    const std::string near =
        std::string(platform::folderPart(path)) + "." + std::string(platform::fileNamePart(path));
    if (!out.createUnique(near, temporary)) return false;
    bool ok = bytes.empty() || out.write(bytes.data(), bytes.size());
    ok = out.close() && ok;
    ok = ok && platform::renameFile(temporary, path);
    if (!ok) {
        const std::uint32_t code = platform::lastError();
        platform::removeFile(temporary);
        platform::setLastError(code);
    }
    return ok;
}

// One entry into the folder: the question when a file exists there, then the read and the write
// with the failure prompt. Stopped: Cancel at the question (the final count is still shown);
// Cancelled: Cancel at the failure prompt (the command ends at once).
enum class Step { Next, Stopped, Cancelled };

Step extractEntry(UserPort& user, engine::ImgFile& archive, const engine::ImgItem& item,
                  const std::string& folder, engine::ByteBuffer& buffer, CommandResult& result) {
    const std::string name = engine::itemName(item);
    const std::string outputPath = platform::joinPath(folder, platform::fileNameForEntry(name));
    // Only a plain name stays inside the folder; anything else is refused below without
    // touching the file system, not even to look at what exists there.
    const bool plain = isPlainFileName(name);

    // Anything but a folder at the name is asked about, a link too (dangling or not): it is what
    // the new file replaces.
    platform::FileAttributes existing;
    if (plain && platform::linkAttributes(outputPath, existing) && !existing.isFolder) {
        const std::uint64_t entryBytes = std::uint64_t{item.size} * engine::kBlockSize;
        const Button answer = user.message(
            texts::extractReplaceQuestion(user.shown(outputPath), existing.size,
                                          existing.lastWriteSeconds, entryBytes),
            Icon::Question, Buttons::YesNoCancel);
        if (answer == Button::No) return Step::Next;
        if (answer != Button::Yes) return Step::Stopped;
    }

    const Attempt attempt = attemptWithRetry(
        user, archive,
        [&] {
            if (!plain) {
                platform::setLastError(platform::kErrorInvalidName);
                archive.errorPath = outputPath;
                return false;
            }
            if (!archive.readItem(item, buffer)) return false;
            if (writeWholeFile(outputPath, buffer)) return true;
            archive.errorPath = outputPath;
            return false;
        },
        [&](const std::string& errorText) {
            return texts::extractFailure(user.shown(outputPath), user.shown(archive.errorPath),
                                         errorText);
        });
    if (attempt == Attempt::Cancelled) return Step::Cancelled;
    if (attempt == Attempt::Skipped)
        ++result.skipped;
    else
        ++result.extracted;
    return Step::Next;
}

// Both extractions begin so: the folder asked for (and remembered at once, however the command
// ends afterwards), then the archive opened for reading. False with the outcome set.
bool startExtraction(UserPort& user, const ArchivePath& archivePath, std::string& extractionFolder,
                     const engine::WriteOptions& options, engine::ImgFile& archive,
                     CommandResult& result) {
    if (!user.browseForFolder(extractionFolder, std::string(texts::kExtractFolderTitle.shown()))) {
        result.outcome = Outcome::Declined;
        return false;
    }
    if (!openArchive(user, archive, archivePath(), false, options, result)) return false;
    return true;
}

Outcome finalOutcome(const CommandResult& result, bool stopped) {
    if (stopped) return Outcome::Cancelled;
    return result.skipped > 0 ? Outcome::SomeSkipped : Outcome::Done;
}

} // namespace

CommandResult extractFiles(UserPort& user, const ListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options) {
    CommandResult result;
    engine::ImgFile archive;
    if (!startExtraction(user, archivePath, extractionFolder, options, archive, result)) return result;
    const std::string folder = extractionFolder;

    const int maximum = list.rowCount();
    user.setProgressMaximum(maximum);
    user.setProgressPosition(0);

    engine::ByteBuffer buffer;
    bool stopped = false;
    for (int i = 0; i < list.rowCount(); ++i) {
        user.setProgressPosition(i);
        const std::string caption = list.fileName(list.rowAt(i));
        // The list holds file names; the archive, entry names (the same bytes except on Windows).
        const auto slot = platform::entryNameIsExact(caption)
                              ? archive.find(platform::entryNameForFile(caption))
                              : std::nullopt;
        if (!slot) {
            result.notFound.push_back(caption);
            continue;
        }
        const engine::ImgItem item = archive.items()[*slot];
        const Step step = extractEntry(user, archive, item, folder, buffer, result);
        if (step == Step::Cancelled) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        if (step == Step::Stopped) {
            stopped = true;
            break;
        }
    }

    user.setProgressPosition(maximum);
    user.message(texts::extractedReport(result.extracted), Icon::Information, Buttons::Ok);
    result.outcome = finalOutcome(result, stopped);
    return result;
}

CommandResult extractAll(UserPort& user, const ArchivePath& archivePath,
                         std::string& extractionFolder, const engine::WriteOptions& options) {
    CommandResult result;
    engine::ImgFile archive;
    if (!startExtraction(user, archivePath, extractionFolder, options, archive, result)) return result;
    const std::string folder = extractionFolder;

    const std::size_t count = archive.items().size();
    const int maximum = static_cast<int>(std::min<std::size_t>(count, INT32_MAX));
    user.setProgressMaximum(maximum);
    user.setProgressPosition(0);

    engine::ByteBuffer buffer;
    bool stopped = false;
    for (std::size_t s = 0; s < count; ++s) {
        user.setProgressPosition(static_cast<int>(std::min<std::size_t>(s, INT32_MAX)));
        const engine::ImgItem item = archive.items()[s];
        // Of the entries that share a key only the one a lookup finds is written: the others would
        // overwrite it, and the game reads that one anyway.
        const std::string_view name = engine::itemNameView(item);
        if (!name.empty()) {
            const auto found = archive.find(name);
            if (found && *found != s) {
                result.shadowed.push_back({static_cast<std::uint32_t>(s), std::string(name), *found});
                continue;
            }
        }
        const Step step = extractEntry(user, archive, item, folder, buffer, result);
        if (step == Step::Cancelled) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        if (step == Step::Stopped) {
            stopped = true;
            break;
        }
    }

    user.setProgressPosition(maximum);
    std::string report = texts::extractedReport(result.extracted);
    if (!result.shadowed.empty()) {
        report += "\n\n" + texts::shadowedHeading(result.shadowed.size());
        for (const ShadowedEntry& e : result.shadowed)
            report += "\n" + texts::shadowedLine(e.slot, user.shown(e.name), e.foundSlot);
    }
    user.message(report, Icon::Information, Buttons::Ok);
    result.outcome = finalOutcome(result, stopped);
    return result;
}

} // namespace korvex::app
