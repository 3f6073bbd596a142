#pragma once
// --dry-run of replace, delete, rename, extract and rebuild: what the command would do, entry by
// entry, read from the archive opened for reading; nothing is written and nothing asked. The exit
// status is the one the real run would give with its question answered Yes.
//
// On standard output, one line an entry, tab-separated as list's: the slot ("-" for none), what
// would happen to it, the entry's name as the archive would hold it, and the file or the name it
// comes from (rename: the new name; extract: the file it would be written to). What happens:
// replaced (in its own blocks), relocated (to other blocks), added, deleted, renamed, shadowed (an
// entry of the same name that a lookup does not find, left as it is), refused (the reason follows
// on standard error) and sameName (files the archive would store under one name: all refused); for
// extract extracted (a new file), overwritten, skipped (--skip-existing), asked (the real run asks
// whether to replace the file there) and shadowed. Rebuild's lines are the slot, moved or kept, the
// name, the first block now, the slot and the first block after; then the archive's bytes now and
// after on standard error. With --json, one document instead.

#include "cli/given.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvex::cli {

// While one lives, the dry runs with --json hand it their documents instead of printing them:
// apply gathers its archives' into one document.
class DryRunDocuments {
public:
    DryRunDocuments();
    ~DryRunDocuments();
    DryRunDocuments(const DryRunDocuments&) = delete;
    DryRunDocuments& operator=(const DryRunDocuments&) = delete;
    void add(nlohmann::ordered_json document) { documents_.push_back(std::move(document)); }
    // The documents handed over since the last call, in order; taken out.
    nlohmann::ordered_json take();

private:
    nlohmann::ordered_json documents_ = nlohmann::ordered_json::array();
    DryRunDocuments* outer_;
};

// `files`: the paths replace takes, in order.
int dryRunReplace(const Given& given, const std::vector<std::string>& files);
// `names`: the names delete looks up, each once.
int dryRunDelete(const Given& given, const std::vector<std::string>& names);
int dryRunRename(const Given& given, const std::string& oldName);
// `names`: the names extract looks up, each once (unused with --all).
int dryRunExtract(const Given& given, const std::vector<std::string>& names);
// `order`: the slots in the order the rebuilt archive holds them.
int dryRunRebuild(const Given& given, const std::vector<std::uint32_t>& order);

} // namespace korvex::cli
