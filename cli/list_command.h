#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korvex::cli {

// Prints one line per record in slot order: slot, offset, size and the name, separated by tabs.
// Piped or redirected, the name is its raw bytes; on a terminal it is escapedForTerminal, so that
// no name can send control sequences to the terminal. Returns the exit status.
int listArchive(const std::string& archivePath, std::FILE* out);

// A name as `ls -b` shows it (commands::texts::escapedName): a control byte, DEL, a C1 control, a
// bidirectional control or a byte that is not part of well-formed UTF-8 as a C escape (\t, \n
// and the like, otherwise \ooo in octal), a backslash doubled, everything else as it is.
std::string escapedForTerminal(std::string_view name);

} // namespace korvex::cli
