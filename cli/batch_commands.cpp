#include "cli/batch_commands.h"

#include "cli/cli_texts.h"
#include "cli/dry_run.h"
#include "cli/exit_status.h"
#include "cli/inputs.h"
#include "cli/terminal_port.h"
#include "commands/commands.h"
#include "commands/folder_files.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace korvex::cli {

namespace {

// The command line's paths as the window's file list would hold them: "File Name" is the last
// path component, "Path" the rest. Removing a row only marks it (Replace removes one per file
// written); the rows left are gathered again when they are next asked for by position.
class CommandLineFileListPort : public commands::FileListPort {
public:
    explicit CommandLineFileListPort(const std::vector<std::string>& paths) {
        rows_.reserve(paths.size());
        live_.reserve(paths.size());
        for (const std::string& p : paths) {
            live_.push_back(rows_.size());
            rows_.push_back(
                {std::string(platform::folderPart(p)), std::string(platform::fileNamePart(p)), p});
        }
    }
    int rowCount() const override { return static_cast<int>(live_.size() - removed_); }
    RowId rowAt(int index) const override {
        gather();
        return live_.at(static_cast<std::size_t>(index));
    }
    std::string fileName(RowId row) const override {
        reached_ = std::max<std::size_t>(reached_, row + 1);
        return rows_.at(row).name;
    }
    std::string folder(RowId row) const override { return rows_.at(row).folder; }
    void removeRow(RowId row) override {
        Row& r = rows_.at(row);
        if (r.gone) return;
        r.gone = true;
        ++removed_;
    }

    // The paths as given of the rows that are left, in order.
    std::vector<std::string> pathsLeft() const {
        std::vector<std::string> out;
        for (const Row& r : rows_)
            if (!r.gone) out.push_back(r.given);
        return out;
    }
    // The paths as given of the rows after the last one whose file name a command read: those
    // a command that reads them in turn, as extract does, never came to.
    std::vector<std::string> pathsNotReached() const {
        std::vector<std::string> out;
        for (std::size_t i = reached_; i < rows_.size(); ++i)
            out.push_back(rows_[i].given);
        return out;
    }

private:
    struct Row {
        std::string folder;
        std::string name;
        std::string given;
        bool gone = false;
    };
    void gather() const {
        if (removed_ == 0) return;
        std::erase_if(live_, [this](RowId row) { return rows_[row].gone; });
        removed_ = 0;
    }
    std::vector<Row> rows_;
    mutable std::vector<RowId> live_; // the rows in order; those marked gone are still among them
    mutable std::size_t removed_ = 0; // how many of live_ are marked gone
    mutable std::size_t reached_ = 0; // one past the last row whose file name was read
};

} // namespace

// A record holds 24 bytes of name, and a longer name is looked up by its first 24: said before the
// command runs, so that the entry found is not taken for the one meant.
void noteLongLookups(TerminalUserPort& user, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string entryName = platform::entryNameForFile(name);
        if (entryName.size() <= engine::kNameSize) continue;
        const std::string_view first24 = std::string_view(entryName).substr(0, engine::kNameSize);
        user.note(commands::texts::longNameLookup(user.shown(name),
                                             user.shown(platform::fileNameForEntry(first24))));
    }
}

namespace {

// 4 only for the user's own No or Cancel: a file that failed without --keep-going ends the
// command through the port's Cancel, which is a failure.
int exitStatus(const commands::CommandResult& result, const TerminalUserPort& user) {
    if (user.questionUnanswered()) return kExitUsage;
    switch (result.outcome) {
    case commands::Outcome::Done: return result.notFound.empty() ? kExitOk : kExitSomeSkipped;
    case commands::Outcome::SomeSkipped: return kExitSomeSkipped;
    case commands::Outcome::Failed: return kExitFailed;
    case commands::Outcome::Cancelled:
        return user.endedOnFailure() ? kExitFailed : kExitCancelled;
    case commands::Outcome::Declined: return kExitCancelled;
    }
    return kExitFailed;
}

} // namespace

int finished(TerminalUserPort& user, const commands::CommandResult& result) {
    for (const std::string& name : result.notFound)
        user.note(texts::note(texts::kNotInArchive, {user.shown(name)}));
    return exitStatus(result, user);
}

