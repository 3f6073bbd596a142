#include "commands/text.h"

#include "platform/error.h"
#include "platform/path.h"

#include <atomic>
#include <vector>

namespace korvex::commands::texts {

namespace {

// -1: the user's; otherwise the language, plus 2 when it counts as named.
std::atomic<int> chosen{-1};

platform::LanguageChoice choice() {
    const int set = chosen.load();
    if (set < 0) return platform::userLanguage();
    return {static_cast<Language>(set & 1), (set & 2) != 0};
}

void appendOctal(std::string& out, unsigned char b) {
    out += '\\';
    out += static_cast<char>('0' + (b >> 6));
    out += static_cast<char>('0' + ((b >> 3) & 7));
    out += static_cast<char>('0' + (b & 7));
}

// The length of the well-formed UTF-8 sequence at the start of text, and its code point; 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8Sequence(std::string_view text, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Characters shown as the escapes of their bytes although they are well-formed: C1 controls
// (a terminal may act on them) and the bidirectional controls that reorder the text after them.
bool escapedCharacter(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string escaped(std::string_view name, bool keepSeparators) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const auto b = static_cast<unsigned char>(name[0]);
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(name, cp);
        if (n == 0 || escapedCharacter(cp)) { // not UTF-8, or a control: each byte
            const std::size_t bytes = n == 0 ? 1 : n;
            for (std::size_t i = 0; i < bytes; ++i) appendOctal(out, static_cast<unsigned char>(name[i]));
            name.remove_prefix(bytes);
            continue;
        }
        if (n > 1) { // a character beyond ASCII: the sequence as it was
            out.append(name.substr(0, n));
            name.remove_prefix(n);
            continue;
        }
        name.remove_prefix(1);
        switch (b) {
        case '\\':
            out += keepSeparators && platform::isFolderSeparator('\\') ? "\\" : "\\\\";
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (b < 0x20 || b == 0x7F)
                appendOctal(out, b);
            else
                out += static_cast<char>(b);
        }
    }
    return out;
}

} // namespace

Language shownLanguage() { return choice().language; }

void setLanguage(platform::LanguageChoice c) {
    chosen.store(static_cast<int>(c.language) | (c.named ? 2 : 0));
    // The system's sentences that end the failure texts speak the same language.
    platform::setMessageLanguage(c.language);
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

std::string escapedName(std::string_view name) { return escaped(name, false); }

std::string shownInMessage(std::string_view pathOrName) { return escaped(pathOrName, true); }

std::string_view Text::shown() const { return in(shownLanguage()); }

std::string Text::with(Language language, std::initializer_list<std::string_view> arguments) const {
    return fill(in(language), arguments);
}

std::string Text::with(std::initializer_list<std::string_view> arguments) const {
    return fill(shown(), arguments);
}

} // namespace korvex::commands::texts
