#pragma once
// The inspection behind check and info: what the archive is made of and what is wrong with it;
// with the texts that show findings, the summary and the layout.

#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/check.h"
#include "engine/record.h"

#include <cstdint>
#include <functional>
#include <string>

namespace korvex::commands {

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

namespace texts {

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
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kInspectTexts[] = {
    &kCheckFailure, &kEntryLabel, &kEntryLabelOf, &kFindingOverlap, &kFindingOverDirectory,
    &kFindingPastEnd, &kFindingPartlyPastEnd, &kFindingEqualKeys, &kFindingEmptyName,
    &kFindingNotPlainName, &kFindingWindowsReservedCharacter, &kFindingWindowsTrailingDotOrBlank,
    &kFindingWindowsDeviceName, &kFindingSizeHalves, &kFindingTooLargeToStream,
    &kFindingDirectoryTail, &kFindingCountPastEnd, &kCheckClean, &kCheckSummary, &kRebuildReclaims,
    &kRebuildGrows, &kInfoSingleFile, &kInfoPair,
};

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
std::string infoHeader(bool singleFile, const std::string& dataPath,
                       const std::string& directoryPath);

} // namespace texts

} // namespace korvex::commands
