/*
 * Opens archives for the commands and tells the user what failed or was recovered on the way. The
 * openArchive overloads all end in the one that takes a lock and no result; those with a
 * CommandResult add only the Failed outcome. After a recovery the archive is closed for the box
 * and opened again, unless the box is answered at once. finishWriting flushes at the end of the
 * work, and askLettingGo puts a question without holding the archive while the user thinks.
 */
#include "commands/open_archive.h"

#include "commands/command.h"
#include "commands/replace_command.h"

namespace korvex::commands {

namespace texts {

std::string swapMarkerRefused(const std::string& markerPath) {
    return kSwapMarkerRefused.with({markerPath});
}

std::string swapFinished(const std::string& archivePath) { return kSwapFinished.with({archivePath}); }

std::string journalRefused(const std::string& journalPath) {
    return kJournalRefused.with({journalPath});
}

std::string journalRolledBack(const std::string& archivePath) {
    return kJournalRolledBack.with({archivePath});
}

} // namespace texts

std::string openFailureText(const std::string& path, const std::string& errorPath,
                            const std::string& errorText) {
    return texts::kOpenFailure.with({path, errorPath, errorText});
}

// The strings are ready to show, while the error code and the recovery states come from the
// archive, so errorPath must belong to the archive's current error: it is also named as the
// refused marker or journal.
std::string openFailureText(const engine::Archive& archive, const std::string& path,
                            const std::string& errorPath, const std::string& errorText) {
    std::string text = openFailureText(path, errorPath, errorText);
    if (archive.swapRecovery() == engine::SwapRecovery::Refused)
        text += "\n\n" + texts::swapMarkerRefused(errorPath);
    else if (archive.journalRecovery() == engine::JournalRecovery::Refused)
        text += "\n\n" + texts::journalRefused(errorPath);
    const engine::Error& error = archive.error();
    // Only a directory file that is missing gets this hint; one that exists but fails to open, for
    // lack of rights say, would be described wrongly by it.
    if (error.file == engine::ErrorFile::Directory &&
        (error.code == platform::kErrorFileNotFound || error.code == platform::kErrorPathNotFound))
        text += "\n\n" + texts::kNoDirectoryBeside.with({errorPath});
    return text;
}

// A refused recovery does not count here; openFailureText words that one.
bool recoveredOnOpen(const engine::Archive& archive) {
    return archive.swapRecovery() == engine::SwapRecovery::Finished ||
           archive.journalRecovery() == engine::JournalRecovery::RolledBack;
}

// Needs only the recovery states, so it can be called on a closed archive. Both boxes may appear,
// the swap's first.
void reportSwapRecovery(UserPort& user, const engine::Archive& archive, const std::string& path) {
    if (archive.swapRecovery() == engine::SwapRecovery::Finished)
        user.message(texts::swapFinished(user.shown(path)), Icon::Information, Buttons::Ok);
    if (archive.journalRecovery() == engine::JournalRecovery::RolledBack)
        user.message(texts::journalRolledBack(user.shown(path)), Icon::Information, Buttons::Ok);
}

// Writers shut others out and readers share. A caller that wants another mix, such as a writable
// archive under a shared lock, names the lock itself.
bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options) {
    return openArchive(user, archive, path, writable, options,
                       writable ? platform::BinaryFile::Lock::Exclusive
                                : platform::BinaryFile::Lock::Shared);
}

// On success the outcome is left as it was.
bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, CommandResult& result) {
    if (openArchive(user, archive, path, writable, options)) return true;
    result.outcome = Outcome::Failed;
    return false;
}

bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, platform::BinaryFile::Lock lock,
                 CommandResult& result) {
    if (openArchive(user, archive, path, writable, options, lock)) return true;
    result.outcome = Outcome::Failed;
    return false;
}

bool openArchive(UserPort& user, engine::Archive& archive, const std::string& path, bool writable,
                 const engine::WriteOptions& options, platform::BinaryFile::Lock lock) {
    if (archive.open(path, writable, lock)) {
        // Set before the recovery is looked at, so that the early return below hands over an
        // archive ready for use; after a reopening the inner call sets them again.
        archive.setOptions(options);
        archive.setJournaled(writable);
        if (!recoveredOnOpen(archive)) return true;
        // Told with the archive let go, as every box is, then opened again: the swap is done (the
        // journal rolled back), so the second open finds no marker (no journal).
        if (user.answersAtOnce(Buttons::Ok)) {
            reportSwapRecovery(user, archive, path);
            return true;
        }
        archive.close();
        reportSwapRecovery(user, archive, path);
        // The second open can fail where the first did not, as another program may have taken the
        // archive during the box. It then shows its own failure, so false still means the user has
        // been told.
        return openArchive(user, archive, path, writable, options, lock);
    }
    // A pair whose directory file failed keeps its data file open, and locked, until closed.
    archive.close();
    const engine::Error& error = archive.error();
    user.message(openFailureText(archive, user.shown(path), user.shown(error.path), error.text()),
                 Icon::Error, Buttons::Ok);
    return false;
}

bool finishWriting(UserPort& user, engine::Archive& archive, CommandResult& result) {
    // Errors left from earlier steps are dropped, so that the one read below is the flush's own.
    // On success the archive stays open for the caller.
    archive.clearErrors();
    if (archive.flush()) return true;
    // A copy, taken before the close, so that the box shows why the flush failed whatever closing
    // does to the archive's error.
    const engine::Error error = archive.error();
    archive.close();
    user.message(texts::flushFailure(user.shown(archive.dataPath()), user.shown(error.path),
                                     error.text()),
                 Icon::Error, Buttons::Ok);
    result.outcome = Outcome::Failed;
    return false;
}

// The archive may be open or closed on return, depending on whether the user port answers these
// buttons at once; a caller that goes on with it must allow for both.
Button askLettingGo(UserPort& user, engine::Archive& archive, const std::string& text, Icon icon,
                    Buttons buttons) {
    if (!user.answersAtOnce(buttons)) archive.close();
    return user.message(text, icon, buttons);
}

} // namespace korvex::commands
