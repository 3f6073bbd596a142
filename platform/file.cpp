/*
 * Reads, writes, locks and resizes files through the native layer, keeping the position and a
 * sticky failure flag in the object itself. Most operations first check that flag and the handle,
 * then ask the seam, which can inject a failure or shorten a request, and only then call the
 * system. After a failure, further reads and writes are refused, so the first error code is not
 * replaced by theirs. Changes to a file are also reported to the unflushed hooks while those are
 * following. HeldLock adds a process-wide list of locked files, which tryLock consults before
 * asking the system.
 */
#include "platform/file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/seam.h"
#include "platform/unflushed.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace korvex::platform {

namespace {

// Moves up to n bytes at the position with one request (native::readSome or writeSome) after
// another, until all have moved, the file ends or a request fails; `error` is then the system's
// code, otherwise 0.
template <typename Request, typename Byte>
std::size_t transfer(Request request, std::intptr_t handle, Byte* bytes, std::size_t n,
                     std::uint64_t position, std::uint32_t& error) {
    // The caller's position is not moved; the returned count tells how far to advance it. A
    // request may move fewer bytes than asked, so each round starts at position + done. A result
    // of 0 ends the loop as a negative one does, and the caller tells the two apart by `error`.
    std::size_t done = 0;
    error = 0;
    while (done < n) {
        const std::size_t chunk = std::min(n - done, native::kMaxRequest);
        const std::int64_t moved = request(handle, bytes + done, chunk, position + done, error);
        if (moved <= 0) return done;
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

} // namespace

BinaryFile::~BinaryFile() { close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), pos_(other.pos_), fail_(other.fail_),
      eof_(other.eof_), locked_(other.locked_), lockKind_(other.lockKind_) {
    // The source gives up the handle, so its destructor closes nothing and the file has one owner.
    other.handle_ = kNoHandle;
    other.locked_ = false;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its own file.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        pos_ = other.pos_;
        fail_ = other.fail_;
        eof_ = other.eof_;
        locked_ = other.locked_;
        lockKind_ = other.lockKind_;
        other.handle_ = kNoHandle;
        other.locked_ = false;
    }
    return *this;
}

void BinaryFile::failWith(std::uint32_t code) {
    setLastError(code);
    fail_ = true;
}

bool BinaryFile::hasHandle() const {
    if (handle_ != kNoHandle) return true;
    // Sets the last error but not fail_, so that questions and lock attempts on a closed file
    // leave its state alone; callers that count it as a failure set the flag themselves.
    setLastError(kErrorInvalidHandle);
    return false;
}

bool BinaryFile::seamLets(FileOp op, std::uint32_t otherwise) {
    const std::uint32_t injected = seam::failure(op, otherwise);
    if (injected == 0) return true;
    failWith(injected);
    return false;
}

bool BinaryFile::ready() {
    // The last error is left untouched here, so it can still name the failure that set the flag.
    if (fail_) return false;
    if (hasHandle()) return true;
    fail_ = true;
    return false;
}

bool BinaryFile::ready(FileOp op, std::uint32_t otherwise) {
    // The seam is not asked about an operation that the file's own state already refuses.
    return ready() && seamLets(op, otherwise);
}

bool BinaryFile::succeeded(bool ok) {
    if (!ok) fail_ = true;
    return ok;
}

bool BinaryFile::open(const std::string& path, Mode mode) {
    // The old file is closed even if the new one then fails to open.
    close();
    clear();
    path_ = path;
    pos_ = 0;
    if (!seamLets(FileOp::Open, kErrorAccessDenied)) return false;
    handle_ = native::open(path, mode);
    if (handle_ != kNoHandle && seam::unflushed::hooks::following())
        seam::unflushed::hooks::opened(handle_, path, mode != Mode::Read && mode != Mode::ReadWrite);
    return succeeded(handle_ != kNoHandle);
}

bool BinaryFile::createUnique(const std::string& near, std::string& createdPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    // Only a name that is already taken earns another try, up to 100; any other failure returns at
    // once with its own code. createdPath is written on success alone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = near + ".";
        // sizeof counts the string's terminator, hence the - 1: 62 letters and digits to pick
        // from.
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        if (open(name, Mode::CreateNew)) {
            createdPath = name;
            return true;
        }
        if (lastError() != kErrorFileExists) return false;
    }
    return false;
}

