// korvex-cli: the window's commands from a terminal and in scripts.

#include "cli/exit_status.h"
#include "cli/list_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace korvex::cli;

    CLI::App app{"Korvex: add, replace, extract and compact the IMG archives of GTA III, Vice City "
                 "and San Andreas.",
                 "korvex-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "korvex-cli 1.4");
    app.footer("Exit status: 0 done; 1 some file failed and was skipped; 2 usage error; "
               "3 the archive could not be opened or the command failed; 4 cancelled.\n"
               "Run 'korvex-cli COMMAND --help' for a command's options.");

    std::string listPath;
    CLI::App* list = app.add_subcommand(
        "list", "List the archive's entries: slot, offset and size in 2048-byte blocks, and name, "
                "separated by tabs, one entry a line in directory order.");
    list->add_option("ARCHIVE", listPath, "The archive (.img; a pair archive's .dir is found beside it)")
        ->required();

    try {
        app.parse(argc, argv);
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
    return kExitUsage;
}
