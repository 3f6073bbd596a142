/*
 * Turns the settings into lines of name=value and back, and decides where their file lives. One
 * table, kKeys, drives the work: the Values constructor takes the defaults from it, parse looks up
 * each of its keys in the text, and format writes them in its order. The recent archives and
 * KeepUndo stand outside the table and are handled after it. readFile and writeFile wrap parse and
 * format in file access and error texts, while filePath picks the path from the program's folder
 * and the user's environment.
 */
#include "settings/settings_file.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/shell.h"

#include <array>
#include <cstddef>
#include <limits>
#include <variant>
#include <vector>

namespace korvex::settings {

namespace {

enum class Kind {
    Switch, // any valid number other than 0 is on; written "1" or "0"
    Text,   // stored as it is; a missing key empties it; an empty text is not written
    Flag,   // on only for "1" after trimming; anything else, missing included, is off
    Number, // a valid number replaces the value; written in decimal
};

// Which switch a key's line depends on when it is written.
enum class WrittenWith { Always, SaveWindowPosition, SaveWindowSize };

using engine::WriteOptions;
using Field =
    std::variant<bool WriteOptions::*, bool Switches::*, bool Values::*, std::string Values::*,
                 std::int32_t Values::*, std::optional<std::int32_t> Values::*>;

// Ties a name in the file to the member that holds its value. The field's type must suit the kind,
// because applyLine and valueText fetch it with std::get, which throws on another type. byDefault
// serves the Values constructor alone: parsing does not go back to it when a line is missing.
struct Key {
    std::string_view name;
    Kind kind;
    Field field;
    std::optional<std::int32_t> byDefault; // texts start empty
    WrittenWith writtenWith = WrittenWith::Always;
};

// The one table of the file: the keys in the order they are written.
const std::array<Key, 17> kKeys{{
    {"usingGaps", Kind::Switch, &WriteOptions::reuseGaps, 1},
    {"shrinkFiles", Kind::Switch, &WriteOptions::shrink, 1},
    {"zeroAddition", Kind::Switch, &WriteOptions::zeroPad, 1},
    {"writeZeros", Kind::Switch, &WriteOptions::zeroFill, 1},
    {"overwriteNames", Kind::Switch, &WriteOptions::rewriteNames, 1},
    {"ImgPath", Kind::Text, &Values::imgPath, std::nullopt},
    {"AddPath", Kind::Text, &Values::addPath, std::nullopt},
    {"ExtPath", Kind::Text, &Values::extPath, std::nullopt},
    {"TopMost", Kind::Flag, &Values::topMost, 0},
    {"Color", Kind::Number, &Values::colour, kDefaultColour},
    {"Left", Kind::Number, &Values::left, std::nullopt, WrittenWith::SaveWindowPosition},
    {"Top", Kind::Number, &Values::top, std::nullopt, WrittenWith::SaveWindowPosition},
    {"Width", Kind::Number, &Values::width, std::nullopt, WrittenWith::SaveWindowSize},
    {"Height", Kind::Number, &Values::height, std::nullopt, WrittenWith::SaveWindowSize},
    {"WindowState", Kind::Number, &Values::windowState, kStateNormal},
    {"SaveWindowPosition", Kind::Switch, &Switches::saveWindowPosition, 1},
    {"SaveWindowSize", Kind::Switch, &Switches::saveWindowSize, 1},
}};

// The switch a Kind::Switch key stands for, a write option or a window-restore switch, in values
// or const values.
template <typename V> auto& switchOf(const Key& key, V& values) {
    // The option found here is a pointer to the member pointer inside the variant, so the
    // expression below is ".*" applied to "*option".
    if (const auto* option = std::get_if<bool WriteOptions::*>(&key.field))
        return values.switches.options.**option;
    return values.switches.*std::get<bool Switches::*>(key.field);
}

// The file's text as lines: CR, LF and CR LF each end a line; a NUL ends the text.
std::vector<std::string_view> splitLines(std::string_view text) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        // The views point into text, which must outlive them. A blank line is kept as an empty
        // view, but a line break at the very end adds none: "a", CR LF, CR LF, "b" gives "a", ""
        // and "b".
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// The value of the first line whose name (the text before its first '=') equals `name` without
// regard to case; none when no line belongs to the key.
std::optional<std::string_view> lookup(const std::vector<std::string_view>& lines,
                                       std::string_view name) {
    for (std::string_view line : lines) {
        // The name is compared untrimmed, so "Left =5" does not set Left. "ImgPath=" is found with
        // an empty value, which differs from a missing line. Later '=' signs belong to the value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (platform::equalsIgnoringAsciiCase(line.substr(0, eq), name)) return line.substr(eq + 1);
    }
    return std::nullopt;
}

// Strips control characters as well as blanks from both ends. The cast matters where char is
// signed: bytes from 0x80 up would be negative there and would be cut off as if they were blanks.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Runs once for each key of the table, whether or not the file has a line for it. Applying a text
// to values already in use therefore clears the texts and flags it leaves out, while switches and
// numbers keep what they held.
void applyLine(const Key& key, std::optional<std::string_view> value, Values& values) {
    switch (key.kind) {
    case Kind::Switch:
        if (value)
            if (const auto n = parseNumber(*value)) switchOf(key, values) = *n != 0;
        break;
    case Kind::Text:
        values.*std::get<std::string Values::*>(key.field) = value ? std::string(*value) : std::string();
        break;
    case Kind::Flag:
        values.*std::get<bool Values::*>(key.field) = value && trimmed(*value) == "1";
        break;
    case Kind::Number: {
        const auto n = value ? parseNumber(*value) : std::nullopt;
        // A missing line and an unreadable number end the same way: the earlier value stays.
        if (!n) break;
        if (const auto* plain = std::get_if<std::int32_t Values::*>(&key.field))
            values.**plain = *n;
        else
            values.*std::get<std::optional<std::int32_t> Values::*>(key.field) = *n;
        break;
    }
    }
}

// Looks at the switch as it stands now. Once saveWindowPosition is off, the next write drops Left
// and Top, even if they hold values; the switches' own lines are written regardless.
bool written(const Key& key, const Values& values) {
    switch (key.writtenWith) {
    case WrittenWith::Always: return true;
    case WrittenWith::SaveWindowPosition: return values.switches.saveWindowPosition;
    case WrittenWith::SaveWindowSize: return values.switches.saveWindowSize;
    }
    return true;
}

// The text of a key's line, or none when the key is left out.
std::optional<std::string> valueText(const Key& key, const Values& values) {
    switch (key.kind) {
    case Kind::Switch:
        return std::string(switchOf(key, values) ? "1" : "0");
    case Kind::Flag: return std::string(values.*std::get<bool Values::*>(key.field) ? "1" : "0");
    case Kind::Text: {
        const std::string& text = values.*std::get<std::string Values::*>(key.field);
        // Leaving the line out loses nothing, since applyLine empties the text of a missing key.
        if (text.empty()) return std::nullopt;
        return text;
    }
    case Kind::Number:
        if (const auto* plain = std::get_if<std::int32_t Values::*>(&key.field))
            return std::to_string(values.**plain);
        // An optional number that was never set, such as Left before any bounds are known, gets no
        // line rather than a made-up 0.
        if (const auto& n = values.*std::get<std::optional<std::int32_t> Values::*>(key.field))
            return std::to_string(*n);
        return std::nullopt;
    }
    return std::nullopt;
}

// Call it straight after the failure, before another platform call can change the error the
// message describes.
std::string withSystemMessage(std::string text) {
    const std::string message = platform::systemMessage();
    if (!message.empty()) text += ' ' + message;
    return text;
}

std::string recentKey(std::size_t number) { return "Recent" + std::to_string(number); }

// A short write skips the sync. close stands first in the return so that it runs in either case,
// and its own failure makes the result false too.
bool writeAll(platform::BinaryFile& file, const std::string& text) {
    const bool ok = file.write(text.data(), text.size()) && file.sync();
    return file.close() && ok;
}

} // namespace

// Visits the whole table, so a new key gets its starting value from its row without a change here,
// as long as its field has one of the variant's types.
Values::Values() {
    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                // The branches are chosen at compile time because each assignment compiles just
                // for its own member type. The last one, for optional numbers, copies byDefault
                // whole, so nullopt stays "not set"; the plain numbers and the bools take a
                // missing default as 0.
                if constexpr (std::is_same_v<M, bool WriteOptions::*>)
                    switches.options.*member = key.byDefault.value_or(0) != 0;
                else if constexpr (std::is_same_v<M, bool Switches::*>)
                    switches.*member = key.byDefault.value_or(0) != 0;
                else if constexpr (std::is_same_v<M, bool Values::*>)
                    this->*member = key.byDefault.value_or(0) != 0;
                else if constexpr (std::is_same_v<M, std::string Values::*>)
                    (this->*member).clear();
                else if constexpr (std::is_same_v<M, std::int32_t Values::*>)
                    this->*member = key.byDefault.value_or(0);
                else
                    this->*member = key.byDefault;
            },
            key.field);
    }
}

