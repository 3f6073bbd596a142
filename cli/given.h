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
    std::string other;                 // OTHER (diff)
    bool namesOnly = false;            // --names-only
    std::string gameDir;               // GAME_DIR (apply)
    std::string modDir;                // MOD_DIR (apply)
    std::string list;                  // FILE of batch
    std::string folder;                // --to
    std::string from;                  // --from DIR
    bool recursive = false;            // --recursive
    std::vector<std::string> include;  // --include GLOB, one each time it is given
    std::string filesFrom;             // --files-from FILE
    std::string namesFrom;             // --names-from FILE
    bool nulSeparated = false;         // -0, --null
    bool all = false;                  // --all
    bool json = false;                 // --json
    bool yes = false;                  // -y, --yes
    bool overwrite = false;            // --overwrite
    bool skipExisting = false;         // --skip-existing
    bool keepGoing = false;            // --keep-going
    bool dryRun = false;               // --dry-run
    std::string duplicates;            // --duplicates (extract --all): "number"
    bool forget = false;               // undo --forget
    bool keepUndo = false;             // rebuild --keep-undo
    std::string order;                 // --order (rebuild): "name" or "like:OTHER"
    engine::WriteOptions writeOptions; // all on; --no-gaps and the others each turn one off
};

} // namespace korvex::cli
