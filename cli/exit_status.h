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

// The worse of two statuses, of commands run one after another (apply's archives, a batch's
// lines): a failure, then a usage error, then a refusal by the user, then a partial success.
inline int worseStatus(int a, int b) {
    const auto rank = [](int s) {
        return s == kExitFailed ? 4 : s == kExitUsage ? 3 : s == kExitCancelled ? 2 : s;
    };
    return rank(a) >= rank(b) ? a : b;
}

} // namespace korvex::cli
