#pragma once
// Which language the user reads, from the locale's variables. Korvex speaks Russian and English:
// Russian where Russian or no language at all is asked for (C, POSIX, nothing set), so nothing
// changes for those who never set a locale; English for every other language.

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
LanguageChoice languageFor(std::string_view language, std::string_view lcAll,
                           std::string_view lcMessages, std::string_view lang);

// The choice of this process's environment, read on first use.
LanguageChoice userLanguage();

} // namespace korvex::platform
