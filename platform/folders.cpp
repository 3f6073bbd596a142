/*
 * Stateless helpers over POSIX calls, independent of each other; those that change the disk turn
 * errno into the last error, while folderWritable only answers yes or no.
 */
#include "platform/folders.h"

#include "platform/error.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::platform {

bool folderWritable(const std::string& folder) {
    const std::string f = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Adding an entry to a folder takes search permission as well as write.
    return ::access(f.c_str(), W_OK | X_OK) == 0;
}

bool createFolders(const std::string& folder) {
    if (folder.empty()) return true;
    std::string partial;
    partial.reserve(folder.size());
    // Runs one step past the end so the last component is made too: "a/b" creates "a" at i = 1 and
    // "a/b" at i = 3.
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') {
            partial += folder[i];
            continue;
        }
        if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            setLastErrorFromErrno();
            return false;
        }
        if (i < folder.size()) partial += '/';
    }
    // mkdir also reports EEXIST for a plain file, so this check must confirm a folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    return true;
}

bool removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace korvex::platform
