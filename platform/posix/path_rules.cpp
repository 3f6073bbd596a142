/*
 * Entry names and file names have one form here, so both conversions are plain copies and a name
 * is refused only for containing a slash.
 */
#include "platform/path.h"

namespace korvex::platform {

bool isFolderSeparator(char c) { return c == '/'; }

std::string fileNameForEntry(std::string_view entryName) { return std::string(entryName); }
std::string entryNameForFile(std::string_view fileName) { return std::string(fileName); }
bool entryNameIsExact(std::string_view) { return true; }

bool systemAcceptsFileName(std::string_view name) { return name.find('/') == std::string_view::npos; }

} // namespace korvex::platform
