#pragma once
// Runs korvex-cli as a user runs it, on real files in a test's folder.

#include "tests/support/archive_builder.h"

#include <string>
#include <vector>

namespace korvex::test {

struct CliRun {
    int status; // the exit status; -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// Runs korvex-cli in the folder with the arguments as they stand, no shell between, standard input
// from the null device and both output streams captured, so no terminal is at hand.
CliRun runCli(const TempDir& tmp, const std::vector<std::string>& args);
// The same with the arguments split at blanks; '...' keeps blanks in one argument, as in a shell.
CliRun runCli(const TempDir& tmp, const std::string& args);

// Starts the program with argv in the folder, streams as above into the files; its exit status.
int runProgram(const std::string& folder, const std::vector<std::string>& argv, const std::string& out,
               const std::string& err);

// The system's ANSI code page on Windows (entry names and file names meet through it); 0 on POSIX,
// where they are the same bytes.
unsigned systemCodePage();

} // namespace korvex::test
