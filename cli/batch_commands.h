#pragma once
// korvex-cli's extract, replace, rebuild, extract --all, delete and rename: the window's commands
// over the terminal user port and a file list port made of the command line's paths.

#include "cli/terminal_port.h"
#include "engine/archive.h"

#include <string>
#include <vector>

namespace korvex::cli {

// Each returns the exit status.
int runExtract(const std::string& archivePath, const std::string& folder,
               const std::vector<std::string>& names, const TerminalAnswers& answers);
int runReplace(const std::string& archivePath, const std::vector<std::string>& files,
               const engine::WriteOptions& options, const TerminalAnswers& answers);
int runRebuild(const std::string& archivePath, const TerminalAnswers& answers);
int runExtractAll(const std::string& archivePath, const std::string& folder,
                  const TerminalAnswers& answers);
int runDelete(const std::string& archivePath, const std::vector<std::string>& names,
              const TerminalAnswers& answers);
int runRename(const std::string& archivePath, const std::string& oldName, const std::string& newName);

} // namespace korvex::cli
