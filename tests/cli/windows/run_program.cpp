#include "tests/cli/cli_run.h"

#include "platform/windows/wide.h"

#include <windows.h>

#include <stdexcept>

namespace korvex::test {

using platform::windows::widen;

int runProgram(const std::string& folder, const std::vector<std::string>& argv, const std::string& out,
               const std::string& err) {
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
    std::wstring line = platform::windows::commandLine(argv);
    // Without a console of its own, as with output redirected to files.
    const BOOL started = CreateProcessW(widen(argv[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, widen(folder).c_str(), &si, &pi);
    CloseHandle(in);
    CloseHandle(o);
    CloseHandle(e);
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
