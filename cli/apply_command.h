#pragma once
// korvex-cli apply GAME_DIR MOD_DIR: a mod laid out as folders named like the game's archives
// goes into those archives. A folder of MOD_DIR whose name ends in ".img" (any case) stands for
// the archive at the same place under GAME_DIR (MOD_DIR/models/gta3.img/ for
// GAME_DIR/models/gta3.img; A-Z case aside, as on Windows, where only the case differs); one
// directly in MOD_DIR whose archive is not there stands for the
// archive of that name anywhere under GAME_DIR, when there is exactly one. Every archive is found
// before anything is written; then the files of each folder (its folders too) go into its
// archive as one replace, in byte order of their paths, with replace's question, options,
// --dry-run and statuses. The first archive that fails stops the rest unless --keep-going, and a
// question nothing can answer stops them always; the status is the worst of them (3, 2, 4, 1).

#include "cli/given.h"

namespace korvex::cli {

int runApply(const Given& given);

} // namespace korvex::cli
