#include "engine/swap_marker.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <charconv>

namespace korvex::engine {

using platform::BinaryFile;

namespace {

// The marker: this tag, then for each move the source's and the target's file names and the
// source's file id and length when the marker was written, each ended by a zero byte. Names only:
// a marker never moves anything out of its own folder.
constexpr std::string_view kTag = "korvex-swap 1";
constexpr std::size_t kMaxMarkerBytes = 4096;

struct RecordedMove {
    std::string from, to;
    std::uint64_t fileId = 0, size = 0;
};

std::string number(std::uint64_t v) { return std::to_string(v); }

bool parseNumber(std::string_view text, std::uint64_t& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           platform::lastFolderSeparator(name) == std::string_view::npos;
}

// The moves a marker records; false when it is not a marker at all.
bool parseMarker(std::string_view text, std::vector<RecordedMove>& moves) {
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos) return false;
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (fields.empty() || fields[0] != kTag || (fields.size() - 1) % 4 != 0) return false;
    for (std::size_t i = 1; i < fields.size(); i += 4) {
        RecordedMove m{std::string(fields[i]), std::string(fields[i + 1])};
        if (!isPlainName(m.from) || !isPlainName(m.to) || m.from == m.to) return false;
        if (!parseNumber(fields[i + 2], m.fileId) || !parseNumber(fields[i + 3], m.size))
            return false;
        moves.push_back(std::move(m));
    }
    return !moves.empty();
}

// Whether the recorded moves are exactly those a rebuild of this archive makes: its temporary
// data file onto its data file, then its temporary directory file onto its directory file. No
// other name is ever moved, nor onto any other name.
// The same for the undo of a rebuild: the files it kept (NAME.undo.N.img and NAME.undo.N.dir, one
// N) moved back onto the archive's.
bool movesOfThisArchive(const std::vector<RecordedMove>& moves, const ArchivePaths& files) {
    if (files.directory.empty() || moves.size() != 2) return false;
    const auto name = [](const std::string& path) { return platform::fileNamePart(path); };
    if (moves[0].to != name(files.data) || moves[1].to != name(files.directory)) return false;
    if (moves[0].from == name(files.tempData) && moves[1].from == name(files.tempDirectory)) return true;
    const std::string record = std::string(name(files.data)) + ".undo.";
    const std::string& kept = moves[0].from;
    if (kept.size() <= record.size() + 4 || kept.compare(0, record.size(), record) != 0 ||
        !kept.ends_with(".img") || moves[1].from != kept.substr(0, kept.size() - 4) + ".dir")
        return false;
    const std::string_view digits = std::string_view(kept).substr(record.size(), kept.size() - record.size() - 4);
    return digits[0] != '0' && digits.size() <= 18 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the process may act on files of this owner: its own, or anyone's as root.
bool mayActFor(std::uint32_t owner) {
    return !platform::kFilesHaveOwners || platform::actsForEveryUser() ||
           owner == platform::currentUser();
}

bool sameOwner(const platform::FileAttributes& a, const platform::FileAttributes& b) {
    return !platform::kFilesHaveOwners || a.owner == b.owner;
}

// Whether the two paths lie in one folder (the same folder, however each path spells it).
bool inOneFolder(const std::string& a, const std::string& b) {
    // "folder/." names the folder itself on every system, the current one for a bare name.
    const auto folderOf = [](const std::string& p) { return std::string(platform::folderPart(p)) + "."; };
    platform::FileAttributes fa, fb;
    return platform::linkAttributes(folderOf(a), fa) && platform::linkAttributes(folderOf(b), fb) &&
           fa.identity == fb.identity;
}

// A marker createUnique was still writing when its swap was killed: the marker's name, a dot and
// eight letters or digits.
bool isPartialMarkerName(std::string_view name, std::string_view markerName) {
    if (name.size() != markerName.size() + 9 || name.substr(0, markerName.size()) != markerName ||
        name[markerName.size()] != '.')
        return false;
    for (const char c : name.substr(markerName.size() + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes the partial markers beside the marker path: regular files of the user running the
// command or of the archive's owner. What cannot be removed stays; it harms no open.
void removePartialMarkers(const std::string& markerPath, const platform::FileAttributes* archive) {
    const std::string folder(platform::folderPart(markerPath));
    const std::string_view markerName = platform::fileNamePart(markerPath);
    std::vector<std::string> names;
    if (!platform::folderEntries(folder, names)) return;
    for (const std::string& name : names) {
        if (!isPartialMarkerName(name, markerName)) continue;
        platform::FileAttributes a;
        const std::string path = folder + name;
        if (!platform::linkAttributes(path, a) || !a.isRegular) continue;
        if (platform::kFilesHaveOwners && a.owner != platform::currentUser() &&
            (archive == nullptr || a.owner != archive->owner))
            continue;
        platform::removeFile(path);
    }
}

} // namespace

ArchivePaths swapPathsFor(const std::string& archivePath) {
    // Named beside the data file the path leads to.
    ArchivePaths f = archivePathsFor(platform::followLinks(archivePath));
    f.directory.clear();
    // The directory file as an open of archivePath finds it (Windows copies often spell it in
    // another case), and where that leads.
    const std::string derived = directoryPathFor(archivePath);
    const std::string dir = platform::followLinks(platform::findFileIgnoringCase(derived).value_or(derived));
    const std::string_view dirName = platform::fileNamePart(dir);
    if (platform::equalsIgnoringAsciiCase(dirName, platform::fileNamePart(directoryPathFor(f.data))) &&
        inOneFolder(dir, f.data))
        f.directory = std::string(platform::folderPart(f.data)) + std::string(dirName);
    return f;
}

std::string swapFolderOf(std::string_view path) {
    const std::string_view folder = platform::folderPart(path);
    return folder.empty() ? std::string(".") : std::string(folder);
}

SwapOutcome swapPairIn(const ArchivePaths& paths, Error& error) {
    const auto failed = [&error](const std::string& path, ErrorFile file, SwapOutcome outcome) {
        error = Error::last(path, file);
        return outcome;
    };
    const std::string folder = swapFolderOf(paths.data);
    // Data first, then the directory. Between the two renames the archive is half swapped; the
    // marker, on the device before the first rename, lets the next open finish the swap after a
    // crash, or after a second rename that failed (the rebuilt directory then waits in the
    // temporary file).
    SwapMarker marker;
    if (!marker.write(paths.marker,
                      {{paths.tempData, paths.data}, {paths.tempDirectory, paths.directory}}))
        return failed(paths.data, ErrorFile::Data, SwapOutcome::NotReplaced);
    if (!platform::renameFile(paths.tempData, paths.data)) {
        failed(paths.data, ErrorFile::Data, SwapOutcome::NotReplaced);
        marker.remove(); // nothing was moved
        return SwapOutcome::NotReplaced;
    }
    if (!platform::renameFile(paths.tempDirectory, paths.directory))
        return failed(paths.directory, ErrorFile::Directory, SwapOutcome::NotReplaced);
    // Both renames on the device before the marker goes.
    if (!platform::syncFolder(folder)) {
        failed(folder, ErrorFile::Folder, SwapOutcome::NotFlushed);
        marker.remove();
        return SwapOutcome::NotFlushed;
    }
    if (!marker.remove()) return failed(folder, ErrorFile::Folder, SwapOutcome::NotFlushed);
    return SwapOutcome::Done;
}

bool SwapMarker::write(const std::string& markerPath, const std::vector<SwapMove>& moves) {
    platform::FileAttributes archive;
    const bool archiveSeen = !moves.empty() && platform::linkAttributes(moves.front().to, archive);
    removePartialMarkers(markerPath, archiveSeen ? &archive : nullptr);
    std::string text(kTag);
    text += '\0';
    for (const SwapMove& m : moves) {
        platform::FileAttributes source;
        if (!platform::linkAttributes(m.from, source)) return false;
        for (const std::string& field :
             {std::string(platform::fileNamePart(m.from)), std::string(platform::fileNamePart(m.to)),
              number(source.identity.file), number(source.size)}) {
            text += field;
            text += '\0';
        }
    }
    std::string temporary;
    if (!file_.createUnique(markerPath, temporary)) return false;
    // The open that finishes the swap wants the marker of the archive's owner, as the rebuilt
    // files are (root rebuilding another user's archive).
    bool ok = (!archiveSeen || file_.takeOwnerOf(archive)) && file_.tryLock(BinaryFile::Lock::Exclusive) &&
              file_.write(text.data(), text.size()) && file_.sync();
    const platform::ReplaceResult placed =
        ok ? platform::replaceFile(temporary, markerPath) : platform::ReplaceResult::NotReplaced;
    if (placed == platform::ReplaceResult::Replaced) {
        path_ = markerPath;
        return true;
    }
    // A marker that may not survive a power cut protects nothing: no rename may follow it.
    const platform::KeptError kept = platform::keepLastError();
    file_.close();
    platform::removeFile(placed == platform::ReplaceResult::NotReplaced ? temporary : markerPath);
    platform::restoreLastError(kept);
    return false;
}

bool SwapMarker::remove() {
    const bool removed = platform::removeFile(path_);
    file_.close();
    return removed && platform::syncFolder(std::string(platform::folderPart(path_)));
}

SwapRecovery finishInterruptedSwap(const std::string& archivePath, Error& error) {
    // Every open asks this: without a marker it costs a look at two names, no more.
    platform::FileAttributes seen;
    if (!platform::linkAttributes(swapMarkerPathFor(platform::followLinks(archivePath)), seen))
        return SwapRecovery::None; // no swap was interrupted
    const ArchivePaths files = swapPathsFor(archivePath);
    const auto fail = [&error](const std::string& path, ErrorFile file) {
        error = Error::last(path, file);
        return SwapRecovery::Failed;
    };
    const auto refuse = [&] {
        error = Error::refusal(platform::kErrorInvalidData, files.marker, ErrorFile::SwapMarker);
        return SwapRecovery::Refused;
    };
    // Never read through a link, nor from anything but a plain file.
    if (!seen.isRegular) return refuse();

    // Another open may finish the same swap at the same time: whatever it did first (removed the
    // marker, made a rename) counts as done here.
    BinaryFile marker;
    if (!marker.open(files.marker, BinaryFile::Mode::Read))
        return platform::lastError() == platform::kErrorFileNotFound
                   ? SwapRecovery::None
                   : fail(files.marker, ErrorFile::SwapMarker);
    if (!marker.tryLock(BinaryFile::Lock::Shared))
        return fail(files.marker, ErrorFile::SwapMarker); // a swap is under way elsewhere (32)
    // A marker left behind while a command holds the archive is not that command's to finish.
    {
        // Only asked, not held: on Windows a file open here could not be renamed over below.
        BinaryFile data;
        if (data.open(files.data, BinaryFile::Mode::Read) && !data.tryLock(BinaryFile::Lock::Shared))
            return fail(archivePath, ErrorFile::Data);
    }

    std::string text(kMaxMarkerBytes + 1, '\0');
    text.resize(marker.read(text.data(), text.size()));
    if (!marker.eof()) { // a read error, or longer than any marker
        if (!marker.good()) return fail(files.marker, ErrorFile::SwapMarker);
        return refuse();
    }
    platform::FileAttributes opened;
    if (!marker.attributes(opened)) return fail(files.marker, ErrorFile::SwapMarker);
    std::vector<RecordedMove> moves;
    if (opened.identity != seen.identity || !parseMarker(text, moves) ||
        !movesOfThisArchive(moves, files))
        return refuse();

    // The archive's data file is there (either of its versions); its owner is the marker's, and
    // the process acts for that owner.
    platform::FileAttributes data;
    if (!platform::linkAttributes(files.data, data) || !data.isRegular || !sameOwner(data, seen) ||
        !mayActFor(seen.owner))
        return refuse();
    if (platform::FileAttributes dir; platform::linkAttributes(files.directory, dir) &&
                                      (!dir.isRegular || !sameOwner(dir, seen)))
        return refuse();

    const std::string folder(platform::folderPart(files.marker));
    std::vector<const RecordedMove*> due;
    for (const RecordedMove& m : moves) {
        platform::FileAttributes source;
        // Gone: moved already.
        if (!platform::linkAttributes(folder + m.from, source)) continue;
        if (!source.isRegular || source.identity.device != data.identity.device || !sameOwner(source, seen)) return refuse();
        // Another file under that name (a later rebuild's temporary file): not this swap's,
        // never moved.
        if (source.identity.file != m.fileId || source.size != m.size) continue;
        due.push_back(&m);
    }
    bool moved = false;
    for (const RecordedMove* m : due) {
        if (platform::renameFile(folder + m->from, folder + m->to))
            moved = true;
        else if (platform::lastError() != platform::kErrorFileNotFound)
            return fail(folder + m->to, m == &moves[0] ? ErrorFile::Data : ErrorFile::Directory);
    }
    // The marker goes even when the folder cannot be flushed: the renames are in the folder's view,
    // and a marker that stayed could one day meet new files under the names it records.
    const bool flushed = platform::syncFolder(folder);
    marker.close();
    if (!platform::removeFile(files.marker) && platform::lastError() != platform::kErrorFileNotFound)
        return fail(files.marker, ErrorFile::SwapMarker);
    if (flushed) platform::syncFolder(folder);
    return moved ? SwapRecovery::Finished : SwapRecovery::None;
}

} // namespace korvex::engine
