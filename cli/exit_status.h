#pragma once
// korvex-cli's exit statuses, as its help (kHelpFooter in cli/subcommands.h) and its man page
// tell them.

namespace korvex::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeSkipped = 1; // some file failed and was skipped
inline constexpr int kExitDiffer = 1;      // diff: the archives differ
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailed = 3; // the archive could not be opened, or the command failed
inline constexpr int kExitCancelled = 4;

} // namespace korvex::cli
