/*
 * Answers questions about paths, folders and the process, and carries out the changes to names and
 * the starting of processes, on top of the Win32 calls. Paths arrive as narrow strings, go through
 * systemPath() on their way to the system, and come back through narrow(). Attributes are read
 * from a handle where identity matters, and by name where only existence is asked. A process
 * started here is handed out as a raw handle, which waitFor() or letGo() must close.
 */
#include "platform/fs.h"

#include "platform/error.h"
#include "platform/native_fs.h"
#include "platform/path.h"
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
    // The division comes first, on the unsigned count, so times round down even before 1970: half
    // a second before it gives 11644473599 - 11644473600 = -1.
    return static_cast<std::int64_t>(ticks / 10000000u) - 11644473600LL;
}

bool attributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

// A handle for questions only, of what the path leads to (followLink) or of a link itself.
HANDLE openForQuestions(const std::string& path, bool followLink) {
    return CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

} // namespace

namespace windows {

// Shared by the queries by path and by open handle, so both yield the same identity for the same
// file. Every reparse point counts as a link here; one that is also a directory has isFolder and
// isLink both set, and isRegular false.
FileAttributes attributesOfInformation(const BY_HANDLE_FILE_INFORMATION& info) {
    FileAttributes out;
    out.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    out.isRegular = !out.isFolder && !out.isLink;
    out.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    out.lastWriteSeconds = unixSeconds(info.ftLastWriteTime);
    out.identity.device = info.dwVolumeSerialNumber;
    out.identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return out;
}

} // namespace windows

std::uint32_t currentUser() { return 0; }

bool actsForEveryUser() { return false; }

// Gives the path unchanged when it is no link or when its target cannot be opened or named, so
// callers always get something to use.
std::string followLinks(const std::string& path) {
    FileAttributes own;
    if (!linkAttributes(path, own) || !own.isLink) return path;
    const HANDLE h = openForQuestions(path, true);
    if (h == INVALID_HANDLE_VALUE) return path; // leads nowhere
    std::wstring wide(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, wide.data(), static_cast<DWORD>(wide.size()), FILE_NAME_NORMALIZED);
    // When the buffer is too small the call returns the size needed, terminator included; when it
    // fits, the length without it. So n equal to or above the size means a second try, and a
    // length still too large after that gives up.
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

// The list is replaced only once the folder could be opened; on failure the caller's names stay as
// they were. An empty folder name means the current one.
bool folderEntries(const std::string& folder, std::vector<std::string>& names) {
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(systemPath(joinPath(folder.empty() ? "." : folder, "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        setLastErrorFromSystem();
        return false;
    }
    names.clear();
    // FindFirstFileW has already delivered an entry, so the body runs before the next one is asked
    // for.
    do {
        const std::string name = narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return true;
}

// A query that fails, for whatever cause, counts as no file; a directory does too.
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
    // CREATE_NEW refuses a name already taken, so no existing file is harmed, and the process and
    // thread numbers keep simultaneous probes apart. Closing the handle deletes the probe.
    const HANDLE h = CreateFileW(systemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::uint64_t tickCount() { return GetTickCount64(); }

std::string executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off. The buffer then doubles,
        // 260 to 520 and so on, until the whole path fits.
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wide = widen(name);
    // Asked without a buffer, the call counts the terminator: "abcd" gives 5 here and 4 from the
    // second call. A variable set to nothing gives 1, so it yields an empty string, while an unset
    // one yields nullopt.
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    value.resize(got);
    return narrow(value);
}

namespace native {

bool attributesAt(const std::string& path, bool followLinks, FileAttributes& out) {
    // Asked of a handle, which alone knows the file index that tells two files apart.
    const HANDLE h = openForQuestions(path, followLinks);
    if (h == INVALID_HANDLE_VALUE) {
        setLastErrorFromSystem();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    // The error is taken before CloseHandle, which could replace it.
    if (!ok) setLastErrorFromSystem();
    CloseHandle(h);
    if (!ok) return false;
    out = windows::attributesOfInformation(info);
    if (followLinks) {
        // What a link led to is no link; any other reparse point is taken for a plain file.
        out.isLink = false;
        out.isRegular = !out.isFolder;
    }
    return true;
}

bool removeFile(const std::string& path) {
    if (DeleteFileW(systemPath(path).c_str())) return true;
    setLastErrorFromSystem();
    return false;
}

// An existing file at the new name is replaced. Without MOVEFILE_COPY_ALLOWED, a move to another
// volume fails instead of turning into a copy.
bool renameFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    windows::setLastErrorFromSystemAt(to);
    return false;
}

bool linkFile(const std::string& from, const std::string& to) {
    // CreateHardLinkW takes the new name first, the reverse of this function's order, and fails if
    // that name exists.
    if (CreateHardLinkW(systemPath(to).c_str(), systemPath(from).c_str(), nullptr)) return true;
    windows::setLastErrorFromSystemAt(to);
    return false;
}

// Windows keeps a folder's entries with the files' metadata; a rename made with
// MOVEFILE_WRITE_THROUGH is on the device when it returns, so there is nothing more to flush.
bool syncFolder(const std::string&) { return true; }

// Makes the last folder of the path only; its parent must be there already.
bool makeFolder(const std::string& path) {
    // Also a folder that CreateDirectoryW refuses for another cause (access denied) is there.
    if (CreateDirectoryW(systemPath(path).c_str(), nullptr) ||
        GetLastError() == ERROR_ALREADY_EXISTS || folderExists(path))
        return true;
    setLastErrorFromSystem();
    return false;
}

Environment currentEnvironment() {
    // One block of zero-terminated strings, ended by an empty one.
    Environment environment;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        const wchar_t* end = block;
        while (*end != L'\0') end += std::wcslen(end) + 1;
        // Keeps the final empty string: for A=1 and B=2, end stops at 8 and 9 characters are
        // copied. If the block cannot be had, the result stays empty, which startQuietly() takes
        // as a wish to inherit.
        environment.assign(block, static_cast<std::size_t>(end - block) + 1);
        FreeEnvironmentStringsW(block);
    }
    return environment;
}

Process startQuietly(const std::vector<std::string>& argv, const Environment* environment) {
    // Without a console window, its standard streams on NUL.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return kNoProcess;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    // Held in a variable of its own because CreateProcessW may write into the command line it is
    // given.
    std::wstring line = windows::commandLine(argv);
    const wchar_t* const block =
        environment == nullptr || environment->empty() ? nullptr : environment->c_str();
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                   const_cast<wchar_t*>(block), nullptr, &si, &pi);
    // Saved before closing nul, which could overwrite it. The child has its own inherited copy of
    // that handle.
    const DWORD error = GetLastError();
    CloseHandle(nul);
    if (!ok) {
        setLastError(static_cast<std::uint32_t>(error));
        return kNoProcess;
    }
    // Only the process handle goes to the caller, who must pass it once to waitFor() or letGo().
    CloseHandle(pi.hThread);
    return reinterpret_cast<Process>(pi.hProcess);
}

// Blocks without a time limit, then closes the handle, so the value must not be used again.
void waitFor(Process process) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(process), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(process));
}

// Gives up the handle only; the process itself runs on.
void letGo(Process process) { CloseHandle(reinterpret_cast<HANDLE>(process)); }

} // namespace native

} // namespace korvex::platform
