#include "commands/commands.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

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

} // namespace

CommandResult extractFiles(UserPort& user, const ListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options) {
    CommandResult result;
    // The folder picked is remembered at once, however the command ends afterwards.
    if (!user.browseForFolder(extractionFolder, std::string(texts::kExtractFolderTitle.shown()))) {
        result.outcome = Outcome::Declined;
        return result;
    }
    const std::string folder = extractionFolder;

    engine::ImgFile archive;
    if (!openArchive(user, archive, archivePath(), false, options)) {
        result.outcome = Outcome::Failed;
        return result;
    }

    const int maximum = list.rowCount();
    user.setProgressMaximum(maximum);
    user.setProgressPosition(0);

    engine::ByteBuffer buffer;
    bool stopped = false;
    for (int i = 0; i < list.rowCount(); ++i) {
        user.setProgressPosition(i);
        const std::string caption = list.fileName(list.rowAt(i));
        // The list holds file names; the archive, entry names (the same bytes except on Windows).
        const auto slot = archive.find(platform::entryNameForFile(caption));
        if (!slot) {
            result.notFound.push_back(caption);
            continue;
        }
        const engine::ImgItem item = archive.items()[*slot];
        const std::string name = engine::itemName(item);
        const std::string outputPath = platform::joinPath(folder, platform::fileNameForEntry(name));
        // Only a plain name stays inside the folder; anything else is refused below without
        // touching the file system, not even to look at what exists there.
        const bool plain = isPlainFileName(name);

        // Anything but a folder at the name is asked about, a link too (dangling or not): it is
        // what the new file replaces.
        platform::FileAttributes existing;
        if (plain && platform::linkAttributes(outputPath, existing) && !existing.isFolder) {
            const std::uint64_t entryBytes = std::uint64_t{item.size} * engine::kBlockSize;
            const Button answer = user.message(
                texts::extractReplaceQuestion(user.shown(outputPath), existing.size,
                                              existing.lastWriteSeconds, entryBytes),
                Icon::Question, Buttons::YesNoCancel);
            if (answer == Button::No) continue;
            if (answer != Button::Yes) {
                stopped = true;
                break;
            }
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
        if (attempt == Attempt::Cancelled) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        if (attempt == Attempt::Skipped)
            ++result.skipped;
        else
            ++result.extracted;
    }

    user.setProgressPosition(maximum);
    user.message(texts::extractedReport(result.extracted), Icon::Information, Buttons::Ok);
    if (stopped)
        result.outcome = Outcome::Cancelled;
    else if (result.skipped > 0)
        result.outcome = Outcome::SomeSkipped;
    return result;
}

} // namespace korvex::app
