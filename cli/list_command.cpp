#include "cli/list_command.h"

#include "commands/open_archive.h"
#include "commands/text.h"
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
} // namespace

std::string escapedForTerminal(std::string_view name) { return commands::texts::escapedName(name); }

int listArchive(const std::string& archivePath, std::FILE* out) {
    TerminalUserPort user;
    engine::Archive archive;
    if (!commands::openArchive(user, archive, archivePath, false, engine::WriteOptions{}))
        return kExitFailed;
    // The records stay in memory: closed now, the archive is not held while the output waits for
    // its reader, who may not read for a long while (a pager, a stopped pipe).
    archive.close();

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
    for (std::size_t slot = 0; slot < archive.records().size(); ++slot) {
        const engine::Record& record = archive.records()[slot];
        appendNumber(text, slot);
        text.push_back('\t');
        appendNumber(text, record.offset);
        text.push_back('\t');
        appendNumber(text, record.size);
        text.push_back('\t');
        const std::size_t len = strnlen(record.name, engine::kNameSize);
        if (console) {
            const std::string name =
                escapedForTerminal(platform::fileNameForEntry(std::string_view(record.name, len)));
            text.insert(text.end(), name.begin(), name.end());
        } else {
            text.insert(text.end(), record.name, record.name + len);
        }
        text.push_back('\n');
        if (text.size() > 60 * 1024) flush(text);
    }
    flush(text);
    if (std::fflush(out) != 0 || std::ferror(out)) return kExitFailed;
    return kExitOk;
}

} // namespace korvex::cli
