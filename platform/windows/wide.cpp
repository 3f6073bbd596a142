/*
 * Converts text between UTF-8 and UTF-16 and builds long paths, command lines and error reports on
 * that. The converters work on explicit lengths, and the other functions go through widen before
 * they hand text to the system.
 */
#include "platform/windows/wide.h"

#include "platform/error.h"

#include <windows.h>

namespace korvex::platform::windows {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // This first call has no buffer and just measures. As the length is passed in, no terminating
    // null is counted, and the second call fills exactly n units.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring systemPath(std::string_view utf8) {
    std::wstring path = widen(utf8);
    // MAX_PATH is 260, so 247 characters pass unchanged and 248 go on to the prefix.
    if (path.size() < MAX_PATH - 12) return path; // the limit for a folder CreateDirectoryW makes
    if (path.starts_with(L"\\\\?\\")) return path;
    // Without a buffer the result counts the terminating null; the second call returns the length
    // without it, hence the resize below. A result of n or more means the path no longer fitted.
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share
    return L"\\\\?\\" + full;
}

namespace {

// One argument quoted so that the started program's C runtime (CommandLineToArgvW rules) reads it
// back unchanged: backslashes are literal except before a quote, where they and the quote are
// escaped.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument needs the quotes too, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3 backslashes and the quote; before any
        // other character the count stays as it was.
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\'); // before the closing quote
    line += L'"';
}

} // namespace

std::wstring commandLine(const std::vector<std::string>& argv) {
    std::wstring line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += L' ';
        appendQuoted(line, widen(argv[i]));
    }
    return line;
}

void setLastErrorFromSystem() { setLastError(static_cast<std::uint32_t>(GetLastError())); }

void setLastErrorFromSystemAt(const std::string& path) {
    // Read first, because the attribute query below can replace the thread's error code.
    const DWORD failed = GetLastError();
    if (failed == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            setLastError(kErrorAccessDenied, Cause::IsFolder);
            return;
        }
    }
    setLastError(static_cast<std::uint32_t>(failed));
}

} // namespace korvex::platform::windows
