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

struct CommandResult {
    Outcome outcome = Outcome::Done;
    int extracted = 0;
    int replaced = 0;
    int added = 0;
    int skipped = 0;                   // files given up with Continue
    std::vector<std::string> notFound; // Extract: listed names that no entry bears
};

// The archive path as the path field holds it at the moment the command reads it.
using ArchivePath = std::function<std::string()>;

// Extract: asks for a folder (starting at extractionFolder, which takes the folder picked at
// once), then copies the entries named by the list's "File Name" captions into it.
CommandResult extractFiles(UserPort& user, const ListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options);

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
// The rebuilt files took the archive's place, but the folder's flush failed: they may not survive
// a power cut.
std::string swapNotFlushed(const std::string& target, const std::string& folder,
                           const std::string& errorText);
std::string rebuiltReport(std::uint64_t milliseconds);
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
    std::string marker;   // the pair swap's marker (engine/swap_marker.h)
};
RebuildPaths rebuildPaths(const std::string& archivePath);

} // namespace korvex::app
