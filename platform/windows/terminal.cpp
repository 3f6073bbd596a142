#include "platform/terminal.h"

#include "platform/native_terminal.h"

#include "platform/windows/wide.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace korvex::platform {

namespace {

HANDLE standardHandle(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: return GetStdHandle(STD_ERROR_HANDLE);
    }
    return INVALID_HANDLE_VALUE;
}

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Standard input when it is a console, else the process's console opened anew (the caller closes
// it); null when there is none.
HANDLE openKeyboard(bool& opened) {
    opened = false;
    const HANDLE in = standardHandle(StandardStream::Input);
    if (isConsole(in)) return in;
    const HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (!isConsole(h)) {
        CloseHandle(h);
        return nullptr;
    }
    opened = true;
    return h;
}

} // namespace

// A NUL device passes _isatty(); only a console has a console mode.
bool isTerminal(StandardStream stream) { return isConsole(standardHandle(stream)); }

// Nothing asks it here: directories are read, not mapped, on Windows.
bool writesWithoutWaiting(StandardStream) { return false; }

bool canReadKey() {
    bool opened = false;
    const HANDLE h = openKeyboard(opened);
    if (opened) CloseHandle(h);
    return h != nullptr;
}

std::optional<unsigned char> readKey() {
    bool opened = false;
    const HANDLE h = openKeyboard(opened);
    if (h == nullptr) return std::nullopt;
    DWORD saved = 0;
    GetConsoleMode(h, &saved);
    // Neither line editing nor echo, and Ctrl+C as a key rather than a signal.
    SetConsoleMode(h, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    std::optional<unsigned char> key;
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(h, &record, 1, &got) || got == 0) break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
        if (c == 0) continue; // Shift, arrows and other keys without a character
        // Only ASCII keys are ever offered; any other character is one that was not.
        key = static_cast<unsigned char>(c < 0x80 ? c : 0x80);
        break;
    }
    SetConsoleMode(h, saved);
    if (opened) CloseHandle(h);
    return key;
}

InputKind standardInputKind() {
    const HANDLE in = standardHandle(StandardStream::Input);
    if (isConsole(in)) return InputKind::Terminal;
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return InputKind::Nothing;
    // The NUL device is a character device, as a console is; only pipes and files carry lines.
    const DWORD type = GetFileType(in);
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK ? InputKind::Stream
                                                            : InputKind::Nothing;
}

bool readAllInput(std::string& out) {
    const HANDLE in = standardHandle(StandardStream::Input);
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE; // the writer closed its end: the end
        if (got == 0) return true;
        out.append(buffer, got);
    }
}

bool writeToTerminal(std::string_view utf8) {
    const HANDLE h =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring wide = windows::widen(utf8);
    DWORD written = 0;
    const bool ok = isConsole(h) && WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()),
                                                  &written, nullptr);
    CloseHandle(h);
    return ok;
}

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(standardHandle(StandardStream::Error), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void writeText(StandardStream stream, std::string_view utf8) {
    std::FILE* f = stream == StandardStream::Output ? stdout : stderr;
    const HANDLE h = standardHandle(stream);
    if (!isConsole(h)) {
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fflush(f);
        return;
    }
    std::fflush(f);
    // The progress bar redraws its line with VT sequences; consoles since Windows 10 take them.
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0)
        SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    const std::wstring wide = windows::widen(utf8);
    DWORD written = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void useBinaryStandardStreams() {
    for (std::FILE* f : {stdin, stdout, stderr}) _setmode(_fileno(f), _O_BINARY);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(windows::narrow(wide[i]));
    LocalFree(wide);
    return args;
}

namespace native {

std::optional<char> readInputByte() {
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) || got != 1)
        return std::nullopt;
    return c;
}

} // namespace native

} // namespace korvex::platform
