#include "platform/fs.h"

#include "platform/error.h"
#include "platform/path.h"
#include "platform/seam.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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

bool fileAttributes(const std::string& path, FileAttributes& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    out.isFolder = S_ISDIR(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.lastWriteSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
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

bool replaceFile(const std::string& from, const std::string& to) {
    if (auto v = seam::check(FileOp::Rename)) {
        setLastError(v->error ? v->error : kErrorAccessDenied);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return syncFolder(std::string(folderPart(to)));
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

bool startDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = argv[0].find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                       : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        setLastError(errorFromErrno(rc));
        return false;
    }
    // Nobody waits for the result; a detached thread only collects the child so it leaves no zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace korvex::platform
