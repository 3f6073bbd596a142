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

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether c is in the set that starts after the "[" at glob[i]; i is left after the closing "]".
// False with i unchanged when the "[" opens no set (no "]" follows): it is then a "[" itself.
bool inSet(std::string_view glob, std::size_t& i, char c, bool& isSet) {
    std::size_t k = i + 1;
    const bool negated = k < glob.size() && (glob[k] == '!' || glob[k] == '^');
    if (negated) ++k;
    bool matched = false;
    bool first = true;
    while (k < glob.size() && (first || glob[k] != ']')) {
        first = false;
        char low = glob[k];
        if (low == '\\' && k + 1 < glob.size()) low = glob[++k];
        char high = low;
        if (k + 2 < glob.size() && glob[k + 1] == '-' && glob[k + 2] != ']') {
            high = glob[k + 2];
            if (high == '\\' && k + 3 < glob.size()) ++k, high = glob[k + 2];
            k += 2;
        }
        const auto u = static_cast<unsigned char>(folded(c));
        const auto lo = static_cast<unsigned char>(folded(low));
        const auto hi = static_cast<unsigned char>(folded(high));
        if (lo <= u && u <= hi) matched = true;
        ++k;
    }
    if (k >= glob.size()) {
        isSet = false;
        return false;
    }
    isSet = true;
    i = k + 1;
    return matched != negated;
}

bool matchFrom(std::string_view glob, std::size_t g, std::string_view name, std::size_t n) {
    // The classic loop with one star remembered: linear in the usual cases, never exponential.
    std::size_t starG = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (g < glob.size()) {
            const char p = glob[g];
            if (p == '*') {
                starG = g++;
                starN = n;
                continue;
            }
            if (p == '?') {
                ++g, ++n;
                continue;
            }
            if (p == '[') {
                bool isSet = false;
                std::size_t at = g;
                const bool in = inSet(glob, at, name[n], isSet);
                if (isSet) {
                    if (in) {
                        g = at, ++n;
                        continue;
                    }
                } else if (name[n] == '[') {
                    ++g, ++n;
                    continue;
                }
            } else {
                char literal = p;
                std::size_t next = g + 1;
                if (p == '\\' && g + 1 < glob.size()) literal = glob[g + 1], next = g + 2;
                if (folded(literal) == folded(name[n])) {
                    g = next, ++n;
                    continue;
                }
            }
        }
        if (starG == std::string_view::npos) return false;
        g = starG + 1;
        n = ++starN;
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

bool readWholeFile(const std::string& path, std::string& out) {
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::Read)) return false;
    std::uint64_t length = 0;
    if (!file.length(length)) return false;
    out.resize(static_cast<std::size_t>(length));
    if (length > 0 && file.read(out.data(), out.size()) != out.size()) return false;
    return file.close();
}

// False at the first folder that cannot be read, with failedAt and the last error set.
bool gatherFolder(const std::string& folder, bool recursive, const std::vector<std::string>& globs,
                  std::vector<std::string>& out, std::vector<std::string>& links,
                  std::string& failedAt) {
    std::vector<std::string> names;
    if (!platform::folderEntries(folder, names)) {
        failedAt = folder;
        return false;
    }
    const auto wanted = [&](const std::string& name) {
        return globs.empty() || std::any_of(globs.begin(), globs.end(), [&](const std::string& g) {
                   return globMatches(g, name);
               });
    };
    for (const std::string& name : names) {
        const std::string path = platform::joinPath(folder, name);
        platform::FileAttributes self;
        if (!platform::linkAttributes(path, self)) continue; // gone meanwhile
        if (self.isLink) {
            if (wanted(name)) links.push_back(path);
            continue;
        }
        if (self.isFolder) {
            if (recursive && !gatherFolder(path, recursive, globs, out, links, failedAt))
                return false;
            continue;
        }
        if (self.isRegular && wanted(name)) out.push_back(path); // not a device, not a FIFO
    }
    return true;
}

} // namespace

bool globMatches(std::string_view glob, std::string_view name) {
    return matchFrom(glob, 0, name, 0);
}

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
        if (!nulSeparated && !item.empty() && item.back() == '\r') item.remove_suffix(1);
        if (!item.empty()) out.emplace_back(item);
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
        out.emplace_back(line);
        start = end + 1;
    }
    return true;
}

bool folderFiles(const std::string& folder, bool recursive, const std::vector<std::string>& globs,
                 std::vector<std::string>& out, std::vector<std::string>& links,
                 std::string& failedAt, std::string& failure) {
    std::vector<std::string> found, linked;
    if (!gatherFolder(folder, recursive, globs, found, linked, failedAt)) {
        failure = platform::lastErrorText();
        return false;
    }
    std::sort(found.begin(), found.end());
    std::sort(linked.begin(), linked.end());
    out.insert(out.end(), found.begin(), found.end());
    links.insert(links.end(), linked.begin(), linked.end());
    return true;
}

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
