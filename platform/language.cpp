/*
 * Chooses between Russian and English from locale strings. userLanguage reads the variables and
 * the system's setting once and hands them to languageFor, which has namedBy classify each entry
 * or locale and chosen turn the class into an answer. languageFor reads no environment itself, so
 * its result depends on its arguments alone.
 */
#include "platform/language.h"

#include "platform/fs.h"

#include <algorithm>
#include <optional>
#include <string>

namespace korvex::platform {

namespace {

enum class Named { Nothing, NoLanguage, Russian, English, Other };

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// One locale name or one entry of LANGUAGE.
Named namedBy(std::string_view locale) {
    if (locale.empty()) return Named::Nothing;
    // Without a separator find_first_of gives npos and the whole text is kept; "C.UTF-8" is cut to
    // "C".
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    if (code == "C" || code == "POSIX") return Named::NoLanguage;
    if (sameText(code, "ru")) return Named::Russian;
    if (sameText(code, "en")) return Named::English;
    return Named::Other;
}

LanguageChoice chosen(Named named) {
    return {named == Named::Russian ? Language::Russian : Language::English, true};
}

} // namespace

LanguageChoice languageFor(std::string_view language, std::string_view lcAll,
                           std::string_view lcMessages, std::string_view lang,
                           std::optional<Language> system) {
    // LANGUAGE lists what the user reads, best first: the first we have wins.
    bool other = false;
    std::size_t start = 0;
    while (start <= language.size()) {
        // The last entry has no colon: npos is clamped to the size, so start becomes size + 1 and
        // the loop ends. An empty list yields one empty entry, which names nothing.
        const std::size_t end = std::min(language.find(':', start), language.size());
        const Named named = namedBy(language.substr(start, end - start));
        if (named == Named::Russian || named == Named::English) return chosen(named);
        other = other || named == Named::Other;
        start = end + 1;
    }
    if (other) return chosen(Named::Other);

    for (const std::string_view locale : {lcAll, lcMessages, lang}) {
        const Named named = namedBy(locale);
        if (named == Named::Nothing) continue;
        // C or POSIX ends the search, so later variables are not asked; inside LANGUAGE such an
        // entry is merely passed over.
        if (named == Named::NoLanguage) return {};
        return chosen(named);
    }
    // Not a word from the variables (the usual case on Windows): the system's setting, if any.
    if (language.empty() && system) return {*system, true};
    return {};
}

LanguageChoice userLanguage() {
    // The strings that value returns live until languageFor has returned, and the result holds no
    // view into them.
    static const LanguageChoice choice = [] {
        const auto value = [](const char* name) { return environmentValue(name).value_or(""); };
        return languageFor(value("LANGUAGE"), value("LC_ALL"), value("LC_MESSAGES"), value("LANG"),
                           systemLanguage());
    }();
    return choice;
}

} // namespace korvex::platform
