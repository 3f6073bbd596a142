#include "tests/cli/cli_run.h"

namespace korvex::test {

CliRun runCli(const TempDir& tmp, const std::vector<std::string>& args) {
    std::vector<std::string> argv{KORVEX_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = runProgram(tmp.path(), argv, tmp.file("stdout"), tmp.file("stderr"));
    return {status, readFile(tmp.file("stdout")), readFile(tmp.file("stderr"))};
}

CliRun runCli(const TempDir& tmp, const std::string& args) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (const char c : args) {
        if (c == '\'') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return runCli(tmp, words);
}

} // namespace korvex::test
