#include "platform/path.h"

#include "platform/error.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <string>

namespace korvex::platform {

bool isFolderSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::string fileNameForEntry(std::string_view entryName) {
    if (entryName.empty()) return {};
    const int size = static_cast<int>(entryName.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, entryName.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, entryName.data(), size, wide.data(), n);
    return windows::narrow(wide);
}

namespace {

// The file name in the ANSI code page, and whether that holds it exactly: no character replaced
// by the default one, none by a look-alike (best fit), and the bytes read back as the same name.
// A code page of UTF-8 holds every character; it takes neither the flag nor the question.
std::string inCodePage(std::string_view fileName, bool& exact) {
    exact = true;
    const std::wstring wide = windows::widen(fileName);
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const askUsedDefault = utf8 ? nullptr : &usedDefault;
    const int n =
        WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, askUsedDefault);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), size, out.data(), n, nullptr, askUsedDefault);
    exact = n > 0 && !usedDefault && fileNameForEntry(out) == fileName;
    return out;
}

} // namespace

std::string entryNameForFile(std::string_view fileName) {
    bool exact;
    return inCodePage(fileName, exact);
}

bool entryNameIsExact(std::string_view fileName) {
    bool exact;
    const std::string stored = inCodePage(fileName, exact);
    if (exact) return true;
    setLastError(kErrorInvalidName,
                 "The system's code page (" + std::to_string(GetACP()) +
                     ") lacks characters of the file name; the archive would store it as \"" +
                     fileNameForEntry(stored) + "\".");
    return false;
}

bool systemAcceptsFileName(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/") == std::string_view::npos &&
           windowsNameTrouble(name) == WindowsNameTrouble::None;
}

} // namespace korvex::platform
