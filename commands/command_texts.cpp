/*
 * Builds the strings the commands show, from paths, counts, slots, times and error texts. Numbers
 * are turned into decimal text, then the arguments go in placeholder order to a Text constant,
 * which supplies the wording. Small helpers feed larger texts: utcTime and seconds format values,
 * nameLines caps lists of names, and entryLabel names an entry inside a finding. No state is kept
 * between calls. Names and paths go in as they come, so callers convert them for display first, as
 * the commands do with user.shown.
 */
#include "commands/commands.h"

#include "engine/archive.h"
#include "platform/path.h"

#include <chrono>
#include <cstdio>

namespace korvex::commands {

namespace texts {

// Splits the count into a calendar day and the time within that day, with no time zone applied.
// For example, 90061 is one day plus 3661 seconds and gives "02.01.1970  01:01:01".
std::string utcTime(std::int64_t secondsSinceEpoch) {
    namespace ch = std::chrono;
    const ch::sys_seconds t{ch::seconds{secondsSinceEpoch}};
    // floor rounds towards the past, so times before 1970 work too: -1 falls on 31.12.1969 with
    // 23:59:59 left over. Truncation would pick 01.01.1970 and leave a negative time.
    const ch::sys_days day = ch::floor<ch::days>(t);
    const ch::year_month_day date{day};
    const ch::hh_mm_ss<ch::seconds> time{t - day};
    char text[64];
    // Widths here are minimums, so the year still prints all its digits. Day and month convert
    // explicitly only to unsigned, hence the double casts.
    std::snprintf(text, sizeof text, "%02d.%02d.%02d  %02d:%02d:%02d",
                  static_cast<int>(static_cast<unsigned>(date.day())),
                  static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Whole seconds, a point, and always three decimals: 5007 gives "5.007" and 45 gives "0.045".
// Without the zero padding, 5007 would read as 5.7.
std::string seconds(std::uint64_t milliseconds) {
    // Integer arithmetic, so no locale can turn the point into a comma.
    char fraction[4];
    // The remainder is at most 999, so three digits and the terminator fill the buffer exactly.
    std::snprintf(fraction, sizeof fraction, "%03u", static_cast<unsigned>(milliseconds % 1000));
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

// existingLastWrite is in seconds since the epoch and is shown in UTC. entryBytes must already be
// in bytes: extractEntry multiplies the record's size by kBlockSize before calling.
std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes) {
    // The whole size: a file of 4 GiB or more must not show as a small or negative number.
    return kExtractReplaceQuestion.with({outputPath, std::to_string(existingSize),
                                         utcTime(existingLastWrite), std::to_string(entryBytes)});
}

// errorPath is the file the error arose on, which need not be outputPath: a failed read names a
// file of the archive instead.
std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText) {
    return kExtractFailure.with({outputPath, errorPath, errorText});
}

// Takes the place of extractFailure when the output path leads to one of the archive's own files.
// The two paths can differ, since a link may lead there.
std::string extractOverArchive(const std::string& outputPath, const std::string& archiveFile) {
    return kExtractOverArchive.with({outputPath, archiveFile});
}

std::string extractedReport(int extracted) { return kExtractedReport.with({std::to_string(extracted)}); }

std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText) {
    return kReplaceFailure.with({path, errorPath, errorText});
}

// Both counts are int, so swapping them would compile and misreport; replaced comes first.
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

// The target comes before the temporary file here, while rebuildFailure starts with the temporary
// path.
std::string swapFailure(const std::string& target, const std::string& temp,
                        const std::string& errorText) {
    return kSwapFailure.with({target, temp, errorText});
}

std::string swapNotFlushed(const std::string& target, const std::string& folder,
                           const std::string& errorText) {
    return kSwapNotFlushed.with({target, folder, errorText});
}

// Takes milliseconds but shows seconds, so 1234 appears as 1.234.
std::string rebuiltReport(std::uint64_t milliseconds) {
    return kRebuiltReport.with({seconds(milliseconds)});
}

std::string swapMarkerRefused(const std::string& markerPath) {
    return kSwapMarkerRefused.with({markerPath});
}

std::string swapFinished(const std::string& archivePath) { return kSwapFinished.with({archivePath}); }

std::string rebuildPairApart(const std::string& archivePath, const std::string& dataPath,
                             const std::string& directoryPath) {
    return kRebuildPairApart.with({archivePath, dataPath, directoryPath});
}

std::string shadowedHeading(std::size_t count) { return kShadowedHeading.with({std::to_string(count)}); }

// slot is the entry that a lookup by name misses, and foundSlot is the one the lookup returns
// instead.
std::string shadowedLine(std::uint32_t slot, const std::string& name, std::uint32_t foundSlot) {
    return kShadowedLine.with({std::to_string(slot), name, std::to_string(foundSlot)});
}

// Joins at most listed names, one a line, then adds a line counting the rest. Twelve names with a
// limit of 10 give ten lines and a kMoreNames line saying 2. An empty list gives an empty string.
std::string nameLines(const std::vector<std::string>& shownNames, std::size_t listed) {
    std::string lines;
    const std::size_t shown = std::min(shownNames.size(), listed);
    for (std::size_t i = 0; i < shown; ++i) lines += (i > 0 ? "\n" : "") + shownNames[i];
    if (shown < shownNames.size())
        lines += "\n" + kMoreNames.with({std::to_string(shownNames.size() - shown)});
    return lines;
}

// The count covers every name passed, even those nameLines leaves out of the list.
std::string deleteQuestion(const std::string& archivePath,
                           const std::vector<std::string>& shownNames) {
    return kDeleteQuestion.with(
        {archivePath, std::to_string(shownNames.size()), nameLines(shownNames)});
}

std::string deleteFailure(const std::string& archivePath, const std::string& errorPath,
                          const std::string& errorText) {
    return kDeleteFailure.with({archivePath, errorPath, errorText});
}

std::string deleteChanged(const std::string& archivePath) {
    return kDeleteChanged.with({archivePath});
}

std::string deletedReport(int deleted) { return kDeletedReport.with({std::to_string(deleted)}); }

// tooLong adds a line of explanation below the error; it changes nothing else in the text.
std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong) {
    std::string text = kRenameFailure.with({oldName, newName, errorPath, errorText});
    if (tooLong) text += "\n" + std::string(kNamesHold24.shown());
    return text;
}

std::string renamedReport(const std::string& oldName, const std::string& newName) {
    return kRenamedReport.with({oldName, newName});
}

std::string longNameWarning(const std::string& fileName, const std::string& storedAs) {
    return kLongNameWarning.with({fileName, storedAs});
}

std::string longNameLookup(const std::string& name, const std::string& lookedUpAs) {
    return kLongNameLookup.with({name, lookedUpAs});
}

// Both levels are capped. Seven groups show five, then a kMoreNames line for 2; a group of 13
// files shows ten, then its own line for 3. Blank lines separate the groups.
std::string sameNameRefused(const std::vector<SameNameGroup>& groups) {
    // A box stays readable however many: a few names, a few files of each.
    constexpr std::size_t kGroupsListed = 5;
    constexpr std::size_t kFilesListed = 10;
    std::string all;
    const std::size_t shown = std::min(groups.size(), kGroupsListed);
    for (std::size_t i = 0; i < shown; ++i)
        all += (i > 0 ? "\n\n" : "") +
               kSameNameGroup.with({groups[i].storedAs, nameLines(groups[i].files, kFilesListed)});
    if (shown < groups.size())
        all += "\n\n" + kMoreNames.with({std::to_string(groups.size() - shown)});
    return kSameNameRefused.with({all});
}

std::string checkFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText) {
    return kCheckFailure.with({archivePath, errorPath, errorText});
}

