#pragma once
// Undo: taking back the last command on an archive from its undo record (engine/journal.h), and
// the list of those records; with the texts they show.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/journal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::commands {

// What an undo record's command was, as undo and history name it ("delete 3 entries").
std::string describedCommand(const engine::CommandDescription& description);

// Takes back the newest command on the archive that left an undo record, after a question that
// names it ("Undo: delete 3 entries ..."). Refused with an error box when there is none, or when
// the archive was changed since by something that kept no journal. With `forget`, removes every
// undo record instead, without a question. undone: 1 when a command was taken back; what: the
// command asked about, as the question named it (empty when there was none).
struct UndoResult {
    Outcome outcome = Outcome::Done;
    int undone = 0;
    std::size_t forgotten = 0;
    std::string what;
};
UndoResult undoLast(UserPort& user, const ArchivePath& archivePath, bool forget);

// The undo records beside the archive, newest first: what each takes back, when its command
// finished, and the bytes its record takes. False (after an error box) when the archive did not
// open.
// A rebuild's level says the bytes it freed after its name, and its bytes count the archive's
// files it keeps.
struct UndoLevel {
    std::string command;
    platform::FileTime completed = 0;
    std::uint64_t bytes = 0;
};
bool undoHistory(UserPort& user, const std::string& archivePath, std::vector<UndoLevel>& out);

namespace texts {

// What a command was: the count, or the one entry's name.
inline constexpr Text kUndoReplaceMany{"замена файлов: %1", "replace %1 files"};
inline constexpr Text kUndoReplaceOne{"замена %1", "replace %1"};
inline constexpr Text kUndoDeleteMany{"удаление записей: %1", "delete %1 entries"};
inline constexpr Text kUndoDeleteOne{"удаление %1", "delete %1"};
inline constexpr Text kUndoRename{"переименование %1 в %2", "rename %1 to %2"};
inline constexpr Text kUndoRebuild{"пересборка", "rebuild"};
// The same in the history, with the bytes it freed.
inline constexpr Text kUndoRebuildFreed{"пересборка, освобождено байт: %1", "rebuild, %1 bytes freed"};
inline constexpr Text kUndoOther{"запись в архив", "a write into the archive"};
// The command taken back, then the archive.
inline constexpr Text kUndoQuestion{"Отменить: %1\nв архиве\n%2?", "Undo: %1\nin the archive\n%2?"};
inline constexpr Text kUndone{"Отменено: %1", "Undone: %1"};
inline constexpr Text kNothingToUndo{"Нечего отменять: у архива\n%1\nнет записей для отмены.",
                                     "Nothing to undo: the archive\n%1\nhas no undo records."};
inline constexpr Text kUndoChanged{
    "Нельзя отменить: %1\nАрхив\n%2\nс тех пор изменён тем, что не ведёт журнала (другой "
    "программой).",
    "Cannot undo: %1\nThe archive\n%2\nwas changed since by something that kept no journal (another "
    "program)."};
inline constexpr Text kUndoFailure{"Не удалось отменить: %1\n\nОшибка при работе с файлом\n%2\n%3",
                                   "Could not undo: %1\n\nError while working with the file\n%2\n%3"};
inline constexpr Text kUndoForgotten{"Забыто записей для отмены: %1", "Undo records forgotten: %1"};
// The windows' Undo command: what it takes back, as the question begins; without one, alone.
inline constexpr Text kUndoAction{"Отменить: %1", "Undo: %1"};
inline constexpr Text kUndoNothing{"Отменить", "Undo"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kUndoTexts[] = {
    &kUndoReplaceMany, &kUndoReplaceOne, &kUndoDeleteMany, &kUndoDeleteOne, &kUndoRename,
    &kUndoRebuild,     &kUndoRebuildFreed, &kUndoOther,       &kUndoQuestion,   &kUndone,         &kNothingToUndo, &kUndoChanged,
    &kUndoFailure,     &kUndoForgotten,  &kUndoAction,    &kUndoNothing,
};

} // namespace texts

} // namespace korvex::commands