// Reads blanks, one optional sign, an optional hexadecimal prefix ("$", "x" or "0x") and then
// digits up to the end. " -$1F" gives -31; "5 " gives nothing, because a trailing blank is no
// digit.
std::optional<std::int32_t> parseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a lone prefix holds no digits and is no number.
    if (i == text.size()) return std::nullopt;
    // The magnitude may reach 2^31 for the most negative value; anything beyond is invalid.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? hexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        // The limit is checked after every digit, so the 64-bit magnitude cannot overflow: before
        // this step it is at most 2^31, and after it at most 2^31 * 16 + 15.
        magnitude = magnitude * base + d;
        if (magnitude > kLimit) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // 2147483648 passes the limit above and is refused here, while -2147483648 is accepted.
    // "$FFFFFFFF" is already refused in the loop and does not wrap round to -1.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Looks up by key and not by line, so the order of the lines does not matter and lines with
// unknown names are ignored.
void parse(std::string_view text, Values& values) {
    const std::vector<std::string_view> lines = splitLines(text);
    for (const Key& key : kKeys) applyLine(key, lookup(lines, key.name), values);
    // The list is replaced, not added to. Gaps close up: a file with Recent1 and Recent3 gives two
    // archives, in that order.
    values.recentArchives.clear();
    for (std::size_t i = 1; i <= kMostRecent; ++i)
        if (const auto path = lookup(lines, recentKey(i)); path && !path->empty())
            values.recentArchives.emplace_back(*path);
    // Follows the rule of Kind::Flag: a missing line turns it off, so format needs to write it
    // just when it is on.
    const auto keepUndo = lookup(lines, "KeepUndo");
    values.keepUndoOnRebuild = keepUndo && trimmed(*keepUndo) == "1";
}

