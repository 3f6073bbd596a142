#include "commands/rebuild_command.h"

#include "commands/open_archive.h"
#include "engine/names.h"
#include "engine/rebuild.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstdio>
#include <map>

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

std::string rebuildStopped(const std::string& archivePath) {
    return kRebuildStopped.with({archivePath});
}

std::string rebuildPairApart(const std::string& archivePath, const std::string& dataPath,
                             const std::string& directoryPath) {
    return kRebuildPairApart.with({archivePath, dataPath, directoryPath});
}

} // namespace texts

bool readOrderKeys(UserPort& user, const RebuildOrder& order, const engine::WriteOptions& options,
                   std::vector<std::string>& keys) {
    keys.clear();
    if (order.by != RebuildOrder::By::Like) return true;
    engine::Archive other;
    if (!openArchive(user, other, order.like, false, options)) return false;
    for (const engine::Record& record : other.records())
        keys.push_back(engine::recordKey(record));
    other.close();
    return true;
}

std::vector<std::uint32_t> orderedSlots(const engine::RecordList& records, RebuildOrder::By by,
                                        const std::vector<std::string>& keys) {
    std::vector<std::uint32_t> slots(records.size());
    for (std::uint32_t s = 0; s < slots.size(); ++s)
        slots[s] = s;
    if (by == RebuildOrder::By::Name) {
        std::vector<std::string> key(records.size());
        for (std::size_t s = 0; s < records.size(); ++s)
            key[s] = engine::recordKey(records[s]);
        std::stable_sort(slots.begin(), slots.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key[a] < key[b]; });
    } else if (by == RebuildOrder::By::Like) {
        // Each entry's place: the first slot of its key there, or after all of them.
        std::map<std::string, std::size_t> place;
        for (std::size_t i = 0; i < keys.size(); ++i)
            place.try_emplace(keys[i], i);
        std::vector<std::size_t> rank(records.size(), keys.size());
        for (std::size_t s = 0; s < records.size(); ++s)
            if (const auto it = place.find(engine::recordKey(records[s])); it != place.end())
                rank[s] = it->second;
        std::stable_sort(slots.begin(), slots.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
    }
    return slots;
}

CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options, const RebuildOrder& order,
                             bool keepUndo) {
    CommandResult result;
    const std::string path = archivePath();
    std::vector<std::string> orderKeys;
    if (!readOrderKeys(user, order, options, orderKeys)) {
        result.outcome = Outcome::Failed;
        return result;
    }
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
    const std::vector<std::uint32_t> slots =
        order.by == RebuildOrder::By::Slot
            ? std::vector<std::uint32_t>{}
            : orderedSlots(archive.records(), order.by, orderKeys);
    // The copy is all the rebuild writes before the swap: stopped there, the archive is untouched.
    if (!rebuild.write(stepProgress, slots, [&user] { return user.stopRequested(); })) {
        if (rebuild.stopped()) {
            user.message(texts::rebuildStopped(user.shown(path)), Icon::Information, Buttons::Ok);
            result.outcome = Outcome::Cancelled;
            return result;
        }
        std::string text = texts::rebuildFailure(
            user.shown(files.tempData), user.shown(rebuild.error().path), rebuild.error().text());
        if (const std::optional<std::uint32_t> slot = rebuild.failedSlot())
            text += "\n\n" + texts::kRebuildStoppedAtEntry.with(
                                   {user.shown(rebuild.failedName()), std::to_string(*slot)});
        return fail(text);
    }
    const std::uint64_t end = platform::tickCount();
    if (keepUndo) {
        // The archive's files stay under their kept names, and the older undo records with them,
        // for after the rebuild is taken back.
        if (!rebuild.keepForUndo())
            return fail(texts::kKeepForUndoFailure.with(
                {user.shown(rebuild.error().path), rebuild.error().text()}));
    } else {
        // The undo records take back commands on the files the rebuilt copy is about to replace:
        // they go, and the space they take with them, as a rebuild is there to give space back.
        std::size_t forgotten = 0;
        archive.forgetUndoRecords(forgotten);
    }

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
