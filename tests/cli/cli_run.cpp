/*
 * Runs korvex-cli for a test: the text form of runCli splits its strings with words() and passes
 * them to the vector form, which puts the program's path first and collects status and output.
 */
#include "tests/cli/cli_run.h"

namespace korvex::test {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false;
    for (const char c : text) {
        if (c == '\'') {
            quoted = !quoted;
            // A quote alone begins a word, so '' gives an empty argument and a'b c'd gives "ab
            // cd".
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

} // namespace

CliRun runCli(const TempDir& tmp, const std::vector<std::string>& args,
              const std::vector<std::string>& environment) {
    std::vector<std::string> argv{KORVEX_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Both streams go to fixed names in the folder, so runs sharing a folder must follow one
    // another.
    const int status = runProgram(tmp.path(), argv, environment, tmp.file("stdout"), tmp.file("stderr"));
    return {status, readFile(tmp.file("stdout")), readFile(tmp.file("stderr"))};
}

CliRun runCli(const TempDir& tmp, const std::string& args, const std::string& environment) {
    return runCli(tmp, words(args), words(environment));
}

void writeArchive(const ArchiveBuilder& builder, const std::string& img, bool pair) { builder.write(img, pair); }

} // namespace korvex::test
