#include "commands/commands.h"

#include "commands/open_archive.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace korvex::commands {

CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options) {
    CommandResult result;
    const RebuildPaths paths = rebuildPaths(archivePath());

    if (user.message(texts::rebuildQuestion(user.shown(paths.data)), Icon::Question,
                     Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    engine::Archive archive;
    // Opened for writing, as the other commands that change an archive open it, so that what the
    // user may not write is refused alike (error 5); held exclusively from here until the rebuilt
    // files have taken the archive's place: no other Korvex process writes what is being copied,
    // or reads half a swap.
    if (!openArchive(user, archive, paths.data, true, options, platform::BinaryFile::Lock::Exclusive)) {
        result.outcome = Outcome::Failed;
        return result;
    }
    // Where the archive's files really lie: a linked archive is rebuilt beside the file its link
    // leads to, which the rebuilt file then replaces; the link stays. The directory file is the
    // one the archive was opened with: beside a copied archive it may be spelled in another case
    // than the derived name, and the rebuilt directory must replace that file, not land beside it
    // as a second one.
    const engine::SwapFiles files = engine::swapFilesFor(paths.data);
    if (archive.layout().kind() != engine::LayoutKind::SingleFile && files.dir.empty()) {
        user.message(texts::rebuildPairApart(user.shown(paths.data), user.shown(files.data),
                                             user.shown(platform::followLinks(archive.directoryPath()))),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    const std::string& archiveData = files.data;
    const std::string& archiveDir = files.dir;

    user.setProgressPosition(0);
    user.setProgressMaximum(static_cast<int>(archive.records().size()));
    const std::uint64_t start = platform::tickCount();
    const auto stepProgress = [&user](std::size_t copied) {
        user.setProgressPosition(static_cast<int>(copied));
        user.processEvents();
    };
    if (!engine::writeRebuiltCopy(files.tempData, archive, stepProgress)) {
        // A partial copy is of no use to anyone, and after a full disk it would keep the disk full.
        platform::removeFile(files.tempData);
        if (archive.layout().kind() != engine::LayoutKind::SingleFile) platform::removeFile(files.tempDir);
        archive.close(); // no box waits with the archive held
        user.message(texts::rebuildFailure(user.shown(files.tempData), user.shown(archive.error().path),
                                           archive.error().text()),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    const std::uint64_t end = platform::tickCount();

    const auto fail = [&](std::string text) {
        // Let go first, as before every box; a pair's half-made swap is finished by the next open.
        archive.close();
        user.message(text, Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    };
    const auto notMoved = [&](const std::string& target, const std::string& temp) {
        return fail(texts::swapFailure(user.shown(target), user.shown(temp), platform::lastErrorText()));
    };
    const std::string_view folderOfData = platform::folderPart(archiveData);
    const std::string folder = folderOfData.empty() ? std::string(".") : std::string(folderOfData);
    const auto notFlushed = [&] {
        return fail(texts::swapNotFlushed(user.shown(archiveData), user.shown(folder),
                                          platform::lastErrorText()));
    };

    // The archive's files stay open, and so locked, through the swap, where the system lets a file
    // be renamed over an open one; elsewhere they are closed first. Kept open, their blocks are
    // freed at their last close, not by the renames, so neither the swap nor the user waits for
    // that (see below).
    if (!platform::kRenamesOverOpenFiles) archive.close();
    if (archive.layout().kind() == engine::LayoutKind::SingleFile) {
        switch (platform::replaceFile(files.tempData, archiveData)) {
        case platform::ReplaceResult::NotReplaced: return notMoved(archiveData, files.tempData);
        case platform::ReplaceResult::FolderNotFlushed: return notFlushed();
        case platform::ReplaceResult::Replaced: break;
        }
    } else {
        // Data first, then the directory. Between the two renames the archive is half swapped; the
        // marker, on the device before the first rename, lets the next open finish the swap after
        // a crash, or after a second rename that failed (the rebuilt directory then waits in the
        // temporary file that the message names).
        engine::SwapMarker marker;
        if (!marker.write(files.marker, {{files.tempData, archiveData}, {files.tempDir, archiveDir}}))
            return notMoved(archiveData, files.tempData);
        if (!platform::renameFile(files.tempData, archiveData)) {
            const std::string errorText = platform::lastErrorText();
            marker.remove(); // nothing was moved
            return fail(texts::swapFailure(user.shown(archiveData), user.shown(files.tempData), errorText));
        }
        if (!platform::renameFile(files.tempDir, archiveDir)) return notMoved(archiveDir, files.tempDir);
        // Both renames on the device before the marker goes.
        if (!platform::syncFolder(folder)) {
            const std::string errorText = platform::lastErrorText();
            marker.remove();
            return fail(texts::swapNotFlushed(user.shown(archiveData), user.shown(folder), errorText));
        }
        if (!marker.remove()) return notFlushed();
    }
    archive.closeInBackground();
    user.message(texts::rebuiltReport(end - start), Icon::Information, Buttons::Ok);
    return result;
}

} // namespace korvex::commands
