#pragma once
// What BinaryFile asks of the system, one implementation per system (posix/, windows/). Every
// function that fails sets the last error code. Internal to the platform layer.

#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::platform::native {

inline constexpr std::intptr_t kNoHandle = -1;

// The largest position a file of this system can have.
extern const std::uint64_t kMaxPosition;

// A handle, or kNoHandle. A folder is refused with access denied.
std::intptr_t open(const std::string& path, BinaryFile::Mode mode);
bool close(std::intptr_t handle);
// Closes without waiting for what the close starts (see BinaryFile::closeInBackground).
void closeInBackground(std::intptr_t handle);

// One request: reads (writes) up to n bytes, at most kMaxRequest, at the position; an interrupted
// one is made again. Returns how many bytes moved, 0 at the end of the file; -1 when it failed,
// with `error` set to the system's code.
inline constexpr std::size_t kMaxRequest = 0x40000000u;
std::int64_t readSome(std::intptr_t handle, void* buffer, std::size_t n, std::uint64_t position,
                      std::uint32_t& error);
std::int64_t writeSome(std::intptr_t handle, const void* buffer, std::size_t n,
                       std::uint64_t position, std::uint32_t& error);

bool length(std::intptr_t handle, std::uint64_t& out);
bool sync(std::intptr_t handle);
// Starts writing the bytes in [position, position + n) to the device without waiting for them;
// nothing where the system has no such request. A hint: it never fails.
void startWriteback(std::intptr_t handle, std::uint64_t position, std::uint64_t n);
// Makes the file readable by everyone and writable by its owner, whatever the creation mask said;
// nothing where files have no such permissions.
bool makeReadableByEveryone(std::intptr_t handle);
// The open file's attributes (FileAttributes in platform/fs.h).
bool attributes(std::intptr_t handle, FileAttributes& out);
// Gives the file the owner and the group as far as the process may set them; a refusal for want
// of rights is no failure. Nothing where files have no owners.
bool takeOwner(std::intptr_t handle, std::uint32_t owner, std::uint32_t group);
// Sets the permission bits (07777); nothing where files have none.
bool setPermissions(std::intptr_t handle, std::uint32_t permissions);
// Cuts (or extends with zeros) the file to length bytes.
bool truncate(std::intptr_t handle, std::uint64_t length);
// The first `length` bytes mapped privately (BinaryFile::mapPrivately); null where there is no
// such mapping or it failed (the last error is left alone).
void* mapPrivately(std::intptr_t handle, std::uint64_t length);
void unmap(void* mapping, std::uint64_t length);
// BinaryFile::releasePages, from `at` (page-aligned).
void releasePages(void* at, std::uint64_t length);

enum class LockResult { Granted, Conflict, Failed };
// Takes the lock, or changes the kind this handle holds (`held`) to it. Never waits.
LockResult tryLock(std::intptr_t handle, BinaryFile::Lock kind, bool& held, BinaryFile::Lock& heldKind);

} // namespace korvex::platform::native
