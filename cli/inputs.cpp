/*
 * Turns lists from a file or, for the path "-", from standard input into strings, and drops names
 * that repeat. Both readers load the whole input before splitting it, so a failed read sets the
 * failure text and adds nothing to the output. On success they append to what the caller's vector
 * already holds. Removing duplicates is a separate pass that neither reader runs.
 */
#include "cli/inputs.h"

#include "engine/names.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/terminal.h"

#include <algorithm>
#include <set>

namespace korvex::cli {

namespace {

bool readWholeFile(const std::string& path, std::string& out) {
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::Read)) return false;
    std::uint64_t length = 0;
    if (!file.length(length)) return false;
    out.resize(static_cast<std::size_t>(length));
    // An empty file skips the read and succeeds; fewer bytes than the length reported is a
    // failure, not a shorter list.
    if (length > 0 && file.read(out.data(), out.size()) != out.size()) return false;
    return file.close();
}

} // namespace

bool readList(const std::string& path, bool nulSeparated, std::vector<std::string>& out,
              std::string& failure) {
    std::string bytes;
    const bool ok = path == "-" ? platform::readAllInput(bytes) : readWholeFile(path, bytes);
    if (!ok) {
        failure = platform::lastErrorText();
        return false;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view item(bytes.data() + start, end - start);
        // Only in line mode is a carriage return an ending; between NULs it stays part of the
        // name.
        if (!nulSeparated && !item.empty() && item.back() == '\r') item.remove_suffix(1);
        if (!item.empty()) out.emplace_back(item);
        // Steps past the separator, so "a\n" ends the loop after one item, with no empty one
        // following.
        start = end + 1;
    }
    return true;
}

bool readLines(const std::string& path, std::vector<std::string>& out, std::string& failure) {
    std::string bytes;
    const bool ok = path == "-" ? platform::readAllInput(bytes) : readWholeFile(path, bytes);
    if (!ok) {
        failure = platform::lastErrorText();
        return false;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines are kept, unlike in readList, so element i is line i + 1 of the input if the
        // vector began empty.
        out.emplace_back(line);
        start = end + 1;
    }
    return true;
}

// Compares by the key of the file name part alone: of "x/a.dds" and "y/a.dds" the first stays, as
// given and in its place.
std::vector<std::string> oncePerKey(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const std::string_view file = platform::fileNamePart(name);
        // A name the code page cannot hold is no entry's: kept as given, to be reported so.
        if (platform::entryNameIsExact(file) &&
            !seen.insert(engine::nameKey(platform::entryNameForFile(file))).second)
            continue;
        out.push_back(name);
    }
    return out;
}

} // namespace korvex::cli
