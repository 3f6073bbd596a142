#include "cli/list_command.h"

#include "commands/open_archive.h"
#include "cli/exit_status.h"
#include "cli/terminal_port.h"
#include "engine/names.h"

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

int listArchive(const std::string& archivePath, std::FILE* out) {
    TerminalUserPort user;
    engine::ImgFile archive;
    if (!app::openArchive(user, archive, archivePath, false, engine::WriteOptions{}))
        return kExitFailed;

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
        text.insert(text.end(), item.name, item.name + len);
        text.push_back('\n');
        if (text.size() > 60 * 1024) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) return kExitFailed;
    return kExitOk;
}

} // namespace korvex::cli
