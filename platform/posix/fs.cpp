#include "platform/fs.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/in_turn.h"
#include "platform/path.h"
#include "platform/posix/stat_attributes.h"
#include "platform/seam.h"

#include <algorithm>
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

namespace {

// The attributes of what stat or lstat found; false with the last error when it found nothing.
bool attributesOf(int statResult, const struct stat& st, bool ofLink, FileAttributes& out) {
    if (statResult != 0) {
        setLastErrorFromErrno();
        return false;
    }
    out = attributesOfStat(st, ofLink);
    return true;
}

} // namespace

bool fileAttributes(const std::string& path, FileAttributes& out) {
    struct stat st {};
    return attributesOf(::stat(path.c_str(), &st), st, false, out);
}

bool linkAttributes(const std::string& path, FileAttributes& out) {
    struct stat st {};
    return attributesOf(::lstat(path.c_str(), &st), st, true, out);
}

std::uint32_t currentUser() { return static_cast<std::uint32_t>(::geteuid()); }

bool actsForEveryUser() { return ::geteuid() == 0; }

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
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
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
    names.clear();
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    return true;
}

bool fileIdentity(const std::string& path, bool followLinks, FileIdentity& out) {
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folderWritable(const std::string& folder) {
    const std::string f = folder.empty() ? std::string(".") : folder;
    return folderExists(f) && ::access(f.c_str(), W_OK | X_OK) == 0;
}

bool removeFile(const std::string& path) {
    if (auto v = seam::check(FileOp::Rename)) {
        setLastError(v->error ? v->error : kErrorAccessDenied);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

std::optional<std::string> findFileIgnoringCase(const std::string& path) {
    if (fileExists(path)) return path;
    const std::string folder(folderPart(path));
    const std::string_view wanted = fileNamePart(path);
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (!equalsIgnoringAsciiCase(name, wanted)) continue;
        if (best && name >= std::string_view(*best)) continue;
        if (!fileExists(folder + std::string(name))) continue;
        best = std::string(name);
    }
    ::closedir(d);
    if (!best) return std::nullopt;
    return folder + *best;
}

bool syncFolder(const std::string& folder) {
    if (auto v = seam::check(FileOp::Sync)) {
        setLastError(v->error ? v->error : kErrorIoDevice);
        return false;
    }
    const std::string f = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) setLastErrorFromErrno();
    ::close(fd);
    return ok;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (auto v = seam::check(FileOp::Rename)) {
        setLastError(v->error ? v->error : kErrorAccessDenied);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

ReplaceResult replaceFile(const std::string& from, const std::string& to) {
    if (!renameFile(from, to)) return ReplaceResult::NotReplaced;
    if (!syncFolder(std::string(folderPart(to)))) return ReplaceResult::FolderNotFlushed;
    return ReplaceResult::Replaced;
}

std::uint64_t tickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string executablePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

namespace {

// Starts argv with its standard streams on /dev/null; 0 or the errno of the failure.
int spawnQuiet(const std::vector<std::string>& argv, char* const* envp, pid_t& pid) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = argv[0].find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp)
                       : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

} // namespace

bool startDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    pid_t pid = 0;
    const int rc = spawnQuiet(argv, environ, pid);
    if (rc != 0) {
        setLastError(errorFromErrno(rc));
        return false;
    }
    // Nobody waits for the result; a detached thread only collects the child so it leaves no zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool startDetachedInTurn(std::vector<std::vector<std::string>> commands) {
    std::vector<std::string> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) environment.emplace_back(*e);
    // In the order of the calls, one chain after another on one thread.
    auto chain = [commands = std::move(commands), environment = std::move(environment)] {
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        for (const auto& argv : commands) {
            if (argv.empty()) continue;
            pid_t pid = 0;
            if (spawnQuiet(argv, envp.data(), pid) != 0) continue;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    };
    const bool queued = runInTurn(std::move(chain));
    if (!queued) setLastError(kErrorNotEnoughMemory);
    return queued;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            setLastErrorFromErrno();
            return false;
        }
    }
    if (!folderExists(path)) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    return true;
}

} // namespace korvex::platform
