#pragma once
// korvex-cli batch FILE: korvex-cli commands one a line, run in order in this process. A line is
// split into words as a shell splits them (blanks between words; '...' and "..." keep blanks, a
// backslash the character after it; a word beginning with # begins a comment), and nothing else
// of a shell happens: no expansion, no redirection, no other program. A leading "korvex-cli" is
// left out. Every line is read before any runs, and a line that cannot be run (an open quote, a
// usage error, a nested batch) is said and nothing runs. The archives the lines name (ARCHIVE,
// diff's OTHER) are locked once for the whole batch, exclusively where a line writes them, so no
// other Korvex process comes between two lines. Each line's status is said after it; the batch
// stops at the first that fails (2, 3 or 4) unless --keep-going; its status is the worst of the
// lines' (3, 2, 4, 1).

#include "cli/given.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::cli {

int runBatch(const Given& given);

// The words of a line as a shell would split it, with no expansion; none for a blank line or a
// comment. nullopt with `error` set when a quote is not closed or the line ends in a backslash.
std::optional<std::vector<std::string>> lineWords(std::string_view line, std::string& error);

} // namespace korvex::cli
