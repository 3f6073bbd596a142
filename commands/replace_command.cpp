#include "commands/replace_command.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/path.h"

#include <map>
#include <set>

namespace korvex::commands {

namespace texts {

std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText) {
    return kReplaceFailure.with({path, errorPath, errorText});
}

std::string replacedReport(int replaced, int added) {
    return kReplacedReport.with({std::to_string(replaced), std::to_string(added)});
}

std::string replaceStopped(int replaced, int added, int notWritten, int of) {
    return kReplaceStopped.with({std::to_string(replaced), std::to_string(added),
                                 std::to_string(notWritten), std::to_string(of)});
}

std::string notPutBack(const std::string& replaceFailure, const std::string& errorPath,
                       const std::string& errorText) {
    return replaceFailure + "\n\n" + kNotPutBack.with({errorPath, errorText});
}

std::string flushFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText) {
    return kFlushFailure.with({archivePath, errorPath, errorText});
}

std::string longNameWarning(const std::string& fileName, const std::string& storedAs) {
    return kLongNameWarning.with({fileName, storedAs});
}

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

} // namespace texts

namespace {

struct WorkItem {
    std::string path;
    std::string name; // the entry name the file is stored under
    FileListPort::RowId row;
};

// How a name shows as the archive stores it: its first 24 bytes.
std::string shownStored(const UserPort& user, std::string_view entryName) {
    return user.shown(platform::fileNameForEntry(entryName.substr(0, engine::kNameSize)));
}

// The files the archive would store under one key, for each such key in the order of the list:
// the later would silently overwrite the earlier. The same path listed twice is one file.
std::vector<texts::SameNameGroup> sameNameGroups(const UserPort& user,
                                                 const std::vector<WorkItem>& work) {
    struct Group {
        std::size_t first = 0;              // the work item that brought the key
        std::vector<std::string_view> paths; // in list order, each once
        std::set<std::string_view> seen;
    };
    std::map<std::string, Group> byKey;
    std::vector<Group*> inOrder;
    for (std::size_t i = 0; i < work.size(); ++i) {
        // A name the code page cannot hold is refused for that when its turn comes; the '?'s it
        // would become are no key the user asked for.
        if (!platform::entryNameIsExact(platform::fileNamePart(work[i].path))) continue;
        const auto [it, added] = byKey.try_emplace(engine::nameKey(work[i].name));
        Group& g = it->second;
        if (added) {
            g.first = i;
            inOrder.push_back(&g);
        }
        if (g.seen.insert(work[i].path).second) g.paths.push_back(work[i].path);
    }
    std::vector<texts::SameNameGroup> groups;
    for (const Group* g : inOrder) {
        if (g->paths.size() < 2) continue;
        texts::SameNameGroup shown{shownStored(user, work[g->first].name), {}};
        for (const std::string_view p : g->paths) shown.files.push_back(user.shown(p));
        groups.push_back(std::move(shown));
    }
    return groups;
}

// "Заменить?", after the names the archive keeps only the first 24 bytes of, as the archive will
// store them, so that nothing is cut short unseen.
std::string replaceQuestion(const UserPort& user, const std::vector<WorkItem>& work) {
    std::vector<std::string> warnings;
    std::set<std::string_view> seen;
    for (const WorkItem& file : work) {
        if (file.name.size() <= engine::kNameSize || !seen.insert(file.name).second) continue;
        warnings.push_back(texts::longNameWarning(user.shown(platform::fileNamePart(file.path)),
                                                  shownStored(user, file.name)));
    }
    const std::string question(texts::kReplaceQuestion.shown());
    if (warnings.empty()) return question;
    // Two lines a name: half as many names as a list of single lines holds.
    return texts::nameLines(warnings, texts::kNamesListed / 2) + "\n\n" + question;
}

} // namespace

