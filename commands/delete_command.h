#pragma once
// Delete: entries chosen by name or by slot, after one question; with the texts Delete shows.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/write_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::commands {

// Every entry bearing the key of one of the names (all of them where several share it), after
// one question. Names no entry bears land in `notFound`; when none is found nothing is asked or
// written.
CommandResult deleteNamed(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::string>& names, const engine::WriteOptions& options);
// The same for entries chosen in a list of the archive's contents: each by its slot, which must
// still hold the record shown. When one does not, nothing is asked or deleted, and the user is
// told to look at the contents again.
CommandResult deleteSlots(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<ShownEntry>& shown,
                          const engine::WriteOptions& options);

namespace texts {

// Delete: the archive, how many entries go, and their names, one a line (the first of them, then
// kMoreNames).
inline constexpr Text kDeleteQuestion{
    "Удалить из архива\n\"%1\"\nзаписей: %2?\n\n%3\n\nВы уверены?",
    "Delete from the archive\n\"%1\"\nentries: %2?\n\n%3\n\nAre you sure?"};
inline constexpr Text kDeleteFailure{
    "Не удалось удалить записи из архива\n%1\n\nОшибка при работе с файлом\n%2\n%3",
    "Could not delete the entries from the archive\n%1\n\nError while working with the file\n%2\n%3"};
// Delete: the archive, whose entries asked about changed before the deletion could begin.
inline constexpr Text kDeleteChanged{
    "Архив\n\"%1\"\nизменился, пока был открыт вопрос: записи, о которых он спрашивал, уже не те.\n"
    "Ничего не удалено; повторите удаление.",
    "The archive\n\"%1\"\nchanged while the question was open: the entries it asked about are no "
    "longer the same.\nNothing was deleted; delete them again."};
// Delete: the archive, whose entries chosen in a list of its contents changed after it was shown.
inline constexpr Text kDeleteChangedSinceShown{
    "Архив\n\"%1\"\nизменился после того, как было показано его содержимое: выбранные записи уже "
    "не те.\nНичего не удалено; посмотрите содержимое снова и выберите записи заново.",
    "The archive\n\"%1\"\nchanged after its contents were shown: the entries selected are no "
    "longer the same.\nNothing was deleted; look at the contents again and choose the entries "
    "anew."};
inline constexpr Text kDeletedReport{"Удалено: %1", "Deleted: %1"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kDeleteTexts[] = {
    &kDeleteQuestion, &kDeleteFailure, &kDeleteChanged, &kDeleteChangedSinceShown, &kDeletedReport,
};

// shownNames: the entries that go, as shown, one per entry.
std::string deleteQuestion(const std::string& archivePath,
                           const std::vector<std::string>& shownNames);
std::string deleteFailure(const std::string& archivePath, const std::string& errorPath,
                          const std::string& errorText);
std::string deleteChanged(const std::string& archivePath);
std::string deleteChangedSinceShown(const std::string& archivePath);
std::string deletedReport(int deleted);

} // namespace texts

} // namespace korvex::commands
