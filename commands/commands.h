#pragma once
// The commands, written once for the window and for korvex-cli: extract (named entries, or all),
// replace, rebuild, delete and rename (by name, or by slot), and the inspection behind check and
// info. They talk to the user only through the user port and to the file list only through the
// file list port; each opens its own archive and closes it on every way out.
//
// A command is one file pair, foo_command.{h,cpp}: the function, then its texts and their table
// in the header, the texts' functions and the command in the source. Adding one means that pair,
// its line in CMakeLists.txt, and its header and table here.

#include "commands/command.h"
#include "commands/delete_command.h"
#include "commands/extract_command.h"
#include "commands/inspect_command.h"
#include "commands/open_archive.h"
#include "commands/rebuild_command.h"
#include "commands/rename_command.h"
#include "commands/replace_command.h"
#include "commands/show_command.h"
#include "commands/texts.h"
#include "commands/undo_command.h"
#include "commands/user_port.h"

namespace korvex::commands::texts {

// Every text the commands show, for the tests that check both languages.
inline constexpr auto kAll =
    joinTables(kSharedTexts, kOpenArchiveTexts, kExtractTexts, kReplaceTexts, kRebuildTexts,
               kDeleteTexts, kRenameTexts, kInspectTexts, kUndoTexts, kShowTexts);

} // namespace korvex::commands::texts
