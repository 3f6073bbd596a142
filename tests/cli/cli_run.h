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
// `environment`: variables set for it ("LANG=en_US.UTF-8"; "LANGUAGE=" sets one empty).
CliRun runCli(const TempDir& tmp, const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {});
// The same with the arguments split at blanks ('...' keeps blanks in one argument, as in a
// shell), and the environment's assignments likewise.
CliRun runCli(const TempDir& tmp, const std::string& args, const std::string& environment = "");

// Starts the program with argv in the folder, streams as above into the files, the environment
// with the assignments; its exit status.
int runProgram(const std::string& folder, const std::vector<std::string>& argv,
               const std::vector<std::string>& environment, const std::string& out,
               const std::string& err);

#ifndef _WIN32
// runCli as another user (its user and group id, no other groups), which needs root; as the
// process itself when user is the process's own.
CliRun runCliAs(unsigned user, const TempDir& tmp, const std::vector<std::string>& args);
#endif

// The archive in one layout or the other: the file img alone, or a pair of it and the .dir beside
// it (img's ".img" replaced).
void writeArchive(const ArchiveBuilder& builder, const std::string& img, bool pair);

// Whether the text holds the part: what a program said, looked for in its output.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The system's ANSI code page on Windows (entry names and file names meet through it); 0 on POSIX,
// where they are the same bytes.
unsigned systemCodePage();

} // namespace korvex::test
