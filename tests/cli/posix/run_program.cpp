/*
 * Starts programs for the command-line tests on POSIX and gives back their exit status, with
 * output captured in files. runProgram spawns a program in a given folder with a changed
 * environment. runCliAs runs the CLI as another user: it hands over to runCli when that user is
 * already the current one, and otherwise forks, because the child has to give up its rights before
 * it starts the program. Both wait for the child before they return, so the output files are
 * complete when read.
 */
#include "tests/cli/cli_run.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvex::test {

int runProgram(const std::string& folder, const std::vector<std::string>& argv,
               const std::vector<std::string>& environment, const std::string& out,
               const std::string& err) {
    // The process's environment with the assignments: each replaces a variable of its name.
    std::vector<std::string> variables;
    // Names are compared up to the equals sign, so LANG=en_US.UTF-8 drops an inherited LANG
    // instead of leaving two in the list.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        const std::string_view name = v.substr(0, v.find('='));
        bool replaced = false;
        for (const auto& a : environment) replaced = replaced || a.substr(0, a.find('=')) == name;
        if (!replaced) variables.emplace_back(v);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // The pointers lead into the strings of variables, which must not change from here until the
    // spawn.
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in the order they were added, so relative output paths are resolved in the new
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // A program that asks a question reads end of file at once instead of waiting for the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A program killed by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CliRun runCliAs(unsigned user, const TempDir& tmp, const std::vector<std::string>& args) {
    if (user == ::geteuid()) return runCli(tmp, args);
    std::vector<std::string> argv{KORVEX_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Built before the fork, so that the child need not allocate memory.
    std::vector<char*> cargs;
    for (const auto& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
    cargs.push_back(nullptr);
    const std::string out = tmp.file("stdout"), err = tmp.file("stderr");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The order matters: the output files are opened with the old rights, and groups go before
        // the user, since after setuid the process may no longer change them.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(tmp.path().c_str()) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(static_cast<gid_t>(user)) != 0 || ::setuid(static_cast<uid_t>(user)) != 0)
            ::_exit(125);
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

// 0 tells the tests that file names are plain bytes here, with no code page between them and entry
// names.
unsigned systemCodePage() { return 0; }

} // namespace korvex::test
