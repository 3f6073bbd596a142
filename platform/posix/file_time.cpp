/*
 * Reads and sets a file's modification time as a count of nanoseconds since 1970, converting to
 * and from the seconds and nanoseconds of the system calls; failures return false with the last
 * error set.
 */
#include "platform/file_time.h"

#include "platform/error.h"
#include "platform/seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::platform {

namespace {
constexpr std::int64_t kNanoseconds = 1000000000;
} // namespace

bool lastWriteTime(const std::string& path, FileTime& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    out = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNanoseconds + st.st_mtim.tv_nsec;
    return true;
}

bool setLastWriteTime(const std::string& path, FileTime time) {
    if (const std::uint32_t injected = seam::failure(FileOp::Sync, kErrorIoDevice)) {
        setLastError(injected);
        return false;
    }
    // Read-only is enough both to set the time (as its owner) and to flush the inode.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    // Division rounds toward zero: -1 gives 0 seconds and rest -1, which the step below turns into
    // -1 second and 999999999 nanoseconds.
    std::int64_t seconds = time / kNanoseconds;
    std::int64_t rest = time % kNanoseconds;
    if (rest < 0) { // before 1970: tv_nsec stays within [0, 1e9)
        rest += kNanoseconds;
        --seconds;
    }
    struct timespec times[2] = {};
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(rest);
    bool ok = ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
    if (!ok) setLastErrorFromErrno();
    // The descriptor is closed either way, but a close error is reported only when nothing failed
    // before it, so the first error is kept.
    if (::close(fd) != 0 && ok) {
        setLastErrorFromErrno();
        ok = false;
    }
    return ok;
}

} // namespace korvex::platform
