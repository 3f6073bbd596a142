#pragma once
// What the file-system services of platform/fs.cpp ask of the system, one implementation per
// system (posix/fs.cpp, windows/fs.cpp). Every function that fails sets the last error code.
// Internal to the platform layer.

#include "platform/fs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::platform::native {

// The attributes of what is at the path: of the file a link there leads to (followLinks), or of
// the link itself.
bool attributesAt(const std::string& path, bool followLinks, FileAttributes& out);

// Removes a file; puts `from` in the place of `to`, replacing what is there; flushes a folder's
// entries to the device. The seam has been asked already.
bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);
// Gives the file at `from` a second name `to` (a hard link); fails where `to` exists.
bool linkFile(const std::string& from, const std::string& to);
bool syncFolder(const std::string& folder);

// Creates one folder; true when it was made, and when something is there already (whether that
// is a folder, makeFolders asks at the end).
bool makeFolder(const std::string& path);

// The environment of the process as it is at the call, in the form the system starts a program
// with: "NAME=value" strings on POSIX, one block of zero-terminated UTF-16 strings on Windows.
#ifdef _WIN32
using Environment = std::wstring;
#else
using Environment = std::vector<std::string>;
#endif
Environment currentEnvironment();

// A started program: its process id on POSIX, its process handle on Windows.
using Process = std::intptr_t;
inline constexpr Process kNoProcess = 0;
// Starts argv (not empty) as startDetached describes, in the environment, or in the process's own
// one when that is null; kNoProcess when it could not be started.
Process startQuietly(const std::vector<std::string>& argv, const Environment* environment);
// Waits until the program has ended, and lets go of it.
void waitFor(Process process);
// Lets go of the program without waiting for it; it leaves nothing behind when it ends.
void letGo(Process process);

} // namespace korvex::platform::native
