#include "platform/file.h"

#include "platform/error.h"
#include "platform/seam.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::platform {

namespace {

constexpr std::uint64_t kMaxPosition = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Moves up to n bytes with pread/pwrite, retrying interrupted and partial transfers.
// Returns the bytes moved; errno is set when it stops short for an error (0 for end of file).
template <typename Op>
std::size_t transfer(Op op, std::size_t n, std::uint64_t pos) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t chunk = std::min<std::size_t>(n - done, 0x40000000u);
        const ssize_t r = op(done, chunk, static_cast<off_t>(pos + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (r == 0) {
            errno = 0;
            return done;
        }
        done += static_cast<std::size_t>(r);
    }
    return done;
}

} // namespace

BinaryFile::~BinaryFile() { close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), pos_(other.pos_), fail_(other.fail_),
      eof_(other.eof_) {
    other.fd_ = -1;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        pos_ = other.pos_;
        fail_ = other.fail_;
        eof_ = other.eof_;
        other.fd_ = -1;
    }
    return *this;
}

void BinaryFile::failWithErrno() {
    setLastErrorFromErrno();
    fail_ = true;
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
    // Non-blocking until the file is known to be a regular one: opening a FIFO would otherwise
    // wait for a writer (or reader) that may never come.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::CreateWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO without a reader, opened for writing without waiting.
        if (errno == ENXIO) {
            failWith(kErrorOpenFailed);
            return false;
        }
        failWithErrno();
        return false;
    }
    return adopt(fd);
}

bool BinaryFile::adopt(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failWithErrno();
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        failWith(S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorOpenFailed);
        return false;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        failWithErrno();
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool BinaryFile::createUnique(const std::string& near, std::string& createdPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid()) << 32};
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
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    fd_ = -1;
    if (r != 0 && errno != EINTR) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool BinaryFile::seek(std::uint64_t position) {
    if (fail_) return false;
    if (fd_ < 0) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Seek)) {
        failWith(v->error ? v->error : kErrorInvalidParameter);
        return false;
    }
    if (position > kMaxPosition) {
        failWith(kErrorInvalidParameter);
        return false;
    }
    pos_ = position;
    return true;
}

bool BinaryFile::length(std::uint64_t& out) {
    if (fail_) return false;
    if (fd_ < 0) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Size)) {
        failWith(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        failWithErrno();
        return false;
    }
    out = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::size_t BinaryFile::read(void* buffer, std::size_t n) {
    if (fail_) return 0;
    if (fd_ < 0) {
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
    if (pos_ + want > kMaxPosition) want = pos_ < kMaxPosition ? kMaxPosition - pos_ : 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t got = transfer(
        [&](std::size_t done, std::size_t chunk, off_t at) {
            return ::pread(fd_, bytes + done, chunk, at);
        },
        want, pos_);
    const int err = errno;
    pos_ += got;
    if (got < n) {
        if (got < want && err != 0) {
            errno = err;
            failWithErrno();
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
    if (pos_ > kMaxPosition || n > kMaxPosition - pos_) {
        failWith(kErrorFileTooLarge);
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const std::size_t put = transfer(
        [&](std::size_t done, std::size_t chunk, off_t at) {
            return ::pwrite(fd_, bytes + done, chunk, at);
        },
        n, pos_);
    pos_ += put;
    if (put < n) {
        if (errno == 0) errno = ENOSPC;
        failWithErrno();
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
    if (fd_ < 0) {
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

bool BinaryFile::writeZeros(std::uint64_t n) {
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
    if (fd_ < 0) {
        failWith(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Sync)) {
        failWith(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    if (::fdatasync(fd_) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

bool BinaryFile::tryLock(Lock kind) {
    if (fd_ < 0) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (auto v = seam::check(FileOp::Lock)) {
        setLastError(v->error ? v->error : kErrorSharingViolation);
        return false;
    }
    // Locks of the open file description: independent of other descriptors of the same process,
    // dropped with the last descriptor, never lost when an unrelated descriptor of the file closes,
    // and (unlike record locks) taken whatever the mode the file was opened in, so that a reader
    // can hold a file exclusively.
    int r;
    do {
        r = ::flock(fd_, (kind == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return true;
    if (errno == EWOULDBLOCK) {
        setLastError(kErrorSharingViolation);
        return false;
    }
    // A file system that keeps no locks (some network and FUSE mounts) cannot coordinate anyone;
    // refusing every command there would help no one.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return true;
    setLastErrorFromErrno();
    return false;
}

} // namespace korvex::platform
