#pragma once
// The handlers of korvex-cli's list, check and info: what the archive holds and what is wrong with
// it, on standard output, as text or (--json) as one JSON document for scripts. They change
// nothing.

#include "cli/given.h"
#include "engine/check.h"

#include <string>
#include <string_view>

namespace korvex::cli {

// Each returns the exit status: 0, or 3 when the archive cannot be opened or the output cannot
// be written; check 1 when it found something.
//
// list: one line per record in slot order: slot, offset, size and the name, separated by tabs.
// Piped or redirected, the name is its raw bytes; on a terminal it is escaped as `ls -b` shows
// names (commands::texts::escapedName), so that no name can send control sequences to the
// terminal.
int runList(const Given& given);
int runCheck(const Given& given);
int runInfo(const Given& given);

// A name or path in JSON. Entry names are bytes in no declared code page, so each comes as two
// members: `<key>Hex`, the bytes as lower-case hex digits, always; and `<key>`, the same bytes as
// text when they are valid UTF-8, otherwise null. Either way the hex gives the bytes exactly.
std::string hexOf(std::string_view bytes);
bool isUtf8(std::string_view bytes);

// A finding's "kind" in check --json: "overlap", "equalKeys", ...
const char* findingKindName(engine::FindingKind kind);

} // namespace korvex::cli