bool BinaryFile::close() {
    if (handle_ == kNoHandle) return true;
    const std::intptr_t handle = handle_;
    // The handle is forgotten before the system call, so a close that fails is not tried again by
    // the destructor on a number that may by then belong to another file.
    handle_ = kNoHandle;
    locked_ = false;
    return native::close(handle);
}

void BinaryFile::closeInBackground() {
    if (handle_ == kNoHandle) return;
    const std::intptr_t handle = handle_;
    handle_ = kNoHandle;
    locked_ = false;
    native::closeInBackground(handle);
}

bool BinaryFile::seek(std::uint64_t position) {
    if (!ready(FileOp::Seek, kErrorInvalidParameter)) return false;
    // Nothing is asked of the system: the position is only stored and is passed with each
    // transfer. It may lie past the end of the file.
    if (position > native::kMaxPosition) {
        failWith(kErrorInvalidParameter);
        return false;
    }
    pos_ = position;
    return true;
}

bool BinaryFile::identity(FileIdentity& out) const {
    FileAttributes attributesNow;
    if (!attributes(attributesNow)) return false;
    out = attributesNow.identity;
    return true;
}

void* BinaryFile::mapPrivately(std::uint64_t length) {
    // Access through a mapping would bypass the checks in read, so none is given while the seam is
    // active. Null is also the answer for a failed or closed file and for length 0.
    if (fail_ || !isOpen() || length == 0 || seam::active()) return nullptr;
    return native::mapPrivately(handle_, length);
}

void BinaryFile::unmap(void* mapping, std::uint64_t length) {
    if (mapping != nullptr) native::unmap(mapping, length);
}

void BinaryFile::releasePages(void* mapping, std::uint64_t offset, std::uint64_t length) {
    if (mapping != nullptr && length > 0)
        native::releasePages(static_cast<unsigned char*>(mapping) + offset, length);
}

bool BinaryFile::length(std::uint64_t& out) {
    return ready(FileOp::Size, kErrorIoDevice) && succeeded(native::length(handle_, out));
}

std::size_t BinaryFile::read(void* buffer, std::size_t n) {
    if (!ready()) return 0;
    std::size_t want = n;
    std::uint32_t injected = 0;
    bool shortened = false;
    if (auto v = seam::check(FileOp::Read)) {
        if (v->fail) {
            failWith(v->error ? v->error : kErrorIoDevice);
            return 0;
        }
        shortened = true;
        injected = v->error;
        // n stays what the caller asked for and want is what will be tried. With n = 100 and a
        // verdict of 40 bytes, 40 are read and the call still counts as short.
        want = std::min(n, v->bytes);
    }
    const std::uint64_t max = native::kMaxPosition;
    if (pos_ + want > max) want = pos_ < max ? static_cast<std::size_t>(max - pos_) : 0;
    std::uint32_t error = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t got = transfer(native::readSome, handle_, bytes, want, pos_, error);
    pos_ += got;
    if (got < n) {
        // A real system error comes before an injected one. A short read without either is the end
        // of the file, and it sets fail_ as well as eof_, although the bytes that were read are
        // delivered and counted.
        if (got < want && error != 0) {
            failWith(error);
        } else if (shortened && injected != 0) {
            failWith(injected);
        } else {
            eof_ = true;
            failWith(kErrorHandleEof);
        }
    }
    return got;
}

