/*
 * Builds the multi-line pieces of messages, filling the shared templates in whichever language is
 * currently chosen.
 */
#include "commands/texts.h"

#include <algorithm>

namespace korvex::commands::texts {

std::string nameLines(const std::vector<std::string>& shownNames, std::size_t listed) {
    std::string lines;
    const std::size_t shown = std::min(shownNames.size(), listed);
    for (std::size_t i = 0; i < shown; ++i) lines += (i > 0 ? "\n" : "") + shownNames[i];
    // With 25 names and a limit of 20, this extra line reports the remaining 5.
    if (shown < shownNames.size())
        lines += "\n" + kMoreNames.with({std::to_string(shownNames.size() - shown)});
    return lines;
}

std::string longNameLookup(const std::string& name, const std::string& lookedUpAs) {
    return kLongNameLookup.with({name, lookedUpAs});
}

} // namespace korvex::commands::texts
