/*
 * Reads and sets a file's last write time as a signed count of nanoseconds from 1970. Each call
 * opens its own handle, converts to or from FILETIME and closes the handle again. A failure
 * returns false with the last error set.
 */
#include "platform/file_time.h"

#include "platform/error.h"
#include "platform/seam.h"
#include "platform/windows/wide.h"

#include <windows.h>

namespace korvex::platform {

namespace {

// FILETIME counts 100 ns steps since 1601-01-01.
constexpr std::int64_t kStepsTo1970 = 116444736000000000LL;

FileTime fromFileTime(const FILETIME& t) {
    const std::int64_t steps =
        static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    // One step past 1970 gives 100, one step before it -100.
    return (steps - kStepsTo1970) * 100;
}

FILETIME toFileTime(FileTime time) {
    // The division drops what FILETIME cannot hold: 250 becomes 2 steps and reads back as 200.
    const auto steps = static_cast<std::uint64_t>(time / 100 + kStepsTo1970);
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(steps & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(steps >> 32);
    return t;
}

HANDLE openFor(const std::string& path, DWORD access) {
    return CreateFileW(windows::systemPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool lastWriteTime(const std::string& path, FileTime& out) {
    const HANDLE h = openFor(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) {
        windows::setLastErrorFromSystem();
        return false;
    }
    FILETIME written;
    const bool ok = GetFileTime(h, nullptr, nullptr, &written) != 0;
    if (!ok) windows::setLastErrorFromSystem();
    CloseHandle(h);
    // Written only on success, so a failed call leaves the caller's value alone.
    if (ok) out = fromFileTime(written);
    return ok;
}

bool setLastWriteTime(const std::string& path, FileTime time) {
    // Asked before the file is opened, so an injected failure leaves it untouched.
    if (const std::uint32_t injected = seam::failure(FileOp::Sync, kErrorIoDevice)) {
        setLastError(injected);
        return false;
    }
    const HANDLE h = openFor(path, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) {
        windows::setLastErrorFromSystem();
        return false;
    }
    const FILETIME written = toFileTime(time);
    // The flush needs the handle's GENERIC_WRITE, and is skipped when setting the time failed.
    const bool ok = SetFileTime(h, nullptr, nullptr, &written) != 0 && FlushFileBuffers(h) != 0;
    if (!ok) windows::setLastErrorFromSystem();
    CloseHandle(h);
    return ok;
}

} // namespace korvex::platform
