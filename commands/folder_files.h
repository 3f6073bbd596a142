#pragma once
// The files of a folder, as a list of paths for the commands that write files in: korvex-cli's
// replace --from and the contents window's Add a folder make their lists with it.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::commands {

// The paths of the regular files in the folder, in byte order of their paths; with `recursive`
// those in its folders as well, at any depth. With globs, only the files whose names match one of
// them. Links are not followed: a folder comes from anyone (a mod), and a link in it could bring
// any file of the user's into the archive; they land in `links` (matching the globs, in byte
// order) for the caller to name. False at a folder that cannot be read, with failedAt its path
// and `failure` the system's reason.
bool folderFiles(const std::string& folder, bool recursive, const std::vector<std::string>& globs,
                 std::vector<std::string>& out, std::vector<std::string>& links,
                 std::string& failedAt, std::string& failure);

// Whether the file name matches the glob: "*" any bytes, "?" one byte, "[abc]", "[a-z]" and
// "[!abc]" one of (or none of) a set, "\x" x itself; A-Z matching a-z, as names match in the
// archive.
bool globMatches(std::string_view glob, std::string_view name);

} // namespace korvex::commands
