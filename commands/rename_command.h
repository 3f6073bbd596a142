#pragma once
// Rename: one entry, found by name or by slot, gets a new name; with the texts Rename shows.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/write_options.h"

#include <cstdint>
#include <string>

namespace korvex::commands {

// The entry lookups find for oldName gets newName. A refused name (too long, no plain file name,
// another entry's) is an error box; a failed write the Cancel / Try Again / Continue prompt. An
// oldName no entry bears lands in `notFound`.
CommandResult renameNamed(UserPort& user, const ArchivePath& archivePath, const std::string& oldName,
                          const std::string& newName, const engine::WriteOptions& options);
// The same for the entry in the slot (a list of the archive's contents), which must still bear
// expectedName: one of several entries of a key is renamed, not the one lookups find.
CommandResult renameSlot(UserPort& user, const ArchivePath& archivePath, std::uint32_t slot,
                         const std::string& expectedName, const std::string& newFileName,
                         const engine::WriteOptions& options);

namespace texts {

// Rename: the old name, the new one, then the file at fault and the reason.
inline constexpr Text kRenameFailure{
    "Не удалось переименовать\n%1\nв\n%2\n\nОшибка при работе с файлом\n%3\n%4",
    "Could not rename\n%1\nto\n%2\n\nError while working with the file\n%3\n%4"};
inline constexpr Text kNamesHold24{"Имя записи в архиве - не длиннее 24 байт.",
                                   "A name in the archive holds at most 24 bytes."};
inline constexpr Text kRenamedReport{"Переименовано\n%1\nв\n%2", "Renamed\n%1\nto\n%2"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kRenameTexts[] = {
    &kRenameFailure, &kNamesHold24, &kRenamedReport,
};

std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong);
std::string renamedReport(const std::string& oldName, const std::string& newName);

} // namespace texts

} // namespace korvex::commands
