#include "platform/native_file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <limits>

namespace korvex::platform::native {

const std::uint64_t kMaxPosition = static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max());

namespace {

HANDLE win(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED at(std::uint64_t position) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(position >> 32);
    return o;
}

// Advisory locks live on one byte far past the end of any archive. Windows locks are mandatory
// for the bytes they cover, so locking the data itself would deny reading to programs that take
// no locks (the game, other tools); nobody reads or writes at this position.
constexpr std::uint64_t kLockByte = std::uint64_t{1} << 62;

} // namespace

std::intptr_t open(const std::string& path, BinaryFile::Mode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
    case BinaryFile::Mode::Read: break;
    case BinaryFile::Mode::ReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    case BinaryFile::Mode::CreateWrite:
    case BinaryFile::Mode::CreateAfresh:
    case BinaryFile::Mode::CreatePrivate: // who may open a new file is the folder's business here
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case BinaryFile::Mode::CreateNew: // fails on anything there, a link included
        access = GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
    }
    // Other programs may go on reading and writing the file, as they may on POSIX, and a file may
    // be put in its place while it is open (Rebuild holds the archive through its swap).
    const HANDLE h = CreateFileW(windows::systemPath(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder is refused as access denied, without FILE_FLAG_BACKUP_SEMANTICS.
        windows::setLastErrorFromSystemAt(path);
        return kNoHandle;
    }
    // Only files on disk: a pipe or a device would block or never end.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        setLastError(kErrorOpenFailed);
        return kNoHandle;
    }
    return reinterpret_cast<std::intptr_t>(h);
}

bool close(std::intptr_t handle) {
    if (!CloseHandle(win(handle))) {
        windows::setLastErrorFromSystem();
        return false;
    }
    return true;
}

// A plain close: what the POSIX version takes off the caller's wait has not been measured here.
void closeInBackground(std::intptr_t handle) { close(handle); }

std::int64_t readSome(std::intptr_t handle, void* buffer, std::size_t n, std::uint64_t position,
                      std::uint32_t& error) {
    OVERLAPPED o = at(position);
    DWORD got = 0;
    if (ReadFile(win(handle), buffer, static_cast<DWORD>(n), &got, &o)) return got;
    const DWORD e = GetLastError();
    if (e == ERROR_HANDLE_EOF) return 0; // a read at the end of the file: the end, no error
    error = static_cast<std::uint32_t>(e);
    return -1;
}

std::int64_t writeSome(std::intptr_t handle, const void* buffer, std::size_t n,
                       std::uint64_t position, std::uint32_t& error) {
    OVERLAPPED o = at(position);
    DWORD put = 0;
    if (WriteFile(win(handle), buffer, static_cast<DWORD>(n), &put, &o)) return put;
    error = static_cast<std::uint32_t>(GetLastError());
    return -1;
}

bool length(std::intptr_t handle, std::uint64_t& out) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(win(handle), &size)) {
        windows::setLastErrorFromSystem();
        return false;
    }
    out = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool sync(std::intptr_t handle) {
    if (!FlushFileBuffers(win(handle))) {
        windows::setLastErrorFromSystem();
        return false;
    }
    return true;
}

// Every user who may read the folder may read its new files: nothing to set.
bool makeReadableByEveryone(std::intptr_t) { return true; }

bool attributes(std::intptr_t handle, FileAttributes& out) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(win(handle), &info)) {
        windows::setLastErrorFromSystem();
        return false;
    }
    out = windows::attributesOfInformation(info);
    return true;
}

// Windows files have no owner and permission bits of this kind.
bool takeOwner(std::intptr_t, std::uint32_t, std::uint32_t) { return true; }
bool setPermissions(std::intptr_t, std::uint32_t) { return true; }

// Windows has no request that starts writing a range without waiting for it.
void startWriteback(std::intptr_t, std::uint64_t, std::uint64_t) {}

bool truncate(std::intptr_t handle, std::uint64_t length) {
    // Sets the end without moving the file pointer, which BinaryFile does not use anyway.
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(win(handle), FileEndOfFileInfo, &info, sizeof info)) {
        windows::setLastErrorFromSystem();
        return false;
    }
    return true;
}

LockResult tryLock(std::intptr_t handle, BinaryFile::Lock kind, bool& held, BinaryFile::Lock& heldKind) {
    if (held && heldKind == kind) return LockResult::Granted;
    // Windows cannot change a lock's kind in place: give the old one up, and take it back when
    // the new one is refused.
    const bool wasHeld = held;
    const BinaryFile::Lock previous = heldKind;
    if (held) {
        OVERLAPPED o = at(kLockByte);
        UnlockFileEx(win(handle), 0, 1, 0, &o);
        held = false;
    }
    const auto take = [&](BinaryFile::Lock k) {
        OVERLAPPED o = at(kLockByte);
        DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
        if (k == BinaryFile::Lock::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
        return LockFileEx(win(handle), flags, 0, 1, 0, &o) != 0;
    };
    if (take(kind)) {
        held = true;
        heldKind = kind;
        return LockResult::Granted;
    }
    const DWORD e = GetLastError();
    if (wasHeld && take(previous)) held = true;
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION || e == ERROR_IO_PENDING)
        return LockResult::Conflict;
    // A file system that keeps no locks cannot coordinate anyone; refusing every command there
    // would help no one.
    if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return LockResult::Granted;
    setLastError(static_cast<std::uint32_t>(e));
    return LockResult::Failed;
}

// Not on Windows: while a view of a file is mapped nobody can cut the file shorter, which other
// programs would meet as a failure. The caller reads instead.
void* mapPrivately(std::intptr_t, std::uint64_t) { return nullptr; }
void unmap(void*, std::uint64_t) {}

void releasePages(void*, std::uint64_t) {}

} // namespace korvex::platform::native
