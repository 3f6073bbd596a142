#pragma once
// The window's texts, in one table: those that are not the same in every language Russian and
// English side by side; those that were English from the start (the captions of the buttons, the
// columns, the titles) English in both.

#include "commands/text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::window::texts {

using commands::texts::Text;

// The question for a file that is no game file.
inline constexpr Text kNotAGameFile{"%1\n\nне является файлом GTA\nдобавить его в список?",
                                    "%1\n\nis not a GTA file.\nAdd it to the list?"};

// The settings dialog: the captions of its check boxes and of the association button.
inline constexpr Text kReuseGaps{"Запысывать файлы в свободные участки IMG-архива",
                                 "Write files into the free stretches of the IMG archive"};
inline constexpr Text kShrink{
    "Уменьшать размер заменяемого файла, если новый файл меньше старого",
    "Shrink a replaced file when the new file is smaller than the old one"};
inline constexpr Text kZeroPad{"Дополнять файлы нулями (рекомендуется!)",
                                    "Pad files with zeros (recommended!)"};
inline constexpr Text kZeroFill{"Заполнять нулями неиспользуемые участки IMG-архива",
                                  "Fill the unused stretches of the IMG archive with zeros"};
inline constexpr Text kRewriteNames{"Перезаписывать имена заменяемых файлов",
                                      "Rewrite the names of replaced files"};
inline constexpr Text kSaveWindowPosition{"Сохранять положение окна", "Save the window's position"};
inline constexpr Text kSaveWindowSize{"Сохранять размеры окна", "Save the window's size"};
inline constexpr Text kAssociate{"Ассоциировать с IMG файлами", "Associate with IMG files"};

// What each switch does: its help is the caption, a blank line and this.
inline constexpr Text kReuseGapsHelp{
    "Позволяет экономить место на диске.\n\n"
    "Если эта опция выключена, все новые файлы и файлы, размер которых больше имеющихся, "
    "будут записываться в конец архива.\n\n"
    "Состояние архива после выполнения пересборки не зависит от этой опции.",
    "Saves room on the disk.\n\n"
    "With this option off, every new file, and every file larger than the one it replaces, is "
    "written at the end of the archive.\n\n"
    "The state of the archive after a rebuild does not depend on this option."};
inline constexpr Text kShrinkHelp{
    "Если в архиве есть файл размером 8192 байт, и вы заменяете его файлом размером 700 байт, "
    "то с данной опцией размер архивного файла будет уменьшен до 2048 байт.\n\n"
    "В любом случае в архив будет записано ровно 700 байт. Что будет находится (нули или "
    "мусор) в оставшихся 7492 или 1348 байтах зависит от следующей опции.\n\n"
    "* в IMG архиве сохраняется не размер файла, а количество блоков (2048 байт), необходимых "
    "для хранения файла, поэтому размер файла выравнивается по размеру блока в бОльшую "
    "сторону.",
    "If the archive holds a file of 8192 bytes and you replace it with a file of 700 bytes, "
    "this option shrinks the archived file to 2048 bytes.\n\n"
    "Either way exactly 700 bytes are written into the archive. What the remaining 7492 or 1348 "
    "bytes hold (zeros or garbage) depends on the next option.\n\n"
    "* an IMG archive stores not the size of a file but the number of blocks (2048 bytes) it "
    "needs, so the size of a file is rounded up to a whole block."};
inline constexpr Text kZeroPadHelp{
    "При добавлении или замене размер нового файла выравнивается по размеру блока (2048 байт) "
    "в бОльшую сторону. Например, 3000 при выравнивании превратится в 4096.\n\n"
    "Если выключить данную опцию, то в архив будет записано только 3000 байтов, а оставшиеся "
    "1096 байт могут содержать \"мусор\" - остатки от старых (удалённых или заменённых) "
    "файлов, это может привести к ошибкам.\n\n"
    "Включение данной опции гарантирует, что оставшиеся 1096 байт будут содержать нули.",
    "When a file is added or replaced, its size is rounded up to a whole block (2048 bytes). "
    "For example, 3000 becomes 4096.\n\n"
    "With this option off, only 3000 bytes are written into the archive, and the remaining "
    "1096 bytes may hold \"garbage\" - the remains of old (deleted or replaced) files, which "
    "can lead to errors.\n\n"
    "With this option on, the remaining 1096 bytes are sure to hold zeros."};
