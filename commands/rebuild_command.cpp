#include "commands/commands.h"

#include "commands/open_archive.h"
#include "engine/rebuild.h"
#include "platform/fs.h"

namespace korvex::commands {

CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options) {
    CommandResult result;
    const std::string path = archivePath();
    if (user.message(texts::rebuildQuestion(user.shown(path)), Icon::Question, Buttons::YesNo) !=
        Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    engine::Archive archive;
    // Opened for writing, as the other commands that change an archive open it, so that what the
    // user may not write is refused alike (error 5); held exclusively from here until the rebuilt
    // files have taken the archive's place: no other Korvex process writes what is being copied,
    // or reads half a swap.
    if (!openArchive(user, archive, path, true, options, platform::BinaryFile::Lock::Exclusive)) {
        result.outcome = Outcome::Failed;
        return result;
    }
    const auto fail = [&](const std::string& text) {
        user.message(text, Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    };

    engine::Rebuild rebuild(archive);
    const engine::ArchivePaths& files = rebuild.paths();
    if (!rebuild.canSwap()) {
        const std::string text = texts::rebuildPairApart(user.shown(path), user.shown(files.data),
                                                         user.shown(rebuild.directoryTarget()));
        archive.close(); // no box waits with the archive held
        return fail(text);
    }

    user.setProgressPosition(0);
    user.setProgressMaximum(static_cast<int>(archive.records().size()));
    const std::uint64_t start = platform::tickCount();
    const auto stepProgress = [&user](std::size_t copied) {
        user.setProgressPosition(static_cast<int>(copied));
        user.processEvents();
    };
    if (!rebuild.write(stepProgress)) {
        return fail(texts::rebuildFailure(user.shown(files.tempData), user.shown(rebuild.error().path),
                                          rebuild.error().text()));
    }
    const std::uint64_t end = platform::tickCount();

    const engine::Error& error = rebuild.error();
    switch (rebuild.swap()) {
    case engine::SwapOutcome::NotReplaced: {
        // The file not replaced, and the rebuilt one that was to take its place.
        const bool directory = error.file == engine::ErrorFile::Directory;
        return fail(texts::swapFailure(user.shown(error.path),
                                       user.shown(directory ? files.tempDirectory : files.tempData),
                                       error.text()));
    }
    case engine::SwapOutcome::NotFlushed:
        return fail(texts::swapNotFlushed(user.shown(files.data), user.shown(error.path), error.text()));
    case engine::SwapOutcome::Done: break;
    }
    user.message(texts::rebuiltReport(end - start), Icon::Information, Buttons::Ok);
    return result;
}

} // namespace korvex::commands