// Yields text that parse reads back. Values held back by a switch or not set have no line, and a
// reader keeps its own for those.
std::string format(const Values& values) {
    std::string text;
    for (const Key& key : kKeys) {
        if (!written(key, values)) continue;
        if (const auto value = valueText(key, values)) {
            text += key.name;
            text += '=';
            text += *value;
            text += "\r\n";
        }
    }
    // A path a line cannot hold is not remembered.
    std::size_t number = 0;
    for (const std::string& path : values.recentArchives) {
        if (number == kMostRecent) break;
        // The explicit length of 3 keeps the NUL in the set, where a plain literal would end
        // before it. The number rises just for a path that is written, so "a", "" and "b" become
        // Recent1=a and Recent2=b.
        if (path.empty() || path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) continue;
        text += recentKey(++number) + "=" + path + "\r\n";
    }
    if (values.keepUndoOnRebuild) text += "KeepUndo=1\r\n";
    return text;
}

// Takes over the window's edges as position and size: left -1920 and right -900 give a width of
// 1020. The subtraction runs in 64 bits because the distance between two 32-bit edges may not fit
// in 32.
void setNormalBounds(Values& values, const Bounds& bounds) {
    const std::int64_t width = std::int64_t{bounds.right} - bounds.left;
    if (width <= 0) {
        // Without a usable width all four are cleared together, so no stale position or size from
        // earlier is written next time.
        values.left = values.top = values.width = values.height = std::nullopt;
        return;
    }
    values.left = bounds.left;
    values.top = bounds.top;
    values.width = static_cast<std::int32_t>(width);
    values.height = static_cast<std::int32_t>(std::int64_t{bounds.bottom} - bounds.top);
}

// Without a file the Placement keeps its own initial values. With one, a missing Left or Top falls
// back to the designed position, while Width and Height are handed on even when not set. The
// window state follows neither switch.
Placement placementFor(const Values& values, bool fileRead) {
    Placement p;
    if (!fileRead) return p;
    if (values.switches.saveWindowPosition) {
        p.centred = false;
        p.left = values.left.value_or(kDesignedLeft);
        p.top = values.top.value_or(kDesignedTop);
    }
    if (values.switches.saveWindowSize) {
        p.width = values.width;
        p.height = values.height;
    }
    p.windowState = values.windowState;
    return p;
}

