#include "platform/file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/seam.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace korvex::platform {

BinaryFile::~BinaryFile() { close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), pos_(other.pos_), fail_(other.fail_),
      eof_(other.eof_), locked_(other.locked_), lockKind_(other.lockKind_) {
    other.handle_ = kNoHandle;
    other.locked_ = false;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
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

bool BinaryFile::open(const std::string& path, Mode mode) {
    close();
    clear();
    path_ = path;
    pos_ = 0;
    if (auto v = seam::check(FileOp::Open)) {
        failWith(v->error ? v->error : kErrorAccessDenied);
        return false;
    }
    handle_ = native::open(path, mode);
    if (handle_ == kNoHandle) {
        fail_ = true;
        return false;
    }
    return true;
}

bool BinaryFile::createUnique(const std::string& near, std::string& createdPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = near + ".";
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
    if (fail_) return false;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Seek)) {
        failWith(v->error ? v->error : kErrorInvalidParameter);
        return false;
    }
    if (position > native::kMaxPosition) {
        failWith(kErrorInvalidParameter);
        return false;
    }
    pos_ = position;
    return true;
}

bool BinaryFile::identity(FileIdentity& out) const {
    if (handle_ == kNoHandle) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return native::identity(handle_, out);
}

bool BinaryFile::length(std::uint64_t& out) {
    if (fail_) return false;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Size)) {
        failWith(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    if (!native::length(handle_, out)) {
        fail_ = true;
        return false;
    }
    return true;
}

std::size_t BinaryFile::read(void* buffer, std::size_t n) {
    if (fail_) return 0;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return 0;
    }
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
        want = std::min(n, v->bytes);
    }
    const std::uint64_t max = native::kMaxPosition;
    if (pos_ + want > max) want = pos_ < max ? static_cast<std::size_t>(max - pos_) : 0;
    std::uint32_t error = 0;
    const std::size_t got = native::readAt(handle_, buffer, want, pos_, error);
    pos_ += got;
    if (got < n) {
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
    if (pos_ > native::kMaxPosition || n > native::kMaxPosition - pos_) {
        failWith(kErrorFileTooLarge);
        return false;
    }
    std::uint32_t error = 0;
    const std::size_t put = native::writeAt(handle_, buffer, n, pos_, error);
    pos_ += put;
    if (put < n) {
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
    if (fail_) return false;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Write)) {
        if (v->fail) {
            failWith(v->error ? v->error : kErrorIoDevice);
            return false;
        }
        allowed = std::min<std::uint64_t>(n, v->bytes);
        code = v->error ? v->error : kErrorDiskFull;
    }
    return true;
}

bool BinaryFile::write(const void* buffer, std::size_t n) {
    std::uint64_t allowed;
    std::uint32_t code;
    if (!admitWrite(n, allowed, code)) return false;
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
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Sync)) {
        failWith(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    if (!native::sync(handle_)) {
        fail_ = true;
        return false;
    }
    return true;
}

bool BinaryFile::makeReadableByEveryone() {
    if (fail_) return false;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (!native::makeReadableByEveryone(handle_)) {
        fail_ = true;
        return false;
    }
    return true;
}

bool BinaryFile::attributes(FileAttributes& out) {
    // A question, as fileAttributes is: not an operation for the seam.
    if (handle_ == kNoHandle) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return native::attributes(handle_, out);
}

bool BinaryFile::takeOwnerOf(const FileAttributes& like) {
    if (fail_) return false;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (!native::takeOwner(handle_, like.owner, like.group)) {
        fail_ = true;
        return false;
    }
    return true;
}

bool BinaryFile::takeAccessOf(const FileAttributes& like) {
    if (!takeOwnerOf(like)) return false;
    // After the owner: a change of owner clears the set-user-id and set-group-id bits.
    if (!native::setPermissions(handle_, like.permissions)) {
        fail_ = true;
        return false;
    }
    return true;
}

void BinaryFile::startWriteback(std::uint64_t position, std::uint64_t n) {
    if (fail_ || handle_ == kNoHandle || n == 0) return;
    native::startWriteback(handle_, position, n);
}

bool BinaryFile::truncate(std::uint64_t length) {
    if (fail_) return false;
    if (handle_ == kNoHandle) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Truncate)) {
        failWith(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    if (length > native::kMaxPosition) {
        failWith(kErrorInvalidParameter);
        return false;
    }
    if (!native::truncate(handle_, length)) {
        fail_ = true;
        return false;
    }
    return true;
}

bool BinaryFile::tryLock(Lock kind) {
    if (handle_ == kNoHandle) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Lock)) {
        setLastError(v->error ? v->error : kErrorSharingViolation);
        return false;
    }
    switch (native::tryLock(handle_, kind, locked_, lockKind_)) {
    case native::LockResult::Granted: return true;
    case native::LockResult::Conflict: setLastError(kErrorSharingViolation); return false;
    case native::LockResult::Failed: return false;
    }
    return false;
}

bool writeFileAtomically(const std::string& path, std::string_view contents) {
    // A new file beside the old one, never through a link; the old file is replaced only by a
    // whole, flushed new one.
    BinaryFile file;
    std::string temporary;
    if (!file.createUnique(path, temporary)) return false;
    bool ok = file.makeReadableByEveryone() && file.write(contents.data(), contents.size()) && file.sync();
    ok = file.close() && ok;
    ok = ok && replaceFile(temporary, path) != ReplaceResult::NotReplaced;
    if (!ok) {
        const std::uint32_t code = lastError();
        removeFile(temporary);
        setLastError(code);
    }
    return ok;
}

} // namespace korvex::platform
