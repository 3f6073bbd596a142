#include "platform/path.h"

#include "platform/windows/wide.h"

#include <windows.h>

#include <array>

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

std::string entryNameForFile(std::string_view fileName) {
    const std::wstring wide = windows::widen(fileName);
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // No best fit: a character the code page lacks becomes '?', never a look-alike letter.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr,
                        nullptr);
    return out;
}

bool systemAcceptsFileName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    // A device name stays the device with any extension ("nul.txt", "COM1.dff").
    std::string stem = asciiLower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::array<std::string_view, 4> devices = {"con", "nul", "aux", "prn"};
    for (const auto d : devices)
        if (stem == d) return false;
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
        stem[3] <= '9')
        return false;
    return true;
}

} // namespace korvex::platform
