#include "commands/commands.h"

#include "commands/open_archive.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace korvex::app {

CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options) {
    CommandResult result;
    const RebuildPaths paths = rebuildPaths(archivePath());

    if (user.message(texts::rebuildQuestion(user.shown(paths.data)), Icon::Question,
                     Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    engine::ImgFile archive;
    if (!openArchive(user, archive, paths.data, false, options)) {
        result.outcome = Outcome::Failed;
        return result;
    }
    // The directory file the archive was opened with: beside a copied archive it may be spelled
    // in another case than the derived name, and the rebuilt directory must replace that file,
    // not land beside it as a second one.
    const std::string archiveDir = archive.dirPath().empty() ? paths.dir : archive.dirPath();

    user.setProgressPosition(0);
    user.setProgressMaximum(static_cast<int>(archive.items().size()));
    const std::uint64_t start = platform::tickCount();
    const auto stepProgress = [&user] {
        user.setProgressPosition(user.progressPosition() + 1);
        user.processEvents();
    };
    if (!engine::rebuildImg(paths.tempData, archive, stepProgress)) {
        const std::string errorText = platform::lastErrorText();
        // A partial copy is of no use to anyone, and after a full disk it would keep the disk full.
        platform::removeFile(paths.tempData);
        if (!archive.isSingleFile()) platform::removeFile(paths.tempDir);
        user.message(texts::rebuildFailure(user.shown(paths.tempData), user.shown(archive.errorPath),
                                           errorText),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    archive.close();
    const std::uint64_t end = platform::tickCount();

    // Data first, then the directory. Each move is flushed to the device with its folder, so a
    // power cut leaves either the old file or the rebuilt one, never an empty one. When the second
    // move fails, the rebuilt directory waits in the temporary file that the message names.
    if (!platform::replaceFile(paths.tempData, paths.data)) {
        const std::string errorText = platform::lastErrorText();
        user.message(texts::swapFailure(user.shown(paths.data), user.shown(paths.tempData), errorText),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    if (!archive.isSingleFile() && !platform::replaceFile(paths.tempDir, archiveDir)) {
        const std::string errorText = platform::lastErrorText();
        user.message(texts::swapFailure(user.shown(archiveDir), user.shown(paths.tempDir), errorText),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    user.message(texts::rebuiltReport(end - start), Icon::Information, Buttons::Ok);
    return result;
}

} // namespace korvex::app
