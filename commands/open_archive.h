#pragma once

#include "commands/user_port.h"
#include "engine/img_file.h"

#include <string>

namespace korvex::app {

struct CommandResult;

// The open-failure text shown when an archive cannot be opened.
std::string openFailureText(const std::string& path, const std::string& errorPath,
                            const std::string& errorText);
// The same for the archive whose open failed, with what to do when it refused a swap marker.
std::string openFailureText(const engine::ImgFile& archive, const std::string& path,
                            const std::string& errorPath, const std::string& errorText);
// Tells the user what the open of the archive did beside it (it finished an interrupted rebuild),
// if anything.
void reportSwapRecovery(UserPort& user, const engine::ImgFile& archive, const std::string& path);

// Opens the archive, copies the process-wide write options into it, and on failure tells the user
// with an error box (after an interrupted rebuild it finished, it says so). The calling command ends when it returns false.
bool openArchive(UserPort& user, engine::ImgFile& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options);
// The same for a command, whose result says Failed when the archive did not open.
bool openArchive(UserPort& user, engine::ImgFile& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, CommandResult& result);
// The same with the lock named (see ImgFile::open).
bool openArchive(UserPort& user, engine::ImgFile& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, platform::BinaryFile::Lock lock);

} // namespace korvex::app
