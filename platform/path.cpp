/*
 * Takes paths apart and joins them purely as text, without asking the file system. The cutting
 * functions rest on lastFolderSeparator: fileNamePart and folderPart split at its answer,
 * extension looks only inside the file name, and replaceExtension builds on extension. The case
 * functions change only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are.
 */
#include "platform/path.h"

#include <array>

namespace korvex::platform {

WindowsNameTrouble windowsNameTrouble(std::string_view name) {
    if (name.find_first_of(":*?\"<>|") != std::string_view::npos)
        return WindowsNameTrouble::ReservedCharacter;
    // A device name stays the device with any extension ("nul.txt", "COM1.dff").
    std::string stem = asciiLower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::array<std::string_view, 4> devices = {"con", "nul", "aux", "prn"};
    for (const auto d : devices)
        if (stem == d) return WindowsNameTrouble::DeviceName;
    // Only stems of four characters count: "com1.txt" gives "com1" and matches, while "com0" and
    // "com10" do not.
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
        stem[3] >= '1' && stem[3] <= '9')
        return WindowsNameTrouble::DeviceName;
    // Checked last, so "nul." is reported as a device name and not for its trailing dot.
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return WindowsNameTrouble::TrailingDotOrBlank;
    return WindowsNameTrouble::None;
}

std::size_t lastFolderSeparator(std::string_view path) {
    // i stays one past the character examined, so the unsigned index stops at 0 without wrapping.
    for (std::size_t i = path.size(); i > 0; --i)
        if (isFolderSeparator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

std::string_view fileNamePart(std::string_view path) {
    const std::size_t sep = lastFolderSeparator(path);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view folderPart(std::string_view path) {
    const std::size_t sep = lastFolderSeparator(path);
    return sep == std::string_view::npos ? std::string_view{} : path.substr(0, sep + 1);
}

std::string_view extension(std::string_view path) {
    const std::string_view name = fileNamePart(path);
    // A leading dot counts too, so ".profile" is all extension. Searching the name alone keeps the
    // dot of "a.d/file" out.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string replaceExtension(std::string_view path, std::string_view newExtension) {
    const std::string_view ext = extension(path);
    std::string result(path.substr(0, path.size() - ext.size()));
    result += newExtension;
    return result;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string result(folder);
    // An empty folder gets no separator, or "x" would become "/x", a path from the root.
    if (!result.empty() && !isFolderSeparator(result.back())) result += '/';
    result += name;
    return result;
}

std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return result;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace korvex::platform
