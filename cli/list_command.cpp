#include "cli/list_command.h"

#include "commands/open_archive.h"
#include "cli/exit_status.h"
#include "cli/terminal_port.h"
#include "engine/names.h"
#include "platform/path.h"
#include "platform/terminal.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace korvex::cli {

namespace {
void appendNumber(std::vector<char>& out, std::uint64_t value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.insert(out.end(), digits, r.ptr);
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

} // namespace

std::string escapedForTerminal(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const auto b = static_cast<unsigned char>(name[0]);
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(name, cp);
        if (n == 0 || (cp >= 0x80 && cp <= 0x9F)) { // not UTF-8, or a C1 control: each byte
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
        case '\\': out += "\\\\"; break;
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

int listArchive(const std::string& archivePath, std::FILE* out) {
    TerminalUserPort user;
    engine::ImgFile archive;
    if (!app::openArchive(user, archive, archivePath, false, engine::WriteOptions{}))
        return kExitFailed;

    // Piped, the names go out as the archive holds them, for scripts; on a console, as the system
    // spells the file names they stand for (on Windows through the ANSI code page, the console in
    // UTF-16), escaped, since a terminal would act on the control sequences a name can hold.
    const bool console = out == stdout && platform::isTerminal(platform::StandardStream::Output);
    const auto flush = [&](std::vector<char>& text) {
        if (console)
            platform::writeText(platform::StandardStream::Output, std::string_view(text.data(), text.size()));
        else
            std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    };
    std::vector<char> text;
    text.reserve(64 * 1024);
    for (std::size_t slot = 0; slot < archive.items().size(); ++slot) {
        const engine::ImgItem& item = archive.items()[slot];
        appendNumber(text, slot);
        text.push_back('\t');
        appendNumber(text, item.offset);
        text.push_back('\t');
        appendNumber(text, item.size);
        text.push_back('\t');
        const std::size_t len = strnlen(item.name, engine::kNameSize);
        if (console) {
            const std::string name =
                escapedForTerminal(platform::fileNameForEntry(std::string_view(item.name, len)));
            text.insert(text.end(), name.begin(), name.end());
        } else {
            text.insert(text.end(), item.name, item.name + len);
        }
        text.push_back('\n');
        if (text.size() > 60 * 1024) flush(text);
    }
    flush(text);
    if (std::fflush(out) != 0 || std::ferror(out)) return kExitFailed;
    return kExitOk;
}

} // namespace korvex::cli
