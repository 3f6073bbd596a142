#include "cli/report_commands.h"

#include "cli/exit_status.h"
#include "cli/terminal_port.h"
#include "commands/commands.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/path.h"

#include <nlohmann/json.hpp>

namespace korvex::cli {

using nlohmann::ordered_json;

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t more;
        std::uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1;
            cp = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2;
            cp = b & 0x0Fu;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            if (i + k >= bytes.size()) return false;
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3Fu);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        static const std::uint32_t lowest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < lowest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

namespace {

void putBytes(ordered_json& object, const char* key, std::string_view bytes) {
    object[key] = isUtf8(bytes) ? ordered_json(std::string(bytes)) : ordered_json(nullptr);
    object[std::string(key) + "Hex"] = hexOf(bytes);
}

int writeDocument(const ordered_json& document, std::FILE* out) {
    const std::string text = document.dump(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fflush(out) != 0 || std::ferror(out) ? kExitFailed : kExitOk;
}

const char* kindName(engine::FindingKind kind) {
    using engine::FindingKind;
    switch (kind) {
    case FindingKind::Overlap: return "overlap";
    case FindingKind::OverDirectory: return "overDirectory";
    case FindingKind::PastEnd: return "pastEnd";
    case FindingKind::PartlyPastEnd: return "partlyPastEnd";
    case FindingKind::EqualKeys: return "equalKeys";
    case FindingKind::EmptyName: return "emptyName";
    case FindingKind::NotPlainName: return "notPlainName";
    case FindingKind::NotWindowsName: return "notWindowsName";
    case FindingKind::SizeHalves: return "sizeHalves";
    case FindingKind::TooLargeToStream: return "tooLargeToStream";
    case FindingKind::DirectoryTail: return "directoryTail";
    case FindingKind::CountPastEnd: return "countPastEnd";
    }
    return "unknown";
}

ordered_json findingJson(const engine::Finding& f) {
    using engine::FindingKind;
    using platform::WindowsNameTrouble;
    ordered_json j;
    j["kind"] = kindName(f.kind);
    j["slots"] = f.entrySlots;
    switch (f.kind) {
    case FindingKind::PartlyPastEnd: j["bytesInFile"] = f.value; break;
    case FindingKind::EqualKeys: j["foundSlot"] = f.entrySlots.back(); break;
    case FindingKind::SizeHalves:
        j["gamesReadBlocks"] = f.value;
        j["upperHalf"] = f.value2;
        break;
    case FindingKind::NotWindowsName:
        switch (static_cast<platform::WindowsNameTrouble>(f.value)) {
        case WindowsNameTrouble::ReservedCharacter: j["reason"] = "reservedCharacter"; break;
        case WindowsNameTrouble::TrailingDotOrBlank: j["reason"] = "trailingDotOrBlank"; break;
        case WindowsNameTrouble::DeviceName: j["reason"] = "deviceName"; break;
        case WindowsNameTrouble::None: break;
        }
        break;
    case FindingKind::TooLargeToStream: j["blocks"] = f.value; break;
    case FindingKind::DirectoryTail: j["tailBytes"] = f.value; break;
    case FindingKind::CountPastEnd:
        j["count"] = f.value;
        j["recordsInFile"] = f.value2;
        break;
    default: break;
    }
    return j;
}

ordered_json summaryJson(const engine::CheckSummary& s) {
    ordered_json j;
    j["entries"] = s.entries;
    j["archiveBytes"] = s.archiveBytes;
    j["entryBytes"] = s.entryBytes;
    j["freeBytes"] = s.freeBytes;
    j["rebuildReclaims"] = s.reclaimable;
    return j;
}

void writeText(const std::string& text, std::FILE* out) {
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace

int checkArchive(const std::string& archivePath, bool json, std::FILE* out) {
    TerminalUserPort user;
    commands::ArchiveReport report;
    if (!commands::inspectArchive(user, archivePath, report)) return kExitFailed;
    const engine::CheckReport& check = report.check;
    if (json) {
        ordered_json doc;
        doc["clean"] = check.clean();
        ordered_json findings = ordered_json::array();
        for (const engine::Finding& f : check.findings) {
            ordered_json j = findingJson(f);
            ordered_json names = ordered_json::array();
            for (const std::uint32_t s : f.entrySlots) {
                ordered_json n;
                putBytes(n, "name", engine::recordNameView(report.records[s]));
                names.push_back(std::move(n));
            }
            j["entries"] = std::move(names);
            findings.push_back(std::move(j));
        }
        doc["findings"] = std::move(findings);
        doc["summary"] = summaryJson(check.summary);
        const int status = writeDocument(doc, out);
        return status != kExitOk ? status : check.clean() ? kExitOk : kExitSomeSkipped;
    }
    const auto shownName = [&](std::uint32_t slot) {
        return user.shown(engine::recordNameView(report.records[slot]));
    };
    std::string text;
    for (const engine::Finding& f : check.findings)
        text += commands::texts::finding(f, shownName) + "\n";
    if (check.clean()) text += commands::texts::checkClean() + "\n";
    text += "\n" + commands::texts::checkSummary(check.summary) + "\n";
    writeText(text, out);
    if (std::fflush(out) != 0 || std::ferror(out)) return kExitFailed;
    return check.clean() ? kExitOk : kExitSomeSkipped;
}

int infoArchive(const std::string& archivePath, bool json, std::FILE* out) {
    TerminalUserPort user;
    commands::ArchiveReport report;
    if (!commands::inspectArchive(user, archivePath, report)) return kExitFailed;
    if (json) {
        ordered_json doc;
        doc["layout"] = report.singleFile ? "VER2" : "pair";
        putBytes(doc, "dataFile", report.dataPath);
        if (report.singleFile)
            doc["directoryFile"] = nullptr;
        else
            putBytes(doc, "directoryFile", report.directoryPath);
        doc["findings"] = report.check.findings.size();
        doc["summary"] = summaryJson(report.check.summary);
        return writeDocument(doc, out);
    }
    writeText(commands::texts::infoHeader(report.singleFile, user.shown(report.dataPath),
                                     user.shown(report.directoryPath)) +
                  commands::texts::checkSummary(report.check.summary) + "\n",
              out);
    return std::fflush(out) != 0 || std::ferror(out) ? kExitFailed : kExitOk;
}

int listArchiveJson(const std::string& archivePath, std::FILE* out) {
    TerminalUserPort user;
    engine::Archive archive;
    if (!commands::openArchive(user, archive, archivePath, false, engine::WriteOptions{}))
        return kExitFailed;
    archive.close(); // the records stay in memory; nothing is held while the output waits
    ordered_json doc;
    doc["layout"] = archive.layout().kind() == engine::LayoutKind::SingleFile ? "VER2" : "pair";
    ordered_json entries = ordered_json::array();
    const engine::RecordList& records = archive.records();
    for (std::size_t s = 0; s < records.size(); ++s) {
        ordered_json e;
        e["slot"] = s;
        e["offset"] = records[s].offset;
        e["size"] = records[s].size;
        putBytes(e, "name", engine::recordNameView(records[s]));
        entries.push_back(std::move(e));
    }
    doc["entries"] = std::move(entries);
    return writeDocument(doc, out);
}

} // namespace korvex::cli
