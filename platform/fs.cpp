// The file-system services that read the same on every system, over the system's own calls
// (platform/native_fs.h).

#include "platform/fs.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/in_turn.h"
#include "platform/native_fs.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/unflushed.h"

namespace korvex::platform {

namespace {

// Whether the seam lets an operation of this kind go on; otherwise the last error is the fault's
// code, or `otherwise`.
bool seamLets(FileOp op, std::uint32_t otherwise) {
    const std::uint32_t injected = seam::failure(op, otherwise);
    if (injected == 0) return true;
    setLastError(injected);
    return false;
}

// Where a folder on the way to a path ends: at '/', and on Windows also at '\\'.
bool endsFolderOnTheWay(char c) { return c == '/' || (kWindowsFileNames && c == '\\'); }

} // namespace

bool fileAttributes(const std::string& path, FileAttributes& out) {
    return native::attributesAt(path, true, out);
}

bool linkAttributes(const std::string& path, FileAttributes& out) {
    return native::attributesAt(path, false, out);
}

bool fileIdentity(const std::string& path, bool followLinks, FileIdentity& out) {
    FileAttributes attributes;
    if (!native::attributesAt(path, followLinks, attributes)) return false;
    out = attributes.identity;
    return true;
}

bool removeFile(const std::string& path) {
    return seamLets(FileOp::Rename, kErrorAccessDenied) && native::removeFile(path);
}

bool renameFile(const std::string& from, const std::string& to) {
    if (!seamLets(FileOp::Rename, kErrorAccessDenied) || !native::renameFile(from, to)) return false;
    if (seam::unflushed::hooks::following()) seam::unflushed::hooks::renamed(from, to);
    return true;
}

bool linkFile(const std::string& from, const std::string& to) {
    // A new name in a folder, as a rename makes one.
    if (!seamLets(FileOp::Rename, kErrorAccessDenied) || !native::linkFile(from, to)) return false;
    if (seam::unflushed::hooks::following()) seam::unflushed::hooks::linked(to);
    return true;
}

bool syncFolder(const std::string& folder) {
    if (!seamLets(FileOp::Sync, kErrorIoDevice) || !native::syncFolder(folder)) return false;
    if (seam::unflushed::hooks::following()) seam::unflushed::hooks::folderFlushed(folder);
    return true;
}

ReplaceResult replaceFile(const std::string& from, const std::string& to) {
    if (!renameFile(from, to)) return ReplaceResult::NotReplaced;
    if (!syncFolder(std::string(folderPart(to)))) return ReplaceResult::FolderNotFlushed;
    return ReplaceResult::Replaced;
}

std::optional<std::string> findFileIgnoringCase(const std::string& path) {
    if (fileExists(path)) return path;
    const std::string folder(folderPart(path));
    const std::string_view wanted = fileNamePart(path);
    std::vector<std::string> names;
    if (!folderEntries(folder, names)) return std::nullopt;
    const std::string* best = nullptr;
    for (const std::string& name : names) {
        if (!equalsIgnoringAsciiCase(name, wanted)) continue;
        if (best != nullptr && name >= *best) continue;
        if (!fileExists(folder + name)) continue;
        best = &name;
    }
    if (best == nullptr) return std::nullopt;
    return folder + *best;
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && !endsFolderOnTheWay(path[i])) continue;
        const std::string prefix = path.substr(0, i);
        // "C:" is a drive, not a folder to create.
        if (kWindowsFileNames && prefix.back() == ':') continue;
        if (!native::makeFolder(prefix)) return false;
    }
    if (!folderExists(path)) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    return true;
}

bool startDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const native::Process process = native::startQuietly(argv, nullptr);
    if (process == native::kNoProcess) return false;
    native::letGo(process);
    return true;
}

bool startDetachedInTurn(std::vector<std::vector<std::string>> commands) {
    // In the order of the calls, one chain after another on one thread.
    auto chain = [commands = std::move(commands), environment = native::currentEnvironment()] {
        for (const auto& argv : commands) {
            if (argv.empty()) continue;
            const native::Process process = native::startQuietly(argv, &environment);
            if (process != native::kNoProcess) native::waitFor(process);
        }
    };
    const bool queued = runInTurn(std::move(chain));
    if (!queued) setLastError(kErrorNotEnoughMemory);
    return queued;
}

bool writeFileAtomically(const std::string& path, std::string_view contents) {
    // A new file beside the old one, never through a link; the old file is replaced only by a
    // whole, flushed new one.
    BinaryFile file;
    std::string temporary;
    if (!file.createUnique(path, temporary)) return false;
    bool ok = file.makeReadableByEveryone() && file.write(contents.data(), contents.size()) &&
              file.sync();
    ok = file.close() && ok;
    ok = ok && replaceFile(temporary, path) != ReplaceResult::NotReplaced;
    if (!ok) {
        const KeptError kept = keepLastError();
        removeFile(temporary);
        restoreLastError(kept);
    }
    return ok;
}

} // namespace korvex::platform
