#include "commands/commands.h"

#include "commands/failure_prompt.h"
#include "commands/open_archive.h"
#include "platform/error.h"
#include "platform/path.h"

namespace korvex::app {

namespace {
struct WorkItem {
    std::string path;
    ListPort::RowId row;
};
} // namespace

CommandResult replaceFiles(UserPort& user, ListPort& list, const ArchivePath& archivePath,
                           const engine::WriteOptions& options) {
    CommandResult result;
    // The snapshot: rows dropped onto the window while the command runs are not part of it.
    std::vector<WorkItem> work;
    work.reserve(static_cast<std::size_t>(list.rowCount()));
    for (int i = 0; i < list.rowCount(); ++i) {
        const ListPort::RowId row = list.rowAt(i);
        work.push_back({list.folder(row) + list.fileName(row), row});
    }

    if (user.message(std::string(texts::kReplaceQuestion.shown()), Icon::Question, Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    // Read only now: the path field may have been edited while the question was open.
    engine::ImgFile archive;
    if (!openArchive(user, archive, archivePath(), true, options, result)) return result;

    const int count = static_cast<int>(work.size());
    user.setProgressMaximum(count);
    user.setProgressPosition(0);
    for (int i = 0; i < count; ++i) {
        user.setProgressPosition(i);
        const WorkItem& file = work[static_cast<std::size_t>(i)];
        const std::string name = platform::entryNameForFile(platform::fileNamePart(file.path));
        // Decided once, before the first attempt: a retry after a partial write must not turn an
        // addition into a replacement.
        const bool replacing = archive.find(name).has_value();
        const Attempt attempt = attemptWithRetry(
            user, archive,
            [&] {
                // A name the system's code page cannot hold would be stored as another.
                if (!platform::entryNameIsExact(platform::fileNamePart(file.path))) {
                    archive.errorPath = file.path;
                    return false;
                }
                return archive.addOrReplace(name, file.path);
            },
            [&](const std::string& errorText) {
                return texts::replaceFailure(user.shown(file.path), user.shown(archive.errorPath),
                                             errorText);
            });
        if (attempt == Attempt::Cancelled) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        if (attempt == Attempt::Skipped) {
            ++result.skipped;
            continue;
        }
        ++(replacing ? result.replaced : result.added);
        list.removeRow(file.row);
        user.processEvents();
    }

    // Once for the whole batch, so that the report means the data are on the device.
    archive.clearErrors();
    if (!archive.flush()) {
        const std::string errorText = platform::lastErrorText();
        user.message(texts::flushFailure(user.shown(archive.imgPath()), user.shown(archive.errorPath),
                                         errorText),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    user.setProgressPosition(count);
    user.message(texts::replacedReport(result.replaced, result.added), Icon::Information, Buttons::Ok);
    if (result.skipped > 0) result.outcome = Outcome::SomeSkipped;
    return result;
}

} // namespace korvex::app
