/*
 * Lists the files of a folder, and optionally of the folders below it, whose names match one of
 * the globs, with links reported apart. A recursive walk gathers paths into local lists, which are
 * sorted and appended to the caller's lists only once the whole walk has succeeded. The matcher
 * works on bare names, not paths, and can be used alone.
 */
#include "commands/folder_files.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>

namespace korvex::commands {

namespace {

// Folds ASCII letters only; other bytes compare as they are, whatever the locale.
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
    // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
    bool first = true;
    while (k < glob.size() && (first || glob[k] != ']')) {
        first = false;
        char low = glob[k];
        if (low == '\\' && k + 1 < glob.size()) low = glob[++k];
        char high = low;
        // A "-" just before the closing "]" is a plain member, so "[a-]" holds "a" and "-".
        if (k + 2 < glob.size() && glob[k + 1] == '-' && glob[k + 2] != ']') {
            high = glob[k + 2];
            if (high == '\\' && k + 3 < glob.size()) ++k, high = glob[k + 2];
            k += 2;
        }
        // Compared unsigned, so that bytes above 127 sort after ASCII in a range even where char
        // is signed.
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

// On a mismatch the last star takes one more character and matching resumes after it. For "*.txt"
// and "a.b.txt" the star tries lengths 0, 1 and 2, then succeeds with "a.b" at 3. Earlier stars
// need no second try, as their shortest match leaves the most name for the rest.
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
                // A copy, so that g stays on the "[" when the set does not match or is not one.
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
                // A backslash that ends the glob stands for itself.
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
    // The name is used up; stars left over match nothing, and anything else left is a mismatch.
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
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
        // Tested before isFolder, so a link to a folder is listed and not entered, and a cycle of
        // links cannot trap the walk.
        if (self.isLink) {
            if (wanted(name)) links.push_back(path);
            continue;
        }
        if (self.isFolder) {
            // Folders are entered whatever their name; the globs choose only files and links.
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

bool folderFiles(const std::string& folder, bool recursive, const std::vector<std::string>& globs,
                 std::vector<std::string>& out, std::vector<std::string>& links,
                 std::string& failedAt, std::string& failure) {
    std::vector<std::string> found, linked;
    if (!gatherFolder(folder, recursive, globs, found, linked, failedAt)) {
        // Read at once, before another platform call can replace the error.
        failure = platform::lastErrorText();
        return false;
    }
    // Only the new paths are sorted; what the caller's lists already held keeps its place ahead of
    // them.
    std::sort(found.begin(), found.end());
    std::sort(linked.begin(), linked.end());
    out.insert(out.end(), found.begin(), found.end());
    links.insert(links.end(), linked.begin(), linked.end());
    return true;
}

} // namespace korvex::commands
