#pragma once
// Replace: every listed file written into the archive under its own name; with the texts
// Replace shows.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/write_options.h"

#include <string>
#include <vector>

namespace korvex::commands {

// Writes every listed file into the archive under its own name; the rows of the files written
// leave the list.
CommandResult replaceFiles(UserPort& user, FileListPort& list, const ArchivePath& archivePath,
                           const engine::WriteOptions& options);

namespace texts {

inline constexpr Text kReplaceQuestion{"Заменить?", "Replace?"};
inline constexpr Text kReplaceFailure{
    "Не удалось добавить/заменить\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not add/replace\n%1\n\nError while working with the file\n%2\n%3"};
inline constexpr Text kReplacedReport{"Завершено\n\nЗаменено: %1\nДобавлено: %2",
                                      "Done\n\nReplaced: %1\nAdded: %2"};
// The report when the user stopped Replace after a file: the counts, then how many files were not
// written, of how many.
inline constexpr Text kReplaceStopped{
    "Остановлено\n\nЗаменено: %1\nДобавлено: %2\n\nНе записано файлов: %3 из %4; записи с их "
    "именами в архиве остались как были.",
    "Stopped\n\nReplaced: %1\nAdded: %2\n\nFiles not written: %3 of %4; the archive's entries of "
    "their names are as they were."};
// After the replace failure's text: an entry the failed write had begun to rewrite could not be
// put back as it was (the file at fault, the reason), so Replace stops.
inline constexpr Text kNotPutBack{
    "Прежние байты записи не удалось вернуть на место\n%1\n%2\n\nКоманда остановлена и "
    "отменяется целиком: архив снова станет таким, каким был до неё, сразу или, если сейчас в "
    "него не удаётся писать, при следующем открытии.",
    "The entry's old bytes could not be put back\n%1\n%2\n\nThe command was stopped and is taken "
    "back whole: the archive will be as it was before it, now or, if it cannot be written now, "
    "the next time it is opened."};
// The archive path, the file at fault, the reason: Replace's data did not reach the device.
inline constexpr Text kFlushFailure{
    "Не удалось записать изменения на диск\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not write the changes to the disk\n%1\n\nError while working with the file\n%2\n%3"};
// Replace: the file's name, and the first 24 bytes the archive keeps of it.
inline constexpr Text kLongNameWarning{"Имя длиннее 24 байт: %1\nв архиве будет записано как %2",
                                       "A name longer than 24 bytes: %1\nis stored in the archive as %2"};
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
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kReplaceTexts[] = {
    &kReplaceQuestion, &kReplaceFailure, &kReplacedReport, &kReplaceStopped, &kNotPutBack, &kFlushFailure, &kLongNameWarning,
    &kSameNameRefused, &kSameNameGroup,
};

std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText);
std::string replacedReport(int replaced, int added);
std::string replaceStopped(int replaced, int added, int notWritten, int of);
// The replace failure, then kNotPutBack with the failure of putting the entry back.
std::string notPutBack(const std::string& replaceFailure, const std::string& errorPath,
                       const std::string& errorText);
// What was written could not be flushed to the device at the end of Replace.
std::string flushFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText);
// replace: a file whose name is stored cut to its first 24 bytes.
std::string longNameWarning(const std::string& fileName, const std::string& storedAs);
// Replace's refusal: for each name the archive would store several files under (as the first of
// them would be stored), those files as shown.
struct SameNameGroup {
    std::string storedAs;
    std::vector<std::string> files;
};
std::string sameNameRefused(const std::vector<SameNameGroup>& groups);

} // namespace texts

} // namespace korvex::commands