inline constexpr Text kZeroFillHelp{
    "Если вы добавляете файл большего размера чем был, то он будет записан в новое место "
    "архива, старое место можно заполнить нулями или оставить без изменений.\n\n"
    "Если новый файл меньше старого, и при этом выбрано уменьшение размера файла, то с данной "
    "опцией появившийся свободный участок также будет заполнен нулями.",
    "If you add a file larger than the one before, it is written to a new place in the "
    "archive; the old place can be filled with zeros or left as it is.\n\n"
    "If the new file is smaller than the old one and shrinking is chosen, this option also "
    "fills the stretch that comes free with zeros."};
inline constexpr Text kRewriteNamesHelp{
    "Под имя файла отводится 24 байта, с этой опцией при замене файла будет записано имя "
    "файла, а оставшиеся байты заполнятся нулями.\n\n"
    "Если, например, имя файла занимало 10 байт, 11-й байт нулевой, а с 12-го по 24-й байты "
    "были ненулевые, то после перезаписи все байты кроме первых десяти будут содержать нули.",
    "A file's name has 24 bytes; with this option, replacing a file writes its name and fills "
    "the remaining bytes with zeros.\n\n"
    "If, for example, a name took 10 bytes, the 11th byte was zero and bytes 12 to 24 were not, "
    "then after the rewrite all bytes but the first ten hold zeros."};
inline constexpr Text kSaveWindowPositionHelp{
    "Если эта опция выключена, окно программы при каждом запуске будет появляться в центре "
    "экрана.",
    "With this option off, the program's window appears in the middle of the screen at every "
    "start."};
inline constexpr Text kSaveWindowSizeHelp{
    "Если эта опция выключена, при каждом запуске будут выставляться стандартные размеры "
    "окна.",
    "With this option off, the window takes its standard size at every start."};

// The contents window: its captions, English like the main window's, and its status line in the
// language of the program's other messages.
inline constexpr const char* kButtonContents = "Contents...";
inline constexpr const char* kButtonContentsTip = "What the archive holds (F3)";
// The contents window's title: the archive's file name, then this; without an archive, the
// program's name alone.
inline constexpr const char* kContentsTitleSuffix = " \u2014 Korvex";
inline constexpr const char* kProgramName = "Korvex";
inline constexpr Text kFilterPlaceholder{"Фильтр: часть имени или шаблон (*.txd, car??.dff)",
                                         "Filter: part of a name, or a pattern (*.txd, car??.dff)"};
// The contents window's columns, in the language of its other captions (the main window's stay
// English).
inline constexpr Text kColumnSlot{"Слот", "Slot"};
inline constexpr Text kColumnName{"Имя", "Name"};
inline constexpr Text kColumnSize{"Размер", "Size"};
inline constexpr Text kColumnOffset{"Смещение", "Offset"};
inline constexpr Text kColumnType{"Тип", "Type"};
// The tooltips of a row's size and offset: the exact byte count and the blocks.
inline constexpr Text kSizeTip{"%1 байт, блоков: %2", "%1 bytes, %2 blocks"};
inline constexpr Text kOffsetTip{"блок %1, байт %2 от начала файла данных",
                                 "block %1, byte %2 of the data file"};
// The captions of the contents window's actions, its menus and its tooltips, in the language of
// the program's messages (the main window's captions stay English).
inline constexpr Text kActionExtract{"Извлечь...", "Extract..."};
inline constexpr Text kActionExtractAll{"Извлечь все...", "Extract all..."};
inline constexpr Text kActionAdd{"Добавить...", "Add..."};
inline constexpr Text kActionAddFolder{"Добавить папку...", "Add a folder..."};
inline constexpr Text kActionDelete{"Удалить", "Delete"};
inline constexpr Text kActionRename{"Переименовать", "Rename"};
inline constexpr Text kActionCheck{"Проверить", "Check"};
inline constexpr Text kActionRebuild{"Пересобрать", "Rebuild"};
inline constexpr Text kActionRefresh{"Обновить", "Refresh"};
// Shown as commands::texts::kUndoAction, in the messages' language, naming what it takes back.
inline constexpr Text kActionUndo{"Отменить", "Undo"};
// What each action does, in its button's tooltip.
inline constexpr Text kTipExtract{"Извлечь выделенные записи в папку (Enter)",
                                  "Extract the selected entries into a folder (Enter)"};
