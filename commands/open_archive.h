#pragma once

#include "commands/user_port.h"
#include "engine/archive.h"

#include <string>

namespace korvex::commands {

struct CommandResult;

// The open-failure text shown when an archive cannot be opened.
std::string openFailureText(const std::string& path, const std::string& errorPath,
                            const std::string& errorText);
// The same for the archive whose open failed, with what to do when it refused a swap marker.
std::string openFailureText(const engine::Archive& archive, const std::string& path,
                            const std::string& errorPath, const std::string& errorText);
// Tells the user what the open of the archive did beside it (it finished an interrupted rebuild),
// if anything.
void reportSwapRecovery(UserPort& user, const engine::Archive& archive, const std::string& path);

// Opens the archive, copies the process-wide write options into it, and on failure tells the user
// with an error box, once nothing of the archive is open any more (after an interrupted rebuild it
// finished, it says so). The calling command ends when it returns false.
bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options);
// The same for a command, whose result says Failed when the archive did not open.
bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, CommandResult& result);
// The same with the lock named (see Archive::open).
bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, platform::BinaryFile::Lock lock);
// The same for a command, whose result says Failed when the archive did not open.
bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, platform::BinaryFile::Lock lock,
                 CommandResult& result);

// Shows a box, first closing the archive unless the port answers such a box at once: no command
// keeps other commands out of an archive while it waits for the user. What was read from the
// archive is then as old as the box; the archive must be opened again, and what the command
// goes on with looked up again, before it is used.
Button askLettingGo(UserPort& user, engine::Archive& archive, const std::string& text, Icon icon,
                    Buttons buttons);

} // namespace korvex::commands
