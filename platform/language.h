#pragma once
// Which language the user reads, from the locale's variables and, on Windows, the user's display
// language. Korvex speaks Russian and English: Russian where Russian or no language at all is
// asked for (C, POSIX, nothing set), so nothing changes for those who never set a locale; English
// for every other language.

#include <optional>
#include <string_view>

namespace korvex::platform {

enum class Language { Russian, English };

struct LanguageChoice {
    Language language = Language::Russian;
    // A language was named (not C, POSIX or nothing): then even the texts that are English
    // where none is named, such as Qt's own buttons, follow it.
    bool named = false;
    bool operator==(const LanguageChoice&) const = default;
};

// The variables are looked at in this order; the first that names a language or a locale
// decides, and an empty one is as if unset. LANGUAGE is a list ("de:ru:en"): its first Russian
// or English entry decides, else any other language means English. A locale such as
// "ru_RU.UTF-8" is Russian by the part before '_', '.' or '@'; "C", "POSIX" and "C.UTF-8" name none.
// When all four are unset or empty, `system` decides (named) where the system tells one.
LanguageChoice languageFor(std::string_view language, std::string_view lcAll,
                           std::string_view lcMessages, std::string_view lang,
                           std::optional<Language> system = std::nullopt);

// The language the system itself keeps for the user where the locale's variables are not the
// way to say it: on Windows the user's display language (GetUserDefaultUILanguage), Russian when
// it is Russian, English for any other. Nothing elsewhere, where the variables are that way.
std::optional<Language> systemLanguage();

// The choice of this process's environment and system, read on first use.
LanguageChoice userLanguage();

} // namespace korvex::platform