// Touches the values just when the whole text has been read, so after NoFile or Failed they are as
// the caller passed them. NoFile leaves the error text alone as well.
ReadResult readFile(const std::string& path, Values& values, std::string& error) {
    if (!platform::fileExists(path)) return ReadResult::NoFile;
    platform::BinaryFile file;
    std::uint64_t length = 0;
    if (!file.open(path, platform::BinaryFile::Mode::Read) || !file.length(length)) {
        error = withSystemMessage("Cannot open file \"" + path + "\".");
        return ReadResult::Failed;
    }
    // A settings file is a few hundred bytes; anything huge is not one of ours.
    constexpr std::uint64_t kMaxLength = 16u << 20;
    if (length > kMaxLength) {
        // No system call has failed here, so the code is set by hand; otherwise the message would
        // describe some earlier error.
        platform::setLastError(platform::kErrorFileTooLarge);
        error = withSystemMessage("Cannot read file \"" + path + "\".");
        return ReadResult::Failed;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    // The file may have shrunk since it was measured; what came is the text.
    text.resize(file.read(text.data(), text.size()));
    if (file.fail() && !file.eof()) {
        error = withSystemMessage("Cannot read file \"" + path + "\".");
        return ReadResult::Failed;
    }
    file.close();
    parse(text, values);
    return ReadResult::Read;
}

// Tries a temporary file that replaces the old one first, and writes in place when no temporary
// can be created. The error text is set on each path that returns false.
bool writeFile(const std::string& path, const Values& values, std::string& error) {
    const std::string folder(platform::folderPart(path));
    if (!folder.empty() && !platform::folderExists(folder) && !platform::makeFolders(folder)) {
        error = withSystemMessage("Cannot create file \"" + path + "\".");
        return false;
    }
    const std::string text = format(values);
    // A new file that takes the old one's place, so a failed write cannot leave half a file; made
    // under a name no file bears, never through a link.
    std::string temporary;
    platform::BinaryFile file;
    if (file.createUnique(path, temporary)) {
        // Once renamed the new text is in place, even when the folder's flush failed.
        if (writeAll(file, text) &&
            platform::replaceFile(temporary, path) != platform::ReplaceResult::NotReplaced)
            return true;
        // Once a temporary was made, a failure ends here and does not go on to writing in place,
        // which would overwrite the old file.
        error = withSystemMessage("Cannot write file \"" + path + "\".");
        // Removing the temporary may set an error of its own; saving the code and putting it back
        // lets the caller see why the write failed.
        const std::uint32_t code = platform::lastError();
        platform::removeFile(temporary);
        platform::setLastError(code);
        return false;
    }
    // The folder may refuse new files while the file itself can still be written in place.
    if (platform::fileExists(path) && file.open(path, platform::BinaryFile::Mode::CreateWrite)) {
        if (writeAll(file, text)) return true;
        error = withSystemMessage("Cannot write file \"" + path + "\".");
        return false;
    }
    error = withSystemMessage("Cannot create file \"" + path + "\".");
    return false;
}

// Tells folders shared by installed programs from a folder of the program's own. "/usr/" is cut to
// "/usr" and matches; "/usrlocal" does not, as the prefix test includes the slash. "/opt/tool/bin"
// matches by its last part.
bool installedFolder(std::string_view programFolder) {
    std::string_view folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder == "/usr" || folder.starts_with("/usr/")) return true;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
    const std::string_view last = folder.substr(folder.rfind('/') + 1);
    return last == "bin" || last == "sbin" || last == "games" || last == "libexec";
}

// Prefers the program's own folder unless it is an installed one; a file already there is used
// even when the folder is not writable. Otherwise it goes to the user's configuration: from
// /usr/bin with no xdgConfigHome and home /home/u, the folder is /home/u/.config/korvex.
std::string filePath(const std::string& programFolder, const std::string& xdgConfigHome,
                     const std::string& home) {
    const std::string beside = platform::joinPath(programFolder, kFileName);
    const bool portable = !installedFolder(programFolder);
    if (portable && (platform::fileExists(beside) || platform::folderWritable(programFolder)))
        return beside;
    std::string config;
    // A relative value is passed over, as the XDG rules ask, and home is tried next.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        config = xdgConfigHome;
    else if (!home.empty())
        config = platform::joinPath(home, ".config");
    else
        return beside; // nowhere better to go; writing will report why it failed
    return platform::joinPath(platform::joinPath(config, "korvex"), kFileName);
}

// Here writability alone decides: unlike in filePath, a file beside the program in a folder that
// cannot be written is passed over for the application data folder.
std::string windowsFilePath(const std::string& programFolder, const std::string& applicationData) {
    const std::string beside = platform::joinPath(programFolder, kFileName);
    if (applicationData.empty() || platform::folderWritable(programFolder)) return beside;
    const std::string folder = platform::joinPath(applicationData, kApplicationDataFolder);
    return platform::joinPath(folder, kFileName);
}

// Collects the surroundings for the functions above, which take them as arguments. A folder or
// variable that cannot be had arrives as an empty string, which they treat as absent.
std::string filePath() {
    const std::string programFolder(platform::folderPart(platform::executablePath()));
#ifdef _WIN32
    return windowsFilePath(programFolder, platform::applicationDataFolder());
#else
    return filePath(programFolder, platform::environmentValue("XDG_CONFIG_HOME").value_or(""),
                    platform::environmentValue("HOME").value_or(""));
#endif
}

} // namespace korvex::settings
