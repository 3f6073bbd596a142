#include "commands/extract_command.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace korvex::commands {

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

std::string extractOverArchive(const std::string& outputPath, const std::string& archiveFile) {
    return kExtractOverArchive.with({outputPath, archiveFile});
}

std::string extractChangedSinceShown(const std::string& archivePath) {
    return kExtractChangedSinceShown.with({archivePath});
}

std::string extractedReport(int extracted) { return kExtractedReport.with({std::to_string(extracted)}); }

std::string extractStopped(std::size_t notExtracted, std::size_t of, int extracted,
                           const std::string& folder) {
    return kExtractStopped.with(
        {std::to_string(notExtracted), std::to_string(of), std::to_string(extracted), folder});
}

std::string shadowedHeading(std::size_t count) { return kShadowedHeading.with({std::to_string(count)}); }

std::string shadowedLine(std::uint32_t slot, const std::string& name, std::uint32_t foundSlot) {
    return kShadowedLine.with({std::to_string(slot), name, std::to_string(foundSlot)});
}
std::string numberedHeading(std::size_t count) {
    return kNumberedHeading.with({std::to_string(count)});
}
std::string numberedLine(std::uint32_t slot, const std::string& name, const std::string& writtenAs,
                         std::uint32_t foundSlot) {
    return kNumberedLine.with({std::to_string(slot), name, writtenAs, std::to_string(foundSlot)});
}

} // namespace texts

bool ArchiveFiles::of(const engine::Archive& archive, ArchiveFiles& out) {
    out.files.clear();
    const struct {
        const platform::BinaryFile& file;
        const std::string& path;
    } own[] = {{archive.dataFile(), archive.dataPath()},
               {archive.directoryFile(), archive.directoryPath()}};
    bool told = true;
    for (const auto& o : own) {
        if (!o.file.isOpen()) continue;
        platform::FileIdentity id;
        if (o.file.identity(id))
            out.files.emplace_back(id, o.path);
        else
            told = false;
    }
    return told;
}

std::string ArchiveFiles::at(const std::string& path) const {
    platform::FileIdentity itself, target;
    if (!platform::fileIdentity(path, false, itself)) return {}; // nothing there
    const bool leads = platform::fileIdentity(path, true, target);
    for (const auto& [id, name] : files)
        if (id == itself || (leads && id == target)) return name;
    return {};
}

bool writeWholeFile(const std::string& path, std::span<const unsigned char> bytes) {
    platform::BinaryFile out;
    std::string temporary;
    const std::string near =
        std::string(platform::folderPart(path)) + "." + std::string(platform::fileNamePart(path));
    if (!out.createUnique(near, temporary)) return false;
    bool ok = bytes.empty() || out.write(bytes.data(), bytes.size());
    ok = out.close() && ok;
    ok = ok && platform::renameFile(temporary, path);
    if (!ok) {
        const platform::KeptError kept = platform::keepLastError();
        platform::removeFile(temporary);
        platform::restoreLastError(kept);
    }
    return ok;
}

