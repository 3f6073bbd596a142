#pragma once
// Entries dragged from one archive's tab onto another's: what the drag carries (the archive they
// come from and the entries as its table showed them), in a type of Korvex's own, so that a drop
// onto another tab, or another Korvex window, knows them.

#include "commands/command.h"

#include <QString>

#include <string>
#include <vector>

class QMimeData;

namespace korvex::window {

inline constexpr const char* kEntriesMimeType = "application/x-korvex-entries";

struct DraggedEntries {
    std::string archive;
    std::vector<commands::ShownEntry> entries;
};

// Puts the entries on a drag's data, in the entries' type.
void setDraggedEntries(QMimeData& data, const DraggedEntries& dragged);
// The entries a drag carries; false when it carries none, or what it carries is not whole.
bool readDraggedEntries(const QMimeData& data, DraggedEntries& dragged);

} // namespace korvex::window
