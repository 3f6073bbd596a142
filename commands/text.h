#pragma once
// The program's texts, each in Russian and in English side by side, so that neither can be left
// out: a Text cannot be made with an empty one (the program would not compile). A text shows
// in the language of the user (platform/language.h) unless a caller asks for another.

#include "platform/language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvex::commands::texts {

using platform::Language;

class Text {
public:
    consteval Text(const char* russian, const char* english) : russian_(russian), english_(english) {
        // Not a constant expression, so a text without one of its languages does not compile.
        if (russian_.empty() || english_.empty()) throw "a text needs both of its languages";
    }

    std::string_view in(Language language) const {
        return language == Language::English ? english_ : russian_;
    }
    // In the language texts are shown in.
    std::string_view shown() const;
    // With %1 ... %9 replaced by the arguments, once: an argument's own "%1" stays as it is.
    std::string with(Language language, std::initializer_list<std::string_view> arguments) const;
    std::string with(std::initializer_list<std::string_view> arguments) const;

private:
    std::string_view russian_;
    std::string_view english_;
};

// The language texts are shown in: the user's (platform::userLanguage), unless set otherwise.
// One for the whole run: korvex-cli's own notes speak it as the commands do.
Language shownLanguage();
// For tests and tools: the choice to use from now on instead of the user's.
void setLanguage(platform::LanguageChoice choice);

// A template's %1 ... %9 replaced by the arguments in one pass.
std::string fill(std::string_view format, std::initializer_list<std::string_view> arguments);

// A name as `ls -b` shows it on a terminal: a control byte, DEL, a C1 control, a bidirectional
// embedding, override or isolate (U+202A-U+202E, U+2066-U+2069) or a byte that is not part of
// well-formed UTF-8 as a C escape (\t, \n and the like, otherwise \ooo in octal, byte by byte),
// a backslash doubled, everything else as it is. No name shown so can move the cursor, recolour
// the terminal or turn the text around it.
std::string escapedName(std::string_view name);
// A path or a name inside a message, as escapedName shows it, except that a backslash that
// separates folders on this system (Windows) stays single.
std::string shownInMessage(std::string_view pathOrName);

} // namespace korvex::commands::texts