CommandResult replaceFiles(UserPort& user, FileListPort& list, const ArchivePath& archivePath,
                           const engine::WriteOptions& options) {
    CommandResult result;
    // The snapshot: rows dropped onto the window while the command runs are not part of it.
    std::vector<WorkItem> work;
    work.reserve(static_cast<std::size_t>(list.rowCount()));
    for (int i = 0; i < list.rowCount(); ++i) {
        const FileListPort::RowId row = list.rowAt(i);
        std::string path = list.folder(row) + list.fileName(row);
        std::string name = platform::entryNameForFile(platform::fileNamePart(path));
        work.push_back({std::move(path), std::move(name), row});
    }

    // Refused before anything is asked or written: of files that share a key, only the last
    // would stay in the archive.
    if (const auto groups = sameNameGroups(user, work); !groups.empty()) {
        user.message(texts::sameNameRefused(groups), Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    if (user.message(replaceQuestion(user, work), Icon::Question, Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    // Read only now: the path field may have been edited while the question was open.
    engine::Archive archive;
    if (!openArchive(user, archive, archivePath(), true, options, result)) return result;

    archive.describeCommand({"replace", work.size(), work.size() == 1 ? work[0].name : std::string()});
    {
        // The old bytes the whole batch overwrites, journalled together: one flush, not one a file.
        std::vector<std::pair<std::string, std::string>> planned;
        planned.reserve(work.size());
        for (const WorkItem& file : work) planned.emplace_back(file.name, file.path);
        archive.journalAhead(planned);
    }
    // The rows of the files put in go once the whole batch is on the device: a batch given up
    // is taken back whole, and its rows stay.
    std::vector<FileListPort::RowId> done;
    const int count = static_cast<int>(work.size());
    user.setProgressMaximum(count);
    user.setProgressPosition(0);
    int stoppedAt = count; // the first file not tried, when the user stops after a file
    for (int i = 0; i < count; ++i) {
        if (i > 0 && user.stopRequested()) {
            stoppedAt = i;
            break;
        }
        user.setProgressPosition(i);
        const WorkItem& file = work[static_cast<std::size_t>(i)];
        const std::string& name = file.name;
        // Decided once, before the first attempt: a retry after a partial write must not turn an
        // addition into a replacement.
        const bool replacing = archive.find(name).has_value();
        // The lock stays through the failure prompt: what the batch wrote so far is this
        // command's, to finish or to take back whole by its journal.
        const auto failureText = [&](const engine::Error& error) {
            return texts::replaceFailure(user.shown(file.path), user.shown(error.path), error.text());
        };
        Failure met;
        const Attempt attempt = attemptWithRetry(
            user, archive,
            [&]() -> Failure {
                // A name the system's code page cannot hold would be stored as another.
                if (!platform::entryNameIsExact(platform::fileNamePart(file.path)))
                    return engine::Error::last(file.path, engine::ErrorFile::Outside);
                met = failureOf(archive, archive.addOrReplace(name, file.path));
                return met;
            },
            failureText);
        if (attempt == Attempt::GivenUp) {
            // The entry is torn: the batch cannot go on, and closing takes it back whole (or,
            // when the archive cannot be written now, the next open does).
            const engine::Error notPutBack = *archive.notPutBack();
            archive.close();
            user.message(texts::notPutBack(failureText(*met), user.shown(notPutBack.path), notPutBack.text()),
                         Icon::Error, Buttons::Ok);
            result.outcome = Outcome::Failed;
            return result;
        }
        if (attempt == Attempt::Cancelled) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        if (attempt == Attempt::Skipped) {
            ++result.skipped;
            continue;
        }
        ++(replacing ? result.replaced : result.added);
        done.push_back(file.row);
        user.processEvents();
    }

    // Once for the whole batch, so that the report means the data are on the device.
    if (!finishWriting(user, archive, result)) return result;
    for (const FileListPort::RowId row : done) list.removeRow(row);
    user.setProgressPosition(count);
    archive.close();
    if (stoppedAt < count) {
        user.message(texts::replaceStopped(result.replaced, result.added, count - stoppedAt, count),
                     Icon::Information, Buttons::Ok);
        result.outcome = Outcome::Cancelled;
        return result;
    }
    user.message(texts::replacedReport(result.replaced, result.added), Icon::Information, Buttons::Ok);
    if (result.skipped > 0) result.outcome = Outcome::SomeSkipped;
    return result;
}

} // namespace korvex::commands
