#pragma once
// The commands, written once for the window and for korvex-cli: extract (named entries, or all),
// delete and rename (by name, or by slot), the inspection behind check and info, replace and
// rebuild. They talk to the user only through the user port and to the file list only through the
// file list port; each opens its own archive and closes it on every way out.

#include "commands/text.h"
#include "commands/user_port.h"
#include "engine/archive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::commands {

// How a command ended, for callers that report it further (korvex-cli's exit status).
enum class Outcome {
    Done,        // everything asked for was done
    SomeSkipped, // some file failed and the user went on without it
    Failed,      // the archive could not be opened, or the command itself failed
    Cancelled,   // the user stopped the command part-way
    Declined,    // the user said no before anything was done
};

// An entry extract --all did not write: another entry bears its key, and lookups find that one.
struct ShadowedEntry {
    std::uint32_t slot;
    std::string name;
    std::uint32_t foundSlot;
};

struct CommandResult {
    Outcome outcome = Outcome::Done;
    int extracted = 0;
    int replaced = 0;
    int added = 0;
    int skipped = 0;                   // files given up with Continue
    int deleted = 0;
    int renamed = 0;
    std::vector<std::string> notFound; // listed names that no entry bears
    std::vector<ShadowedEntry> shadowed; // extractAll: entries of a key another entry holds
};

// The archive path as the path field holds it at the moment the command reads it.
using ArchivePath = std::function<std::string()>;

// Extract: asks for a folder (starting at extractionFolder, which takes the folder picked at
// once), then copies the entries named by the list's "File Name" captions into it.
CommandResult extractFiles(UserPort& user, const FileListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options);

// Extract everything: every entry in slot order into the folder picked, as extractFiles writes
// one. Of the entries that share a key only the one lookups find is written; the others are
// named in the final report (and in `shadowed`).
CommandResult extractAll(UserPort& user, const ArchivePath& archivePath,
                         std::string& extractionFolder, const engine::WriteOptions& options);

// Delete: every entry bearing the key of one of the names (all of them where several share it),
// after one question. Names no entry bears land in `notFound`; when none is found nothing is
// asked or written.
CommandResult deleteNamed(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::string>& names, const engine::WriteOptions& options);
// The same for entries chosen by slot (a list of the archive's contents).
CommandResult deleteSlots(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::uint32_t>& slots, const engine::WriteOptions& options);

// Rename: the entry lookups find for oldName gets newName. A refused name (too long, no plain
// file name, another entry's) is an error box; a failed write the Cancel / Try Again / Continue
// prompt. An oldName no entry bears lands in `notFound`.
CommandResult renameNamed(UserPort& user, const ArchivePath& archivePath, const std::string& oldName,
                          const std::string& newName, const engine::WriteOptions& options);
// The same for the entry in the slot (a list of the archive's contents), which must still bear
// expectedName: one of several entries of a key is renamed, not the one lookups find.
CommandResult renameSlot(UserPort& user, const ArchivePath& archivePath, std::uint32_t slot,
                         const std::string& expectedName, const std::string& newFileName,
                         const engine::WriteOptions& options);

// What check and info show: the archive's files and layout, its records, and the check.
struct ArchiveReport {
    std::string dataPath;
    std::string directoryPath; // empty for the single-file layout
    bool singleFile = false;
    engine::RecordList records;
    engine::CheckReport check;
};
// Opens the archive read-only (a count past the file's end still opens, as a finding) and checks
// it. False after the open-failure box, or the failure box when the files cannot be measured.
bool inspectArchive(UserPort& user, const std::string& archivePath, ArchiveReport& out);

// Replace: writes every listed file into the archive under its own name; the rows of the files
// written leave the list.
CommandResult replaceFiles(UserPort& user, FileListPort& list, const ArchivePath& archivePath,
                           const engine::WriteOptions& options);

// Rebuild: writes a copy without holes beside the archive and puts it in the archive's place.
CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options);

