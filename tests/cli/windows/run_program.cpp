/*
 * Runs a program on Windows to its end and returns its exit code, with its input from NUL and its
 * two outputs sent to files. The child takes its environment from this process, so the given
 * assignments are set here, the child is started, and the old values are put back before the wait
 * begins.
 */
#include "tests/cli/cli_run.h"

#include "platform/windows/wide.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace korvex::test {

using platform::windows::widen;

int runProgram(const std::string& folder, const std::vector<std::string>& argv,
               const std::vector<std::string>& environment, const std::string& out,
               const std::string& err) {
    // The assignments are made in this process around the start, so the child inherits them.
    struct Saved {
        std::wstring name;
        std::optional<std::wstring> value;
    };
    std::vector<Saved> saved;
    for (const auto& a : environment) {
        const std::wstring name = widen(a.substr(0, a.find('=')));
        const std::wstring value = widen(a.substr(std::min(a.size(), a.find('=') + 1)));
        Saved s{name, std::nullopt};
        // The first call returns the size with the closing null, the second the length without it,
        // so the resize drops that null. A result of 0 leaves the value empty, and the variable is
        // removed again later.
        if (const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0); n > 0) {
            std::wstring old(n, L'\0');
            old.resize(GetEnvironmentVariableW(name.c_str(), old.data(), n));
            s.value = old;
        }
        saved.push_back(s);
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    // TRUE makes the handles inheritable; without it the child could not use them as its standard
    // streams.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto openFile = [&](const wchar_t* path, DWORD access, DWORD disposition) {
        return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE in = openFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE o = openFile(widen(out).c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE e = openFile(widen(err).c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = o;
    si.hStdError = e;
    PROCESS_INFORMATION pi{};
    // Kept in a string of its own because CreateProcessW may write into the command line it is
    // given.
    std::wstring line = platform::windows::commandLine(argv);
    // Without a console of its own, as with output redirected to files.
    const BOOL started = CreateProcessW(widen(argv[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, widen(folder).c_str(), &si, &pi);
    // Goes backwards so that a variable assigned twice ends with the value saved first, the one
    // from before the call.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        SetEnvironmentVariableW(it->name.c_str(), it->value ? it->value->c_str() : nullptr);
    CloseHandle(in);
    CloseHandle(o);
    CloseHandle(e);
    // Thrown after the environment is restored and the files are closed, so a failed start leaves
    // neither behind.
    if (!started) throw std::runtime_error("cannot start " + argv[0]);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

unsigned systemCodePage() { return GetACP(); }

} // namespace korvex::test