inline constexpr Text kTipExtractAll{"Извлечь все записи архива в папку",
                                     "Extract every entry of the archive into a folder"};
inline constexpr Text kTipAdd{
    "Записать файлы в архив так, как их записывает Replace (или перетащить их на таблицу)",
    "Write files into the archive as Replace writes them (or drop them onto the table)"};
inline constexpr Text kTipAddFolder{
    "Записать в архив файлы папки (без её вложенных папок) так, как их записывает Replace",
    "Write the files of a folder (not those of its subfolders) into the archive as Replace writes them"};
inline constexpr Text kTipDelete{"Удалить выделенные записи из архива (Del)",
                                 "Delete the selected entries from the archive (Del)"};
inline constexpr Text kTipRename{"Переименовать выделенную запись на месте (F2)",
                                 "Rename the selected entry in place (F2)"};
inline constexpr Text kTipCheck{"Что не так с архивом; ничего не меняет",
                                "What is wrong with the archive; changes nothing"};
inline constexpr Text kTipRebuild{"Переписать архив без неиспользуемого места",
                                  "Rewrite the archive without its unused space"};
inline constexpr Text kTipRefresh{"Прочитать архив заново (F5)", "Read the archive again (F5)"};
// The menus of the contents window, and their entries that are no button.
inline constexpr Text kMenuFile{"&Файл", "&File"};
inline constexpr Text kMenuEdit{"&Правка", "&Edit"};
inline constexpr Text kMenuView{"&Вид", "&View"};
inline constexpr Text kMenuArchive{"&Архив", "&Archive"};
inline constexpr Text kMenuClose{"&Закрыть", "&Close"};
inline constexpr Text kMenuSelectAll{"Выделить &все", "Select &all"};
inline constexpr Text kActionSelectChanged{"Выделить изменённые", "Select changed"};
inline constexpr Text kTipSelectChanged{
    "Выделить записи, которые последняя команда добавила, заменила, переименовала или переместила (выделены жирным)",
    "Select the entries the last command added, replaced, renamed or moved (shown bold)"};
// The archives window: its File menu's archives, Find in archives and the file dialogs' filters.
inline constexpr Text kMenuNew{"&Новый архив...", "&New archive..."};
inline constexpr Text kMenuOpen{"&Открыть...", "&Open..."};
inline constexpr Text kMenuRecent{"&Недавние архивы", "&Recent archives"};
inline constexpr Text kMenuCloseTab{"Закрыть &вкладку", "Close &tab"};
// The Archive menu's setting, checked: Rebuild (in both windows) keeps the previous archive's
// files for undo, as korvex-cli rebuild --keep-undo.
inline constexpr Text kMenuKeepUndo{"Сохранять прежний архив для отмены",
                                    "Keep the previous archive for undo"};
inline constexpr Text kTipNew{
    "Создать новый пустой архив: один файл VER2 или пару .img и .dir (Ctrl+N)",
    "Make a new, empty archive: one VER2 file or a .img and .dir pair (Ctrl+N)"};
inline constexpr Text kTipOpen{"Открыть архив в отдельной вкладке (Ctrl+O)",
                               "Open an archive in a tab of its own (Ctrl+O)"};
inline constexpr Text kMenuFind{"&Найти в архивах...", "&Find in archives..."};
inline constexpr Text kTipFind{"В каких архивах папки есть запись с таким именем (Ctrl+Shift+F)",
                               "Which archives of a folder hold an entry of a name (Ctrl+Shift+F)"};
inline constexpr Text kFindTitle{"Найти в архивах", "Find in archives"};
inline constexpr Text kFindFolderLabel{"Папка:", "Folder:"};
inline constexpr Text kFindNameLabel{"Имя:", "Name:"};
inline constexpr Text kFindBrowse{"Обзор...", "Browse..."};
inline constexpr Text kFindButton{"Найти", "Find"};
inline constexpr Text kFindOpen{"Открыть", "Open"};
inline constexpr Text kFindArchiveColumn{"Архив", "Archive"};
inline constexpr Text kFilterVer2{"Архив VER2, один файл (*.img)", "VER2 archive, one file (*.img)"};
inline constexpr Text kFilterPair{"Пара .img и .dir (*.img)", ".img and .dir pair (*.img)"};
inline constexpr Text kFilterArchives{"Архивы IMG (*.img)", "IMG archives (*.img)"};
inline constexpr Text kFilterAll{"Все файлы (*)", "All files (*)"};