namespace {

bool sameRecord(const engine::Record& a, const engine::Record& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The archive an extraction reads. It is closed before any box that waits for the user, so that
// nobody's pause keeps writers out of it, and opened again for the next entry, which is then
// looked up anew: another command may have changed the archive meanwhile.
class Source {
public:
    Source(UserPort& user, std::string path, const engine::WriteOptions& options)
        : user_(user), path_(std::move(path)), options_(options) {}

    UserPort& user() { return user_; }
    const std::string& path() const { return path_; }
    engine::Archive& archive() { return archive_; }
    // The first open, with the open-failure box.
    bool open(CommandResult& result) {
        ++opens_;
        return openArchive(user_, archive_, path_, false, options_, result);
    }
    // Opened again if a box closed it; false with the archive's error set.
    bool ready() {
        if (archive_.dataFile().isOpen()) return true;
        if (archive_.open(path_, false)) {
            ++opens_;
            archive_.setOptions(options_);
            return true;
        }
        archive_.close(); // a pair's data file, opened before its directory failed
        return false;
    }
    Button ask(const std::string& text, Icon icon, Buttons buttons) {
        return askLettingGo(user_, archive_, text, icon, buttons);
    }
    void close() { archive_.close(); }
    // How many times the archive has been opened: what was read from it at one opening may be
    // gone at the next.
    unsigned opens() const { return opens_; }

private:
    unsigned opens_ = 0;
    UserPort& user_;
    std::string path_;
    engine::WriteOptions options_;
    engine::Archive archive_;
};

// An entry as each opening of the archive finds it: by its name, or, where no lookup finds it (an
// empty name), as the record read at first.
struct Wanted {
    std::string name;
    std::optional<engine::Record> record;
    std::string reported; // what notFound gets when nothing bears the name any more
    unsigned readAt = 0;  // the opening the record was read at
    std::string outputName; // the file's entry name when not the entry's own (a numbered one)
};

// One entry into the folder: the question when a file exists there, then the read and the write
// with the failure prompt. Stopped: Cancel at the question (the final count is still shown);
// Cancelled: Cancel at the failure prompt (the command ends at once).
enum class Step { Next, Stopped, Cancelled };

Step extractEntry(Source& source, const Wanted& wanted, const std::string& folder,
                  engine::ByteBuffer& buffer, CommandResult& result) {
    UserPort& user = source.user();
    engine::Archive& archive = source.archive();
    // The entry as the replace question showed it, once answered Yes: asked again only if the
    // entry has changed since.
    std::optional<engine::Record> agreed;
    for (;;) {
        std::string outputPath = platform::joinPath(
            folder, platform::fileNameForEntry(wanted.outputName.empty() ? wanted.name
                                                                         : wanted.outputName));
        std::string failure; // the failure prompt's text, when this round fails
        const auto failedOn = [&](const engine::Error& error) {
            failure = texts::extractFailure(user.shown(outputPath), user.shown(error.path),
                                            error.text());
        };


        std::optional<engine::Record> record = wanted.record;
        if (!record) {
            if (source.ready()) {
                const auto slot = archive.find(wanted.name);
                if (!slot) {
                    result.notFound.push_back(wanted.reported);
                    return Step::Next;
                }
                record = archive.records()[*slot];
            } else {
                failedOn(archive.error());
            }
        }
        if (record) {
            const std::string name =
                wanted.outputName.empty() ? engine::recordName(*record) : wanted.outputName;
            outputPath = platform::joinPath(folder, platform::fileNameForEntry(name));
            std::string archiveFile;
            platform::FileAttributes existing;
            // Only a plain name stays inside the folder; anything else is refused without
            // touching the file system, not even to look at what exists there.
            if (!engine::isPlainFileName(name)) {
                failedOn(engine::Error::refusal(platform::kErrorInvalidName, outputPath,
                                                engine::ErrorFile::Outside));
            } else if (!source.ready()) {
                failedOn(archive.error());
            } else if (wanted.record && source.opens() != wanted.readAt &&
                       std::none_of(
                           archive.records().begin(), archive.records().end(),
                           [&](const engine::Record& i) { return sameRecord(i, *record); })) {
                result.notFound.push_back(wanted.reported);
                return Step::Next;
            } else if (ArchiveFiles own; !ArchiveFiles::of(archive, own)) {
                failedOn(engine::Error::last(archive.dataPath(), engine::ErrorFile::Data));
            } else if (archiveFile = own.at(outputPath); !archiveFile.empty()) {
                // Replacing it would destroy the archive being read, whatever link or other name
                // leads there.
                failure = texts::extractOverArchive(user.shown(outputPath), user.shown(archiveFile));
            } else if (platform::linkAttributes(outputPath, existing) && !existing.isFolder &&
                       !(agreed && sameRecord(*agreed, *record))) {
                // Anything but a folder at the name is asked about, a link too (dangling or not):
                // it is what the new file replaces.
                const std::uint64_t entryBytes = std::uint64_t{record->size} * engine::kBlockSize;
                const Button answer = source.ask(
                    texts::extractReplaceQuestion(user.shown(outputPath), existing.size,
                                                  existing.lastWriteSeconds, entryBytes),
                    Icon::Question, Buttons::YesNoCancel);
                if (answer == Button::No) return Step::Next;
                if (answer != Button::Yes) return Step::Stopped;
                agreed = *record;
                continue; // found again, as the question may have let go of the archive
            } else if (!archive.readEntry(*record, buffer)) {
                failedOn(archive.error());
            } else if (!writeWholeFile(outputPath, buffer)) {
                failedOn(engine::Error::last(outputPath, engine::ErrorFile::Outside));
            } else {
                ++result.extracted;
                return Step::Next;
            }
        }

        archive.clearErrors();
        const Button answer = source.ask(failure, Icon::Warning, Buttons::CancelTryContinue);
        if (answer == Button::TryAgain) continue;
        if (answer != Button::Continue) return Step::Cancelled;
        ++result.skipped;
        return Step::Next;
    }
}

// Both extractions begin so: the folder asked for (and remembered at once, however the command
// ends afterwards), then the archive at the path the field holds then, opened for reading. False
// with the outcome set.
bool startExtraction(UserPort& user, const ArchivePath& archivePath, std::string& extractionFolder,
                     const engine::WriteOptions& options, std::optional<Source>& source,
                     CommandResult& result) {
    if (!user.browseForFolder(extractionFolder, std::string(texts::kExtractFolderTitle.shown()))) {
        result.outcome = Outcome::Declined;
        return false;
    }
    source.emplace(user, archivePath(), options);
    return source->open(result);
}

Outcome finalOutcome(const CommandResult& result, bool stopped) {
    if (stopped) return Outcome::Cancelled;
    return result.skipped > 0 ? Outcome::SomeSkipped : Outcome::Done;
}

// What an extraction goes through: how many items there are now, where the progress bar stands
// for item i, and the entry item i wants (none: it names none, and is counted as not found).
struct Items {
    std::function<std::size_t()> count;
    std::function<int(std::size_t)> position;
    std::function<std::optional<Wanted>(std::size_t)> wanted;
};

// Extracts the items in turn into the folder, then closes the archive and shows the report. A
// Cancel at a failure prompt ends the command at once; one at a replace question, or the user's
// stop after an entry, still reports (with what was left, where the port tells it).
void extractItems(Source& source, const std::string& folder, int maximum, const Items& items,
                  const std::function<std::string()>& report, CommandResult& result) {
    UserPort& user = source.user();
    user.setProgressMaximum(maximum);
    user.setProgressPosition(0);
    engine::ByteBuffer buffer;
    std::optional<std::size_t> stoppedAt; // the first item not done
    for (std::size_t i = 0; i < items.count(); ++i) {
        user.setProgressPosition(items.position(i));
        const std::optional<Wanted> wanted = items.wanted(i);
        if (wanted) {
            const Step step = extractEntry(source, *wanted, folder, buffer, result);
            if (step == Step::Cancelled) {
                result.outcome = Outcome::Cancelled;
                return;
            }
            if (step == Step::Stopped) {
                stoppedAt = i;
                break;
            }
        }
        if (i + 1 < items.count() && user.stopRequested()) {
            stoppedAt = i + 1;
            break;
        }
    }
    std::string text = report();
    if (stoppedAt && user.tellsWhatWasLeft())
        text += "\n\n" + texts::extractStopped(items.count() - *stoppedAt, items.count(),
                                                result.extracted, user.shown(folder));
    user.setProgressPosition(maximum);
    source.close();
    user.message(text, Icon::Information, Buttons::Ok);
    result.outcome = finalOutcome(result, stoppedAt.has_value());
}

} // namespace

CommandResult extractFiles(UserPort& user, const FileListPort& list, const ArchivePath& archivePath,
                           std::string& extractionFolder, const engine::WriteOptions& options) {
    CommandResult result;
    std::optional<Source> source;
    if (!startExtraction(user, archivePath, extractionFolder, options, source, result)) return result;
    const std::string folder = extractionFolder;

    // The list's rows as they are when each is reached.
    const Items rows{
        [&list] { return static_cast<std::size_t>(std::max(list.rowCount(), 0)); },
        [](std::size_t i) { return static_cast<int>(i); },
        [&](std::size_t i) -> std::optional<Wanted> {
            const std::string caption = list.fileName(list.rowAt(static_cast<int>(i)));
            // The list holds file names; the archive, entry names (the same bytes except on
            // Windows). A name the code page cannot hold is no entry's, whatever it would be
            // taken for.
            if (!platform::entryNameIsExact(caption)) {
                result.notFound.push_back(caption);
                return std::nullopt;
            }
            return Wanted{platform::entryNameForFile(caption), std::nullopt, caption, 0, {}};
        }};
    extractItems(*source, folder, list.rowCount(), rows,
                 [&] { return texts::extractedReport(result.extracted); }, result);
    return result;
}

CommandResult extractSlots(UserPort& user, const ArchivePath& archivePath,
                           const std::vector<ShownEntry>& shown, std::string& extractionFolder,
                           const engine::WriteOptions& options) {
    CommandResult result;
    std::optional<Source> source;
    if (!startExtraction(user, archivePath, extractionFolder, options, source, result))
        return result;
    const std::string folder = extractionFolder;

    // Each entry is taken as the record its slot holds, not found by its name: a lookup would
    // answer another entry of the same key. A slot changed since the list was read holds what
    // nobody chose.
    std::vector<engine::Record> chosen;
    chosen.reserve(shown.size());
    for (const ShownEntry& e : shown) {
        if (!stillShown(source->archive().records(), e)) {
            source->close();
            user.message(texts::extractChangedSinceShown(user.shown(source->path())), Icon::Error,
                         Buttons::Ok);
            result.outcome = Outcome::Failed;
            return result;
        }
        chosen.push_back(source->archive().records()[e.slot]);
    }

    const unsigned readAt = source->opens();
    const Items records{
        [&chosen] { return chosen.size(); },
        [](std::size_t i) { return static_cast<int>(std::min<std::size_t>(i, INT32_MAX)); },
        [&](std::size_t i) -> std::optional<Wanted> {
            const std::string name = engine::recordName(chosen[i]);
            return Wanted{name, chosen[i], name, readAt, {}};
        }};
    extractItems(
        *source, folder, static_cast<int>(std::min<std::size_t>(chosen.size(), INT32_MAX)), records,
        [&] { return texts::extractedReport(result.extracted); }, result);
    return result;
}

namespace {

// NAME~N.EXT: the name with ~N before its extension (at its end when it has none).
std::string numberedName(std::string_view name, unsigned n) {
    const std::size_t dot = name.rfind('.');
    const std::size_t at = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(name.substr(0, at)) + "~" + std::to_string(n) + std::string(name.substr(at));
}

} // namespace

std::vector<PlannedEntry> planExtractAll(const engine::Archive& archive, bool numberDuplicates,
                                        std::vector<ShadowedEntry>& shadowedOut) {
    // Of the entries that share a key only the one a lookup finds is written: the others would
    // overwrite it, and the game reads that one anyway. With numberDuplicates, the others are
    // written too, as NAME~2.EXT, NAME~3.EXT, ... in slot order, each under a name no entry and
    // no other numbered file has (A-Z folded).
    std::vector<PlannedEntry> plan;
    const engine::RecordList& records = archive.records();
    plan.reserve(records.size());
    std::set<std::string> taken; // keys of the entries and of the numbered names given
    std::map<std::string, unsigned> lastNumber;
    if (numberDuplicates)
        for (const engine::Record& r : records)
            taken.insert(engine::recordKey(r));
    for (std::size_t s = 0; s < records.size(); ++s) {
        const std::string_view name = engine::recordNameView(records[s]);
        const auto found = name.empty() ? std::nullopt : archive.find(name);
        if (found && *found != s) {
            ShadowedEntry shadowed{static_cast<std::uint32_t>(s), std::string(name), *found, {}};
            if (numberDuplicates) {
                unsigned& n = lastNumber.try_emplace(engine::nameKey(name), 1).first->second;
                do
                    shadowed.writtenAs = numberedName(name, ++n);
                while (!taken.insert(engine::nameKey(shadowed.writtenAs)).second);
                plan.push_back({shadowed.slot, records[s], false, shadowed.writtenAs});
            }
            shadowedOut.push_back(std::move(shadowed));
            continue;
        }
        plan.push_back({static_cast<std::uint32_t>(s), records[s], found.has_value(), {}});
    }
    return plan;
}

CommandResult extractAll(UserPort& user, const ArchivePath& archivePath,
                         std::string& extractionFolder, const engine::WriteOptions& options,
                         bool numberDuplicates) {
    CommandResult result;
    std::optional<Source> source;
    if (!startExtraction(user, archivePath, extractionFolder, options, source, result)) return result;
    const std::string folder = extractionFolder;

    // What "all" is, decided from the archive as it opened: each entry is then found by its name
    // whenever the archive is opened again.
    const std::vector<PlannedEntry> plan =
        planExtractAll(source->archive(), numberDuplicates, result.shadowed);

    const unsigned readAt = source->opens();
    const std::size_t count = source->archive().records().size();
    const Items planned{
        [&plan] { return plan.size(); },
        [&plan](std::size_t i) {
            return static_cast<int>(std::min<std::size_t>(plan[i].slot, INT32_MAX));
        },
        [&](std::size_t i) -> std::optional<Wanted> {
            const PlannedEntry& p = plan[i];
            const std::string name = engine::recordName(p.record);
            return Wanted{name, p.byName ? std::nullopt : std::optional(p.record), name, readAt,
                          p.outputName};
        }};
    const auto report = [&] {
        std::string text = texts::extractedReport(result.extracted);
        if (!result.shadowed.empty()) {
            text += "\n\n" + (numberDuplicates ? texts::numberedHeading(result.shadowed.size())
                                               : texts::shadowedHeading(result.shadowed.size()));
            for (const ShadowedEntry& e : result.shadowed)
                text += "\n" + (numberDuplicates
                                    ? texts::numberedLine(e.slot, user.shown(e.name),
                                                          user.shown(e.writtenAs), e.foundSlot)
                                    : texts::shadowedLine(e.slot, user.shown(e.name), e.foundSlot));
        }
        return text;
    };
    extractItems(*source, folder, static_cast<int>(std::min<std::size_t>(count, INT32_MAX)),
                 planned, report, result);
    return result;
}

} // namespace korvex::commands
