#pragma once
// korvex-cli's subcommands as one table: a row each, with its name, its help, its arguments and
// options, and the handler that runs it. `korvex-cli --help` and each subcommand's help are made
// from the table; the man page's check and the bash completion read that help, so a row added
// here is a subcommand everywhere.

#include "cli/given.h"
#include "engine/write_options.h"

#include <string>
#include <variant>
#include <vector>

namespace korvex::cli {

// A flag that turns one write option off.
struct TurnsOff {
    bool engine::WriteOptions::*option;
};

// Where an argument's value goes: one value, every value from there on, a flag, or a write option
// that the flag turns off.
using Value = std::string Given::*;
using Values = std::vector<std::string> Given::*;
using Flag = bool Given::*;
using Into = std::variant<Value, Values, Flag, TurnsOff>;

// One argument or option of a subcommand, in the words its help shows.
struct Argument {
    // "ARCHIVE", "NAME": a positional, in the row's order; "--to", "-y,--yes": an option.
    const char* name;
    const char* help;
    Into into;
    bool required = false;
    bool existingFolder = false; // the value is a folder that exists (its help says "DIR")
    // The name of another argument of the row: one of the two must be given, and not both.
    const char* orElse = nullptr;
};

struct Subcommand {
    const char* name;
    const char* help;
    std::vector<Argument> arguments; // positionals and options each in the order the help shows
    int (*run)(const Given& given);  // returns the exit status
};

// The rows, in the order `korvex-cli --help` lists them.
const std::vector<Subcommand>& subcommands();

// What `korvex-cli --help` says around the subcommands.
inline constexpr const char* kProgramHelp =
    "Korvex: add, replace, extract and compact the IMG archives of GTA III, Vice City and San "
    "Andreas.";
inline constexpr const char* kVersion = "korvex-cli 1.4";
inline constexpr const char* kHelpFooter =
    "Exit status: 0 done; 1 some file failed and was skipped, a NAME is not in the archive, or "
    "check found something; 2 usage error; 3 the archive could not be opened or the command "
    "failed; 4 cancelled.\n"
    "Run 'korvex-cli COMMAND --help' for a command's options.";

} // namespace korvex::cli
