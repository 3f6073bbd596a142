#pragma once
// korvex-cli's own texts, Russian and English side by side. They were English before Korvex
// spoke English, so they are Russian only where Russian is named (texts::noteLanguage).

#include "commands/text.h"

#include <string>

namespace korvex::cli::texts {

using commands::texts::Text;

inline constexpr Text kNotInArchive{"korvex-cli: нет в архиве: %1", "korvex-cli: not in the archive: %1"};
inline constexpr Text kAnsweredContinue{"-> Продолжить (--keep-going)", "-> Continue (--keep-going)"};
inline constexpr Text kAnsweredCancel{
    "-> Отмена (с --keep-going файл, который не удалось записать, пропускается)",
    "-> Cancel (pass --keep-going to skip a file that fails)"};
inline constexpr Text kAnsweredYes{"-> Да (--yes)", "-> Yes (--yes)"};
inline constexpr Text kNoTerminal{
    "korvex-cli: здесь нужен ответ, а терминала, чтобы спросить, нет; --yes отвечает «Да»",
    "korvex-cli: this needs an answer, and there is no terminal to ask on; pass --yes to answer Yes"};
inline constexpr Text kAskYesNo{"[y] Да  [n] Нет: ", "[y] Yes  [n] No: "};
inline constexpr Text kAskYesNoCancel{"[y] Да  [n] Нет  [c] Отмена: ", "[y] Yes  [n] No  [c] Cancel: "};
inline constexpr Text kYes{"Да", "Yes"};
inline constexpr Text kNo{"Нет", "No"};
inline constexpr Text kCancel{"Отмена", "Cancel"};

// All of them, for the tests that check both languages.
inline constexpr const Text* kAll[] = {&kNotInArchive, &kAnsweredContinue, &kAnsweredCancel,
                                       &kAnsweredYes,  &kNoTerminal,       &kAskYesNo,
                                       &kAskYesNoCancel, &kYes, &kNo, &kCancel};

// A text in the language of korvex-cli's notes, its values filled in.
inline std::string note(const Text& text, std::initializer_list<std::string_view> values = {}) {
    return text.with(commands::texts::noteLanguage(), values);
}

} // namespace korvex::cli::texts
