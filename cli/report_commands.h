#pragma once
// korvex-cli's check and info, and list as JSON: reports on standard output, as text or as one
// JSON document for scripts.

#include <cstdio>
#include <string>
#include <string_view>

namespace korvex::cli {

// Each returns the exit status: check 0 when clean, 1 when something was found, 3 when the
// archive cannot be opened; info and list 0, or 3.
int checkArchive(const std::string& archivePath, bool json, std::FILE* out);
int infoArchive(const std::string& archivePath, bool json, std::FILE* out);
int listArchiveJson(const std::string& archivePath, std::FILE* out);

// A name or path in JSON. Entry names are bytes in no declared code page, so each comes as two
// members: `<key>Hex`, the bytes as lower-case hex digits, always; and `<key>`, the same bytes as
// text when they are valid UTF-8, otherwise null. Either way the hex gives the bytes exactly.
std::string hexOf(std::string_view bytes);
bool isUtf8(std::string_view bytes);

} // namespace korvex::cli
