#include "engine/swap_marker.h"

#include "engine/img_file.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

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

// The moves of a marker for the archive at imgPath; false when it is not such a marker.
bool parseMarker(std::string_view text, const std::string& imgPath,
                 std::vector<RecordedMove>& moves) {
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos) return false;
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (fields.empty() || fields[0] != kTag || (fields.size() - 1) % 4 != 0) return false;
    const std::string_view dataName = platform::fileNamePart(imgPath);
    const std::string dirName(platform::fileNamePart(directoryPathFor(imgPath)));
    for (std::size_t i = 1; i < fields.size(); i += 4) {
        RecordedMove m{std::string(fields[i]), std::string(fields[i + 1])};
        if (!isPlainName(m.from) || !isPlainName(m.to) || m.from == m.to) return false;
        // Only the archive's own two files are ever replaced.
        if (m.to != dataName && !platform::equalsIgnoringAsciiCase(m.to, dirName)) return false;
        if (!parseNumber(fields[i + 2], m.fileId) || !parseNumber(fields[i + 3], m.size))
            return false;
        moves.push_back(std::move(m));
    }
    return !moves.empty();
}

} // namespace

std::string swapMarkerPathFor(std::string_view imgPath) { return std::string(imgPath) + ".swap"; }

bool SwapMarker::write(const std::string& markerPath, const std::vector<SwapMove>& moves) {
    std::string text(kTag);
    text += '\0';
    for (const SwapMove& m : moves) {
        platform::FileAttributes source;
        if (!platform::linkAttributes(m.from, source)) return false;
        for (const std::string& field :
             {std::string(platform::fileNamePart(m.from)), std::string(platform::fileNamePart(m.to)),
              number(source.fileId), number(source.size)}) {
            text += field;
            text += '\0';
        }
    }
    std::string temporary;
    if (!file_.createUnique(markerPath, temporary)) return false;
    bool ok = file_.tryLock(BinaryFile::Lock::Exclusive) && file_.write(text.data(), text.size()) &&
              file_.sync();
    const platform::ReplaceResult placed =
        ok ? platform::replaceFile(temporary, markerPath) : platform::ReplaceResult::NotReplaced;
    if (placed == platform::ReplaceResult::Replaced) {
        path_ = markerPath;
        return true;
    }
    // A marker that may not survive a power cut protects nothing: no rename may follow it.
    const std::uint32_t code = platform::lastError();
    file_.close();
    platform::removeFile(placed == platform::ReplaceResult::NotReplaced ? temporary : markerPath);
    platform::setLastError(code);
    return false;
}

bool SwapMarker::remove() {
    const bool removed = platform::removeFile(path_);
    file_.close();
    return removed && platform::syncFolder(std::string(platform::folderPart(path_)));
}

bool finishInterruptedSwap(const std::string& imgPath, std::string& errorPath) {
    const std::string markerPath = swapMarkerPathFor(imgPath);
    platform::FileAttributes seen;
    if (!platform::linkAttributes(markerPath, seen)) return true; // no swap was interrupted
    const auto fail = [&errorPath](const std::string& path) {
        errorPath = path;
        return false;
    };

    // Another open may finish the same swap at the same time: whatever it did first (removed the
    // marker, made a rename) counts as done here.
    BinaryFile marker;
    if (!marker.open(markerPath, BinaryFile::Mode::Read))
        return platform::lastError() == platform::kErrorFileNotFound || fail(markerPath);
    if (!marker.tryLock(BinaryFile::Lock::Shared))
        return fail(markerPath); // a swap is under way in another process (32)
    // A marker left behind while a command holds the archive is not that command's to finish.
    {
        // Only asked, not held: on Windows a file open here could not be renamed over below.
        BinaryFile data;
        if (data.open(imgPath, BinaryFile::Mode::Read) && !data.tryLock(BinaryFile::Lock::Shared))
            return fail(imgPath);
    }

    std::string text(kMaxMarkerBytes + 1, '\0');
    text.resize(marker.read(text.data(), text.size()));
    if (!marker.eof()) { // a read error, or longer than any marker
        if (marker.good()) platform::setLastError(platform::kErrorInvalidData);
        return fail(markerPath);
    }
    std::vector<RecordedMove> moves;
    if (!parseMarker(text, imgPath, moves)) {
        platform::setLastError(platform::kErrorInvalidData);
        return fail(markerPath);
    }

    const std::string folder(platform::folderPart(markerPath));
    for (const RecordedMove& m : moves) {
        const std::string from = folder + m.from;
        platform::FileAttributes source;
        // Gone: moved already. Another file under that name (a later rebuild's temporary file):
        // not this swap's, never moved.
        if (!platform::linkAttributes(from, source) || source.fileId != m.fileId ||
            source.size != m.size)
            continue;
        if (!platform::renameFile(from, folder + m.to) &&
            platform::lastError() != platform::kErrorFileNotFound)
            return fail(folder + m.to);
    }
    // The marker goes even when the folder cannot be flushed: the renames are in the folder's view,
    // and a marker that stayed could one day meet new files under the names it records.
    const bool flushed = platform::syncFolder(folder);
    marker.close();
    if (!platform::removeFile(markerPath) && platform::lastError() != platform::kErrorFileNotFound)
        return fail(markerPath);
    if (flushed) platform::syncFolder(folder);
    return true;
}

} // namespace korvex::engine
