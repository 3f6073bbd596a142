/*
 * Pure text rules for a row: size, type and path parts are derived from strings alone, and nothing
 * is read from disk. The path splitters share one search for the last separator, and the type
 * helpers build on them, so all of them agree on where the name begins.
 */
#include "window/file_list_rows.h"

#include "platform/path.h"

#include <QStringList>

namespace korvex::window {

// The remainder test rounds up without adding to the byte count, which could overflow near the
// top: 1024 gives "1 kb", 1025 gives "2 kb".
std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes);
    return std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0)) + " kb";
}

namespace {

// The callers add 1 to the result, so -1 for no separator becomes 0: the whole path is the name
// and the folder is empty.
qsizetype lastSeparator(const QString& path) {
    for (qsizetype i = path.size(); i > 0; --i) {
        const char16_t c = path[i - 1].unicode();
        // The range check comes before the narrowing; without it U+012F would be cut to 0x2F and
        // pass for a slash.
        if (c < 128 && platform::isFolderSeparator(static_cast<char>(c))) return i - 1;
    }
    return -1;
}

} // namespace

QString fileNameOf(const QString& path) { return path.mid(lastSeparator(path) + 1); }

QString folderOf(const QString& path) { return path.left(lastSeparator(path) + 1); }

QString extensionOf(const QString& path) {
    const QString name = fileNameOf(path);
    // Searched in the name only, so a dot in a folder's name does not count.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString typeText(const QString& name) { return extensionOf(name).mid(1).toUpper(); }

bool isGtaFile(const QString& path) {
    static const QStringList kTypes = {".dff", ".txd", ".col", ".ipl", ".ifp",
                                       ".scm", ".cut", ".dat", ".rrr", ".anm"};
    return kTypes.contains(extensionOf(path).toLower());
}

int compareFolded(std::string_view a, std::string_view b) {
    const auto folded = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? u - 32 : u;
    };
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int d = static_cast<int>(folded(a[i])) - static_cast<int>(folded(b[i]));
        if (d != 0) return d;
    }
    // The shorter text ends where the other goes on: its terminator is the smaller byte.
    if (a.size() == b.size()) return 0;
    // With "ab" against "abc" the loop finds no difference and the result is -67, the negated 'C'.
    return a.size() < b.size() ? -static_cast<int>(folded(b[n])) : static_cast<int>(folded(a[n]));
}

} // namespace korvex::window