// The pieces of the commands' texts, public so that they can be checked on their own. The
// functions below fill them in, in the language texts are shown in (commands/text.h).
namespace texts {
// Every text the commands show, Russian and English side by side. %1 ... %9 are the values
// each text is given, in the order its function's parameters name them.
inline constexpr Text kExtractFolderTitle{"Выберите папку для извлечения файлов",
                                          "Choose the folder to extract the files into"};
inline constexpr Text kReplaceQuestion{"Заменить?", "Replace?"};
// The existing output path, its size, its last write time, the entry's size.
inline constexpr Text kExtractReplaceQuestion{
    "\"%1\" уже существует.\n\nЗаменить имеющийся файл\nразмер: %2b\nдата изменения: %3\n\n"
    "Извлекаемым файлом?\nразмер: %4b",
    "\"%1\" already exists.\n\nReplace the existing file\nsize: %2b\nmodified: %3\n\n"
    "with the extracted file?\nsize: %4b"};
// The failures: what failed with the path asked about, then the file at fault and the reason.
inline constexpr Text kOpenFailure{
    "Не удалось открыть IMG архив\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not open the IMG archive\n%1\n\nError while working with the file\n%2\n%3"};
inline constexpr Text kExtractFailure{
    "Не удалось сохранить файл\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not save the file\n%1\n\nError while working with the file\n%2\n%3"};
// The output path, and the file of the archive being read that it leads to (that file itself, a
// link to it or another of its names).
inline constexpr Text kExtractOverArchive{
    "Не удалось сохранить файл\n%1\n\nЭто файл архива, из которого идёт извлечение:\n%2\n"
    "Поверх него ничего не записывается; выберите другую папку.",
    "Could not save the file\n%1\n\nIt is a file of the archive being extracted from:\n%2\n"
    "Nothing is written over it; choose another folder."};
inline constexpr Text kReplaceFailure{
    "Не удалось добавить/заменить\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not add/replace\n%1\n\nError while working with the file\n%2\n%3"};
inline constexpr Text kRebuildFailure{
    "Не удалось создать архив\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not create the archive\n%1\n\nError while working with the file\n%2\n%3"};
// The file to be replaced, the file to take its place, the reason.
inline constexpr Text kSwapFailure{"Не удалось заменить\n\"%1\"\nфайлом\n\"%2\"\n\n%3",
                                   "Could not replace\n\"%1\"\nwith the file\n\"%2\"\n\n%3"};
// The archive path, the file at fault, the reason: Replace's data did not reach the device.
inline constexpr Text kFlushFailure{
    "Не удалось записать изменения на диск\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not write the changes to the disk\n%1\n\nError while working with the file\n%2\n%3"};
// The archive replaced, the folder whose flush failed, the reason.
inline constexpr Text kSwapNotFlushed{
    "Архив\n\"%1\"\nзаменён, но не удалось записать на диск папку\n\"%2\"\n\n%3",
    "The archive\n\"%1\"\nwas replaced, but the folder\n\"%2\"\ncould not be written to the disk\n\n%3"};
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
// The archive asked about, where its data file and its directory file lie.
inline constexpr Text kRebuildPairApart{
    "Архив\n\"%1\"\nне пересобран: его файл данных\n\"%2\"\nи каталог\n\"%3\"\nлежат не рядом "
    "под одним именем (ссылки ведут в разные места).",
    "The archive\n\"%1\"\nwas not rebuilt: its data file\n\"%2\"\nand its directory\n\"%3\"\ndo "
    "not lie side by side under one name (links lead to different places)."};
inline constexpr Text kExtractedReport{"Извлечено: %1", "Extracted: %1"};
inline constexpr Text kReplacedReport{"Завершено\n\nЗаменено: %1\nДобавлено: %2",
                                      "Done\n\nReplaced: %1\nAdded: %2"};
inline constexpr Text kRebuildQuestion{"Пересобрать архив\n\"%1\"?", "Rebuild the archive\n\"%1\"?"};
inline constexpr Text kRebuiltReport{"Архив пересобран за %1 сек.", "The archive was rebuilt in %1 s."};

// Extract everything: how many entries were not written, then one line for each (its slot, its
// name, the slot of the entry of the same key that was written).
inline constexpr Text kShadowedHeading{
    "Не извлечено записей с повторяющимся именем: %1 (по этому имени находится другая запись)",
    "Entries not extracted because another bears their name: %1 (lookups find the other one)"};
inline constexpr Text kShadowedLine{"слот %1: %2 (извлечена запись слота %3)",
                                    "slot %1: %2 (the entry of slot %3 was extracted)"};
// Delete: the archive, how many entries go, and their names, one a line (the first of them, then
// kMoreNames).
inline constexpr Text kDeleteQuestion{
    "Удалить из архива\n\"%1\"\nзаписей: %2?\n\n%3\n\nВы уверены?",
    "Delete from the archive\n\"%1\"\nentries: %2?\n\n%3\n\nAre you sure?"};
// The last line of a list shown cut short: how many were left out.
inline constexpr Text kMoreNames{"и ещё %1", "and %1 more"};
inline constexpr Text kDeleteFailure{
    "Не удалось удалить записи из архива\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not delete the entries from the archive\n%1\n\nError while working with the file\n%2\n%3"};
// Delete: the archive, whose entries asked about changed before the deletion could begin.
inline constexpr Text kDeleteChanged{
    "Архив\n\"%1\"\nизменился, пока был открыт вопрос: записи, о которых он спрашивал, уже не те.\n"
    "Ничего не удалено; повторите удаление.",
    "The archive\n\"%1\"\nchanged while the question was open: the entries it asked about are no "
    "longer the same.\nNothing was deleted; delete them again."};
inline constexpr Text kDeletedReport{"Удалено: %1", "Deleted: %1"};
// Rename: the old name, the new one, then the file at fault and the reason.
inline constexpr Text kRenameFailure{
    "Не удалось переименовать\n%1\nв\n%2\n\nОшибка при работе с файлом\n%3\n%4",
    "Could not rename\n%1\nto\n%2\n\nError while working with the file\n%3\n%4"};
inline constexpr Text kNamesHold24{"Имя записи в архиве - не длиннее 24 байт.",
                                   "A name in the archive holds at most 24 bytes."};
inline constexpr Text kRenamedReport{"Переименовано\n%1\nв\n%2", "Renamed\n%1\nto\n%2"};
// Replace: the file's name, and the first 24 bytes the archive keeps of it.
inline constexpr Text kLongNameWarning{"Имя длиннее 24 байт: %1\nв архиве будет записано как %2",
                                       "A name longer than 24 bytes: %1\nis stored in the archive as %2"};
// Delete, rename and extract: a name given, and the first 24 bytes by which it is looked up.
inline constexpr Text kLongNameLookup{
    "Имя длиннее 24 байт: %1\nв архиве ищется как %2",
    "A name longer than 24 bytes: %1\nis looked up in the archive as %2"};
// Replace, before anything is written: the files the archive would store under one name, as
// kSameNameGroup shows each name they share.
inline constexpr Text kSameNameRefused{
    "Ничего не записано: эти файлы попали бы в архив под одним именем, и каждый следующий "
    "заменил бы предыдущий.\n\n%1\n\nИмя записи в архиве - не длиннее 24 байт, и прописные "
    "латинские буквы в нём не отличаются от строчных. Переименуйте файлы или оставьте в списке "
    "один из них.",
    "Nothing was written: these files would be stored in the archive under one name, each "
    "replacing the one before.\n\n%1\n\nA name in the archive holds at most 24 bytes, and Latin "
    "capitals match their small letters in it. Rename the files or keep one of them on the list."};
// The name as the first of the files would be stored, then the files, one a line.
inline constexpr Text kSameNameGroup{"под именем %1:\n%2", "as %1:\n%2"};
inline constexpr Text kCheckFailure{
    "Не удалось проверить IMG архив\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not check the IMG archive\n%1\n\nError while working with the file\n%2\n%3"};
// An entry as the findings name it: its slot and its name.
inline constexpr Text kEntryLabel{"слот %1 \"%2\"", "slot %1 \"%2\""};
// The same after "имя" ("the name of"), where Russian takes the genitive.
inline constexpr Text kEntryLabelOf{"слота %1 \"%2\"", "slot %1 \"%2\""};
// The findings of check, one a line; %1 and %2 are entries as kEntryLabel shows them.
inline constexpr Text kFindingOverlap{"перекрытие: %1 и %2 занимают общие блоки",
                                      "overlap: %1 and %2 share blocks"};
inline constexpr Text kFindingOverDirectory{
    "на каталоге: данные %1 лежат на заголовке и записях каталога",
    "over the directory: the data of %1 lie over the header and records"};
inline constexpr Text kFindingPastEnd{"за концом файла: данные %1 лежат за концом файла данных",
                                      "past the end: the data of %1 lie past the end of the data file"};
// The entry, the bytes of it the data file holds.
inline constexpr Text kFindingPartlyPastEnd{
    "за концом файла: данные %1 выходят за конец файла данных (в файле %2 байт из них)",
    "past the end: the data of %1 run past the end of the data file (it holds %2 bytes of them)"};
// The entries that share a key, the one lookups find.
inline constexpr Text kFindingEqualKeys{"одно имя: %1; по имени находится %2, остальные скрыты",
                                        "one name: %1; lookups find %2, the others are shadowed"};
inline constexpr Text kFindingEmptyName{"пустое имя: %1 не найти по имени",
                                        "empty name: %1 cannot be found by name"};
// The entry as kEntryLabelOf shows it.
inline constexpr Text kFindingNotPlainName{
    "не имя файла: имя %1 содержит /, \\, управляющий байт или ..",
    "no file name: the name of %1 holds /, \\, a control byte or .."};
// What only Windows refuses of a name, one text for each reason; %1 is the entry.
inline constexpr Text kFindingWindowsReservedCharacter{
    "не имя файла в Windows: имя %1 содержит символ, который Windows не допускает в именах файлов "
    "(: * ? \" < > |)",
    "no file name on Windows: the name of %1 holds a character Windows does not allow in file "
    "names (: * ? \" < > |)"};
inline constexpr Text kFindingWindowsTrailingDotOrBlank{
    "не имя файла в Windows: имя %1 кончается точкой или пробелом, которые Windows отбрасывает",
    "no file name on Windows: the name of %1 ends in a dot or a blank, which Windows drops"};
inline constexpr Text kFindingWindowsDeviceName{
    "не имя файла в Windows: имя %1 Windows оставляет за устройством (CON, NUL, AUX, PRN, "
    "COM1-COM9, LPT1-LPT9, с любым расширением)",
    "no file name on Windows: Windows keeps the name of %1 for a device (CON, NUL, AUX, PRN, "
    "COM1-COM9, LPT1-LPT9, with any extension)"};
// The entry, the lower and the upper 16 bits of its size.
inline constexpr Text kFindingSizeHalves{
    "размер по половинам: у %1 в VER2 ненулевые старшие 16 бит размера; игры читают размер как "
    "два 16-битных числа: %2 блоков и %3 во второй половине",
    "size halves: %1 has upper 16 size bits set in a VER2 archive; the games read the size as two "
    "16-bit numbers: %2 blocks, and %3 in the second half"};
inline constexpr Text kFindingTooLargeToStream{
    "слишком большая запись: %1 занимает %2 блоков, больше 65535, столько игры не подгружают",
    "too large: %1 takes %2 blocks, over 65,535, more than the games stream"};
inline constexpr Text kFindingDirectoryTail{
    "хвост .dir: длина файла .dir не кратна 32, последние %1 байт не читаются",
    ".dir tail: the .dir's length is no multiple of 32, its last %1 bytes are not read"};
inline constexpr Text kFindingCountPastEnd{"счётчик: в заголовке %1 записей, в файле помещается %2",
                                           "count: the header counts %1 records, the file holds %2"};
inline constexpr Text kCheckClean{"Ошибок не найдено", "Nothing found"};
// The entries, the archive's bytes, bytes in entries, free bytes, and what a rebuild gives.
inline constexpr Text kCheckSummary{
    "Записей: %1\nРазмер архива: %2 байт\nВ записях: %3 байт\nСвободно между записями и после "
    "них: %4 байт\n%5",
    "Entries: %1\nArchive: %2 bytes\nIn entries: %3 bytes\nFree between and after the entries: %4 "
    "bytes\n%5"};
inline constexpr Text kRebuildReclaims{"Пересборка освободит: %1 байт", "A rebuild reclaims: %1 bytes"};
inline constexpr Text kRebuildGrows{"Пересборка увеличит архив на: %1 байт",
                                    "A rebuild grows the archive by: %1 bytes"};
inline constexpr Text kInfoSingleFile{"Формат: VER2 (один файл)\nФайл данных: %1\n",
                                      "Layout: VER2 (one file)\nData file: %1\n"};
inline constexpr Text kInfoPair{"Формат: .dir и .img (два файла)\nФайл данных: %1\nКаталог: %2\n",
                                "Layout: .dir and .img (two files)\nData file: %1\nDirectory: %2\n"};

// All of them, for the tests that check both languages.
inline constexpr const Text* kAll[] = {
    &kExtractFolderTitle, &kReplaceQuestion, &kExtractReplaceQuestion, &kOpenFailure,
    &kExtractFailure,     &kReplaceFailure,  &kRebuildFailure,         &kSwapFailure,
    &kExtractedReport,    &kReplacedReport,  &kRebuildQuestion,        &kRebuiltReport,
    &kShadowedHeading,    &kShadowedLine,    &kDeleteQuestion,         &kDeleteFailure,
    &kDeletedReport,      &kRenameFailure,   &kNamesHold24,            &kRenamedReport,
    &kLongNameWarning,    &kCheckFailure,    &kEntryLabel,             &kFindingOverlap,
    &kFindingOverDirectory, &kFindingPastEnd, &kFindingPartlyPastEnd,  &kFindingEqualKeys,
    &kFindingEmptyName,   &kFindingNotPlainName, &kFindingWindowsReservedCharacter,
    &kFindingWindowsTrailingDotOrBlank, &kFindingWindowsDeviceName, &kFindingSizeHalves,
    &kFindingTooLargeToStream,
    &kFindingDirectoryTail, &kFindingCountPastEnd, &kCheckClean,       &kCheckSummary,
    &kRebuildReclaims,    &kRebuildGrows,    &kInfoSingleFile,         &kInfoPair,
    &kFlushFailure,       &kSwapNotFlushed,  &kSwapMarkerRefused,      &kSwapFinished,
    &kRebuildPairApart,   &kMoreNames,       &kLongNameLookup,         &kSameNameRefused,
    &kSameNameGroup,      &kEntryLabelOf,
    &kExtractOverArchive, &kDeleteChanged,
};


// "DD.MM.YYYY  hh:mm:ss" of a time in seconds since 1970 UTC, without conversion to local time.
std::string utcTime(std::int64_t secondsSinceEpoch);
// Milliseconds as seconds with three decimals and a point, whatever the locale.
std::string seconds(std::uint64_t milliseconds);

std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes);
std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText);
std::string extractOverArchive(const std::string& outputPath, const std::string& archiveFile);
std::string extractedReport(int extracted);
std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText);
std::string replacedReport(int replaced, int added);
// What was written could not be flushed to the device at the end of Replace.
std::string flushFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText);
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
std::string swapMarkerRefused(const std::string& markerPath);
std::string swapFinished(const std::string& archivePath);
std::string rebuildPairApart(const std::string& archivePath, const std::string& dataPath,
                             const std::string& directoryPath);

