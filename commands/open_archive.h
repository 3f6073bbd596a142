#pragma once
// Opening an archive for a command, with the failure box and the report of a swap the open
// finished; with their texts.

#include "commands/texts.h"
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
// Whether the open of the archive did something beside it to tell the user: it finished an
// interrupted rebuild, or took back an interrupted command.
bool recoveredOnOpen(const engine::Archive& archive);
// Tells the user what the open of the archive did beside it, if anything.
void reportSwapRecovery(UserPort& user, const engine::Archive& archive, const std::string& path);

// Opens the archive, copies the process-wide write options into it (and, for writing, turns its
// journal on, engine/journal.h), and on failure tells the user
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

// The end of a command that changed the archive: its changes flushed to the device and its
// journal sealed as its undo record. On failure the archive is closed, which takes the command
// back, and the flush failure is shown; the result says Failed.
bool finishWriting(UserPort& user, engine::Archive& archive, CommandResult& result);

// Shows a box, first closing the archive unless the port answers such a box at once: no command
// keeps other commands out of an archive while it waits for the user. What was read from the
// archive is then as old as the box; the archive must be opened again, and what the command
// goes on with looked up again, before it is used.
Button askLettingGo(UserPort& user, engine::Archive& archive, const std::string& text, Icon icon,
                    Buttons buttons);

namespace texts {

// The archive path asked about, the file at fault, the reason.
inline constexpr Text kOpenFailure{
    "Не удалось открыть IMG архив\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not open the IMG archive\n%1\n\nError while working with the file\n%2\n%3"};
// An open refused a swap marker (the marker's path): follows the open-failure text.
inline constexpr Text kSwapMarkerRefused{
    "Файл\n%1\nне описывает прерванную пересборку этого архива, и по нему ничего не перемещено. "
    "Проверьте, откуда он взялся, удалите его и откройте архив снова.",
    "The file\n%1\ndoes not record an interrupted rebuild of this archive, and nothing was moved by "
    "it. Check where it came from, delete it and open the archive again."};
// An open put an interrupted rebuild of the archive (its path) in place.
inline constexpr Text kSwapFinished{
    "Прерванная пересборка архива\n%1\nзавершена: на месте архива теперь пересобранные файлы.",
    "An interrupted rebuild of the archive\n%1\nwas finished: the rebuilt files are now in its place."};
// An open refused the journal beside the archive (the journal's path): follows the open-failure
// text.
inline constexpr Text kJournalRefused{
    "Файл\n%1\nне журнал этого архива или повреждён, и по нему ничего не записано. Проверьте, "
    "откуда он взялся, и удалите его; если это журнал этого архива, прерванная команда могла "
    "оставить архив наполовину изменённым: проверьте его после этого.",
    "The file\n%1\nis not a journal of this archive, or is damaged, and nothing was written by it. "
    "Check where it came from and delete it; if it is this archive's journal, the interrupted "
    "command may have left the archive half changed: check it afterwards."};
// An open took back a command on the archive (its path) that had not finished.
inline constexpr Text kJournalRolledBack{
    "Прерванная команда над архивом\n%1\nотменена: архив снова такой, каким был до неё.",
    "An interrupted command on the archive\n%1\nwas taken back: the archive is as it was before "
    "it."};
// An open found no directory file (its path) beside a data file that does not start with VER2:
// follows the open-failure text, since such a file is either a pair without its directory or no
// IMG archive at all.
inline constexpr Text kNoDirectoryBeside{
    "Файл не начинается с VER2, поэтому читается как файл данных пары, но её файла каталога\n%1\n"
    "рядом нет: либо он пропал, либо это не IMG архив.",
    "The file does not start with VER2, so it is read as the data file of a pair, but that pair's "
    "directory file\n%1\nis not beside it: either it is gone, or this is no IMG archive."};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kOpenArchiveTexts[] = {
    &kOpenFailure, &kSwapMarkerRefused, &kSwapFinished, &kJournalRefused, &kJournalRolledBack,
    &kNoDirectoryBeside,
};

std::string swapMarkerRefused(const std::string& markerPath);
std::string swapFinished(const std::string& archivePath);
std::string journalRefused(const std::string& journalPath);
std::string journalRolledBack(const std::string& archivePath);

} // namespace texts

} // namespace korvex::commands
