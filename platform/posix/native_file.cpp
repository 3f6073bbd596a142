#include "platform/native_file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/posix/stat_attributes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace korvex::platform::native {

const std::uint64_t kMaxPosition = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

namespace {

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

bool statOf(std::intptr_t handle, struct stat& st) {
    if (::fstat(fd(handle), &st) == 0) return true;
    setLastErrorFromErrno();
    return false;
}

// Moves up to n bytes with pread/pwrite, retrying interrupted and partial transfers.
template <typename Op>
std::size_t transfer(Op op, std::size_t n, std::uint64_t pos, std::uint32_t& error) {
    std::size_t done = 0;
    error = 0;
    while (done < n) {
        const std::size_t chunk = std::min<std::size_t>(n - done, 0x40000000u);
        const ssize_t r = op(done, chunk, static_cast<off_t>(pos + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            error = errorFromErrno(errno);
            return done;
        }
        if (r == 0) return done;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

} // namespace

std::intptr_t open(const std::string& path, BinaryFile::Mode mode) {
    // O_CREAT | O_EXCL makes a new regular file or fails: such a file needs none of the checks below.
    const bool createsNew = mode == BinaryFile::Mode::CreateNew || mode == BinaryFile::Mode::CreateAfresh ||
                            mode == BinaryFile::Mode::CreatePrivate;
    // Non-blocking until the file is known to be a regular one: opening a FIFO would otherwise
    // wait for a writer (or reader) that may never come.
    int flags = O_CLOEXEC | (createsNew ? 0 : O_NONBLOCK);
    switch (mode) {
    case BinaryFile::Mode::Read: flags |= O_RDONLY; break;
    case BinaryFile::Mode::ReadWrite: flags |= O_RDWR; break;
    case BinaryFile::Mode::CreateWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case BinaryFile::Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case BinaryFile::Mode::CreateAfresh:
    case BinaryFile::Mode::CreatePrivate:
        // A folder is left for the open below to refuse.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
            setLastErrorFromErrno();
            return kNoHandle;
        }
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int d;
    do {
        d = ::open(path.c_str(), flags, mode == BinaryFile::Mode::CreatePrivate ? 0600 : 0666);
    } while (d < 0 && errno == EINTR);
    if (d < 0) {
        // ENXIO: a FIFO without a reader, opened for writing without waiting.
        if (errno == ENXIO)
            setLastError(kErrorOpenFailed);
        else
            setLastErrorFromErrno();
        return kNoHandle;
    }
    if (createsNew) return d;
    struct stat st {};
    if (::fstat(d, &st) != 0) {
        setLastErrorFromErrno();
        ::close(d);
        return kNoHandle;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(d);
        setLastError(S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorOpenFailed);
        return kNoHandle;
    }
    const int fl = ::fcntl(d, F_GETFL);
    if (fl < 0 || ::fcntl(d, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        setLastErrorFromErrno();
        ::close(d);
        return kNoHandle;
    }
    return d;
}

bool close(std::intptr_t handle) {
    if (::close(fd(handle)) != 0 && errno != EINTR) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

void closeInBackground(std::intptr_t handle) {
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
        close(handle);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls here: the parent may have other threads. Everything but
        // the file and the gate is closed, so no reader of our output waits for this process.
        const int file = ::fcntl(fd(handle), F_DUPFD, 3);
        const int wait = ::fcntl(gate[0], F_DUPFD, 3);
        if (file < 0 || wait < 0) ::_exit(0);
        ::dup2(wait, 0);
        ::dup2(file, 1);
        ::close_range(2, ~0u, 0);
        char byte;
        while (::read(0, &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0); // the last close of the file happens here
    }
    ::close(gate[0]);
    close(handle); // the child's descriptor is the last now
    ::close(gate[1]); // lets the child go
    if (pid < 0) return;
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // no thread: the child is collected by whoever adopts it when this process ends
    }
}

std::size_t readAt(std::intptr_t handle, void* buffer, std::size_t n, std::uint64_t position,
                   std::uint32_t& error) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return transfer(
        [&](std::size_t done, std::size_t chunk, off_t at) {
            return ::pread(fd(handle), bytes + done, chunk, at);
        },
        n, position, error);
}

std::size_t writeAt(std::intptr_t handle, const void* buffer, std::size_t n, std::uint64_t position,
                    std::uint32_t& error) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return transfer(
        [&](std::size_t done, std::size_t chunk, off_t at) {
            return ::pwrite(fd(handle), bytes + done, chunk, at);
        },
        n, position, error);
}

bool length(std::intptr_t handle, std::uint64_t& out) {
    struct stat st {};
    if (!statOf(handle, st)) return false;
    out = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool sync(std::intptr_t handle) {
    if (::fdatasync(fd(handle)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool makeReadableByEveryone(std::intptr_t handle) {
    if (::fchmod(fd(handle), 0644) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool attributes(std::intptr_t handle, FileAttributes& out) {
    struct stat st {};
    if (!statOf(handle, st)) return false;
    out = attributesOfStat(st, false);
    return true;
}

bool takeOwner(std::intptr_t handle, std::uint32_t owner, std::uint32_t group) {
    // Only root may give a file away; an owner may still give it one of its own groups.
    const auto change = [&](uid_t u, gid_t g) {
        int r;
        do {
            r = ::fchown(fd(handle), u, g);
        } while (r != 0 && errno == EINTR);
        return r == 0 ? 0 : errno;
    };
    int err = change(static_cast<uid_t>(owner), static_cast<gid_t>(group));
    if (err == EPERM) err = change(static_cast<uid_t>(-1), static_cast<gid_t>(group));
    if (err == 0 || err == EPERM) return true;
    // A file system that keeps no owners (FAT, some network mounts) has nothing to keep.
    if (err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) return true;
    setLastError(errorFromErrno(err));
    return false;
}

bool setPermissions(std::intptr_t handle, std::uint32_t permissions) {
    if (::fchmod(fd(handle), static_cast<mode_t>(permissions & 07777)) != 0) {
        if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) return true;
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

void startWriteback(std::intptr_t handle, std::uint64_t position, std::uint64_t n) {
#ifdef __linux__
    // Only starts the writing: without the wait flags the call returns once the pages are queued.
    ::sync_file_range(fd(handle), static_cast<off_t>(position), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
    (void)handle, (void)position, (void)n;
#endif
}

bool truncate(std::intptr_t handle, std::uint64_t length) {
    int r;
    do {
        r = ::ftruncate(fd(handle), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

LockResult tryLock(std::intptr_t handle, BinaryFile::Lock kind, bool& held, BinaryFile::Lock& heldKind) {
    // Locks of the open file description: independent of other descriptors of the same process,
    // dropped with the last descriptor, never lost when an unrelated descriptor of the file closes,
    // and (unlike record locks) taken whatever the mode the file was opened in, so that a reader
    // can hold a file exclusively. Setting one again changes the kind in place.
    const auto take = [&](BinaryFile::Lock k) {
        int r;
        do {
            r = ::flock(fd(handle), (k == BinaryFile::Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        return r == 0;
    };
    if (take(kind)) {
        held = true;
        heldKind = kind;
        return LockResult::Granted;
    }
    if (errno == EWOULDBLOCK) {
        // A conversion that fails may have let go of the lock held before: take that again.
        if (held && heldKind != kind && !take(heldKind)) held = false;
        errno = EWOULDBLOCK;
        return LockResult::Conflict;
    }
    // A file system that keeps no locks (some network and FUSE mounts) cannot coordinate anyone;
    // refusing every command there would help no one.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return LockResult::Granted;
    setLastErrorFromErrno();
    return LockResult::Failed;
}

} // namespace korvex::platform::native
