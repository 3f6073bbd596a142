#pragma once
// Extract: the entries named by the file list, or every entry, copied into a folder the user
// picks; with the texts extraction shows.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/record.h"
#include "engine/write_options.h"
#include "platform/fs.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvex::engine {
class Archive;
}

namespace korvex::commands {

// Asks for a folder (starting at extractionFolder, which takes the folder picked at once), then
// copies the entries named by the list's "File Name" captions into it.
CommandResult extractFiles(UserPort& user, const FileListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options);

// Extract everything: every entry in slot order into the folder picked, as extractFiles writes
// one. Of the entries that share a key only the one lookups find is written under its name; the
// others are named in the final report (and in `shadowed`), and with numberDuplicates written
// too, as NAME~2.EXT, NAME~3.EXT, ... (each under a name no entry bears).
CommandResult extractAll(UserPort& user, const ArchivePath& archivePath,
                         std::string& extractionFolder, const engine::WriteOptions& options,
                         bool numberDuplicates = false);

// One entry extract --all writes: its slot and record as the archive opened, whether each later
// opening finds it by its name (otherwise it is taken as the record), and the file's name when
// not the entry's own (a numbered duplicate).
struct PlannedEntry {
    std::uint32_t slot;
    engine::Record record;
    bool byName;
    std::string outputName;
};
// What extract --all writes, in slot order, and the entries it does not write under their own
// name (`shadowed`: another of their key is found by lookups).
std::vector<PlannedEntry> planExtractAll(const engine::Archive& archive, bool numberDuplicates,
                                         std::vector<ShadowedEntry>& shadowed);

// Copies exactly the entries chosen in a list of the archive's contents into the folder picked,
// as extractFiles writes one: each by its slot, which must still hold the record shown, so that of
// several entries of one key the one chosen is written. When a slot holds another record, nothing
// is written and the user is told to look at the contents again.
CommandResult extractSlots(UserPort& user, const ArchivePath& archivePath,
                           const std::vector<ShownEntry>& shown, std::string& extractionFolder,
                           const engine::WriteOptions& options);

// The files of an open archive by their identities, so that nothing written out lands on one of
// them (the file itself, a link to it or another of its names), also once the archive is closed.
struct ArchiveFiles {
    std::vector<std::pair<platform::FileIdentity, std::string>> files;
    // False, with the last error set, when one of the archive's files cannot say which file it
    // is; the others are kept.
    static bool of(const engine::Archive& archive, ArchiveFiles& out);
    // The archive file the path leads to, or "" when it leads to none (or nothing is there).
    std::string at(const std::string& path) const;
};

// Writes all the bytes into a new file created beside the path, under a hidden name of its own,
// then renames it over the path. Whatever was there (a file, a link, a file with other names) is
// replaced, never written through, and stays whole until the new file is complete; a failed
// write leaves nothing of its own behind. A failure to close counts too: some file systems report
// a lost write only there. False with the last error set.
bool writeWholeFile(const std::string& path, std::span<const unsigned char> bytes);

namespace texts {

inline constexpr Text kExtractFolderTitle{"Выберите папку для извлечения файлов",
                                          "Choose the folder to extract the files into"};
// The existing output path, its size, its last write time, the entry's size.
inline constexpr Text kExtractReplaceQuestion{
    "\"%1\" уже существует.\n\nЗаменить имеющийся файл\nразмер: %2b\nдата изменения: %3\n\n"
    "Извлекаемым файлом?\nразмер: %4b",
    "\"%1\" already exists.\n\nReplace the existing file\nsize: %2b\nmodified: %3\n\n"
    "with the extracted file?\nsize: %4b"};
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
// Extract: the archive, whose entries chosen in a list of its contents changed after it was shown.
inline constexpr Text kExtractChangedSinceShown{
    "Архив\n\"%1\"\nизменился после того, как было показано его содержимое: выбранные записи уже "
    "не те.\nНичего не извлечено; посмотрите содержимое снова и выберите записи заново.",
    "The archive\n\"%1\"\nchanged after its contents were shown: the entries selected are no "
    "longer the same.\nNothing was extracted; look at the contents again and choose the entries "
    "anew."};
inline constexpr Text kExtractedReport{"Извлечено: %1", "Extracted: %1"};
// Under the report of an extraction the user stopped: how many entries were not extracted, of
// how many, how many files were, and the folder they are in.
inline constexpr Text kExtractStopped{
    "Извлечение остановлено: не извлечено записей: %1 из %2, и ни один файл в папке не заменён "
    "ими.\nИзвлечённые файлы (%3) остались в папке\n%4",
    "Extraction stopped: %1 of %2 entries were not extracted, and no file in the folder was "
    "replaced by them.\nThe files extracted (%3) stay in the folder\n%4"};
// Extract everything: how many entries were not written, then one line for each (its slot, its
// name, the slot of the entry of the same key that was written).
inline constexpr Text kShadowedHeading{
    "Не извлечено записей с повторяющимся именем: %1 (по этому имени находится другая запись)",
    "Entries not extracted because another bears their name: %1 (lookups find the other one)"};
inline constexpr Text kShadowedLine{"слот %1: %2 (извлечена запись слота %3)",
                                    "slot %1: %2 (the entry of slot %3 was extracted)"};
// The same when they were written numbered: the slot, the name, the file's name, the slot of the
// entry written under the name itself.
inline constexpr Text kNumberedHeading{
    "Записи с повторяющимся именем, извлечённые под номером: %1 (по их имени находится другая "
    "запись)",
    "Entries another bears the name of, extracted numbered: %1 (lookups find the other one)"};
inline constexpr Text kNumberedLine{"слот %1: %2 как %3 (под именем %2 - запись слота %4)",
                                    "slot %1: %2 as %3 (%2 is the entry of slot %4)"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kExtractTexts[] = {
    &kExtractFolderTitle, &kExtractReplaceQuestion, &kExtractFailure, &kExtractOverArchive,
    &kExtractChangedSinceShown, &kExtractedReport, &kExtractStopped, &kShadowedHeading, &kShadowedLine,
    &kNumberedHeading, &kNumberedLine,
};

// "DD.MM.YYYY  hh:mm:ss" of a time in seconds since 1970 UTC, without conversion to local time.
std::string utcTime(std::int64_t secondsSinceEpoch);
std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes);
std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText);
std::string extractOverArchive(const std::string& outputPath, const std::string& archiveFile);
std::string extractChangedSinceShown(const std::string& archivePath);
std::string extractedReport(int extracted);
std::string extractStopped(std::size_t notExtracted, std::size_t of, int extracted,
                           const std::string& folder);
std::string shadowedHeading(std::size_t count);
std::string shadowedLine(std::uint32_t slot, const std::string& name, std::uint32_t foundSlot);
std::string numberedHeading(std::size_t count);
std::string numberedLine(std::uint32_t slot, const std::string& name, const std::string& writtenAs,
                         std::uint32_t foundSlot);

} // namespace texts

} // namespace korvex::commands
