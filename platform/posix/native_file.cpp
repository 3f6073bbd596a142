#include "platform/native_file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/posix/stat_attributes.h"

#include <cerrno>
#include <fcntl.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/mman.h>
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

// A call that gives a count or -1, made again while a signal interrupts it; -1 with `error` set
// when it fails.
template <typename Call>
std::int64_t retried(Call call, std::uint32_t& error) {
    for (;;) {
        const ssize_t r = call();
        if (r >= 0) return r;
        if (errno != EINTR) {
            error = errorFromErrno(errno);
            return -1;
        }
    }
}

using Mode = BinaryFile::Mode;

// O_CREAT | O_EXCL makes a new regular file or fails: such a file needs none of the checks of
// keepIfRegular.
bool createsNew(Mode mode) {
    return mode == Mode::CreateNew || mode == Mode::CreateAfresh || mode == Mode::CreatePrivate;
}

int openFlags(Mode mode) {
    // Non-blocking until the file is known to be a regular one: opening a FIFO would otherwise
    // wait for a writer (or reader) that may never come.
    const int flags = O_CLOEXEC | (createsNew(mode) ? 0 : O_NONBLOCK);
    switch (mode) {
    case Mode::Read: return flags | O_RDONLY;
    case Mode::ReadWrite: return flags | O_RDWR;
    case Mode::CreateWrite: return flags | O_WRONLY | O_CREAT | O_TRUNC;
    case Mode::CreateNew:
    case Mode::CreateAfresh:
    case Mode::CreatePrivate: return flags | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return flags;
}

// Removes what is at the path, for a file created afresh. A folder is left for the open to refuse.
bool clearPlace(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == EISDIR || errno == EPERM)
        return true;
    setLastErrorFromErrno();
    return false;
}

// The descriptor when it is a regular file's, made blocking again; anything else is closed and
// refused, a folder with access denied, a FIFO, device or socket with 110.
std::intptr_t keepIfRegular(int d) {
    struct stat st {};
    if (::fstat(d, &st) != 0) {
        setLastErrorFromErrno();
        ::close(d);
        return kNoHandle;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(d);
        if (S_ISDIR(st.st_mode))
            setLastError(kErrorAccessDenied, Cause::IsFolder);
        else
            setLastError(kErrorOpenFailed);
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

} // namespace

std::intptr_t open(const std::string& path, BinaryFile::Mode mode) {
    const bool afresh = mode == Mode::CreateAfresh || mode == Mode::CreatePrivate;
    if (afresh && !clearPlace(path)) return kNoHandle;
    int d;
    do {
        d = ::open(path.c_str(), openFlags(mode), mode == Mode::CreatePrivate ? 0600 : 0666);
    } while (d < 0 && errno == EINTR);
    if (d < 0) {
        // ENXIO: a FIFO without a reader, opened for writing without waiting.
        if (errno == ENXIO)
            setLastError(kErrorOpenFailed);
        else
            setLastErrorFromErrno();
        return kNoHandle;
    }
    return createsNew(mode) ? d : keepIfRegular(d);
}

bool close(std::intptr_t handle) {
    if (::close(fd(handle)) != 0 && errno != EINTR) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

void closeInBackground(std::intptr_t handle) {
    // The lock goes now, not with the child: the file may have another name still (a rebuild's
    // kept files), and the next command on it must not find it held.
    ::flock(fd(handle), LOCK_UN);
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

std::int64_t readSome(std::intptr_t handle, void* buffer, std::size_t n, std::uint64_t position,
                      std::uint32_t& error) {
    const auto at = static_cast<off_t>(position);
    return retried([&] { return ::pread(fd(handle), buffer, n, at); }, error);
}

std::int64_t writeSome(std::intptr_t handle, const void* buffer, std::size_t n,
                       std::uint64_t position, std::uint32_t& error) {
    const auto at = static_cast<off_t>(position);
    return retried([&] { return ::pwrite(fd(handle), buffer, n, at); }, error);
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

namespace {

// The mappings made, for the bus-error handler: a page of a mapping that lies past the file's end
// (another program cut the file while it was mapped) raises SIGBUS when touched. The handler puts
// a page of zeros there instead, so that the process reads zeros as a read of the shortened file
// would have found nothing, rather than ending. A fault anywhere else is left to the system.
constexpr int kGuarded = 16;
std::atomic<std::uintptr_t> guardedStart[kGuarded];
std::atomic<std::uintptr_t> guardedEnd[kGuarded];
struct sigaction previousBusHandler;
std::atomic<bool> busHandlerSet{false};

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int i = 0; i < kGuarded; ++i) {
        if (at >= guardedStart[i].load() && at < guardedEnd[i].load()) {
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            void* const start = reinterpret_cast<void*>(at & ~(page - 1));
            if (::mmap(start, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                       -1, 0) != MAP_FAILED)
                return;
        }
    }
    // Not ours: as the handler before would have taken it, or as the system does.
    if (previousBusHandler.sa_flags & SA_SIGINFO) {
        if (previousBusHandler.sa_sigaction != nullptr) {
            previousBusHandler.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousBusHandler.sa_handler != SIG_DFL && previousBusHandler.sa_handler != SIG_IGN &&
               previousBusHandler.sa_handler != nullptr) {
        previousBusHandler.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL); // the fault happens again on return, and ends the process
}

bool guard(void* mapping, std::uint64_t length) {
    if (!busHandlerSet.exchange(true)) {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGBUS, &action, &previousBusHandler) != 0) {
            busHandlerSet = false;
            return false;
        }
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    for (int i = 0; i < kGuarded; ++i) {
        std::uintptr_t empty = 0;
        if (guardedStart[i].compare_exchange_strong(empty, start)) {
            guardedEnd[i] = start + length;
            return true;
        }
    }
    return false; // no room to guard it: the caller reads instead
}

void unguard(void* mapping) {
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    for (int i = 0; i < kGuarded; ++i) {
        if (guardedStart[i].load() == start) {
            guardedEnd[i] = 0;
            guardedStart[i] = 0;
            return;
        }
    }
}

} // namespace

void* mapPrivately(std::intptr_t handle, std::uint64_t length) {
    if (length > std::numeric_limits<std::size_t>::max()) return nullptr;
    const int saved = errno;
    // Mapped through a file of its own, opened anew on the same file: a mapping keeps the open
    // file it was made from, and with it that file's lock, after the descriptor is closed; this
    // one holds none, so that closing the archive lets writers in as before.
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd(handle));
    const int other = ::open(own, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    void* mapping = MAP_FAILED;
    if (other >= 0) {
        struct stat a {}, b {};
        // The very file: a descriptor's entry always leads to its file, but a check is cheap.
        if (::fstat(other, &b) == 0 && ::fstat(fd(handle), &a) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            mapping = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE, other, 0);
        ::close(other);
    }
    errno = saved;
    if (mapping == MAP_FAILED) return nullptr;
    if (!guard(mapping, length)) {
        ::munmap(mapping, static_cast<std::size_t>(length));
        return nullptr;
    }
    return mapping;
}

void unmap(void* mapping, std::uint64_t length) {
    unguard(mapping);
    ::munmap(mapping, static_cast<std::size_t>(length));
}

void releasePages(void* at, std::uint64_t length) {
    const int saved = errno;
    ::madvise(at, static_cast<std::size_t>(length), MADV_DONTNEED);
    errno = saved;
}

} // namespace korvex::platform::native
