#include "commands/commands.h"

#include "commands/open_archive.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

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
    // Read only, but held exclusively from here until the rebuilt files have taken the archive's
    // place: no other Korvex process writes what is being copied, or reads half a swap.
    if (!openArchive(user, archive, paths.data, false, options, platform::BinaryFile::Lock::Exclusive)) {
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
    const auto stepProgress = [&user](std::size_t copied) {
        user.setProgressPosition(static_cast<int>(copied));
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
    const std::uint64_t end = platform::tickCount();

    const auto fail = [&](std::string text) {
        user.message(text, Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    };
    const auto notMoved = [&](const std::string& target, const std::string& temp) {
        return fail(texts::swapFailure(user.shown(target), user.shown(temp), platform::lastErrorText()));
    };
    const std::string_view folderOfData = platform::folderPart(paths.data);
    const std::string folder = folderOfData.empty() ? std::string(".") : std::string(folderOfData);
    const auto notFlushed = [&] {
        return fail(texts::swapNotFlushed(user.shown(paths.data), user.shown(folder),
                                          platform::lastErrorText()));
    };

    // The archive's files stay open, and so locked, through the swap, where the system lets a file
    // be renamed over an open one; elsewhere they are closed first. Kept open, their blocks are
    // freed at their last close, not by the renames, so neither the swap nor the user waits for
    // that (see below).
    if (!platform::kRenamesOverOpenFiles) archive.close();
    if (archive.isSingleFile()) {
        switch (platform::replaceFile(paths.tempData, paths.data)) {
        case platform::ReplaceResult::NotReplaced: return notMoved(paths.data, paths.tempData);
        case platform::ReplaceResult::FolderNotFlushed: return notFlushed();
        case platform::ReplaceResult::Replaced: break;
        }
    } else {
        // Data first, then the directory. Between the two renames the archive is half swapped; the
        // marker, on the device before the first rename, lets the next open finish the swap after
        // a crash, or after a second rename that failed (the rebuilt directory then waits in the
        // temporary file that the message names).
        engine::SwapMarker marker;
        if (!marker.write(paths.marker, {{paths.tempData, paths.data}, {paths.tempDir, archiveDir}}))
            return notMoved(paths.data, paths.tempData);
        if (!platform::renameFile(paths.tempData, paths.data)) {
            const std::string errorText = platform::lastErrorText();
            marker.remove(); // nothing was moved
            return fail(texts::swapFailure(user.shown(paths.data), user.shown(paths.tempData), errorText));
        }
        if (!platform::renameFile(paths.tempDir, archiveDir)) return notMoved(archiveDir, paths.tempDir);
        // Both renames on the device before the marker goes.
        if (!platform::syncFolder(folder)) {
            const std::string errorText = platform::lastErrorText();
            marker.remove();
            return fail(texts::swapNotFlushed(user.shown(paths.data), user.shown(folder), errorText));
        }
        if (!marker.remove()) return notFlushed();
    }
    archive.closeInBackground();
    user.message(texts::rebuiltReport(end - start), Icon::Information, Buttons::Ok);
    return result;
}

} // namespace korvex::app
