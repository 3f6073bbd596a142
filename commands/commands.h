#pragma once
// The three batch commands, written once for the window and for korvex-cli. They talk to the user
// only through the user port and to the file list only through the list port; each opens its own
// archive and closes it on every way out.

#include "commands/user_port.h"
#include "engine/img_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::app {

// How a command ended, for callers that report it further (korvex-cli's exit status).
enum class Outcome {
    Done,        // everything asked for was done
    SomeSkipped, // some file failed and the user went on without it
    Failed,      // the archive could not be opened, or the command itself failed
    Cancelled,   // the user stopped the command part-way
    Declined,    // the user said no before anything was done
};

// An entry extract --all did not write: another entry bears its key, and lookups find that one.
struct ShadowedEntry {
    std::uint32_t slot;
    std::string name;
    std::uint32_t foundSlot;
};

struct CommandResult {
    Outcome outcome = Outcome::Done;
    int extracted = 0;
    int replaced = 0;
    int added = 0;
    int skipped = 0;                   // files given up with Continue
    int deleted = 0;
    int renamed = 0;
    std::vector<std::string> notFound; // listed names that no entry bears
    std::vector<ShadowedEntry> shadowed; // extractAll: entries of a key another entry holds
};

// The archive path as the path field holds it at the moment the command reads it.
using ArchivePath = std::function<std::string()>;

// Extract: asks for a folder (starting at extractionFolder, which takes the folder picked at
// once), then copies the entries named by the list's "File Name" captions into it.
CommandResult extractFiles(UserPort& user, const ListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options);

// Extract everything: every entry in slot order into the folder picked, as extractFiles writes
// one. Of the entries that share a key only the one lookups find is written; the others are
// named in the final report (and in `shadowed`).
CommandResult extractAll(UserPort& user, const ArchivePath& archivePath,
                         std::string& extractionFolder, const engine::WriteOptions& options);

// Delete: every entry bearing the key of one of the names (all of them where several share it),
// after one question. Names no entry bears land in `notFound`; when none is found nothing is
// asked or written.
CommandResult deleteNamed(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::string>& names, const engine::WriteOptions& options);
// The same for entries chosen by slot (a list of the archive's contents).
CommandResult deleteSlots(UserPort& user, const ArchivePath& archivePath,
                          const std::vector<std::uint32_t>& slots, const engine::WriteOptions& options);

// Rename: the entry lookups find for oldName gets newName. A refused name (too long, no plain
// file name, another entry's) is an error box; a failed write the Cancel / Try Again / Continue
// prompt. An oldName no entry bears lands in `notFound`.
CommandResult renameNamed(UserPort& user, const ArchivePath& archivePath, const std::string& oldName,
                          const std::string& newName, const engine::WriteOptions& options);

// What check and info show: the archive's files and layout, its records, and the check.
struct ArchiveReport {
    std::string imgPath;
    std::string dirPath; // empty for the single-file layout
    bool singleFile = false;
    engine::ItemList items;
    engine::CheckReport check;
};
// Opens the archive read-only (a count past the file's end still opens, as a finding) and checks
// it. False after the open-failure box, or the failure box when the files cannot be measured.
bool inspectArchive(UserPort& user, const std::string& archivePath, ArchiveReport& out);

// Replace: writes every listed file into the archive under its own name; the rows of the files
// written leave the list.
CommandResult replaceFiles(UserPort& user, ListPort& list, const ArchivePath& archivePath,
                           const engine::WriteOptions& options);

// Rebuild: writes a copy without holes beside the archive and puts it in the archive's place.
CommandResult rebuildArchive(UserPort& user, const ArchivePath& archivePath,
                             const engine::WriteOptions& options);

// The pieces of the commands' texts, public so that they can be checked on their own.
namespace texts {
inline constexpr const char* kExtractFolderTitle = "Выберите папку для извлечения файлов";
inline constexpr const char* kReplaceQuestion = "Заменить?";

// "DD.MM.YYYY  hh:mm:ss" of a time in seconds since 1970 UTC, without conversion to local time.
std::string utcTime(std::int64_t secondsSinceEpoch);
// Milliseconds as seconds with three decimals and a point, whatever the locale.
std::string seconds(std::uint64_t milliseconds);

std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes);
std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText);
std::string extractedReport(int extracted);
std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText);
std::string replacedReport(int replaced, int added);
std::string rebuildQuestion(const std::string& archivePath);
std::string rebuildFailure(const std::string& tempPath, const std::string& errorPath,
                           const std::string& errorText);
std::string swapFailure(const std::string& target, const std::string& temp,
                        const std::string& errorText);
std::string rebuiltReport(std::uint64_t milliseconds);

std::string shadowedHeading(std::size_t count);
std::string shadowedLine(std::uint32_t slot, const std::string& name, std::uint32_t foundSlot);
std::string deleteQuestion(const std::string& archivePath, std::size_t entries);
std::string deleteFailure(const std::string& archivePath, const std::string& errorPath,
                          const std::string& errorText);
std::string deletedReport(int deleted);
std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong);
std::string renamedReport(const std::string& oldName, const std::string& newName);
std::string notInArchive(const std::string& name);
// replace: a file whose name is stored cut to its first 24 bytes.
std::string longNameWarning(const std::string& fileName, const std::string& storedAs);
std::string checkFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText);
// One finding as a line; `entry` shows a slot with its name.
std::string finding(const engine::Finding& f,
                    const std::function<std::string(std::uint32_t slot)>& entry);
// The summary of check, one fact a line.
std::string checkSummary(const engine::CheckSummary& summary);
std::string checkClean();
// An entry as findings name it: its slot and its name, quoted.
std::string entryLabel(std::uint32_t slot, const std::string& shownName);
// info's first lines, each ending in a line break: the layout and the files.
std::string infoHeader(bool singleFile, const std::string& imgPath, const std::string& dirPath);
} // namespace texts

// An entry name that may become a file in the chosen folder as it stands: not empty, not "." or
// "..", no folder separator and no control byte. Anything else could land outside the folder or
// make a file that cannot be named safely.
bool isPlainFileName(std::string_view name);

// Rebuild's four paths, all formed from the archive path text.
struct RebuildPaths {
    std::string data;     // the archive path itself
    std::string dir;      // its directory file (pair layout)
    std::string tempData; // the archive path with the extension ".temp.img"
    std::string tempDir;  // the directory file the engine writes beside the temporary data
};
RebuildPaths rebuildPaths(const std::string& archivePath);

} // namespace korvex::app
