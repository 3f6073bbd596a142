#include "cli/batch_commands.h"

#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "cli/terminal_port.h"
#include "commands/commands.h"
#include "platform/path.h"

#include <cstdio>
#include <ctime>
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
        for (const std::string& p : paths) {
            live_.push_back(rows_.size());
            rows_.push_back({std::string(platform::folderPart(p)), std::string(platform::fileNamePart(p))});
        }
    }
    int rowCount() const override { return static_cast<int>(live_.size() - removed_); }
    RowId rowAt(int index) const override {
        gather();
        return live_.at(static_cast<std::size_t>(index));
    }
    std::string fileName(RowId row) const override { return rows_.at(row).name; }
    std::string folder(RowId row) const override { return rows_.at(row).folder; }
    void removeRow(RowId row) override {
        Row& r = rows_.at(row);
        if (r.gone) return;
        r.gone = true;
        ++removed_;
    }

private:
    struct Row {
        std::string folder;
        std::string name;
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
};

TerminalAnswers answersOf(const Given& given) {
    return {.yes = given.yes, .keepGoing = given.keepGoing, .folder = given.folder};
}

int exitStatus(const commands::CommandResult& result, const TerminalUserPort& user) {
    if (user.questionUnanswered()) return kExitUsage;
    switch (result.outcome) {
    case commands::Outcome::Done: return result.notFound.empty() ? kExitOk : kExitSomeSkipped;
    case commands::Outcome::SomeSkipped: return kExitSomeSkipped;
    case commands::Outcome::Failed: return kExitFailed;
    case commands::Outcome::Cancelled:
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

void noteLongLookups(TerminalUserPort& user, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string entryName = platform::entryNameForFile(name);
        if (entryName.size() <= engine::kNameSize) continue;
        const std::string_view first24 = std::string_view(entryName).substr(0, engine::kNameSize);
        user.note(commands::texts::longNameLookup(user.shown(name),
                                             user.shown(platform::fileNameForEntry(first24))));
    }
}

int runExtract(const Given& given) {
    TerminalUserPort user(answersOf(given));
    const commands::ArchivePath archive = [&] { return given.archive; };
    std::string extractionFolder = given.folder;
    if (given.all)
        return finished(
            user, commands::extractAll(user, archive, extractionFolder, engine::WriteOptions{}));
    CommandLineFileListPort list(given.names);
    std::vector<std::string> lookedUp; // each NAME is looked up by its last component
    for (const std::string& name : given.names)
        lookedUp.emplace_back(platform::fileNamePart(name));
    noteLongLookups(user, lookedUp);
    return finished(user, commands::extractFiles(user, list, archive, extractionFolder,
                                                 engine::WriteOptions{}));
}

int runReplace(const Given& given) {
    TerminalUserPort user(answersOf(given));
    // A file name over 24 bytes is stored cut: replaceFiles says so in its question, before
    // anything is written.
    CommandLineFileListPort list(given.names);
    return finished(user, commands::replaceFiles(
                              user, list, [&] { return given.archive; }, given.writeOptions));
}

int runRebuild(const Given& given) {
    TerminalUserPort user(answersOf(given));
    return finished(user, commands::rebuildArchive(
                              user, [&] { return given.archive; }, engine::WriteOptions{}));
}

int runDelete(const Given& given) {
    TerminalUserPort user(answersOf(given));
    noteLongLookups(user, given.names);
    return finished(user,
                    commands::deleteNamed(
                        user, [&] { return given.archive; }, given.names, engine::WriteOptions{}));
}

int runRename(const Given& given) {
    TerminalUserPort user(answersOf(given));
    noteLongLookups(user, {given.oldName});
    return finished(user, commands::renameNamed(
                              user, [&] { return given.archive; }, given.oldName, given.newName,
                              engine::WriteOptions{}));
}

int runUndo(const Given& given) {
    TerminalUserPort user(answersOf(given));
    const commands::UndoResult result =
        commands::undoLast(user, [&] { return given.archive; }, given.forget);
    commands::CommandResult shown;
    shown.outcome = result.outcome;
    return exitStatus(shown, user);
}

// One line a level, newest first: its number (1 is what undo takes back next), when its command
// finished (UTC), the bytes its record takes, and what it did.
int runHistory(const Given& given) {
    TerminalUserPort user(answersOf(given));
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