// The rename editor: why a typed name cannot be taken, shown as it is typed.
inline constexpr Text kNameBytes{"Имя записи в архиве - не длиннее 24 байт (сейчас %1).",
                                 "A name in the archive holds at most 24 bytes (now %1)."};
inline constexpr Text kNameNoSeparators{
    "В имени записи не бывает /, \\ и управляющих символов: оно станет именем файла.",
    "A name holds no /, \\ or control character: it becomes a file name."};
inline constexpr Text kNameNotEmpty{"Имя не может быть пустым, \".\" или \"..\".",
                                    "A name cannot be empty, \".\" or \"..\"."};
inline constexpr Text kNameNotInCodePage{"Этого имени не записать в кодовой странице системы.",
                                         "The system's code page cannot hold this name."};

// What a long job does, in the box of its progress.
inline constexpr Text kJobExtract{"Извлечение файлов из архива", "Extracting files from the archive"};
inline constexpr Text kJobReplace{"Запись файлов в архив", "Writing files into the archive"};
inline constexpr Text kJobRebuild{"Пересборка архива", "Rebuilding the archive"};

// Add a folder: its dialog's title; a folder that cannot be read, one with no files in it (its
// subfolders are not looked into), and the links in it, which are not followed.
inline constexpr Text kAddFolderTitle{"Выберите папку, файлы которой записать в архив",
                                      "Choose the folder whose files go into the archive"};
inline constexpr Text kFolderUnreadable{"Не удалось прочитать папку %1\n%2", "Could not read the folder %1\n%2"};
inline constexpr Text kFolderHasNoFiles{"В папке %1 нет файлов (вложенные папки не просматриваются).",
                                        "The folder %1 holds no files (its subfolders are not looked into)."};
inline constexpr Text kLinksLeftOut{"Ссылки не читаются, пропущено:\n%1", "Links are not followed; left out:\n%1"};

// The status line: shown / all entries, how many are selected, the archive's layout and size, its
// free space, what a rebuild reclaims.
inline constexpr Text kStatus{
    "Записей: %1 из %2, выделено %3; архив %4, %5, свободно %6, пересборка освободит %7",
    "%1 / %2 entries, %3 selected; archive %4, %5, free %6, a rebuild reclaims %7"};
// Under Rebuild's question, after a blank line: what the last reading found wrong with the archive
// (how many findings, then the first of them, one a line).
inline constexpr Text kRebuildKnown{"Проверка находит в архиве (%1):\n%2", "Check finds in the archive (%1):\n%2"};
// Under the reason an archive could not be read, when another program holds it.
inline constexpr Text kChangedTip{"Изменена последней командой: добавлена, заменена, переименована или перемещена.",
                                  "Changed by the last command: added, replaced, renamed or moved."};
inline constexpr Text kNoTemporaryFolder{"Не удалось создать временную папку для копирования записей.\n%1",
                                        "Could not make a temporary folder to copy the entries through.\n%1"};
inline constexpr Text kFindSummary{"Просмотрено архивов: %1, найдено записей: %2",
                                   "Archives looked through: %1, entries found: %2"};
inline constexpr Text kFindUnread{"Не удалось прочитать (%1):\n%2", "Could not be read (%1):\n%2"};
inline constexpr Text kFindNoFolder{"Папки %1 нет.", "There is no folder %1."};
inline constexpr Text kRecentGone{"Архива %1 больше нет.\nОн убран из списка недавних.",
                                  "The archive %1 is no longer there.\nIt has left the recent archives."};
inline constexpr Text kNoRecent{"(нет)", "(none)"};
inline constexpr Text kNotCreated{"Не удалось создать архив %1\n%2", "Could not make the archive %1\n%2"};
inline constexpr Text kReplaceDirectory{"Файл %1 уже есть. Заменить его пустым?",
                                        "%1 exists already. Replace it with an empty one?"};
inline constexpr Text kReadWhenFree{"Korvex прочитает архив, как только та программа его отпустит.",
                                    "Korvex reads the archive as soon as that program lets go of it."};
// Entries dragged out or opened: what kept some of them from becoming files (the reasons, each as
// its box would have given it), a folder for them that could not be made, and an entry extracted
// that the desktop found no program to open with.
inline constexpr Text kExportProblems{"Не все записи удалось передать файлами:\n\n%1",
                                      "Not every entry could be handed over as a file:\n\n%1"};
