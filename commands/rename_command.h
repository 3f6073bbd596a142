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
// The same for an entry chosen in a list of the archive's contents, by its slot, which must still
// hold the record shown: one of several entries of a key is renamed, not the one lookups find.
// When the slot holds another record, nothing is renamed and the user is told to look again.
CommandResult renameSlot(UserPort& user, const ArchivePath& archivePath, const ShownEntry& shown,
                         const std::string& newFileName, const engine::WriteOptions& options);

namespace texts {

// Rename: the old name, the new one, then the file at fault and the reason.
inline constexpr Text kRenameFailure{
    "Не удалось переименовать\n%1\nв\n%2\n\nОшибка при работе с файлом\n%3\n%4",
    "Could not rename\n%1\nto\n%2\n\nError while working with the file\n%3\n%4"};
// What a rename onto another entry's name says after its code, in place of the system's sentence
// about files.
inline constexpr Text kNameTaken{"В архиве уже есть другая запись с этим именем.",
                                 "The archive holds another entry of that name already."};
inline constexpr Text kNamesHold24{"Имя записи в архиве - не длиннее 24 байт.",
                                   "A name in the archive holds at most 24 bytes."};
// Rename: the archive, whose entry chosen in a list of its contents changed after it was shown.
inline constexpr Text kRenameChangedSinceShown{
    "Архив\n\"%1\"\nизменился после того, как было показано его содержимое: выбранная запись уже "
    "не та.\nНичего не переименовано; посмотрите содержимое снова и выберите запись заново.",
    "The archive\n\"%1\"\nchanged after its contents were shown: the entry selected is no "
    "longer the same.\nNothing was renamed; look at the contents again and choose the entry anew."};
inline constexpr Text kRenamedReport{"Переименовано\n%1\nв\n%2", "Renamed\n%1\nto\n%2"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kRenameTexts[] = {
    &kRenameFailure, &kNamesHold24, &kRenameChangedSinceShown, &kRenamedReport,
};

std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong);
std::string renameChangedSinceShown(const std::string& archivePath);
std::string renamedReport(const std::string& oldName, const std::string& newName);

} // namespace texts

} // namespace korvex::commands