bool BinaryFile::putBytes(const void* buffer, std::size_t n) {
    // The first test keeps the subtraction from wrapping below zero. A request that would cross
    // the limit writes nothing at all.
    if (pos_ > native::kMaxPosition || n > native::kMaxPosition - pos_) {
        failWith(kErrorFileTooLarge);
        return false;
    }
    std::uint32_t error = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const bool followed = seam::unflushed::hooks::following();
    if (followed) seam::unflushed::hooks::changing(handle_, path_);
    const std::size_t put = transfer(native::writeSome, handle_, bytes, n, pos_, error);
    // Must come before pos_ moves, since it reports where the bytes start; after a partial write
    // it reports only those that were put.
    if (followed) seam::unflushed::hooks::wrote(handle_, pos_, bytes, put);
    pos_ += put;
    if (put < n) {
        // A write that stops without a system code is reported as a full disk.
        failWith(error != 0 ? error : kErrorDiskFull);
        return false;
    }
    return true;
}

// Asks the seam about one write request of n bytes: how many may be written, and the code a
// shortened request fails with. False when the request fails outright.
bool BinaryFile::admitWrite(std::uint64_t n, std::uint64_t& allowed, std::uint32_t& code) {
    allowed = n;
    code = 0;
    if (!ready()) return false;
    if (auto v = seam::check(FileOp::Write)) {
        if (v->fail) {
            failWith(v->error ? v->error : kErrorIoDevice);
            return false;
        }
        // A verdict of 1000 bytes for a request of 4096 allows 1000, and the caller then fails
        // with this code.
        allowed = std::min<std::uint64_t>(n, v->bytes);
        code = v->error ? v->error : kErrorDiskFull;
    }
    return true;
}

bool BinaryFile::write(const void* buffer, std::size_t n) {
    std::uint64_t allowed;
    std::uint32_t code;
    if (!admitWrite(n, allowed, code)) return false;
    // The allowed part really is written, and pos_ advances over it, before a shortened request is
    // reported as failed.
    if (!putBytes(buffer, static_cast<std::size_t>(allowed))) return false;
    if (allowed < n) {
        failWith(code);
        return false;
    }
    return true;
}

bool BinaryFile::writeZeroBytes(std::uint64_t n) {
    static const unsigned char zeros[1 << 16] = {};
    std::uint64_t allowed;
    std::uint32_t code;
    // The seam is asked once for the whole run, not once per chunk: 150000 zeros are one request
    // to it, though they go out as 65536, 65536 and 18928 bytes.
    if (!admitWrite(n, allowed, code)) return false;
    for (std::uint64_t left = allowed; left > 0;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof zeros));
        if (!putBytes(zeros, chunk)) return false;
        left -= chunk;
    }
    if (allowed < n) {
        failWith(code);
        return false;
    }
    return true;
}

bool BinaryFile::sync() {
    // Also while failed: what did reach the file goes to the device.
    if (!hasHandle()) {
        fail_ = true;
        return false;
    }
    if (!seamLets(FileOp::Sync, kErrorIoDevice) || !succeeded(native::sync(handle_))) return false;
    // Reported only after the system's sync succeeded; until then the changes still count as
    // unflushed.
    if (seam::unflushed::hooks::following()) seam::unflushed::hooks::flushed(handle_);
    return true;
}

bool BinaryFile::makeReadableByEveryone() {
    return ready() && succeeded(native::makeReadableByEveryone(handle_));
}

bool BinaryFile::attributes(FileAttributes& out) const {
    // A question, as fileAttributes is: not an operation for the seam.
    return hasHandle() && native::attributes(handle_, out);
}

bool BinaryFile::takeOwnerOf(const FileAttributes& like) {
    return ready() && succeeded(native::takeOwner(handle_, like.owner, like.group));
}

bool BinaryFile::takeAccessOf(const FileAttributes& like) {
    // After the owner: a change of owner clears the set-user-id and set-group-id bits.
    return takeOwnerOf(like) && succeeded(native::setPermissions(handle_, like.permissions));
}

void BinaryFile::startWriteback(std::uint64_t position, std::uint64_t n) {
    if (fail_ || handle_ == kNoHandle || n == 0) return;
    native::startWriteback(handle_, position, n);
}

