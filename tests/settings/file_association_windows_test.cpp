// The registration for .img files on Windows, read back from the registry by the system's own
// tool (reg export), under a key of the test's own in place of HKEY_CURRENT_USER\Software\Classes.

#include "settings/file_association.h"

#include "platform/shell.h"
#include "platform/windows/wide.h"
#include "tests/support/archive_builder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::settings {
namespace {

using platform::windows::narrow;
using platform::windows::widen;

// Runs reg.exe with the arguments and waits for it; its exit status, -1 when it did not start.
int runReg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"reg.exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = platform::windows::commandLine(argv);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// A .reg file (UTF-16 with its byte-order mark) as UTF-8 lines.
std::vector<std::string> regLines(const std::string& path) {
    const std::string bytes = test::readFile(path);
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(narrow(line));
        start = end + 1;
    }
    return lines;
}

// The value lines that follow a key's line in an export, up to the blank line after them.
std::vector<std::string> valuesOf(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "[" + key + "]") continue;
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j)
            values.push_back(lines[j]);
    }
    return values;
}

class ScratchKey {
public:
    ScratchKey() : key_("Software\\Korvex test " + std::to_string(GetCurrentProcessId())) {
        platform::removeUserRegistryKey(key_);
    }
    ~ScratchKey() { platform::removeUserRegistryKey(key_); }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

TEST(WindowsFileAssociation, RegistersTheTypeWithItsIconAndAQuotedOpenCommand) {
    const ScratchKey scratch;
    const std::string classes = scratch.key() + "\\Classes";
    // A blank in the path, which unquoted would start "C:\Games\My" with the rest as arguments,
    // and letters beyond ASCII, which the registry holds as they are.
    const std::string program = "C:\\Games\\My Tools\\Корвекс\\korvex.exe";
    ASSERT_TRUE(registerImgFiles(program, classes));
    // Twice leaves the same values.
    ASSERT_TRUE(registerImgFiles(program, classes));

    test::TempDir tmp;
    const std::string exported = tmp.file("classes.reg");
    ASSERT_EQ(runReg({"export", "HKCU\\" + scratch.key(), exported, "/y"}), 0);
    const std::vector<std::string> lines = regLines(exported);
    const std::string root = "HKEY_CURRENT_USER\\" + classes;
    const struct {
        std::string key;
        std::vector<std::string> values;
    } expected[] = {
        {root + "\\.img", {"@=\"GTA_KorvexFile\""}},
        {root + "\\.img\\OpenWithProgids", {"\"GTA_KorvexFile\"=\"\""}},
        {root + "\\GTA_KorvexFile", {"@=\"GTA IMG archive\""}},
        {root + "\\GTA_KorvexFile\\DefaultIcon",
         {"@=\"C:\\\\Games\\\\My Tools\\\\Корвекс\\\\korvex.exe,0\""}},
        {root + "\\GTA_KorvexFile\\shell\\open\\command",
         {"@=\"\\\"C:\\\\Games\\\\My Tools\\\\Корвекс\\\\korvex.exe\\\" \\\"%1\\\"\""}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(valuesOf(lines, e.key), e.values);
    }
}

TEST(WindowsFileAssociation, NothingForAnEmptyProgramPath) {
    const ScratchKey scratch;
    EXPECT_FALSE(registerImgFiles("", scratch.key() + "\\Classes"));
    test::TempDir tmp;
    EXPECT_NE(runReg({"export", "HKCU\\" + scratch.key(), tmp.file("none.reg"), "/y"}), 0);
}

} // namespace
} // namespace korvex::settings
