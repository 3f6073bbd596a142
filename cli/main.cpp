// korvex-cli: the window's commands from a terminal and in scripts. The subcommands are the rows
// of cli/subcommands.cpp; this reads the command line by them and runs the one given.

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/subcommands.h"
#include "engine/archive.h"
#include "platform/fs.h"
#include "platform/terminal.h"

#include <optional>

int main(int argc, char** argv) {
    using namespace korvex::cli;
    korvex::platform::useBinaryStandardStreams();
    // One command and gone: a directory it only reads is taken from a mapping of the file.
    korvex::engine::mapDirectoriesForReading(true);
    CommandLine line;
    // UTF-8 on every system, whatever the system's own code page.
    if (const std::optional<int> ended =
            line.parse(korvex::platform::commandLineArguments(argc, argv)))
        return *ended;
    if (const Subcommand* row = line.given()) return row->run(line.arguments());
    return kExitUsage;
}
