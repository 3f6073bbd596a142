#include "app/commands.h"

#include "app/open_archive.h"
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

    if (user.message(texts::kReplaceQuestion, Icon::Question, Buttons::YesNo) != Button::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }
    // Read only now: the path field may have been edited while the question was open.
    engine::ImgFile archive;
    if (!openArchive(user, archive, archivePath(), true, options)) {
        result.outcome = Outcome::Failed;
        return result;
    }

    const int count = static_cast<int>(work.size());
    user.setProgressMaximum(count);
    user.setProgressPosition(0);
    for (int i = 0; i < count; ++i) {
        user.setProgressPosition(i);
        const WorkItem& file = work[static_cast<std::size_t>(i)];
        const std::string name(platform::fileNamePart(file.path));
        // Decided once, before the first attempt: a retry after a partial write must not turn an
        // addition into a replacement.
        const bool replacing = archive.find(name).has_value();
        for (;;) {
            if (archive.addOrReplace(name, file.path)) {
                ++(replacing ? result.replaced : result.added);
                list.removeRow(file.row);
                user.processEvents();
                break;
            }
            const std::string errorText = platform::lastErrorText();
            archive.clearErrors();
            const Button answer = user.message(
                texts::replaceFailure(user.shown(file.path), user.shown(archive.errorPath), errorText),
                Icon::Warning, Buttons::CancelTryContinue);
            if (answer == Button::TryAgain) continue;
            if (answer == Button::Continue) {
                ++result.skipped;
                break;
            }
            result.outcome = Outcome::Cancelled;
            return result;
        }
    }

    user.setProgressPosition(count);
    user.message(texts::replacedReport(result.replaced, result.added), Icon::Information, Buttons::Ok);
    if (result.skipped > 0) result.outcome = Outcome::SomeSkipped;
    return result;
}

} // namespace korvex::app
