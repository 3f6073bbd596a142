#pragma once
// --dry-run of replace, delete and rename: what the command would do, entry by entry, read from
// the archive opened for reading; nothing is written and nothing asked. The exit status is the
// one the real run would give with its question answered Yes.
//
// On standard output, one line an entry, tab-separated as list's: the slot ("-" for none), what
// would happen to it, the entry's name as the archive would hold it, and the file or the name it
// comes from (rename: the new name). What happens: replaced (in its own blocks), relocated (to
// other blocks), added, deleted, renamed, shadowed (an entry of the same name that a lookup does
// not find, left as it is), refused (the reason follows on standard error) and sameName (files
// the archive would store under one name: all refused). With --json, one document instead.

#include "cli/given.h"

#include <string>
#include <vector>

namespace korvex::cli {

// `files`: the paths replace takes, in order.
int dryRunReplace(const Given& given, const std::vector<std::string>& files);
// `names`: the names delete looks up, each once.
int dryRunDelete(const Given& given, const std::vector<std::string>& names);
int dryRunRename(const Given& given, const std::string& oldName);

} // namespace korvex::cli
