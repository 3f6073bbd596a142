#include "cli/batch_commands.h"

#include "commands/commands.h"
#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "platform/path.h"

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

int runExtract(const std::string& archivePath, const std::string& folder,
               const std::vector<std::string>& names, const TerminalAnswers& answers) {
    TerminalAnswers a = answers;
    a.folder = folder;
    TerminalUserPort user(a);
    CommandLineFileListPort list(names);
    std::vector<std::string> lookedUp; // each NAME is looked up by its last component
    for (const std::string& name : names) lookedUp.emplace_back(platform::fileNamePart(name));
    noteLongLookups(user, lookedUp);
    std::string extractionFolder = folder;
    const commands::CommandResult result = commands::extractFiles(
        user, list, [&] { return archivePath; }, extractionFolder, engine::WriteOptions{});
    // The window says nothing about a name the archive lacks; a script needs to hear of it.
    for (const std::string& name : result.notFound)
        user.note(texts::note(texts::kNotInArchive, {user.shown(name)}));
    return exitStatus(result, user);
}

int runReplace(const std::string& archivePath, const std::vector<std::string>& files,
               const engine::WriteOptions& options, const TerminalAnswers& answers) {
    TerminalUserPort user(answers);
    // A file name over 24 bytes is stored cut: replaceFiles says so in its question, before
    // anything is written.
    CommandLineFileListPort list(files);
    const commands::CommandResult result = commands::replaceFiles(
        user, list, [&] { return archivePath; }, options);
    return exitStatus(result, user);
}

int runRebuild(const std::string& archivePath, const TerminalAnswers& answers) {
    TerminalUserPort user(answers);
    const commands::CommandResult result = commands::rebuildArchive(
        user, [&] { return archivePath; }, engine::WriteOptions{});
    return exitStatus(result, user);
}

int runExtractAll(const std::string& archivePath, const std::string& folder,
                  const TerminalAnswers& answers) {
    TerminalAnswers a = answers;
    a.folder = folder;
    TerminalUserPort user(a);
    std::string extractionFolder = folder;
    const commands::CommandResult result = commands::extractAll(
        user, [&] { return archivePath; }, extractionFolder, engine::WriteOptions{});
    // An entry another program removed while a question was open.
    for (const std::string& name : result.notFound)
        user.note(texts::note(texts::kNotInArchive, {user.shown(name)}));
    return exitStatus(result, user);
}

int runDelete(const std::string& archivePath, const std::vector<std::string>& names,
              const TerminalAnswers& answers) {
    TerminalUserPort user(answers);
    noteLongLookups(user, names);
    const commands::CommandResult result =
        commands::deleteNamed(user, [&] { return archivePath; }, names, engine::WriteOptions{});
    for (const std::string& name : result.notFound)
        user.note(texts::note(texts::kNotInArchive, {user.shown(name)}));
    return exitStatus(result, user);
}

int runRename(const std::string& archivePath, const std::string& oldName, const std::string& newName) {
    TerminalUserPort user;
    noteLongLookups(user, {oldName});
    const commands::CommandResult result = commands::renameNamed(
        user, [&] { return archivePath; }, oldName, newName, engine::WriteOptions{});
    for (const std::string& name : result.notFound)
        user.note(texts::note(texts::kNotInArchive, {user.shown(name)}));
    return exitStatus(result, user);
}

} // namespace korvex::cli
