/*
 * Takes back the newest journaled command on an archive, drops its undo records, or lists them for
 * a history. An undo checks that the archive still matches the newest record, asks the user, and
 * checks again if the archive was let go while the question waited; only then does it restore
 * anything. The question and the history share one wording for a command, except that a rebuild in
 * the history also tells the bytes it freed.
 */
#include "commands/undo_command.h"

#include "commands/open_archive.h"
#include "engine/archive.h"
#include "platform/path.h"

namespace korvex::commands {

std::string describedCommand(const engine::CommandDescription& d) {
    const std::string count = std::to_string(d.entries);
    const std::string name = platform::fileNameForEntry(d.detail);
    // The name is used only when exactly one entry was touched and its name was recorded;
    // otherwise the count stands in, so three replaced files read "replace 3 files".
    if (d.command == "replace")
        return d.entries == 1 && !d.detail.empty() ? texts::kUndoReplaceOne.with({name})
                                                   : texts::kUndoReplaceMany.with({count});
    if (d.command == "delete")
        return d.entries == 1 && !d.detail.empty() ? texts::kUndoDeleteOne.with({name})
                                                   : texts::kUndoDeleteMany.with({count});
    if (d.command == "rebuild") return std::string(texts::kUndoRebuild.shown());
    if (d.command == "rename") {
        // The detail of a rename holds both names with a newline between them; without that
        // newline the general wording at the end is used.
        const std::size_t cut = d.detail.find('\n');
        if (cut != std::string::npos)
            return texts::kUndoRename.with({platform::fileNameForEntry(d.detail.substr(0, cut)),
                                            platform::fileNameForEntry(d.detail.substr(cut + 1))});
    }
    return std::string(texts::kUndoOther.shown());
}

UndoResult undoLast(UserPort& user, const ArchivePath& archivePath, bool forget) {
    UndoResult result;
    CommandResult opened;
    const std::string path = archivePath();
    engine::Archive archive;
    if (!openArchive(user, archive, path, true, {}, opened)) {
        result.outcome = Outcome::Failed;
        return result;
    }
    // The text, with whatever it takes from archive.error(), is built before this closes the
    // archive, and the box then waits with the archive no longer held.
    const auto fail = [&](const std::string& text) {
        archive.close();
        user.message(text, Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    };
    if (forget) {
        if (!archive.forgetUndoRecords(result.forgotten))
            return fail(openFailureText(user.shown(path), user.shown(archive.error().path),
                                        archive.error().text()));
        archive.close();
        user.message(texts::kUndoForgotten.with({std::to_string(result.forgotten)}),
                     Icon::Information, Buttons::Ok);
        return result;
    }
    std::vector<engine::Journal> records;
    archive.undoRecords(records);
    if (records.empty()) return fail(texts::kNothingToUndo.with({user.shown(path)}));
    // Escaped once here and inserted as it is below; another pass through shown could double its
    // backslashes again.
    const std::string what = user.shown(describedCommand(records.front().description));
    result.what = what;
    if (!archive.stillAsLeftBy(records.front()))
        return fail(texts::kUndoChanged.with({what, user.shown(path)}));
    // Asked with the archive held: the answer is about this very state. A person's answer waits
    // with the archive let go, and it is checked again after.
    const std::string question = texts::kUndoQuestion.with({what, user.shown(path)});
    // Any answer but Yes, a dismissed box included, counts as declined.
    if (askLettingGo(user, archive, question, Icon::Question, Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    // A closed data file means the archive was let go during the question, so another command may
    // have written to it. The newest record must still be the one the user agreed to, compared by
    // path, and the archive must still match it.
    if (!archive.dataFile().isOpen()) {
        std::vector<engine::Journal> now;
        if (!openArchive(user, archive, path, true, {}, opened)) {
            result.outcome = Outcome::Failed;
            return result;
        }
        archive.undoRecords(now);
        if (now.empty() || now.front().path != records.front().path ||
            !archive.stillAsLeftBy(now.front()))
            return fail(texts::kUndoChanged.with({what, user.shown(path)}));
        records.swap(now);
    }
    if (!archive.undo(records.front()))
        return fail(texts::kUndoFailure.with(
            {what, user.shown(archive.error().path), archive.error().text()}));
    archive.close();
    result.undone = 1;
    user.message(texts::kUndone.with({what}), Icon::Information, Buttons::Ok);
    return result;
}

bool undoHistory(UserPort& user, const std::string& archivePath, std::vector<UndoLevel>& out) {
    // Cleared before opening, so a failed open leaves an empty list and not an old one.
    out.clear();
    engine::Archive archive;
    if (!openArchive(user, archive, archivePath, false, {})) return false;
    // What each command was, when it finished and the bytes its record takes: its header and
    // seal hold all of that.
    std::vector<engine::Journal> records;
    archive.undoRecords(records, engine::JournalRead::SealOnly);
    archive.close();
    for (const engine::Journal& r : records) {
        if (!r.rebuild) {
            out.push_back({user.shown(describedCommand(r.description)), r.completed, r.fileBytes});
            continue;
        }
        // Lengths of 700 and 200 before against 600 and 0 after give 300 bytes freed; a rebuild
        // that grew the archive reports 0, because the unsigned difference would wrap.
        const std::uint64_t before = r.before.length[0] + r.before.length[1];
        const std::uint64_t after = r.after.length[0] + r.after.length[1];
        out.push_back({user.shown(texts::kUndoRebuildFreed.with(
                           {std::to_string(before > after ? before - after : 0)})),
                       r.completed, r.fileBytes + before});
    }
    return true;
}

} // namespace korvex::commands
