#pragma once
// The contents window's own texts, in one place: captions in English like the main window's,
// messages in the language of the program's other messages.

#include "commands/text.h"

#include <cstdint>
#include <string>

namespace korvex::window::texts {

using commands::texts::Text;

inline constexpr const char* kButtonContents = "Contents...";
inline constexpr const char* kButtonContentsTip = "What the archive holds (F3)";
inline constexpr const char* kTitle = "Korvex - Contents";
inline constexpr const char* kFilterPlaceholder = "Filter by name";
inline constexpr const char* kColumnSlot = "Slot";
inline constexpr const char* kColumnName = "Name";
inline constexpr const char* kColumnSize = "Size";
inline constexpr const char* kColumnOffset = "Offset";
inline constexpr const char* kColumnType = "Type";
inline constexpr const char* kButtonExtract = "Extract...";
inline constexpr const char* kButtonExtractAll = "Extract all...";
inline constexpr const char* kButtonAdd = "Add...";
inline constexpr const char* kButtonDelete = "Delete";
inline constexpr const char* kButtonRename = "Rename";
inline constexpr const char* kButtonCheck = "Check";
inline constexpr const char* kButtonRebuild = "Rebuild";

// The status line: shown / all entries, the archive's size, its free space, what a rebuild reclaims.
inline constexpr texts::Text kStatus{
    "Записей: %1 из %2, архив %3, свободно %4, пересборка освободит %5",
    "%1 / %2 entries, archive %3, free %4, a rebuild reclaims %5"};
inline constexpr texts::Text kBytes{"%1 байт", "%1 bytes"};
inline constexpr texts::Text kKiB{"%1 КиБ", "%1 KiB"};
inline constexpr texts::Text kMiB{"%1 МиБ", "%1 MiB"};
inline constexpr texts::Text kGiB{"%1 ГиБ", "%1 GiB"};
inline constexpr texts::Text kTiB{"%1 ТиБ", "%1 TiB"};

std::string status(std::size_t shown, std::size_t all, std::uint64_t archiveBytes,
                   std::uint64_t freeBytes, std::uint64_t reclaimable);
// A byte count in the largest unit that keeps it at or above 1.
std::string bytesText(std::uint64_t bytes);

} // namespace korvex::window::texts
