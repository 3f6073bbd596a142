#include "platform/language.h"

#include <windows.h>

namespace korvex::platform {

std::optional<Language> systemLanguage() {
    // The language the user reads Windows in, which the locale's variables are seldom set to say.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::Russian
                                                                      : Language::English;
}

} // namespace korvex::platform
