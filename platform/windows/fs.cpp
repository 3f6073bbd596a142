#include "platform/fs.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/in_turn.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <cwchar>

namespace korvex::platform {

using windows::narrow;
using windows::setLastErrorFromSystem;
using windows::systemPath;
using windows::widen;

namespace {

// FILETIME counts 100 ns steps since 1601-01-01.
std::int64_t unixSeconds(const FILETIME& t) {
    const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000u) - 11644473600LL;
}

bool attributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

// The path's own handle for questions: a link itself, not what it leads to.
HANDLE openForQuestions(const std::string& path, bool followLink) {
    return CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

} // namespace

namespace windows {

FileAttributes attributesOfInformation(const BY_HANDLE_FILE_INFORMATION& info) {
    FileAttributes out;
    out.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    out.isRegular = !out.isFolder && !out.isLink;
    out.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    out.lastWriteSeconds = unixSeconds(info.ftLastWriteTime);
    out.fileId = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    out.device = info.dwVolumeSerialNumber;
    return out;
}

} // namespace windows

bool fileAttributes(const std::string& path, FileAttributes& out) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!attributesOf(path, data)) {
        setLastErrorFromSystem();
        return false;
    }
    out.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.isRegular = !out.isFolder;
    out.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    out.lastWriteSeconds = unixSeconds(data.ftLastWriteTime);
    return true;
}

bool linkAttributes(const std::string& path, FileAttributes& out) {
    // The link itself, not what it points to; the file index tells two files apart.
    const HANDLE h = openForQuestions(path, false);
    if (h == INVALID_HANDLE_VALUE) {
        setLastErrorFromSystem();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    if (!ok) setLastErrorFromSystem();
    CloseHandle(h);
    if (!ok) return false;
    out = windows::attributesOfInformation(info);
    return true;
}

std::uint32_t currentUser() { return 0; }

bool actsForEveryUser() { return false; }

std::string followLinks(const std::string& path) {
    FileAttributes own;
    if (!linkAttributes(path, own) || !own.isLink) return path;
    const HANDLE h = openForQuestions(path, true);
    if (h == INVALID_HANDLE_VALUE) return path; // leads nowhere
    std::wstring wide(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, wide.data(), static_cast<DWORD>(wide.size()), FILE_NAME_NORMALIZED);
    if (n >= wide.size()) {
        wide.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, wide.data(), static_cast<DWORD>(wide.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= wide.size()) return path;
    wide.resize(n);
    // \\?\C:\... and \\?\UNC\server\... as the paths the program is given are spelled.
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
        wide = L"\\\\" + wide.substr(8);
    else if (wide.rfind(L"\\\\?\\", 0) == 0)
        wide = wide.substr(4);
    return narrow(wide);
}

bool folderEntries(const std::string& folder, std::vector<std::string>& names) {
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(systemPath(joinPath(folder.empty() ? "." : folder, "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        setLastErrorFromSystem();
        return false;
    }
    names.clear();
    do {
        const std::string name = narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return true;
}

bool fileIdentity(const std::string& path, bool followLinks, FileIdentity& out) {
    // Opened for no access at all: only to ask which file it is.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE h = CreateFileW(systemPath(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setLastErrorFromSystem();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    if (!ok) setLastErrorFromSystem();
    CloseHandle(h);
    if (!ok) return false;
    out.device = info.dwVolumeSerialNumber;
    out.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

bool fileExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return attributesOf(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool folderExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return attributesOf(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool folderWritable(const std::string& folder) {
    const std::string f = folder.empty() ? std::string(".") : folder;
    if (!folderExists(f)) return false;
    // Windows has no cheap question for this (ACLs, read-only media): create a file and see.
    const std::string probe =
        joinPath(f, ".korvex-probe-" + std::to_string(GetCurrentProcessId()) + "-" +
                        std::to_string(GetCurrentThreadId()));
    const HANDLE h = CreateFileW(systemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool removeFile(const std::string& path) {
    if (auto v = seam::check(FileOp::Rename)) {
        setLastError(v->error ? v->error : kErrorAccessDenied);
        return false;
    }
    if (!DeleteFileW(systemPath(path).c_str())) {
        setLastErrorFromSystem();
        return false;
    }
    return true;
}

std::optional<std::string> findFileIgnoringCase(const std::string& path) {
    if (fileExists(path)) return path;
    const std::string folder(folderPart(path));
    const std::string_view wanted = fileNamePart(path);
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(systemPath(joinPath(folder.empty() ? "." : folder, "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> best;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::string name = narrow(found.cFileName);
        if (!equalsIgnoringAsciiCase(name, wanted)) continue;
        if (best && name >= *best) continue;
        best = name;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    if (!best) return std::nullopt;
    return folder + *best;
}

// Windows keeps a folder's entries with the files' metadata; a rename made with
// MOVEFILE_WRITE_THROUGH is on the device when it returns, so there is nothing more to flush.
bool syncFolder(const std::string&) {
    if (auto v = seam::check(FileOp::Sync)) {
        setLastError(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (auto v = seam::check(FileOp::Rename)) {
        setLastError(v->error ? v->error : kErrorAccessDenied);
        return false;
    }
    if (!MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setLastErrorFromSystem();
        return false;
    }
    return true;
}

ReplaceResult replaceFile(const std::string& from, const std::string& to) {
    if (!renameFile(from, to)) return ReplaceResult::NotReplaced;
    if (!syncFolder(std::string(folderPart(to)))) return ReplaceResult::FolderNotFlushed;
    return ReplaceResult::Replaced;
}

std::uint64_t tickCount() { return GetTickCount64(); }

std::string executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// Starts argv without a console window, its standard streams on NUL; the process handle or null.
HANDLE spawnQuiet(const std::vector<std::string>& argv, const wchar_t* environment) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return nullptr;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    std::wstring line = windows::commandLine(argv);
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                   const_cast<wchar_t*>(environment), nullptr, &si, &pi);
    const DWORD error = GetLastError();
    CloseHandle(nul);
    if (!ok) {
        setLastError(static_cast<std::uint32_t>(error));
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

} // namespace

bool startDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const HANDLE process = spawnQuiet(argv, nullptr);
    if (process == nullptr) return false;
    CloseHandle(process);
    return true;
}

bool startDetachedInTurn(std::vector<std::vector<std::string>> commands) {
    // The environment as it is now, as one block of zero-terminated strings.
    std::wstring environment;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        const wchar_t* end = block;
        while (*end != L'\0') end += std::wcslen(end) + 1;
        environment.assign(block, static_cast<std::size_t>(end - block) + 1);
        FreeEnvironmentStringsW(block);
    }
    // In the order of the calls, one chain after another on one thread.
    auto chain = [commands = std::move(commands), environment = std::move(environment)] {
        const wchar_t* const block = environment.empty() ? nullptr : environment.c_str();
        for (const auto& argv : commands) {
            if (argv.empty()) continue;
            const HANDLE process = spawnQuiet(argv, block);
            if (process == nullptr) continue;
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
    };
    const bool queued = runInTurn(std::move(chain));
    if (!queued) setLastError(kErrorNotEnoughMemory);
    return queued;
}

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wide = widen(name);
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    value.resize(got);
    return narrow(value);
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
        const std::string prefix = path.substr(0, i);
        if (prefix.back() == ':') continue; // "C:" is a drive, not a folder to create
        if (!CreateDirectoryW(systemPath(prefix).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
            !folderExists(prefix)) {
            setLastErrorFromSystem();
            return false;
        }
    }
    if (!folderExists(path)) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    return true;
}

} // namespace korvex::platform
