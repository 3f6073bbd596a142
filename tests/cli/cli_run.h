#pragma once
// Runs korvex-cli as a user runs it, on real files in a test's folder.

#include "tests/support/archive_builder.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace korvex::test {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs korvex-cli in the folder with the arguments (already quoted for the shell), standard input
// from /dev/null and both output streams captured, so no terminal is at hand. `environment`:
// variable assignments for the shell to put before the program ("LANG=en_US.UTF-8").
inline CliRun runCli(const TempDir& tmp, const std::string& args, const std::string& environment = "") {
    const std::string cmd = "cd '" + tmp.path() + "' && " + environment + " '" + KORVEX_CLI_PATH + "' " + args +
                            " </dev/null >'" + tmp.file("stdout") + "' 2>'" + tmp.file("stderr") + "'";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(tmp.file("stdout")),
            readFile(tmp.file("stderr"))};
}

} // namespace korvex::test
