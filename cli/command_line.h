#pragma once
// korvex-cli's command line read by the rows of cli/subcommands.cpp: the program's own and each
// line of a batch file alike.

#include "cli/given.h"
#include "cli/subcommands.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvex::cli {

// One command line: the program with a subcommand for each row, and what they were given.
class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Reads the arguments (the program's name first). Returns the exit status when the program
    // ends here: after the help, the version, or a usage error (said on standard error).
    std::optional<int> parse(const std::vector<std::string>& args);
    // The row of the subcommand given, once parsed; null when none was.
    const Subcommand* given() const;
    const Given& arguments() const { return given_; }

private:
    Given given_;
    CLI::App app_;
    std::vector<CLI::App*> commands_;
};

} // namespace korvex::cli
