#pragma once
// Path rules. On POSIX the folder separator is '/' and there is no drive colon; on Windows '\\',
// '/' and ':' all end a folder part. Paths are UTF-8 inside the program; on POSIX they are handed
// to the system unchanged, on Windows as UTF-16.

#include <string>
#include <string_view>

namespace korvex::platform {

bool isFolderSeparator(char c);

// Entry names are bytes in no declared code page. The file name an entry is written out under,
// and the entry name a file's name gives: on POSIX the bytes unchanged; on Windows through the
// system's ANSI code page, as the Windows tools of the games' era wrote them (a cp1251 name on a
// Russian system becomes the Cyrillic file name, and back). A character the code page lacks
// becomes '?' in the entry name.
std::string fileNameForEntry(std::string_view entryName);
std::string entryNameForFile(std::string_view fileName);
// Whether entryNameForFile gives this file name exactly, so that the entry is written out under
// this name again: always on POSIX; on Windows when the ANSI code page holds every character of
// the name. Where it does not, the name would be stored with '?' in its place and two such files
// would meet in one entry. False: the last error 123, with a sentence that says why.
bool entryNameIsExact(std::string_view fileName);
// Whether the system can hold a file of this name (one path component, UTF-8) as it stands. On
// Windows: no '/' or '\\' and nothing windowsNameTrouble finds. On POSIX every name without '/'
// qualifies.
bool systemAcceptsFileName(std::string_view name);
// What, besides a folder separator, keeps Windows from holding a file of this name (one path
// component, UTF-8): one of the characters it reserves (: * ? " < > |), a trailing dot or blank,
// which it drops, or a device name (CON, NUL, AUX, PRN, COM1-COM9, LPT1-LPT9), which stays the
// device with any extension. Windows' rule, answered on every system.
enum class WindowsNameTrouble { None, ReservedCharacter, TrailingDotOrBlank, DeviceName };
WindowsNameTrouble windowsNameTrouble(std::string_view name);
// Whether this system's file names are Windows' (its reserved names and characters apply).
#ifdef _WIN32
inline constexpr bool kWindowsFileNames = true;
#else
inline constexpr bool kWindowsFileNames = false;
#endif
// Position of the last folder separator (or drive colon), or npos.
std::size_t lastFolderSeparator(std::string_view path);
// The text after the last separator.
std::string_view fileNamePart(std::string_view path);
// Everything up to and including the last separator; empty when there is none.
std::string_view folderPart(std::string_view path);
// From the last '.' of the file name, dot included; empty when the file name has no dot.
std::string_view extension(std::string_view path);
// The path with its file name's extension replaced by newExtension (appended when it has none).
std::string replaceExtension(std::string_view path, std::string_view newExtension);
// folder + a separator when it does not already end in one + name.
std::string joinPath(std::string_view folder, std::string_view name);
// ASCII-only case folding, as the file names of other systems are compared.
std::string asciiLower(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace korvex::platform
