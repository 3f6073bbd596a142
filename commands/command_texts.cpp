#include "commands/commands.h"

#include "engine/img_file.h"
#include "engine/swap_marker.h"
#include "platform/path.h"

#include <chrono>
#include <cstdio>

namespace korvex::app {

namespace texts {

std::string utcTime(std::int64_t secondsSinceEpoch) {
    namespace ch = std::chrono;
    const ch::sys_seconds t{ch::seconds{secondsSinceEpoch}};
    const ch::sys_days day = ch::floor<ch::days>(t);
    const ch::year_month_day date{day};
    const ch::hh_mm_ss<ch::seconds> time{t - day};
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d  %02d:%02d:%02d",
                  static_cast<int>(static_cast<unsigned>(date.day())),
                  static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string seconds(std::uint64_t milliseconds) {
    // Integer arithmetic, so no locale can turn the point into a comma.
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%03u", static_cast<unsigned>(milliseconds % 1000));
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes) {
    // The whole size: a file of 4 GiB or more must not show as a small or negative number.
    return kExtractReplaceQuestion.with({outputPath, std::to_string(existingSize),
                                         utcTime(existingLastWrite), std::to_string(entryBytes)});
}

std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText) {
    return kExtractFailure.with({outputPath, errorPath, errorText});
}

std::string extractedReport(int extracted) { return kExtractedReport.with({std::to_string(extracted)}); }

std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText) {
    return kReplaceFailure.with({path, errorPath, errorText});
}

std::string replacedReport(int replaced, int added) {
    return kReplacedReport.with({std::to_string(replaced), std::to_string(added)});
}

std::string flushFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText) {
    return kFlushFailure.with({archivePath, errorPath, errorText});
}

std::string rebuildQuestion(const std::string& archivePath) {
    return kRebuildQuestion.with({archivePath});
}

std::string rebuildFailure(const std::string& tempPath, const std::string& errorPath,
                           const std::string& errorText) {
    return kRebuildFailure.with({tempPath, errorPath, errorText});
}

std::string swapFailure(const std::string& target, const std::string& temp,
                        const std::string& errorText) {
    return kSwapFailure.with({target, temp, errorText});
}

std::string swapNotFlushed(const std::string& target, const std::string& folder,
                           const std::string& errorText) {
    return kSwapNotFlushed.with({target, folder, errorText});
}

std::string rebuiltReport(std::uint64_t milliseconds) {
    return kRebuiltReport.with({seconds(milliseconds)});
}

} // namespace texts

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        if (c == '/' || platform::isFolderSeparator(c)) return false;
    }
    // And the file name it becomes must be one the system can hold as it stands (on Windows no
    // device name, no trailing dot, none of * ? " < > |).
    return platform::systemAcceptsFileName(platform::fileNameForEntry(name));
}

RebuildPaths rebuildPaths(const std::string& archivePath) {
    RebuildPaths p;
    p.data = archivePath;
    p.dir = engine::directoryPathFor(archivePath);
    p.tempData = platform::replaceExtension(archivePath, ".temp.img");
    // The same rule by which the engine names the directory file it creates beside the data.
    p.tempDir = engine::directoryPathFor(p.tempData);
    p.marker = engine::swapMarkerPathFor(archivePath);
    return p;
}

} // namespace korvex::app
