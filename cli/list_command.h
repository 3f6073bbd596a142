#pragma once

#include <cstdio>
#include <string>

namespace korvex::cli {

// Prints one line per record in slot order: slot, offset, size and the raw name bytes, separated
// by tabs. Returns the exit status.
int listArchive(const std::string& archivePath, std::FILE* out);

} // namespace korvex::cli
