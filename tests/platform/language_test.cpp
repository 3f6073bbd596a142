#include "platform/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using korvex::platform::Language;
using korvex::platform::languageFor;

TEST(Language, FollowsTheLocaleVariables) {
    constexpr auto ru = Language::Russian;
    constexpr auto en = Language::English;
    const struct {
        const char *language, *lcAll, *lcMessages, *lang;
        Language wanted;
        bool named;
    } cases[] = {
        // Nothing asked for: Russian, as the program always was.
        {"", "", "", "", ru, false},
        {"", "", "", "C", ru, false},
        {"", "", "", "POSIX", ru, false},
        {"", "", "", "C.UTF-8", ru, false},
        // One locale.
        {"", "", "", "ru_RU.UTF-8", ru, true},
        {"", "", "", "ru", ru, true},
        {"", "", "", "RU_ru", ru, true},
        {"", "", "", "ru_UA@latin", ru, true},
        {"", "", "", "en_US.UTF-8", en, true},
        {"", "", "", "de_DE.UTF-8", en, true},
        // The order: LC_ALL over LC_MESSAGES over LANG; an empty one is as if unset.
        {"", "en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", en, true},
        {"", "", "ru_RU.UTF-8", "en_US.UTF-8", ru, true},
        {"", "C", "", "en_US.UTF-8", ru, false},
        {"", "", "POSIX", "de_DE", ru, false},
        // LANGUAGE comes first, and its first entry that we have decides.
        {"en", "ru_RU.UTF-8", "", "", en, true},
        {"ru", "", "", "en_US.UTF-8", ru, true},
        {"en_US:en", "", "", "en_US.UTF-8", en, true},
        {"de:ru:en", "", "", "en_US.UTF-8", ru, true},
        {"de:fr", "", "", "ru_RU.UTF-8", en, true},
        {"::ru", "", "", "", ru, true},
        // A LANGUAGE naming no language leaves it to the locale.
        {"C", "", "", "ru_RU.UTF-8", ru, true},
        {":", "", "", "en_US", en, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LANGUAGE=") + c.language + " LC_ALL=" + c.lcAll +
                     " LC_MESSAGES=" + c.lcMessages + " LANG=" + c.lang);
        const auto choice = languageFor(c.language, c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(choice.language, c.wanted);
        EXPECT_EQ(choice.named, c.named);
    }
}

// Where the system keeps a language of its own for the user (Windows' display language), it
// speaks when no variable says anything, and only then: a variable set to C says "no language".
TEST(Language, TheSystemsLanguageWhereNoVariableSaysOne) {
    constexpr auto ru = Language::Russian;
    constexpr auto en = Language::English;
    const struct {
        const char *language, *lcAll, *lcMessages, *lang;
        std::optional<Language> system;
        Language wanted;
        bool named;
    } cases[] = {
        {"", "", "", "", ru, ru, true},
        {"", "", "", "", en, en, true},
        {"", "", "", "", std::nullopt, ru, false},
        {"", "", "", "C", en, ru, false},
        {"", "", "", "en_US.UTF-8", ru, en, true},
        {"", "", "ru_RU.UTF-8", "", en, ru, true},
        {"", "de_DE.UTF-8", "", "", ru, en, true},
        {"ru", "", "", "", en, ru, true},
        {"C", "", "", "", en, ru, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LANGUAGE=") + c.language + " LC_ALL=" + c.lcAll +
                     " LC_MESSAGES=" + c.lcMessages + " LANG=" + c.lang + " system " +
                     (!c.system ? "none" : *c.system == ru ? "ru" : "en"));
        const auto choice = languageFor(c.language, c.lcAll, c.lcMessages, c.lang, c.system);
        EXPECT_EQ(choice.language, c.wanted);
        EXPECT_EQ(choice.named, c.named);
    }
}

} // namespace
