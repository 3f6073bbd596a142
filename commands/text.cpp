#include "commands/text.h"

#include <atomic>
#include <vector>

namespace korvex::app::texts {

namespace {

// -1: the user's; otherwise the language, plus 2 when it counts as named.
std::atomic<int> chosen{-1};

platform::LanguageChoice choice() {
    const int set = chosen.load();
    if (set < 0) return platform::userLanguage();
    return {static_cast<Language>(set & 1), (set & 2) != 0};
}

} // namespace

Language shownLanguage() { return choice().language; }

Language noteLanguage() {
    const platform::LanguageChoice c = choice();
    return c.named ? c.language : Language::English;
}

void setLanguage(platform::LanguageChoice c) {
    chosen.store(static_cast<int>(c.language) | (c.named ? 2 : 0));
}

std::string fill(std::string_view format, std::initializer_list<std::string_view> arguments) {
    const std::vector<std::string_view> args(arguments);
    std::string out;
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(format[i + 1] - '1');
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string_view Text::shown() const { return in(shownLanguage()); }

std::string Text::with(Language language, std::initializer_list<std::string_view> arguments) const {
    return fill(in(language), arguments);
}

std::string Text::with(std::initializer_list<std::string_view> arguments) const {
    return fill(shown(), arguments);
}

} // namespace korvex::app::texts
