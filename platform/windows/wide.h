#pragma once
// Text at the Win32 boundary: the system speaks UTF-16, the program UTF-8.

#include "platform/fs.h"

#include <string>
#include <string_view>
#include <vector>

struct _BY_HANDLE_FILE_INFORMATION; // <windows.h>: BY_HANDLE_FILE_INFORMATION

namespace korvex::platform::windows {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

// A path for the file-system calls: UTF-16, and past MAX_PATH characters made absolute with the
// \\?\ prefix, which lifts that limit (and, with it, the system's own reading of '/' and "..",
// which is done here first).
std::wstring systemPath(std::string_view utf8);

// The command line that hands argv to a program whose C runtime splits it by the usual rules
// (those of CommandLineToArgvW), every argument unchanged.
std::wstring commandLine(const std::vector<std::string>& argv);

// What a handle's file information tells, as FileAttributes holds it.
FileAttributes attributesOfInformation(const _BY_HANDLE_FILE_INFORMATION& info);

// Sets the last error from GetLastError(): Win32 codes are the program's codes as they are.
void setLastErrorFromSystem();
// The same for a call about the file at path: access denied there because a folder stands at
// path is said so.
void setLastErrorFromSystemAt(const std::string& path);

} // namespace korvex::platform::windows
