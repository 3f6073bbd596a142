#include "commands/rebuild_command.h"

#include "commands/open_archive.h"
#include "engine/rebuild.h"
#include "platform/fs.h"

#include <cstdio>

namespace korvex::commands {

namespace texts {

std::string seconds(std::uint64_t milliseconds) {
    // Integer arithmetic, so no locale can turn the point into a comma.
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%03u", static_cast<unsigned>(milliseconds % 1000));
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string rebuildQuestion(const std::string& archivePath) {
    return kRebuildQuestion.with({archivePath});
}

std::string rebuildFailure(const std::string& tempPath, const std::string& errorPath,
                           const std::string& errorText) {
    return kRebuildFailure.with({tempPath, errorPath, errorText});
}

std::string swapFailure(const std::string& target, const std::string& temp,
                        const std::string& errorText) {
    return kSwapFailure.with({target, temp, errorText});
}

std::string swapNotFlushed(const std::string& target, const std::string& folder,
                           const std::string& errorText) {
    return kSwapNotFlushed.with({target, folder, errorText});
}

std::string rebuiltReport(std::uint64_t milliseconds) {
    return kRebuiltReport.with({seconds(milliseconds)});
}

std::string rebuildPairApart(const std::string& archivePath, const std::string& dataPath,
                             const std::string& directoryPath) {
    return kRebuildPairApart.with({archivePath, dataPath, directoryPath});
}

} // namespace texts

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
        return fail(texts::rebuildFailure(
            user.shown(files.tempData), user.shown(rebuild.error().path), rebuild.error().text()));
    }
    const std::uint64_t end = platform::tickCount();
    // The undo records take back commands on the files the rebuilt copy is about to replace: they
    // go, and the space they take with them, as a rebuild is there to give space back.
    std::size_t forgotten = 0;
    archive.forgetUndoRecords(forgotten);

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
        return fail(
            texts::swapNotFlushed(user.shown(files.data), user.shown(error.path), error.text()));
    case engine::SwapOutcome::Done: break;
    }
    user.message(texts::rebuiltReport(end - start), Icon::Information, Buttons::Ok);
    return result;
}

} // namespace korvex::commands