inline constexpr Text kExportFolderFailure{"Не удалось создать папку для извлекаемых записей в\n%1",
                                           "Could not make a folder for the entries extracted in\n%1"};
inline constexpr Text kNoProgramToOpen{"Не удалось открыть\n%1\nпрограммой для файлов этого типа.",
                                       "Could not open\n%1\nwith the desktop's program for files of its type."};
inline constexpr Text kLayoutVer2{"VER2 (один файл)", "VER2 (one file)"};
inline constexpr Text kLayoutPair{"пара .img и .dir", "a .img and .dir pair"};
inline constexpr Text kBytes{"%1 байт", "%1 bytes"};
inline constexpr Text kKiB{"%1 КиБ", "%1 KiB"};
inline constexpr Text kMiB{"%1 МиБ", "%1 MiB"};
inline constexpr Text kGiB{"%1 ГиБ", "%1 GiB"};
inline constexpr Text kTiB{"%1 ТиБ", "%1 TiB"};

std::string status(std::size_t shown, std::size_t all, std::size_t selected, bool singleFile,
                   std::uint64_t archiveBytes, std::uint64_t freeBytes, std::uint64_t reclaimable);
// A byte count as the contents window shows sizes: below 1024 the bytes, then KiB, MiB, GiB or TiB
// with three figures (1.5 KiB, 47.0 KiB, 123 KiB), a point for the decimals in every language.
std::string bytesText(std::uint64_t bytes);
// A count with a thin space between groups of three figures (200 000), for the tooltips.
std::string groupedNumber(std::uint64_t n);

// All of them, for the tests that check both languages.
inline constexpr const Text* kWindowTexts[] = {
    &kNotAGameFile,      &kReuseGaps,          &kShrink,          &kZeroPad,
    &kZeroFill,        &kRewriteNames,     &kSaveWindowPosition,   &kSaveWindowSize,
    &kAssociate,         &kReuseGapsHelp,      &kShrinkHelp,      &kZeroPadHelp,
    &kZeroFillHelp,    &kRewriteNamesHelp, &kSaveWindowPositionHelp, &kSaveWindowSizeHelp,
    &kSizeTip,           &kOffsetTip,          &kNameBytes,         &kNameNoSeparators,
    &kNameNotEmpty,      &kNameNotInCodePage,          &kStatus,            &kLayoutVer2,         &kLayoutPair,         &kReadWhenFree,       &kRebuildKnown,            &kBytes,              &kKiB,             &kMiB,
    &kGiB,               &kTiB,               &kRecentGone,        &kNoRecent,
    &kNotCreated,        &kReplaceDirectory,  &kChangedTip,        &kNoTemporaryFolder,
    &kFindSummary,       &kFindUnread,        &kFindNoFolder,
    &kGiB,               &kTiB,                &kJobExtract,      &kJobReplace,
    &kJobRebuild,        &kActionExtract,   &kActionExtractAll,
    &kActionAdd,         &kActionDelete,       &kActionRename,    &kActionCheck,
    &kActionRebuild,     &kActionRefresh,      &kTipExtract,      &kTipExtractAll,
    &kTipAdd,            &kTipDelete,          &kTipRename,       &kTipCheck,
    &kTipRebuild,        &kTipRefresh,         &kMenuFile,        &kMenuEdit,
    &kMenuView,          &kMenuArchive,        &kMenuClose,       &kMenuSelectAll,
    &kFilterPlaceholder,
    &kExportProblems,    &kExportFolderFailure, &kNoProgramToOpen,
    &kActionSelectChanged, &kTipSelectChanged, &kMenuNew,      &kMenuOpen,
    &kMenuRecent,        &kMenuCloseTab,       &kMenuKeepUndo,    &kTipNew,          &kTipOpen,
    &kMenuFind,          &kTipFind,            &kFindTitle,       &kFindFolderLabel,
    &kFindNameLabel,     &kFindBrowse,         &kFindButton,      &kFindOpen,
    &kFindArchiveColumn, &kFilterVer2,         &kFilterPair,      &kFilterArchives,
    &kFilterAll,         &kActionAddFolder,    &kTipAddFolder,    &kAddFolderTitle,
    &kFolderUnreadable,  &kFolderHasNoFiles,   &kLinksLeftOut,    &kColumnSlot,
    &kColumnName,        &kColumnSize,         &kColumnOffset,    &kColumnType,
};

} // namespace korvex::window::texts
