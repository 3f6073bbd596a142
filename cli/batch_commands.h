#pragma once
// The handlers of korvex-cli's extract (named entries, or --all), replace, rebuild, delete,
// rename, undo and history: the window's commands over the terminal user port, and over a file list port made of
// the command line's paths where the command reads the file list.

#include "cli/given.h"

namespace korvex::cli {

// Each returns the exit status.
int runExtract(const Given& given);
int runReplace(const Given& given);
int runRebuild(const Given& given);
int runDelete(const Given& given);
int runRename(const Given& given);
int runUndo(const Given& given);
int runHistory(const Given& given);

} // namespace korvex::cli
