// korvex-cli: the window's commands from a terminal and in scripts.

#include "cli/batch_commands.h"
#include "cli/exit_status.h"
#include "cli/list_command.h"
#include "cli/report_commands.h"
#include "platform/fs.h"
#include "platform/terminal.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void addAnswerFlags(CLI::App* command, korvex::cli::TerminalAnswers& answers, bool keepGoing) {
    command->add_flag("-y,--yes", answers.yes,
                      "Answer every question Yes (needed when there is no terminal to ask on)");
    if (keepGoing)
        command->add_flag("--keep-going", answers.keepGoing,
                          "Skip a file that fails and go on (otherwise the command stops there)");
}

// A folder that exists, with CLI::ExistingDirectory's words and name ("DIR", which the bash
// completion reads from the help). That one asks the C library, which on Windows reads the path
// through the ANSI code page, so that a folder named in other letters never existed; this one
// asks the platform layer (UTF-16 there).
CLI::Validator existingFolder() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            korvex::platform::FileAttributes attributes;
            if (!korvex::platform::fileAttributes(path, attributes))
                return "Directory does not exist: " + path;
            if (!attributes.isFolder) return "Directory is actually a file: " + path;
            return {};
        },
        "DIR");
}

} // namespace

int main(int argc, char** argv) {
    using namespace korvex::cli;
    korvex::platform::useBinaryStandardStreams();
    // UTF-8 on every system, whatever the system's own code page.
    const std::vector<std::string> args = korvex::platform::commandLineArguments(argc, argv);
    std::vector<const char*> argPointers;
    for (const std::string& a : args) argPointers.push_back(a.c_str());

    CLI::App app{"Korvex: add, replace, extract and compact the IMG archives of GTA III, Vice City "
                 "and San Andreas.",
                 "korvex-cli"};
    app.require_subcommand(1);
    // On Windows CLI11 takes "/x" for an option, as some Windows programs do; here it is a path
    // (a rooted one there). Set before the commands are added: they take it from here.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "korvex-cli 1.4");
    app.footer("Exit status: 0 done; 1 some file failed and was skipped, a NAME is not in the "
               "archive, or check found something; 2 usage error; 3 the archive could not be "
               "opened or the command failed; 4 cancelled.\n"
               "Run 'korvex-cli COMMAND --help' for a command's options.");
    const char* archiveHelp = "The archive (.img; a pair archive's .dir is found beside it)";

    const char* jsonHelp = "One JSON document instead of text; each name as \"name\" (text when "
                           "its bytes are UTF-8, else null) and \"nameHex\" (its bytes in hex)";
    std::string listPath;
    bool listJson = false;
    CLI::App* list = app.add_subcommand(
        "list", "List the archive's entries: slot, offset and size in 2048-byte blocks, and name, "
                "separated by tabs, one entry a line in directory order. Piped, names are their raw "
                "bytes; on a terminal, control bytes and bytes that are not UTF-8 are shown escaped "
                "as ls -b shows them (\\033, \\t, \\324).");
    list->add_option("ARCHIVE", listPath, archiveHelp)->required();
    list->add_flag("--json", listJson, jsonHelp);

    std::string extractPath, extractFolder;
    std::vector<std::string> extractNames;
    bool extractEverything = false;
    TerminalAnswers extractAnswers;
    CLI::App* extract = app.add_subcommand(
        "extract", "Copy the entries named NAME (or --all of them) out of the archive into a "
                   "folder. Only a NAME's last path component counts; the file written bears the "
                   "archive's spelling.");
    extract->add_option("ARCHIVE", extractPath, archiveHelp)->required();
    extract->add_option("--to", extractFolder, "The folder to write into")
        ->required()
        ->check(existingFolder());
    CLI::Option* namesOption =
        extract->add_option("NAME", extractNames, "Entry names (compared without regard to A-Z case)");
    extract
        ->add_flag("--all", extractEverything,
                   "Every entry, in directory order; of entries sharing a name only the one a "
                   "lookup finds is written, the others are listed as not extracted")
        ->excludes(namesOption);
    addAnswerFlags(extract, extractAnswers, true);

    std::string replacePath;
    std::vector<std::string> replaceFiles;
    TerminalAnswers replaceAnswers;
    korvex::engine::WriteOptions replaceOptions; // each flag turns one option off
    CLI::App* replace = app.add_subcommand(
        "replace", "Write each FILE into the archive under its file name, replacing the entry of "
                   "that name or adding a new one.");
    replace->add_option("ARCHIVE", replacePath, archiveHelp)->required();
    replace->add_option("FILE", replaceFiles, "Files to write")->required();
    using korvex::engine::WriteOptions;
    const struct {
        const char* flag;
        bool WriteOptions::*option;
        const char* help;
    } optionFlags[] = {
        {"--no-gaps", &WriteOptions::reuseGaps,
         "Do not reuse free stretches; put new data at the end"},
        {"--no-shrink", &WriteOptions::shrink,
         "Keep an entry's block count when its file is smaller"},
        {"--no-zero-pad", &WriteOptions::zeroPad,
         "Do not write zeros after the data in its last block"},
        {"--no-zero-fill", &WriteOptions::zeroFill, "Do not zero the stretch an entry leaves"},
        {"--keep-names", &WriteOptions::rewriteNames,
         "Keep the archive's spelling of a replaced entry's name"},
    };
    for (const auto& f : optionFlags)
        replace->add_flag_callback(
            f.flag, [&replaceOptions, option = f.option] { replaceOptions.*option = false; },
            f.help);
    addAnswerFlags(replace, replaceAnswers, true);

    std::string rebuildPath;
    TerminalAnswers rebuildAnswers;
    CLI::App* rebuild = app.add_subcommand(
        "rebuild", "Rewrite the archive without holes, through temporary files beside it "
                   "(NAME.temp.img, and NAME.temp.dir for a pair archive).");
    rebuild->add_option("ARCHIVE", rebuildPath, archiveHelp)->required();
    addAnswerFlags(rebuild, rebuildAnswers, false);

    std::string deletePath;
    std::vector<std::string> deleteNames;
    TerminalAnswers deleteAnswers;
    CLI::App* remove = app.add_subcommand(
        "delete", "Remove the entries named NAME from the archive, every entry of that name where "
                  "several share it, after one question. The others keep their order.");
    remove->add_option("ARCHIVE", deletePath, archiveHelp)->required();
    remove->add_option("NAME", deleteNames, "Entry names (compared without regard to A-Z case)")
        ->required();
    addAnswerFlags(remove, deleteAnswers, false);

    std::string renamePath, renameOld, renameNew;
    CLI::App* rename = app.add_subcommand(
        "rename", "Give the entry named OLD the name NEW: at most 24 bytes, a plain file name, and "
                  "no other entry's name (a change of letter case is allowed).");
    rename->add_option("ARCHIVE", renamePath, archiveHelp)->required();
    rename->add_option("OLD", renameOld, "The entry's name now")->required();
    rename->add_option("NEW", renameNew, "Its new name")->required();

    std::string checkPath;
    bool checkJson = false;
    CLI::App* check = app.add_subcommand(
        "check", "Report what is wrong with the archive, one finding a line, and where its bytes "
                 "go. Changes nothing. Exit status 0 when nothing was found, 1 when something was.");
    check->add_option("ARCHIVE", checkPath, archiveHelp)->required();
    check->add_flag("--json", checkJson, jsonHelp);

    std::string infoPath;
    bool infoJson = false;
    CLI::App* info = app.add_subcommand(
        "info", "Show the archive's layout, its files, its entry count and where its bytes go.");
    info->add_option("ARCHIVE", infoPath, archiveHelp)->required();
    info->add_flag("--json", infoJson, jsonHelp);

    try {
        app.parse(static_cast<int>(argPointers.size()), argPointers.data());
        if (extract->parsed() && !extractEverything && extractNames.empty())
            throw CLI::RequiredError("NAME or --all");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (list->parsed()) return listJson ? listArchiveJson(listPath, stdout) : listArchive(listPath, stdout);
    if (extract->parsed())
        return extractEverything ? runExtractAll(extractPath, extractFolder, extractAnswers)
                                 : runExtract(extractPath, extractFolder, extractNames, extractAnswers);
    if (remove->parsed()) return runDelete(deletePath, deleteNames, deleteAnswers);
    if (rename->parsed()) return runRename(renamePath, renameOld, renameNew);
    if (check->parsed()) return checkArchive(checkPath, checkJson, stdout);
    if (info->parsed()) return infoArchive(infoPath, infoJson, stdout);
    if (replace->parsed())
        return runReplace(replacePath, replaceFiles, replaceOptions, replaceAnswers);
    if (rebuild->parsed()) return runRebuild(rebuildPath, rebuildAnswers);
    return kExitUsage;
}
