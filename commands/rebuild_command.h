#pragma once
// Rebuild: a copy without holes written beside the archive and put in its place (engine/rebuild.h
// does both); with the texts Rebuild shows.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/record.h"
#include "engine/write_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::commands {

// The order a rebuild puts the entries in, directory and data alike: as they are (slot order), by
// name (A-Z folded, then slot order), or like another archive (`like`): the entries by the slot of
// their name there, those it lacks after them in their present order. The games read neighbouring
// entries together, so the stock archive's order streams best.
struct RebuildOrder {
    enum class By { Slot, Name, Like } by = By::Slot;
    std::string like; // By::Like: the other archive's path
};

// The keys of the order's other archive in its slot order (the first of each), opened for reading
// with the open-failure box; nothing to read for the other orders. False when it cannot be opened.
bool readOrderKeys(UserPort& user, const RebuildOrder& order, const engine::WriteOptions& options,
                   std::vector<std::string>& keys);
// The slots of the records in the order: `keys` from readOrderKeys.
std::vector<std::uint32_t> orderedSlots(const engine::RecordList& records, RebuildOrder::By by,
                                        const std::vector<std::string>& keys);

// Asks, rebuilds the archive in its place and reports how long the copy took. With an order
// other than slot order, its other archive is read before the question. The undo records beside
// the archive are forgotten, and the space they take given back; with keepUndo the archive's
// files are kept instead (as hard links, before the swap) under an undo record "rebuild" that
// takes the rebuild back, and the older records stay for after it. Where they cannot be kept,
// the archive is not rebuilt and the box says why.
CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options, const RebuildOrder& order = {},
                             bool keepUndo = false);

namespace texts {

inline constexpr Text kRebuildQuestion{"Пересобрать архив\n\"%1\"?", "Rebuild the archive\n\"%1\"?"};
inline constexpr Text kRebuildFailure{
    "Не удалось создать архив\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not create the archive\n%1\n\nError while working with the file\n%2\n%3"};
// The file to be replaced, the file to take its place, the reason.
inline constexpr Text kSwapFailure{"Не удалось заменить\n\"%1\"\nфайлом\n\"%2\"\n\n%3",
                                   "Could not replace\n\"%1\"\nwith the file\n\"%2\"\n\n%3"};
// The archive replaced, the folder whose flush failed, the reason.
inline constexpr Text kSwapNotFlushed{
    "Архив\n\"%1\"\nзаменён, но не удалось записать на диск папку\n\"%2\"\n\n%3",
    "The archive\n\"%1\"\nwas replaced, but the folder\n\"%2\"\ncould not be written to the disk\n\n%3"};
// The archive asked about, where its data file and its directory file lie.
inline constexpr Text kRebuildPairApart{
    "Архив\n\"%1\"\nне пересобран: его файл данных\n\"%2\"\nи каталог\n\"%3\"\nлежат не рядом "
    "под одним именем (ссылки ведут в разные места).",
    "The archive\n\"%1\"\nwas not rebuilt: its data file\n\"%2\"\nand its directory\n\"%3\"\ndo "
    "not lie side by side under one name (links lead to different places)."};
inline constexpr Text kRebuiltReport{"Архив пересобран за %1 сек.", "The archive was rebuilt in %1 s."};
// The user stopped the copy: the archive asked about.
inline constexpr Text kRebuildStopped{
    "Пересборка остановлена: архив\n\"%1\"\nостался как был, временные файлы удалены.",
    "The rebuild was stopped: the archive\n\"%1\"\nis as it was, and its temporary files are "
    "removed."};
// Follows the failure text when one entry stopped the copy: its name and slot.
inline constexpr Text kRebuildStoppedAtEntry{
    "Пересборку остановила запись %1 (слот %2): она лежит за концом файла данных или за "
    "последним номером блока. Архив остался как был.",
    "The rebuild was stopped by the entry %1 (slot %2): it lies past the end of the data file or "
    "past the last block number. The archive is as it was."};
// The previous archive could not be kept for undo: the file at fault, the reason.
inline constexpr Text kKeepForUndoFailure{
    "Архив не пересобран: не удалось сохранить прежний архив для отмены, архив остался как был.\n\n"
    "Ошибка при работе с файлом\n%1\n%2\n\nПрежний архив сохраняется под вторым именем его "
    "файлов (жёсткой ссылкой), которого не допускают некоторые файловые системы (FAT). Чтобы "
    "пересобрать архив, пересоберите его без сохранения для отмены.",
    "The archive was not rebuilt: the previous archive could not be kept for undo, and the archive "
    "is as it was.\n\nError while working with the file\n%1\n%2\n\nThe previous archive is kept "
    "under a second name of its files (a hard link), which some file systems (FAT) do not allow. "
    "To rebuild it, rebuild without keeping it for undo."};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kRebuildTexts[] = {
    &kRebuildQuestion, &kRebuildFailure, &kSwapFailure, &kSwapNotFlushed, &kRebuildPairApart,
    &kRebuiltReport, &kRebuildStopped, &kRebuildStoppedAtEntry, &kKeepForUndoFailure,
};

// Milliseconds as seconds with three decimals and a point, whatever the locale.
std::string seconds(std::uint64_t milliseconds);
std::string rebuildQuestion(const std::string& archivePath);
std::string rebuildFailure(const std::string& tempPath, const std::string& errorPath,
                           const std::string& errorText);
std::string swapFailure(const std::string& target, const std::string& temp,
                        const std::string& errorText);
// The rebuilt files took the archive's place, but the folder's flush failed: they may not survive
// a power cut.
std::string swapNotFlushed(const std::string& target, const std::string& folder,
                           const std::string& errorText);
std::string rebuiltReport(std::uint64_t milliseconds);
std::string rebuildStopped(const std::string& archivePath);
std::string rebuildPairApart(const std::string& archivePath, const std::string& dataPath,
                             const std::string& directoryPath);

} // namespace texts

} // namespace korvex::commands
