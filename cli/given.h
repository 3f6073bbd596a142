#pragma once
// What korvex-cli's command line gave, as the handlers of its subcommands read it.

#include "engine/write_options.h"

#include <string>
#include <vector>

namespace korvex::cli {

// A subcommand reads the members that its row's arguments (cli/subcommands.cpp) fill.
struct Given {
    std::string archive;               // ARCHIVE
    std::vector<std::string> names;    // NAME... or FILE...
    std::string name;                  // NAME of show and textures
    std::string oldName;               // OLD
    std::string newName;               // NEW
    std::string folder;                // --to
    bool all = false;                  // --all
    bool json = false;                 // --json
    bool yes = false;                  // -y, --yes
    bool keepGoing = false;            // --keep-going
    bool forget = false;               // undo --forget
    engine::WriteOptions writeOptions; // all on; --no-gaps and the others each turn one off
};

} // namespace korvex::cli
