/*
 * Answers questions about files, folders, the clock and the environment through POSIX calls, and
 * carries out changes and program starts for the native layer. Most native calls pass their result
 * through succeeded, which turns errno into the last error. Checks such as fileExists return false
 * for whatever reason stat fails and set no last error. A program started by startQuietly is a
 * child of this process and has to go to either waitFor or letGo, which collect it.
 */
#include "platform/fs.h"

#include "platform/error.h"
#include "platform/native_fs.h"
#include "platform/path.h"
#include "platform/posix/stat_attributes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace korvex::platform {

std::uint32_t currentUser() { return static_cast<std::uint32_t>(::geteuid()); }

bool actsForEveryUser() { return ::geteuid() == 0; }

// Follows the link at the end of the path hop by hop and returns the first name that is not a
// link. A dangling or unreadable link, or a circle, gives back the path as it came in.
std::string followLinks(const std::string& path) {
    // As many links as the system itself follows in one path.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) return path; // leads nowhere
        if (!S_ISLNK(st.st_mode)) return current;
        std::string target(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // readlink does not report truncation, so a result that fills the buffer is refused as
        // possibly cut short.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/b" leading to "c" gives "/a/c".
        current = target.front() == '/' ? target : std::string(folderPart(current)) + target;
    }
    return path; // round in a circle
}

bool folderEntries(const std::string& folder, std::vector<std::string>& names) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) {
        setLastErrorFromErrno();
        return false;
    }
    // Cleared only once the folder is open, so a failed open leaves the caller's list untouched.
    names.clear();
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link does not count as existing; devices and pipes count
    // as files.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folderWritable(const std::string& folder) {
    const std::string f = folder.empty() ? std::string(".") : folder;
    // Creating an entry needs search permission on the folder as well as write permission.
    return folderExists(f) && ::access(f.c_str(), W_OK | X_OK) == 0;
}

std::uint64_t tickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds: 2 s and 345678901 ns give 2345. The starting point is arbitrary, so only
    // differences between two calls mean something.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string executablePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty gives an empty string, not nullopt.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

namespace native {

namespace {

// The result of a call that gives 0 on success: false, with errno made the last error, otherwise.
bool succeeded(int result) {
    if (result == 0) return true;
    setLastErrorFromErrno();
    return false;
}

// The null-terminated vector of C strings that the exec family takes.
std::vector<char*> cStrings(const std::vector<std::string>& strings) {
    // The pointers lead into the given strings, which must outlive the result and stay unchanged
    // while it is used.
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

bool attributesAt(const std::string& path, bool followLinks, FileAttributes& out) {
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (!succeeded(result)) return false;
    out = attributesOfStat(st, !followLinks);
    return true;
}

bool removeFile(const std::string& path) { return succeeded(::unlink(path.c_str())); }

bool renameFile(const std::string& from, const std::string& to) {
    return succeeded(::rename(from.c_str(), to.c_str()));
}

bool linkFile(const std::string& from, const std::string& to) {
    return succeeded(::link(from.c_str(), to.c_str()));
}

bool syncFolder(const std::string& folder) {
    const std::string f = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    // errno is made the last error before close can overwrite it.
    const bool ok = succeeded(::fsync(fd));
    ::close(fd);
    return ok;
}

bool makeFolder(const std::string& path) {
    // errno is read only once mkdir has failed. The process's creation mask narrows the 0777.
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    setLastErrorFromErrno();
    return false;
}

Environment currentEnvironment() {
    Environment environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) environment.emplace_back(*e);
    return environment;
}

Process startQuietly(const std::vector<std::string>& argv, const Environment* environment) {
    const std::vector<char*> args = cStrings(argv);
    // Declared outside the condition so that the pointers in envp stay valid until the spawn call.
    std::vector<char*> given;
    if (environment != nullptr) given = cStrings(*environment);
    char* const* const envp = environment != nullptr ? given.data() : environ;
    // Its standard streams on /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // A bare name such as "ls" is searched for in PATH; "./ls" contains a slash and is taken as a
    // path.
    const int rc = argv[0].find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp)
                       : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The spawn functions return the error code instead of setting errno.
        setLastError(errorFromErrno(rc));
        return kNoProcess;
    }
    return pid;
}

void waitFor(Process process) {
    // A signal can break off the wait with EINTR, and then it is made again; any other error ends
    // the loop.
    while (::waitpid(static_cast<pid_t>(process), nullptr, 0) < 0 && errno == EINTR) {
    }
}

void letGo(Process process) {
    // Nobody waits for the result; a detached thread only collects the child, so that it leaves
    // no zombie.
    std::thread([pid = static_cast<pid_t>(process)] { ::waitpid(pid, nullptr, 0); }).detach();
}

} // namespace native

} // namespace korvex::platform
