#pragma once
// Path rules. On POSIX the folder separator is '/' and there is no drive colon; on Windows '\\',
// '/' and ':' all end a folder part. Paths are byte strings handed to the system unchanged.

#include <string>
#include <string_view>

namespace korvex::platform {

bool isFolderSeparator(char c);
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
