#pragma once
// The three batch commands, written once for the window and for korvex-cli. They talk to the user
// only through the user port and to the file list only through the list port; each opens its own
// archive and closes it on every way out.

#include "commands/text.h"
#include "commands/user_port.h"
#include "engine/img_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::app {

// How a command ended, for callers that report it further (korvex-cli's exit status).
enum class Outcome {
    Done,        // everything asked for was done
    SomeSkipped, // some file failed and the user went on without it
    Failed,      // the archive could not be opened, or the command itself failed
    Cancelled,   // the user stopped the command part-way
    Declined,    // the user said no before anything was done
};

struct CommandResult {
    Outcome outcome = Outcome::Done;
    int extracted = 0;
    int replaced = 0;
    int added = 0;
    int skipped = 0;                   // files given up with Continue
    std::vector<std::string> notFound; // Extract: listed names that no entry bears
};

// The archive path as the path field holds it at the moment the command reads it.
using ArchivePath = std::function<std::string()>;

// Extract: asks for a folder (starting at extractionFolder, which takes the folder picked at
// once), then copies the entries named by the list's "File Name" captions into it.
CommandResult extractFiles(UserPort& user, const ListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options);

// Replace: writes every listed file into the archive under its own name; the rows of the files
// written leave the list.
CommandResult replaceFiles(UserPort& user, ListPort& list, const ArchivePath& archivePath,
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
inline constexpr Text kExtractedReport{"Извлечено: %1", "Extracted: %1"};
inline constexpr Text kReplacedReport{"Завершено\n\nЗаменено: %1\nДобавлено: %2",
                                      "Done\n\nReplaced: %1\nAdded: %2"};
inline constexpr Text kRebuildQuestion{"Пересобрать архив\n\"%1\"?", "Rebuild the archive\n\"%1\"?"};
inline constexpr Text kRebuiltReport{"Архив пересобран за %1 сек.", "The archive was rebuilt in %1 s."};

// All of them, for the tests that check both languages.
inline constexpr const Text* kAll[] = {
    &kExtractFolderTitle, &kReplaceQuestion, &kExtractReplaceQuestion, &kOpenFailure,
    &kExtractFailure,     &kReplaceFailure,  &kRebuildFailure,         &kSwapFailure,
    &kExtractedReport,    &kReplacedReport,  &kRebuildQuestion,        &kRebuiltReport,
    &kFlushFailure,       &kSwapNotFlushed,
};


// "DD.MM.YYYY  hh:mm:ss" of a time in seconds since 1970 UTC, without conversion to local time.
std::string utcTime(std::int64_t secondsSinceEpoch);
// Milliseconds as seconds with three decimals and a point, whatever the locale.
std::string seconds(std::uint64_t milliseconds);

std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes);
std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText);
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
} // namespace texts

// An entry name that may become a file in the chosen folder as it stands: not empty, not "." or
// "..", no folder separator and no control byte, and one the system can hold as a file name (on
// Windows: no device name such as CON, no trailing dot or blank, none of * ? " < > |). Anything
// else could land outside the folder or make a file that cannot be named safely.
bool isPlainFileName(std::string_view name);

// Rebuild's four paths, all formed from the archive path text.
struct RebuildPaths {
    std::string data;     // the archive path itself
    std::string dir;      // its directory file (pair layout)
    std::string tempData; // the archive path with the extension ".temp.img"
    std::string tempDir;  // the directory file the engine writes beside the temporary data
    std::string marker;   // the pair swap's marker (engine/swap_marker.h)
};
RebuildPaths rebuildPaths(const std::string& archivePath);

} // namespace korvex::app
