#include "platform/unflushed.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/native_fs.h"
#include "platform/path.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace korvex::platform::seam::unflushed {

namespace {

struct Change {
    std::uint64_t position = 0; // a cut: the new length
    std::string bytes;
    bool cut = false;
    std::size_t order = 0;
};

struct Followed {
    FileIdentity identity;
    std::string path;
    bool copied = false;
    std::string durable; // what the last flush left, once copied
    std::vector<Change> changes;
};

struct Name {
    FileIdentity folder;
    NewName name;
    std::size_t order = 0;
};

std::atomic<bool> active{false};
std::mutex mutex;
std::size_t unit = 0;
std::size_t nextOrder = 0;
std::vector<Followed> files;
std::vector<Name> names;
// Each handle opened while following, with the identity it had when it was opened. Asked again
// later, a handle may not answer the same: under Wine one whose file was renamed meanwhile (as
// the journal is, at its first flush) reports another volume serial number.
std::map<std::intptr_t, FileIdentity> handles;

std::optional<FileIdentity> identityOf(std::intptr_t handle) {
    if (const auto h = handles.find(handle); h != handles.end()) return h->second;
    FileAttributes a;
    if (!native::attributes(handle, a)) return std::nullopt;
    return a.identity;
}

std::optional<FileIdentity> folderOf(const std::string& path) {
    FileAttributes a;
    if (!native::attributesAt(std::string(folderPart(path)) + ".", true, a)) return std::nullopt;
    return a.identity;
}

Followed* find(const FileIdentity& id) {
    for (Followed& f : files)
        if (f.identity == id) return &f;
    return nullptr;
}

Followed& follow(const FileIdentity& id, const std::string& path) {
    if (Followed* f = find(id)) {
        f->path = path;
        return *f;
    }
    files.push_back(Followed{id, path, false, {}, {}});
    return files.back();
}

// The whole file through its handle; false when it cannot be read (a file open for writing only
// was created by that open, and so was empty at its last flush).
bool readAll(std::intptr_t handle, std::string& out) {
    std::uint64_t length = 0;
    if (!native::length(handle, length)) return false;
    out.assign(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        std::uint32_t error = 0;
        const std::int64_t got = native::readSome(handle, out.data() + done,
                                                  std::min(out.size() - done, native::kMaxRequest), done, error);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void apply(std::string& contents, const Change& c) {
    if (c.cut) {
        contents.resize(static_cast<std::size_t>(c.position));
        return;
    }
    const auto end = static_cast<std::size_t>(c.position) + c.bytes.size();
    if (contents.size() < end) contents.resize(end);
    std::copy(c.bytes.begin(), c.bytes.end(), contents.begin() + static_cast<std::ptrdiff_t>(c.position));
}

bool putBack(const std::string& path, const std::string& contents) {
    const std::intptr_t h = native::open(path, BinaryFile::Mode::ReadWrite);
    if (h == native::kNoHandle) return false;
    bool ok = native::truncate(h, 0);
    std::size_t done = 0;
    while (ok && done < contents.size()) {
        std::uint32_t error = 0;
        const std::int64_t put = native::writeSome(h, contents.data() + done,
                                                   std::min(contents.size() - done, native::kMaxRequest), done, error);
        if (put <= 0) {
            setLastError(error != 0 ? error : kErrorDiskFull);
            ok = false;
        } else {
            done += static_cast<std::size_t>(put);
        }
    }
    ok = ok && native::sync(h);
    return native::close(h) && ok;
}

void forgetAll() {
    files.clear();
    names.clear();
    nextOrder = 0;
}

} // namespace

void start(std::size_t unitBytes) {
    std::lock_guard lock(mutex);
    forgetAll();
    handles.clear();
    unit = unitBytes;
    active.store(true, std::memory_order_relaxed);
}

void stop() {
    std::lock_guard lock(mutex);
    active.store(false, std::memory_order_relaxed);
    forgetAll();
    handles.clear();
}

std::vector<Pending> pending() {
    std::lock_guard lock(mutex);
    std::vector<Pending> out;
    for (const Followed& f : files)
        for (const Change& c : f.changes)
            out.push_back(Pending{f.path, c.position, c.cut ? 0 : c.bytes.size(), c.cut, c.order});
    std::sort(out.begin(), out.end(), [](const Pending& a, const Pending& b) { return a.order < b.order; });
    return out;
}

std::vector<NewName> newNames() {
    std::lock_guard lock(mutex);
    std::vector<NewName> out;
    for (const Name& n : names) out.push_back(n.name);
    return out;
}

bool crash(const std::function<bool(const Pending&)>& keep,
           const std::function<bool(const NewName&)>& keepName) {
    std::lock_guard lock(mutex);
    active.store(false, std::memory_order_relaxed);
    bool ok = true;
    // The names first, newest first, so that a file renamed twice goes back step by step.
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        if (!keepName || keepName(n->name)) continue;
        const bool undone = n->name.from.empty() ? native::removeFile(n->name.path)
                                                 : native::renameFile(n->name.path, n->name.from);
        if (!undone && lastError() != kErrorFileNotFound) ok = false;
        // What is written into it now is written under the name it is left with.
        for (Followed& f : files)
            if (f.path == n->name.path && !n->name.from.empty()) f.path = n->name.from;
    }
    for (Followed& f : files) {
        if (!f.copied) continue;
        std::string contents = f.durable;
        for (const Change& c : f.changes)
            if (keep(Pending{f.path, c.position, c.cut ? 0 : c.bytes.size(), c.cut, c.order}))
                apply(contents, c);
        if (!putBack(f.path, contents) && lastError() != kErrorFileNotFound) ok = false;
    }
    forgetAll();
    active.store(true, std::memory_order_relaxed);
    return ok;
}

namespace hooks {

bool following() { return active.load(std::memory_order_relaxed); }

void opened(std::intptr_t handle, const std::string& path, bool created) {
    std::lock_guard lock(mutex);
    // A new handle: whatever an earlier one of this number was does not hold for it.
    handles.erase(handle);
    const auto id = identityOf(handle);
    if (!id) return;
    handles[handle] = *id;
    Followed& f = follow(*id, path);
    if (!created) return;
    // A new file: empty at its last flush, and its name not yet on the device.
    f.copied = true;
    f.durable.clear();
    f.changes.clear();
    if (const auto folder = folderOf(path)) names.push_back(Name{*folder, NewName{path, {}}, nextOrder++});
}

void changing(std::intptr_t handle, const std::string& path) {
    std::lock_guard lock(mutex);
    const auto id = identityOf(handle);
    if (!id) return;
    // The path a handle was opened under is its file's no longer once the file was renamed: a
    // file already followed keeps the name its opens and renames gave it.
    Followed* known = find(*id);
    Followed& f = known != nullptr ? *known : follow(*id, path);
    if (f.copied) return;
    f.copied = readAll(handle, f.durable);
}

void wrote(std::intptr_t handle, std::uint64_t position, const void* bytes, std::size_t n) {
    std::lock_guard lock(mutex);
    const auto id = identityOf(handle);
    if (!id || n == 0) return;
    Followed* f = find(*id);
    if (f == nullptr || !f->copied) return;
    const auto* b = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < n) {
        std::size_t piece = n - done;
        if (unit != 0) piece = std::min<std::size_t>(piece, unit - static_cast<std::size_t>((position + done) % unit));
        f->changes.push_back(Change{position + done, std::string(b + done, piece), false, nextOrder++});
        done += piece;
    }
}

void cut(std::intptr_t handle, std::uint64_t length) {
    std::lock_guard lock(mutex);
    const auto id = identityOf(handle);
    if (!id) return;
    Followed* f = find(*id);
    if (f == nullptr || !f->copied) return;
    f->changes.push_back(Change{length, {}, true, nextOrder++});
}

void flushed(std::intptr_t handle) {
    std::lock_guard lock(mutex);
    const auto id = identityOf(handle);
    if (!id) return;
    Followed* f = find(*id);
    if (f == nullptr || !f->copied) return;
    for (const Change& c : f->changes) apply(f->durable, c);
    f->changes.clear();
}

void renamed(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex);
    if (const auto folder = folderOf(to)) names.push_back(Name{*folder, NewName{to, from}, nextOrder++});
    for (Followed& f : files)
        if (f.path == from) f.path = to;
}

void linked(const std::string& to) {
    std::lock_guard lock(mutex);
    if (const auto folder = folderOf(to)) names.push_back(Name{*folder, NewName{to, {}}, nextOrder++});
}

void folderFlushed(const std::string& folder) {
    std::lock_guard lock(mutex);
    FileAttributes a;
    if (!native::attributesAt((folder.empty() ? std::string(".") : folder) + "/.", true, a)) return;
    std::erase_if(names, [&](const Name& n) { return n.folder == a.identity; });
}

} // namespace hooks

} // namespace korvex::platform::seam::unflushed
