#pragma once
// korvex-cli diff ARCHIVE OTHER: the entries OTHER has that ARCHIVE lacks (added), those it lacks
// (removed), those both have with other contents (changed) and the same. An entry is the one a
// lookup of its name finds, as the games read it; names are compared as the archive compares
// them (A-Z folded). Contents are compared by size and by a 64-bit hash (XXH3) of the entry's
// blocks; --names-only compares names alone and reads no entry. Exit status 0 when the archives
// hold the same, 1 when they differ, 3 when one cannot be opened or read.
//
// On standard output, one line an entry that differs, tab-separated: "added", "removed" or
// "changed", then the name (as OTHER spells it for added, as ARCHIVE does otherwise); removed and
// changed in ARCHIVE's slot order, then added in OTHER's. With --json one document instead, the
// same entries listed too. A count of each kind goes to standard error.

#include "cli/given.h"

namespace korvex::cli {

int runDiff(const Given& given);

} // namespace korvex::cli