std::string shadowedHeading(std::size_t count);
std::string shadowedLine(std::uint32_t slot, const std::string& name, std::uint32_t foundSlot);
// The names as shown, one a line: at most kNamesListed of them, then how many more there are.
inline constexpr std::size_t kNamesListed = 20;
std::string nameLines(const std::vector<std::string>& shownNames,
                      std::size_t listed = kNamesListed);
// shownNames: the entries that go, as shown, one per entry.
std::string deleteQuestion(const std::string& archivePath,
                           const std::vector<std::string>& shownNames);
std::string deleteFailure(const std::string& archivePath, const std::string& errorPath,
                          const std::string& errorText);
std::string deleteChanged(const std::string& archivePath);
std::string deletedReport(int deleted);
std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong);
std::string renamedReport(const std::string& oldName, const std::string& newName);
// replace: a file whose name is stored cut to its first 24 bytes.
std::string longNameWarning(const std::string& fileName, const std::string& storedAs);
// delete, rename, extract: a name given that is looked up by its first 24 bytes.
std::string longNameLookup(const std::string& name, const std::string& lookedUpAs);
// Replace's refusal: for each name the archive would store several files under (as the first of
// them would be stored), those files as shown.
struct SameNameGroup {
    std::string storedAs;
    std::vector<std::string> files;
};
std::string sameNameRefused(const std::vector<SameNameGroup>& groups);
std::string checkFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText);
// One finding as a line, naming entries by slot and name (kEntryLabel); `shownName` gives the
// name of a slot as it is to be shown.
std::string finding(const engine::Finding& f,
                    const std::function<std::string(std::uint32_t slot)>& shownName);
// The summary of check, one fact a line.
std::string checkSummary(const engine::CheckSummary& summary);
std::string checkClean();
// An entry as findings name it: its slot and its name, quoted.
std::string entryLabel(std::uint32_t slot, const std::string& shownName);
// info's first lines, each ending in a line break: the layout and the files.
std::string infoHeader(bool singleFile, const std::string& dataPath, const std::string& directoryPath);
} // namespace texts

} // namespace korvex::commands
