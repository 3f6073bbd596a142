#include "cli/report_commands.h"

#include "cli/exit_status.h"
#include "cli/json_document.h"
#include "cli/terminal_port.h"
#include "commands/commands.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/path.h"
#include "platform/terminal.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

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

const char* findingKindName(engine::FindingKind kind) {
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

namespace {

void writeText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeDocument(const ordered_json& document) {
    writeText(document.dump(2) + "\n");
}

// Whether all that was written reached standard output: the exit status.
int outputStatus() {
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? kExitFailed : kExitOk;
}

// The archive opened for its records. Output that may wait for its reader, who may not read for
// a long while (a pager, a stopped pipe, a terminal): the records are read into memory and the
// archive is closed again at once, so that it is not held while the output waits. Output that
// never waits (a file, the null device): the archive stays open, and writers out, only as long as
// the writing takes, and the records are taken from a mapping of its directory file instead of
// being read. Either way the listing is of the archive as it was opened.
bool readRecords(TerminalUserPort& user, const std::string& archivePath, engine::Archive& archive) {
    const bool outputWaits = !platform::writesWithoutWaiting(platform::StandardStream::Output);
    if (outputWaits) engine::mapDirectoriesForReading(false);
    if (!commands::openArchive(user, archive, archivePath, false, engine::WriteOptions{}))
        return false;
    if (outputWaits) archive.close();
    return true;
}

// list's lines. Piped, the names go out as the archive holds them, for scripts; on a console, as
// the system spells the file names they stand for (on Windows through the ANSI code page, the
// console in UTF-16), escaped, since a terminal would act on the control sequences a name can
// hold. The lines are put together in one buffer written out in pieces of about 60 KiB: a million
// lines cost about as much to write as to read.
void writeListLines(const engine::RecordList& records) {
    const bool console = platform::isTerminal(platform::StandardStream::Output);
    constexpr std::size_t kPiece = 60 * 1024;
    // Room for a line of three numbers and a piped name past a full piece.
    constexpr std::size_t kLine = 3 * 11 + engine::kNameSize + 1;
    std::vector<char> text(kPiece + kLine);
    std::size_t used = 0;
    const auto flush = [&] {
        const std::string_view piece(text.data(), used);
        if (console)
            platform::writeText(platform::StandardStream::Output, piece);
        else
            writeText(piece);
        used = 0;
    };
    const auto number = [&](std::uint64_t value, char after) {
        char* const at = text.data() + used;
        char* const end = std::to_chars(at, at + 20, value).ptr;
        *end = after;
        used += static_cast<std::size_t>(end + 1 - at);
    };
    // The slot's digits are counted up in place rather than formed anew for each line.
    char slotDigits[24] = {'0'};
    std::size_t slotLength = 1;
    const auto nextSlot = [&] {
        std::size_t i = slotLength;
        while (i > 0 && slotDigits[i - 1] == '9') slotDigits[--i] = '0';
        if (i > 0) {
            ++slotDigits[i - 1];
        } else {
            std::memmove(slotDigits + 1, slotDigits, slotLength++);
            slotDigits[0] = '1';
        }
    };
    for (std::size_t slot = 0; slot < records.size(); ++slot, nextSlot()) {
        const engine::Record& record = records[slot];
        std::memcpy(text.data() + used, slotDigits, slotLength);
        used += slotLength;
        text[used++] = '\t';
        number(record.offset, '\t');
        number(record.size, '\t');
        const std::string_view name = engine::recordNameView(record);
        if (console) {
            const std::string shown =
                commands::texts::escapedName(platform::fileNameForEntry(name));
            if (used + shown.size() + 1 > text.size()) text.resize(used + shown.size() + 1);
            std::memcpy(text.data() + used, shown.data(), shown.size());
            used += shown.size();
        } else {
            std::memcpy(text.data() + used, name.data(), name.size());
            used += name.size();
        }
        text[used++] = '\n';
        if (used > kPiece) flush();
    }
    flush();
}

ordered_json listDocument(const engine::Archive& archive) {
    ordered_json doc = newDocument();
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
    return doc;
}

ordered_json findingJson(const engine::Finding& f) {
    using engine::FindingKind;
    using platform::WindowsNameTrouble;
    ordered_json j;
    j["kind"] = findingKindName(f.kind);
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

ordered_json checkDocument(const commands::ArchiveReport& report) {
    const engine::CheckReport& check = report.check;
    ordered_json doc = newDocument();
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
    return doc;
}

std::string checkText(const commands::ArchiveReport& report, const TerminalUserPort& user) {
    const engine::CheckReport& check = report.check;
    const auto shownName = [&](std::uint32_t slot) {
        return user.shown(engine::recordNameView(report.records[slot]));
    };
    std::string text;
    for (const engine::Finding& f : check.findings)
        text += commands::texts::finding(f, shownName) + "\n";
    if (check.clean()) text += commands::texts::checkClean() + "\n";
    text += "\n" + commands::texts::checkSummary(check.summary) + "\n";
    return text;
}

ordered_json infoDocument(const commands::ArchiveReport& report) {
    ordered_json doc = newDocument();
    doc["layout"] = report.singleFile ? "VER2" : "pair";
    putBytes(doc, "dataFile", report.dataPath);
    // The same members for both layouts: the single file has no directory file.
    if (report.singleFile) {
        doc["directoryFile"] = nullptr;
        doc["directoryFileHex"] = nullptr;
    } else {
        putBytes(doc, "directoryFile", report.directoryPath);
    }
    doc["findings"] = report.check.findings.size();
    doc["summary"] = summaryJson(report.check.summary);
    return doc;
}

std::string infoText(const commands::ArchiveReport& report, const TerminalUserPort& user) {
    return commands::texts::infoHeader(report.singleFile, user.shown(report.dataPath),
                                       user.shown(report.directoryPath)) +
           commands::texts::checkSummary(report.check.summary) + "\n";
}

// check and info: the archive inspected, and what they make of it written out, as a document or as
// text. The exit status of the open and the writing.
int writeInspection(const Given& given, ordered_json (*document)(const commands::ArchiveReport&),
                    std::string (*text)(const commands::ArchiveReport&, const TerminalUserPort&),
                    commands::ArchiveReport& report) {
    TerminalUserPort user;
    if (!commands::inspectArchive(user, given.archive, report)) return kExitFailed;
    if (given.json)
        writeDocument(document(report));
    else
        writeText(text(report, user));
    return outputStatus();
}

} // namespace

int runList(const Given& given) {
    TerminalUserPort user;
    engine::Archive archive;
    if (!readRecords(user, given.archive, archive)) return kExitFailed;
    if (given.json)
        writeDocument(listDocument(archive));
    else
        writeListLines(archive.records());
    return outputStatus();
}

int runCheck(const Given& given) {
    commands::ArchiveReport report;
    const int status = writeInspection(given, checkDocument, checkText, report);
    if (status != kExitOk) return status;
    return report.check.clean() ? kExitOk : kExitSomeSkipped;
}

int runInfo(const Given& given) {
    commands::ArchiveReport report;
    return writeInspection(given, infoDocument, infoText, report);
}

} // namespace korvex::cli
