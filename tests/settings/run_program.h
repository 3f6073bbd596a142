#pragma once
// Runs a helper program to its end and hands back what it printed, for checking what the
// registration left behind.

#include <string>
#include <vector>

namespace korvex::test {

struct ProgramResult {
    int exitCode = -1;  // -1: it could not be started or did not end normally
    std::string output; // standard output
};

ProgramResult runProgram(const std::vector<std::string>& argv);

} // namespace korvex::test
