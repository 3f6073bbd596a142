#pragma once
// Text at the Win32 boundary: the system speaks UTF-16, the program UTF-8.

#include <string>
#include <string_view>

namespace korvex::platform::windows {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

// Sets the last error from GetLastError(): Win32 codes are the program's codes as they are.
void setLastErrorFromSystem();

} // namespace korvex::platform::windows
