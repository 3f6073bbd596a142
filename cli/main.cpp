// korvex-cli: the window's commands from a terminal and in scripts.

#include "cli/batch_commands.h"
#include "cli/exit_status.h"
#include "cli/list_command.h"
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
    app.set_version_flag("--version", "korvex-cli 1.4");
    app.footer("Exit status: 0 done; 1 some file failed and was skipped; 2 usage error; "
               "3 the archive could not be opened or the command failed; 4 cancelled.\n"
               "Run 'korvex-cli COMMAND --help' for a command's options.");
    const char* archiveHelp = "The archive (.img; a pair archive's .dir is found beside it)";

    std::string listPath;
    CLI::App* list = app.add_subcommand(
        "list", "List the archive's entries: slot, offset and size in 2048-byte blocks, and name, "
                "separated by tabs, one entry a line in directory order. Piped, names are their raw "
                "bytes; on a terminal, control bytes and bytes that are not UTF-8 are shown escaped "
                "as ls -b shows them (\\033, \\t, \\324).");
    list->add_option("ARCHIVE", listPath, archiveHelp)->required();

    std::string extractPath, extractFolder;
    std::vector<std::string> extractNames;
    TerminalAnswers extractAnswers;
    CLI::App* extract = app.add_subcommand(
        "extract", "Copy the entries named NAME out of the archive into a folder. Only a NAME's "
                   "last path component counts; the file written bears the archive's spelling.");
    extract->add_option("ARCHIVE", extractPath, archiveHelp)->required();
    extract->add_option("--to", extractFolder, "The folder to write into")
        ->required()
        ->check(CLI::ExistingDirectory);
    extract->add_option("NAME", extractNames, "Entry names (compared without regard to A-Z case)")
        ->required();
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
        {"--no-gaps", &WriteOptions::usingGaps,
         "Do not reuse free stretches; put new data at the end"},
        {"--no-shrink", &WriteOptions::shrinkFiles,
         "Keep an entry's block count when its file is smaller"},
        {"--no-zero-pad", &WriteOptions::zeroAddition,
         "Do not write zeros after the data in its last block"},
        {"--no-zero-fill", &WriteOptions::writeZeros, "Do not zero the stretch an entry leaves"},
        {"--keep-names", &WriteOptions::overwriteNames,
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

    try {
        app.parse(static_cast<int>(argPointers.size()), argPointers.data());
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

    if (list->parsed()) return listArchive(listPath, stdout);
    if (extract->parsed()) return runExtract(extractPath, extractFolder, extractNames, extractAnswers);
    if (replace->parsed())
        return runReplace(replacePath, replaceFiles, replaceOptions, replaceAnswers);
    if (rebuild->parsed()) return runRebuild(rebuildPath, rebuildAnswers);
    return kExitUsage;
}