std::string entryLabel(std::uint32_t slot, const std::string& shownName) {
    return kEntryLabel.with({std::to_string(slot), shownName});
}

// The meaning of value and value2 depends on the kind. Kinds about an entry need at least one
// slot, and Overlap needs two; at() throws when they are lacking. An unmatched kind gives an empty
// string.
std::string finding(const engine::Finding& f,
                    const std::function<std::string(std::uint32_t slot)>& shownName) {
    using engine::FindingKind;
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    const auto entry = [&](std::uint32_t slot) { return entryLabel(slot, shownName(slot)); };
    // A lambda rather than a value, so that slot 0 is read only by the cases that use it.
    // DirectoryTail and CountPastEnd can then come without slots.
    const auto first = [&] { return entry(f.entrySlots.at(0)); };
    // The first entry in the genitive ("the name of slot 3"), for the findings about its name.
    const auto entryOf = [&] {
        const std::uint32_t slot = f.entrySlots.at(0);
        return kEntryLabelOf.with({std::to_string(slot), shownName(slot)});
    };
    switch (f.kind) {
    case FindingKind::Overlap: return kFindingOverlap.with({first(), entry(f.entrySlots.at(1))});
    case FindingKind::OverDirectory: return kFindingOverDirectory.with({first()});
    case FindingKind::PastEnd: return kFindingPastEnd.with({first()});
    case FindingKind::PartlyPastEnd: return kFindingPartlyPastEnd.with({first(), n(f.value)});
    // Slots 3, 7 and 9 give a list of all three labels, followed by the label of 9 again as the
    // second argument. The list must not be empty, because back() does no check.
    case FindingKind::EqualKeys: {
        std::string all;
        for (std::size_t i = 0; i < f.entrySlots.size(); ++i)
            all += (i > 0 ? ", " : "") + entry(f.entrySlots[i]);
        return kFindingEqualKeys.with({all, entry(f.entrySlots.back())});
    }
    case FindingKind::EmptyName: return kFindingEmptyName.with({first()});
    case FindingKind::NotPlainName: return kFindingNotPlainName.with({entryOf()});
    case FindingKind::NotWindowsName:
        // For this kind, value holds a WindowsNameTrouble and not a quantity.
        switch (static_cast<platform::WindowsNameTrouble>(f.value)) {
        case platform::WindowsNameTrouble::ReservedCharacter:
            return kFindingWindowsReservedCharacter.with({entryOf()});
        case platform::WindowsNameTrouble::TrailingDotOrBlank:
            return kFindingWindowsTrailingDotOrBlank.with({entryOf()});
        case platform::WindowsNameTrouble::DeviceName:
            return kFindingWindowsDeviceName.with({entryOf()});
        case platform::WindowsNameTrouble::None: break;
        }
        // The break for None leaves only the inner switch; without this return, control would run
        // on into SizeHalves.
        return {};
    case FindingKind::SizeHalves: return kFindingSizeHalves.with({first(), n(f.value), n(f.value2)});
    case FindingKind::TooLargeToStream: return kFindingTooLargeToStream.with({first(), n(f.value)});
    case FindingKind::DirectoryTail: return kFindingDirectoryTail.with({n(f.value)});
    case FindingKind::CountPastEnd: return kFindingCountPastEnd.with({n(f.value), n(f.value2)});
    }
    return {};
}

// The sentence on rebuilding is filled in first and then becomes the last argument of the summary.
std::string checkSummary(const engine::CheckSummary& summary) {
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    // reclaimable is signed: 4096 reads as reclaiming 4096, -512 as growing by 512, and zero as
    // reclaiming 0. The sign is dropped before the cast, as casting -512 itself would print
    // 18446744073709551104.
    const std::string rebuild =
        summary.reclaimable >= 0
            ? kRebuildReclaims.with({n(static_cast<std::uint64_t>(summary.reclaimable))})
            : kRebuildGrows.with({n(static_cast<std::uint64_t>(-summary.reclaimable))});
    return kCheckSummary.with({n(summary.entries), n(summary.archiveBytes), n(summary.entryBytes),
                               n(summary.freeBytes), rebuild});
}

std::string checkClean() { return std::string(kCheckClean.shown()); }

// directoryPath is ignored for a single-file archive.
std::string infoHeader(bool singleFile, const std::string& dataPath, const std::string& directoryPath) {
    return singleFile ? kInfoSingleFile.with({dataPath}) : kInfoPair.with({dataPath, directoryPath});
}

} // namespace texts

} // namespace korvex::commands
