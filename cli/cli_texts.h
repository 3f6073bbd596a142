#pragma once
// korvex-cli's own texts, Russian and English side by side, shown in the run's one language (the
// commands' own, texts::shownLanguage): a run never mixes the two.

#include "commands/text.h"

#include <string>

namespace korvex::cli::texts {

using commands::texts::Text;

inline constexpr Text kNotInArchive{"korvex-cli: нет в архиве: %1", "korvex-cli: not in the archive: %1"};
inline constexpr Text kAnsweredContinue{"-> Продолжить (--keep-going)", "-> Continue (--keep-going)"};
inline constexpr Text kAnsweredCancel{
    "-> Отмена (с --keep-going файл, который не удалось записать, пропускается)",
    "-> Cancel (pass --keep-going to skip a file that fails)"};
// The same for a command that has no --keep-going.
inline constexpr Text kAnsweredStop{"-> Отмена", "-> Cancel"};
inline constexpr Text kAnsweredYes{"-> Да (--yes)", "-> Yes (--yes)"};
inline constexpr Text kAnsweredOverwrite{"-> Да (--overwrite)", "-> Yes (--overwrite)"};
inline constexpr Text kAnsweredSkipExisting{"-> Нет (--skip-existing)", "-> No (--skip-existing)"};
inline constexpr Text kNoTerminal{
    "korvex-cli: здесь нужен ответ, а терминала, чтобы спросить, нет (и ответов на стандартном "
    "вводе тоже); --yes отвечает «Да»",
    "korvex-cli: this needs an answer, and there is no terminal to ask on (nor answers on standard "
    "input); pass --yes to answer Yes"};
// Extract's question whether to replace a file in the folder.
inline constexpr Text kNoTerminalExisting{
    "korvex-cli: здесь нужен ответ, а терминала, чтобы спросить, нет (и ответов на стандартном "
    "вводе тоже); --overwrite заменяет имеющиеся файлы, --skip-existing их оставляет",
    "korvex-cli: this needs an answer, and there is no terminal to ask on (nor answers on standard "
    "input); pass --overwrite to replace the files there or --skip-existing to keep them"};
inline constexpr Text kInputEnded{
    "korvex-cli: стандартный ввод кончился, а ответ на этот вопрос не дан; --yes отвечает «Да»",
    "korvex-cli: standard input ended before this question was answered; pass --yes to answer Yes"};
inline constexpr Text kNotAnAnswer{
    "korvex-cli: строка стандартного ввода - не ответ (y - да, n - нет, c - отмена); --yes "
    "отвечает «Да»",
    "korvex-cli: the line of standard input is no answer (y for Yes, n for No, c for Cancel); pass "
    "--yes to answer Yes"};
inline constexpr Text kAskYesNo{"[y] Да  [n] Нет: ", "[y] Yes  [n] No: "};
inline constexpr Text kAskYesNoCancel{"[y] Да  [n] Нет  [c] Отмена: ", "[y] Yes  [n] No  [c] Cancel: "};
inline constexpr Text kYes{"Да", "Yes"};
inline constexpr Text kNo{"Нет", "No"};
inline constexpr Text kCancel{"Отмена", "Cancel"};
// Extract, before anything is written, when nothing could answer its question whether to replace
// a file in the folder: the folder, then the files there, one a line.
inline constexpr Text kExistingUnanswered{
    "korvex-cli: ничего не извлечено: в папке %1 уже есть эти файлы, а спросить, заменять ли их, "
    "негде (нет терминала и ответов на стандартном вводе). --overwrite заменяет их, "
    "--skip-existing оставляет, --yes отвечает «Да» на всё.\n%2",
    "korvex-cli: nothing was extracted: these files exist in %1 already, and there is nowhere to "
    "ask "
    "whether to replace them (no terminal, no answers on standard input). Pass --overwrite to "
    "replace them, --skip-existing to keep them, or --yes to answer Yes to everything.\n%2"};
// A name the command did not come to because it stopped first.
inline constexpr Text kNotExtracted{"korvex-cli: не извлечено (команда остановилась раньше): %1",
                                    "korvex-cli: not extracted (the command stopped first): %1"};
inline constexpr Text kNotWritten{"korvex-cli: не записано (команда остановилась раньше): %1",
                                  "korvex-cli: not written (the command stopped first): %1"};
// A list of names or paths given (--names-from, --files-from) or the folder of --from that could
// not be read: the file or folder, then the reason.
inline constexpr Text kListUnreadable{"korvex-cli: не удалось прочитать %1: %2",
                                      "korvex-cli: cannot read %1: %2"};
// --dry-run: after what the command would do, that it did nothing; and a file or name it would
// refuse, with the reason.
inline constexpr Text kDryRunNothingWritten{
    "korvex-cli: пробный прогон (--dry-run): ничего не записано",
    "korvex-cli: a dry run (--dry-run): nothing was written"};
inline constexpr Text kDryRunRefused{"korvex-cli: было бы отказано: %1: %2",
                                     "korvex-cli: would be refused: %1: %2"};
// rebuild --dry-run: the bytes of the archive's files now, and after the rebuild.
inline constexpr Text kDryRunSizes{"korvex-cli: размер архива: %1 байт, после пересборки: %2 байт",
                                   "korvex-cli: the archive takes %1 bytes, after the rebuild %2"};
// diff: how many entries of each kind (%3 "-" with --names-only), and an entry it could not read.
inline constexpr Text kDiffCounts{
    "korvex-cli: добавлено: %1, удалено: %2, изменено: %3, без изменений: %4",
    "korvex-cli: added: %1, removed: %2, changed: %3, the same: %4"};
inline constexpr Text kDiffUnreadable{"korvex-cli: не удалось прочитать %1 в %2: %3",
                                      "korvex-cli: cannot read %1 in %2: %3"};
// apply: a file of the mod in no archive's folder; a mod with no such folder; an archive's folder
// with no archive or several to go into; and the archive each folder goes into, before it does.
// replace --from and apply: a link in the folder, not followed.
inline constexpr Text kLinkLeftOut{
    "korvex-cli: ссылка не читается, пропущено: %1",
    "korvex-cli: a link, not followed, left out: %1"};
inline constexpr Text kApplyLeftOut{"korvex-cli: не в папке архива, пропущено: %1",
                                    "korvex-cli: in no archive's folder, left out: %1"};
inline constexpr Text kApplyNothing{"korvex-cli: в %1 нет папок, названных как архивы (NAME.img)",
                                    "korvex-cli: %1 has no folders named like archives (NAME.img)"};
inline constexpr Text kApplyNoArchive{"korvex-cli: ничего не записано: для %1 нет архива %2",
                                      "korvex-cli: nothing was written: %1 has no archive %2"};
inline constexpr Text kApplyManyArchives{
    "korvex-cli: ничего не записано: для %1 подходит несколько архивов; положите папку по пути "
    "архива:\n%2",
    "korvex-cli: nothing was written: several archives fit %1; put the folder at the archive's "
    "path:\n%2"};
inline constexpr Text kApplyInto{"korvex-cli: в %1 из %2", "korvex-cli: into %1 from %2"};
// extract --duplicates with another value than "number".
inline constexpr Text kDuplicatesValue{"korvex-cli: --duplicates принимает только number, не %1",
                                       "korvex-cli: --duplicates takes number, not %1"};
// rebuild --order with another value.
inline constexpr Text kOrderValue{"korvex-cli: --order принимает name или like:АРХИВ, не %1",
                                  "korvex-cli: --order takes name or like:ARCHIVE, not %1"};

// Usage errors korvex-cli composes: a folder's option whose value is no folder (the English as
// CLI11 says it for its own check); none of the arguments of which one is needed ("NAME or
// --names-from").
inline constexpr Text kNoSuchFolder{"папки нет: %1", "Directory does not exist: %1"};
inline constexpr Text kFolderIsAFile{"это файл, а не папка: %1", "Directory is actually a file: %1"};
inline constexpr Text kOneOfRequired{"нужен %1", "%1 is required"};
inline constexpr Text kOr{" или ", " or "};
// CLI11's own usage errors, each by its English sentence (%1 ... where CLI11 puts a name or a
// count) and what a Russian run says instead; then the line CLI11 ends them with.
inline constexpr Text kUsageSubcommand{"не задана команда (их называет korvex-cli --help)",
                                       "A subcommand is required"};
inline constexpr Text kUsageRequired{"нужен %1", "%1 is required"};
inline constexpr Text kUsageRequires{"%1 - только вместе с %2", "%1 requires %2"};
inline constexpr Text kUsageExcludes{"%1 нельзя вместе с %2", "%1 excludes %2"};
inline constexpr Text kUsageExtra{"лишний аргумент: %1", "The following argument was not expected: %1"};
inline constexpr Text kUsageExtras{"лишние аргументы: %1",
                                   "The following arguments were not expected: %1"};
inline constexpr Text kUsageValueMissing{"%1: нет значения (%3)", "%1: %2 required %3 missing"};
inline constexpr Text kUsageArgumentCount{"%2: нужно аргументов: %1, дано: %3",
                                          "Expected exactly %1 arguments to %2, got %3"};
inline constexpr Text kUsageFlagValue{"%1: флаг не принимает значения", "%1: too many inputs for a flag"};
inline constexpr Text kUsageNotAllowed{"%1 - недопустимое значение для %2",
                                       "The value %1 is not an allowed value for %2"};
inline constexpr Text kUsageNotConverted{"значение не подходит: %1", "Could not convert: %1"};
// A first word that is neither an option nor a command (CLI11 would only say that a command is
// needed).
inline constexpr Text kUsageNoSuchCommand{"нет такой команды: %1 (команды называет korvex-cli --help)",
                                          "there is no command %1 (korvex-cli --help lists the commands)"};
inline constexpr Text kUsageMoreHelp{"Подробнее: --help", "Run with --help for more information."};

// batch: a line that cannot be run (its number, why), said for every such line before any runs;
// then that nothing was run. Each line run, its number, the line and its exit status; the line
// that stopped the batch and how many were not run after it; an archive the batch could not lock.
inline constexpr Text kBatchLineRefused{"korvex-cli: строка %1: %2",
                                        "korvex-cli: line %1: %2"};
inline constexpr Text kBatchQuote{"кавычка не закрыта", "a quote is not closed"};
inline constexpr Text kBatchBackslash{"строка кончается на \\", "the line ends in \\"};
inline constexpr Text kBatchNested{"batch в пакете не выполняется", "batch does not run batch"};
inline constexpr Text kBatchUsage{"ошибка в аргументах (сказано выше)",
                                  "a usage error (said above)"};
inline constexpr Text kBatchStandardInput{
    "стандартный ввод - список строк пакета, \"-\" здесь не читается",
    "standard input is the batch's list of lines; \"-\" cannot be read here"};
inline constexpr Text kBatchNothingRun{"korvex-cli: ничего не выполнено: в пакете есть ошибки",
                                       "korvex-cli: nothing was run: the batch has errors"};
inline constexpr Text kBatchLineDone{"korvex-cli: строка %1: %2: код завершения %3",
                                     "korvex-cli: line %1: %2: exit status %3"};
inline constexpr Text kBatchStopped{
    "korvex-cli: пакет остановлен на строке %1; не выполнено строк после неё: %2 (--keep-going "
    "выполняет их)",
    "korvex-cli: the batch stopped at line %1; lines after it not run: %2 (--keep-going runs "
    "them)"};
inline constexpr Text kBatchLockFailed{"korvex-cli: ничего не выполнено: архив %1 не захвачен: %2",
                                       "korvex-cli: nothing was run: cannot lock the archive %1: %2"};

// All of them, for the tests that check both languages.
inline constexpr const Text* kAll[] = {&kNotInArchive,
                                       &kLinkLeftOut,
                                       &kAnsweredContinue,
                                       &kAnsweredCancel,
                                       &kAnsweredStop,
                                       &kAnsweredYes,
                                       &kAnsweredOverwrite,
                                       &kAnsweredSkipExisting,
                                       &kNoTerminal,
                                       &kNoTerminalExisting,
                                       &kInputEnded,
                                       &kNotAnAnswer,
                                       &kAskYesNo,
                                       &kAskYesNoCancel,
                                       &kYes,
                                       &kNo,
                                       &kCancel,
                                       &kExistingUnanswered,
                                       &kNotExtracted,
                                       &kNotWritten,
                                       &kListUnreadable,
                                       &kDryRunNothingWritten,
                                       &kDryRunRefused,
                                       &kDryRunSizes,
                                       &kDiffCounts,
                                       &kDiffUnreadable,
                                       &kApplyLeftOut,
                                       &kApplyNothing,
                                       &kApplyNoArchive,
                                       &kApplyManyArchives,
                                       &kApplyInto,
                                       &kDuplicatesValue,
                                       &kOrderValue,
                                       &kNoSuchFolder,
                                       &kFolderIsAFile,
                                       &kOneOfRequired,
                                       &kOr,
                                       &kUsageSubcommand,
                                       &kUsageRequired,
                                       &kUsageRequires,
                                       &kUsageExcludes,
                                       &kUsageExtra,
                                       &kUsageExtras,
                                       &kUsageValueMissing,
                                       &kUsageArgumentCount,
                                       &kUsageFlagValue,
                                       &kUsageNotAllowed,
                                       &kUsageNotConverted,
                                       &kUsageNoSuchCommand,
                                       &kUsageMoreHelp,
                                       &kBatchLineRefused,
                                       &kBatchQuote,
                                       &kBatchBackslash,
                                       &kBatchNested,
                                       &kBatchUsage,
                                       &kBatchStandardInput,
                                       &kBatchNothingRun,
                                       &kBatchLineDone,
                                       &kBatchStopped,
                                       &kBatchLockFailed};

// A text in the run's language, its values filled in.
inline std::string note(const Text& text, std::initializer_list<std::string_view> values = {}) {
    return text.with(values);
}

} // namespace korvex::cli::texts
