#pragma once
// The handlers of korvex-cli's extract (named entries, or --all), replace, rebuild, delete,
// rename, undo and history: the window's commands over the terminal user port, and over a file list port made of
// the command line's paths where the command reads the file list.

#include "cli/given.h"
#include "commands/command.h"

#include <string>
#include <vector>

namespace korvex::cli {

// Each returns the exit status.
int runExtract(const Given& given);
int runReplace(const Given& given);
int runRebuild(const Given& given);
int runDelete(const Given& given);
int runRename(const Given& given);
int runUndo(const Given& given);
int runHistory(const Given& given);

class TerminalUserPort;
// A record holds 24 bytes of name, and a longer name is looked up by its first 24: said before the
// command runs, so that the entry found is not taken for the one meant.
void noteLongLookups(TerminalUserPort& user, const std::vector<std::string>& names);
// The exit status, once the names no entry bears are said: the window says nothing of a name
// the archive lacks (or of an entry another program removed while a question was open); a script
// needs to hear of it.
int finished(TerminalUserPort& user, const commands::CommandResult& result);

} // namespace korvex::cli
