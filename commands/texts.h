#pragma once
// The commands' texts, each in Russian and in English side by side (commands/text.h). Each command
// keeps the texts it shows in its own header, with a table of them beside (kExtractTexts, ...);
// commands/commands.h joins the tables into kAll, every text the commands show, which the tests
// check in both languages. Here: the texts several commands share, and the joining.
//
// %1 ... %9 are the values each text is given, in the order its function's parameters name them.
// The failures share one shape: what failed with the path asked about, then the file at fault and
// the reason.

#include "commands/text.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace korvex::commands::texts {

// The last line of a list shown cut short: how many were left out.
inline constexpr Text kMoreNames{"и ещё %1", "and %1 more"};
// Delete, rename and extract: a name given, and the first 24 bytes by which it is looked up.
inline constexpr Text kLongNameLookup{
    "Имя длиннее 24 байт: %1\nв архиве ищется как %2",
    "A name longer than 24 bytes: %1\nis looked up in the archive as %2"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kSharedTexts[] = {
    &kMoreNames, &kLongNameLookup,
};

// The names as shown, one a line: at most kNamesListed of them, then how many more there are.
inline constexpr std::size_t kNamesListed = 20;
std::string nameLines(const std::vector<std::string>& shownNames,
                      std::size_t listed = kNamesListed);
// delete, rename, extract: a name given that is looked up by its first 24 bytes.
std::string longNameLookup(const std::string& name, const std::string& lookedUpAs);

// The tables one after another, in one array.
template <std::size_t... N>
consteval std::array<const Text*, (N + ...)> joinTables(const Text* const (&... tables)[N]) {
    std::array<const Text*, (N + ...)> all{};
    std::size_t i = 0;
    const auto append = [&](const Text* const* table, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) all[i++] = table[k];
    };
    (append(tables, N), ...);
    return all;
}

} // namespace korvex::commands::texts
