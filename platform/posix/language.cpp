#include "platform/language.h"

namespace korvex::platform {

// The locale's variables are the system's own way to say it.
std::optional<Language> systemLanguage() { return std::nullopt; }

} // namespace korvex::platform
