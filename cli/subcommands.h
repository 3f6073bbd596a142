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
    // What the help calls the option's value ("FILE", "GLOB"); none: CLI11's word for its type.
    const char* valueName = nullptr;
    // A label shared by arguments of the row of which at least one must be given.
    const char* oneOf = nullptr;
    // Arguments of the row that cannot be given with this one.
    std::vector<const char*> excludes = {};
    // An argument of the row without which this one means nothing.
    const char* needs = nullptr;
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
// The package's version (the project's, from CMake).
inline constexpr const char* kVersion = "korvex-cli " KORVEX_VERSION;
inline constexpr const char* kHelpFooter =
    "Exit status: 0 done; 1 done, but a NAME is not in the archive, a file failed and was skipped "
    "(--keep-going), or check found something; 2 usage error, or a question that nothing could "
    "answer; 3 the archive could not be opened or the command failed; 4 the user answered No or "
    "Cancel.\n"
    "Questions are answered by a key on the terminal, or by a line of standard input (y, n or c) "
    "when that is a pipe or a file. Names that begin with \"-\" follow \"--\".\n"
    "Run 'korvex-cli COMMAND --help' for a command's options.";

} // namespace korvex::cli