bool BinaryFile::truncate(std::uint64_t length) {
    if (!ready(FileOp::Truncate, kErrorIoDevice)) return false;
    if (length > native::kMaxPosition) {
        failWith(kErrorInvalidParameter);
        return false;
    }
    const bool followed = seam::unflushed::hooks::following();
    if (followed) seam::unflushed::hooks::changing(handle_, path_);
    // pos_ stays where it was, so after a cut it may lie past the new end.
    if (!succeeded(native::truncate(handle_, length))) return false;
    if (followed) seam::unflushed::hooks::cut(handle_, length);
    return true;
}

namespace {

// The files this process holds locks on through HeldLock, and the kind of each.
struct HeldLocks {
    std::mutex mutex;
    struct Held {
        // The key by which release() finds its entry, so a HeldLock must keep its address while it
        // holds a lock.
        const HeldLock* by;
        FileIdentity id;
        BinaryFile::Lock kind;
    };
    std::vector<Held> files;
};
HeldLocks& heldLocks() {
    static HeldLocks held;
    return held;
}

bool coveredByHeldLock(const BinaryFile& file, BinaryFile::Lock kind) {
    HeldLocks& held = heldLocks();
    const std::lock_guard<std::mutex> guard(held.mutex);
    if (held.files.empty()) return false;
    // A failed identity lookup only means "not covered", so the code it may set is replaced by the
    // earlier one.
    const std::uint32_t code = lastError();
    FileIdentity id;
    const bool known = file.identity(id);
    setLastError(code);
    if (!known) return false;
    return std::any_of(held.files.begin(), held.files.end(), [&](const auto& h) {
        // A held exclusive lock covers both kinds; a held shared one covers a shared request but
        // not an exclusive one.
        return h.id == id && (h.kind == BinaryFile::Lock::Exclusive || kind == h.kind);
    });
}

} // namespace

bool BinaryFile::tryLock(Lock kind) {
    // Refused or not, the file's state stays as it was: a lock is no operation on its contents.
    if (!hasHandle()) return false;
    // Asked before the list of held locks, so an injected refusal also applies to a file this
    // process has locked.
    if (const std::uint32_t injected = seam::failure(FileOp::Lock, kErrorSharingViolation)) {
        setLastError(injected);
        return false;
    }
    // No system lock is taken on this handle then; the HeldLock's own stands in for it.
    if (coveredByHeldLock(*this, kind)) return true;
    switch (native::tryLock(handle_, kind, locked_, lockKind_)) {
    case native::LockResult::Granted: return true;
    case native::LockResult::Conflict: setLastError(kErrorSharingViolation); return false;
    case native::LockResult::Failed: return false;
    }
    return false;
}

HeldLock::~HeldLock() { release(); }

bool HeldLock::take(const std::string& path, BinaryFile::Lock kind) {
    // Any earlier lock is given up first, even if the new one is then refused.
    release();
    FileIdentity id;
    if (!file_.open(path, BinaryFile::Mode::Read) || !file_.tryLock(kind) || !file_.identity(id)) {
        // Closing may set an error of its own, so the code that explains the refusal is put back
        // afterwards.
        const std::uint32_t code = lastError();
        file_.close();
        setLastError(code);
        return false;
    }
    HeldLocks& held = heldLocks();
    // Taken only after tryLock has returned, because tryLock locks this same mutex through
    // coveredByHeldLock and would deadlock if it were already held. Only a file whose lock was
    // granted reaches the list.
    const std::lock_guard<std::mutex> guard(held.mutex);
    held.files.push_back({this, id, kind});
    return true;
}

void HeldLock::release() {
    if (!file_.isOpen()) return;
    {
        HeldLocks& held = heldLocks();
        const std::lock_guard<std::mutex> guard(held.mutex);
        // The entry goes before the file is closed, so that no other tryLock is granted on the
        // strength of a lock already dropped.
        std::erase_if(held.files, [this](const HeldLocks::Held& h) { return h.by == this; });
    }
    file_.close();
}

} // namespace korvex::platform