namespace {

TerminalAnswers answersOf(const Given& given, bool offersKeepGoing, bool listOnInput) {
    std::optional<commands::Button> existingFile;
    if (given.overwrite) existingFile = commands::Button::Yes;
    if (given.skipExisting) existingFile = commands::Button::No;
    return {.yes = given.yes,
            .keepGoing = given.keepGoing,
            .offersKeepGoing = offersKeepGoing,
            .existingFile = existingFile,
            .answersOnInput = !listOnInput,
            .folder = given.folder};
}

// A list or a folder that could not be read: said, and the command fails before it starts.
int unreadable(TerminalUserPort& user, const std::string& what, const std::string& reason) {
    user.note(texts::note(texts::kListUnreadable, {user.shown(what), reason}));
    return kExitFailed;
}

// NAME... and the names of --names-from, each by its last path component when `lastComponent`,
// and each key once. False once the list could not be read (said).
bool gatherNames(TerminalUserPort& user, const Given& given, bool lastComponent,
                 std::vector<std::string>& names) {
    std::vector<std::string> all = given.names;
    if (!given.namesFrom.empty()) {
        std::string reason;
        if (!readList(given.namesFrom, given.nulSeparated, all, reason)) {
            unreadable(user, given.namesFrom, reason);
            return false;
        }
    }
    if (lastComponent)
        for (std::string& name : all)
            name = std::string(platform::fileNamePart(name));
    names = oncePerKey(all);
    return true;
}

void noteEach(TerminalUserPort& user, const texts::Text& text,
              const std::vector<std::string>& names) {
    for (const std::string& name : names)
        user.note(texts::note(text, {user.shown(name)}));
}

// Extract, when nothing can answer its question whether to replace a file in the folder: the
// files it would ask about, found before anything is written, so that the run does not stop at
// the first of them with part of the work done. The names no entry bears land in notFound. False
// after the open-failure message.
bool filesAsked(TerminalUserPort& user, const Given& given, const std::vector<std::string>& names,
                std::vector<std::string>& asked, std::vector<std::string>& notFound) {
    engine::Archive archive;
    if (!commands::openArchive(user, archive, given.archive, false, engine::WriteOptions{}))
        return false;
    const engine::RecordList& records = archive.records();
    std::vector<std::string> entryNames; // as the archive spells them
    if (given.all) {
        for (std::size_t s = 0; s < records.size(); ++s) {
            const std::string_view name = engine::recordNameView(records[s]);
            const auto found = name.empty() ? std::nullopt : archive.find(name);
            if (!found || *found == s) entryNames.emplace_back(name); // not shadowed
        }
    } else {
        for (const std::string& caption : names) {
            const auto found = platform::entryNameIsExact(caption)
                                   ? archive.find(platform::entryNameForFile(caption))
                                   : std::nullopt;
            if (found)
                entryNames.push_back(engine::recordName(records[*found]));
            else
                notFound.push_back(caption);
        }
    }
    // A file of the archive itself at the output is a failure the command reports, not a question.
    std::vector<platform::FileIdentity> own;
    for (const platform::BinaryFile* file : {&archive.dataFile(), &archive.directoryFile()}) {
        platform::FileIdentity id;
        if (file->isOpen() && file->identity(id)) own.push_back(id);
    }
    for (const std::string& name : entryNames) {
        if (!engine::isPlainFileName(name)) continue; // refused, not asked about
        const std::string output =
            platform::joinPath(given.folder, platform::fileNameForEntry(name));
        platform::FileAttributes there;
        if (!platform::linkAttributes(output, there) || there.isFolder) continue;
        platform::FileIdentity itself, target;
        const bool isOwn =
            std::any_of(own.begin(), own.end(), [&](const platform::FileIdentity& id) {
                return (platform::fileIdentity(output, false, itself) && itself == id) ||
                       (platform::fileIdentity(output, true, target) && target == id);
            });
        if (!isOwn) asked.push_back(output);
    }
    archive.close();
    return true;
}

// Whether a question can be answered: by an option, by a key, or by a line of standard input.
bool canAnswer(const Given& given, const TerminalUserPort& user) {
    return given.yes || given.overwrite || given.skipExisting ||
           user.answerSource() != AnswerSource::None;
}

} // namespace

int runExtract(const Given& given) {
    TerminalUserPort user(answersOf(given, true, given.namesFrom == "-"));
    if (!given.duplicates.empty() && given.duplicates != "number") {
        user.note(texts::note(texts::kDuplicatesValue, {user.shown(given.duplicates)}));
        return kExitUsage;
    }
    const commands::ArchivePath archive = [&] { return given.archive; };
    std::string extractionFolder = given.folder;
    std::vector<std::string> names; // each NAME is looked up by its last component
    if (!given.all && !gatherNames(user, given, true, names)) return kExitFailed;
    noteLongLookups(user, names);
    if (given.dryRun) return dryRunExtract(given, names);

    if (!canAnswer(given, user)) {
        std::vector<std::string> asked, notFound;
        if (!filesAsked(user, given, names, asked, notFound)) return kExitFailed;
        if (!asked.empty()) {
            std::vector<std::string> shown;
            for (const std::string& path : asked)
                shown.push_back(user.shown(path));
            user.note(texts::note(texts::kExistingUnanswered,
                                  {user.shown(given.folder), commands::texts::nameLines(shown)}));
            noteEach(user, texts::kNotInArchive, notFound);
            return kExitUsage;
        }
    }

    if (given.all)
        return finished(user,
                        commands::extractAll(user, archive, extractionFolder,
                                             engine::WriteOptions{}, given.duplicates == "number"));
    CommandLineFileListPort list(names);
    const commands::CommandResult result =
        commands::extractFiles(user, list, archive, extractionFolder, engine::WriteOptions{});
    // Every name's fate: those after the one the command stopped at were never tried.
    if (result.outcome == commands::Outcome::Cancelled || user.questionUnanswered())
        noteEach(user, texts::kNotExtracted, list.pathsNotReached());
    return finished(user, result);
}

