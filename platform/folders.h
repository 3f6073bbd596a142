#pragma once
// Folders for files the program keeps for itself: whether a folder takes new files, creating a
// folder with its parents, removing a file, and the environment variables that name the user's
// folders.

#include <string>

namespace korvex::platform {

// New files can be created in the folder (it exists and the process may write into it).
bool folderWritable(const std::string& folder);
// Creates the folder and any missing parents; true when it exists afterwards. False with the
// last error set.
bool createFolders(const std::string& folder);
// Removes a file (not a folder). False with the last error set.
bool removeFile(const std::string& path);
// The value of an environment variable; empty when it is not set.
std::string environmentVariable(const char* name);

} // namespace korvex::platform
