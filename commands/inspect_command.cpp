/*
 * Checks an archive for the check and info commands and words the result. inspectArchive opens the
 * archive, tells of a recovery made on opening, runs the check and fills the report; a failure is
 * shown to the user before it returns false. The functions in texts only fill the templates of the
 * header and touch no archive. A finding holds slots and numbers but no names, so its caller
 * passes a function that gives the name of a slot.
 */
#include "commands/inspect_command.h"

#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/path.h"

namespace korvex::commands {

namespace texts {

std::string checkFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText) {
    return kCheckFailure.with({archivePath, errorPath, errorText});
}

// The kind decides how many slots a finding must carry and what value and value2 mean. The lambdas
// read entrySlots only when a case calls them, so DirectoryTail and CountPastEnd, which concern no
// single entry, work with an empty list. For the other kinds a missing slot makes at() throw.
std::string finding(const engine::Finding& f,
                    const std::function<std::string(std::uint32_t slot)>& shownName) {
    using engine::FindingKind;
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    const auto entry = [&](std::uint32_t slot) { return entryLabel(slot, shownName(slot)); };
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
    // The order of the slots matters here: the last is named as the one lookups find. Slots 2, 5
    // and 9 are listed in full, then slot 9 is named again as the winner.
    case FindingKind::EqualKeys: {
        std::string all;
        for (std::size_t i = 0; i < f.entrySlots.size(); ++i)
            all += (i > 0 ? ", " : "") + entry(f.entrySlots[i]);
        return kFindingEqualKeys.with({all, entry(f.entrySlots.back())});
    }
    case FindingKind::EmptyName: return kFindingEmptyName.with({first()});
    case FindingKind::NotPlainName: return kFindingNotPlainName.with({entryOf()});
    case FindingKind::NotWindowsName:
        // For this kind value is no quantity but a WindowsNameTrouble. None, or a number without a
        // case, gives an empty string, and the return after the inner switch keeps it from falling
        // into SizeHalves.
        switch (static_cast<platform::WindowsNameTrouble>(f.value)) {
        case platform::WindowsNameTrouble::ReservedCharacter:
            return kFindingWindowsReservedCharacter.with({entryOf()});
        case platform::WindowsNameTrouble::TrailingDotOrBlank:
            return kFindingWindowsTrailingDotOrBlank.with({entryOf()});
        case platform::WindowsNameTrouble::DeviceName:
            return kFindingWindowsDeviceName.with({entryOf()});
        case platform::WindowsNameTrouble::None: break;
        }
        return {};
    case FindingKind::SizeHalves: return kFindingSizeHalves.with({first(), n(f.value), n(f.value2)});
    case FindingKind::TooLargeToStream: return kFindingTooLargeToStream.with({first(), n(f.value)});
    case FindingKind::DirectoryTail: return kFindingDirectoryTail.with({n(f.value)});
    case FindingKind::CountPastEnd: return kFindingCountPastEnd.with({n(f.value), n(f.value2)});
    }
    return {};
}

std::string checkSummary(const engine::CheckSummary& summary) {
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    // The sign picks the sentence and the number is shown without it: 4096 reclaims 4096 bytes,
    // -4096 grows the archive by 4096, and 0 counts as reclaiming 0. Negating comes before the
    // cast, since a negative number cast to unsigned would show as a huge one.
    const std::string rebuild =
        summary.reclaimable >= 0
            ? kRebuildReclaims.with({n(static_cast<std::uint64_t>(summary.reclaimable))})
            : kRebuildGrows.with({n(static_cast<std::uint64_t>(-summary.reclaimable))});
    return kCheckSummary.with({n(summary.entries), n(summary.archiveBytes), n(summary.entryBytes),
                               n(summary.freeBytes), rebuild});
}

std::string checkClean() { return std::string(kCheckClean.shown()); }

std::string entryLabel(std::uint32_t slot, const std::string& shownName) {
    return kEntryLabel.with({std::to_string(slot), shownName});
}

std::string infoHeader(bool singleFile, const std::string& dataPath,
                       const std::string& directoryPath) {
    return singleFile ? kInfoSingleFile.with({dataPath})
                      : kInfoPair.with({dataPath, directoryPath});
}

} // namespace texts

// On false the paths, the layout and the records in `out` are as the caller left them; only
// out.check may have been written to.
bool inspectArchive(UserPort& user, const std::string& archivePath, ArchiveReport& out) {
    engine::Archive archive;
    if (!archive.openToCheck(archivePath)) {
        archive.close(); // a pair's data file, opened before its directory failed
        // Read after the close, as are the recovery states in openFailureText: both have to
        // outlast it.
        const engine::Error& error = archive.error();
        user.message(openFailureText(archive, user.shown(archivePath), user.shown(error.path),
                                     error.text()),
                     Icon::Error, Buttons::Ok);
        return false;
    }
    if (recoveredOnOpen(archive)) {
        // Told with the archive let go, as every box is; the swap is done, so the second open
        // finds no marker.
        const bool letGo = !user.answersAtOnce(Buttons::Ok);
        if (letGo) archive.close();
        reportSwapRecovery(user, archive, archivePath);
        // This call's archive is closed, so the work starts over with a new one; `out` has not
        // been touched yet. When the box is answered at once, the archive stays open and goes on
        // to the check below.
        if (letGo) return inspectArchive(user, archivePath, out);
    }
    // Findings are no failure: they land in out.check and the function still returns true.
    if (!archive.check(out.check)) {
        archive.close();
        user.message(texts::checkFailure(user.shown(archivePath), user.shown(archive.error().path),
                                         archive.error().text()),
                     Icon::Error, Buttons::Ok);
        return false;
    }
    out.dataPath = archive.dataPath();
    out.directoryPath = archive.directoryPath();
    out.singleFile = archive.layout().kind() == engine::LayoutKind::SingleFile;
    // Asked for last, when the check and the layout no longer need the archive.
    out.records = archive.releaseRecords();
    return true;
}

} // namespace korvex::commands