int runReplace(const Given& given) {
    TerminalUserPort user(answersOf(given, true, given.filesFrom == "-"));
    std::vector<std::string> files = given.names;
    std::string failedAt, reason;
    std::vector<std::string> links;
    if (!given.from.empty() &&
        !commands::folderFiles(given.from, given.recursive, given.include, files, links, failedAt, reason))
        return unreadable(user, failedAt, reason);
    for (const std::string& link : links)
        user.note(texts::note(texts::kLinkLeftOut, {user.shown(link)}));
    if (!given.filesFrom.empty() && !readList(given.filesFrom, given.nulSeparated, files, reason))
        return unreadable(user, given.filesFrom, reason);
    if (given.dryRun) return dryRunReplace(given, files);
    // A file name over 24 bytes is stored cut: replaceFiles says so in its question, before
    // anything is written.
    CommandLineFileListPort list(files);
    const commands::CommandResult result = commands::replaceFiles(
        user, list, [&] { return given.archive; }, given.writeOptions);
    // Stopped at a file: the first row left is the one that failed, the others were never tried.
    if (result.outcome == commands::Outcome::Cancelled) {
        std::vector<std::string> left = list.pathsLeft();
        if (!left.empty()) left.erase(left.begin());
        noteEach(user, texts::kNotWritten, left);
    }
    return finished(user, result);
}

int runRebuild(const Given& given) {
    TerminalUserPort user(answersOf(given, false, false));
    commands::RebuildOrder order;
    if (given.order == "name") {
        order.by = commands::RebuildOrder::By::Name;
    } else if (given.order.starts_with("like:") && given.order.size() > 5) {
        order.by = commands::RebuildOrder::By::Like;
        order.like = given.order.substr(5);
    } else if (!given.order.empty()) {
        user.note(texts::note(texts::kOrderValue, {user.shown(given.order)}));
        return kExitUsage;
    }
    if (given.dryRun) {
        std::vector<std::string> keys;
        engine::Archive archive;
        if (!commands::readOrderKeys(user, order, engine::WriteOptions{}, keys) ||
            !commands::openArchive(user, archive, given.archive, false, engine::WriteOptions{}))
            return kExitFailed;
        const std::vector<std::uint32_t> slots =
            commands::orderedSlots(archive.records(), order.by, keys);
        archive.close();
        return dryRunRebuild(given, slots);
    }
    // Only the flag decides, never a window's setting: a script does the same wherever it runs.
    return finished(user, commands::rebuildArchive(
                              user, [&] { return given.archive; }, engine::WriteOptions{}, order,
                              given.keepUndo));
}

int runDelete(const Given& given) {
    TerminalUserPort user(answersOf(given, false, given.namesFrom == "-"));
    std::vector<std::string> names; // each NAME is looked up by its last component, as extract's
    if (!gatherNames(user, given, true, names)) return kExitFailed;
    noteLongLookups(user, names);
    if (given.dryRun) return dryRunDelete(given, names);
    return finished(user, commands::deleteNamed(
                              user, [&] { return given.archive; }, names, engine::WriteOptions{}));
}

int runRename(const Given& given) {
    TerminalUserPort user(answersOf(given, false, false));
    const std::string oldName(platform::fileNamePart(given.oldName));
    noteLongLookups(user, {oldName});
    if (given.dryRun) return dryRunRename(given, oldName);
    return finished(user, commands::renameNamed(
                              user, [&] { return given.archive; }, oldName, given.newName,
                              engine::WriteOptions{}));
}

int runUndo(const Given& given) {
    TerminalUserPort user(answersOf(given, false, false));
    const commands::UndoResult result =
        commands::undoLast(user, [&] { return given.archive; }, given.forget);
    commands::CommandResult shown;
    shown.outcome = result.outcome;
    return exitStatus(shown, user);
}

// One line a level, newest first: its number (1 is what undo takes back next), when its command
// finished (UTC), the bytes its record takes, and what it did.
int runHistory(const Given& given) {
    TerminalUserPort user(answersOf(given, false, false));
    std::vector<commands::UndoLevel> levels;
    if (!commands::undoHistory(user, given.archive, levels)) return kExitFailed;
    std::string text;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::time_t seconds = static_cast<std::time_t>(levels[i].completed / 1000000000);
        std::tm utc{};
#ifdef _WIN32
        gmtime_s(&utc, &seconds);
#else
        gmtime_r(&seconds, &utc);
#endif
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
        text += std::to_string(i + 1) + "\t" + when + "\t" + std::to_string(levels[i].bytes) + "\t" +
                levels[i].command + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? kExitFailed : kExitOk;
}

} // namespace korvex::cli
