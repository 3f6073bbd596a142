#pragma once
// The contents window's own texts, in one place: captions in English like the main window's,
// messages in the language of the program's other messages.

#include <cstdint>
#include <string>

namespace korvex::app::contents_texts {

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

// "12 / 16000 entries, archive 1.0 GiB, free 2.0 MiB, a rebuild reclaims 4.0 MiB"
std::string status(std::size_t shown, std::size_t all, std::uint64_t archiveBytes,
                   std::uint64_t freeBytes, std::uint64_t reclaimable);
// A byte count in the largest unit that keeps it at or above 1.
std::string bytesText(std::uint64_t bytes);

} // namespace korvex::app::contents_texts
