// korvex-cli as a script drives it: inputs from folders and lists, answers from options or from
// standard input, names given twice or with a folder part, and every name's fate reported.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvex;
using namespace korvex::test;

namespace {

namespace fs = std::filesystem;

struct Fixture {
    TempDir tmp;
    Fixture() {
        fs::create_directory(tmp.file("out"));
        ArchiveBuilder()
            .add("car.dff", pattern(3000, 1), 10)
            .add("Wheel.txd", pattern(100, 2), 20)
            .writeSingleFile(tmp.file("a.img"));
    }
    std::string names() {
        std::string out;
        const std::string listed = runCli(tmp, "list a.img").out;
        std::size_t start = 0;
        while (start < listed.size()) {
            const std::size_t end = listed.find('\n', start);
            const std::string line = listed.substr(start, end - start);
            out += line.substr(line.rfind('\t') + 1) + " ";
            start = end + 1;
        }
        return out;
    }
};

#ifndef _WIN32
// korvex-cli run by the shell, for a pipe or a file on standard input: `command` is the shell's
// line after "korvex-cli ".
CliRun runShell(const TempDir& tmp, const std::string& before, const std::string& command) {
    const std::string line = before + std::string(" \"") + KORVEX_CLI_PATH + "\" " + command;
    const int status = runProgram(tmp.path(), {"/bin/sh", "-c", line}, {}, tmp.file("sh.out"),
                                  tmp.file("sh.err"));
    return {status, readFile(tmp.file("sh.out")), readFile(tmp.file("sh.err"))};
}
#endif

} // namespace

TEST(CliScripts, ReplaceTakesTheFilesOfAFolder) {
    const struct {
        const char* options;
        const char* names; // the archive's entries afterwards
    } cases[] = {
        {"--from mod", "car.dff Wheel.txd a.col b.dff "},
        {"--from mod --recursive", "car.dff Wheel.txd a.col b.dff c.dff "},
        {"--from mod --recursive --include '*.DFF'", "car.dff Wheel.txd b.dff c.dff "},
        {"--from mod --include '*.col' --include 'b*'", "car.dff Wheel.txd a.col b.dff "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Fixture f;
        fs::create_directories(f.tmp.file("mod/sub"));
        for (const char* file : {"mod/b.dff", "mod/a.col", "mod/sub/c.dff"}) writeFile(f.tmp.file(file), file);
        const CliRun r = runCli(f.tmp, std::string("replace -y a.img ") + c.options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.names(), c.names);
    }
    Fixture f;
    EXPECT_EQ(runCli(f.tmp, "replace -y a.img --recursive").status, 2);     // needs --from
    EXPECT_EQ(runCli(f.tmp, "replace -y a.img --from nowhere").status, 2);  // no such folder
    EXPECT_EQ(runCli(f.tmp, "replace -y a.img").status, 2);                 // nothing to write
}

TEST(CliScripts, NamesAndFilesComeFromLists) {
    Fixture f;
    writeFile(f.tmp.file("new.col"), "c");
    writeFile(f.tmp.file("files.txt"), "new.col\r\n\n");
    CliRun r = runCli(f.tmp, "replace -y a.img --files-from files.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.names(), "car.dff Wheel.txd new.col ");

    writeFile(f.tmp.file("names.bin"), std::string("models/CAR.DFF\0nosuch.dff\0", 27));
    r = runCli(f.tmp, "extract a.img --to out -0 --names-from names.bin");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(fs::exists(f.tmp.file("out/car.dff")));
    EXPECT_TRUE(contains(r.err, "not in the archive: nosuch.dff")) << r.err;

    r = runCli(f.tmp, "delete -y a.img --names-from missing.txt");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "cannot read missing.txt: Error 2: ")) << r.err;
    EXPECT_EQ(f.names(), "car.dff Wheel.txd new.col ");
}

// The same entry named twice, or by a path, is one entry, in every command that looks names up.
TEST(CliScripts, ANameIsItsLastComponentAndCountsOnce) {
    Fixture f;
    CliRun r = runCli(f.tmp, "extract a.img --to out car.dff CAR.DFF some/dir/car.dff");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Извлечено: 1\n")) << r.err;
    r = runCli(f.tmp, "rename a.img models/wheel.txd w2.txd");
    EXPECT_EQ(r.status, 0) << r.err;
    r = runCli(f.tmp, "delete -y a.img models/car.dff car.dff");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Удалено: 1")) << r.err;
    EXPECT_EQ(f.names(), "w2.txd ");
}

// A file in the folder is replaced or kept by an option, without a question and apart from --yes.
TEST(CliScripts, ExtractOverwritesOrSkipsExistingFiles) {
    const struct {
        const char* option;
        int status;
        const char* carAfter; // what out/car.dff holds afterwards: "mine" or the entry
        const char* says;
    } cases[] = {
        {"--overwrite", 0, "entry", "-> Yes (--overwrite)"},
        {"--skip-existing", 0, "mine", "-> No (--skip-existing)"},
        {"--overwrite --skip-existing", 2, "mine", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Fixture f;
        writeFile(f.tmp.file("out/car.dff"), "mine");
        const CliRun r = runCli(f.tmp, std::string("extract a.img --to out car.dff Wheel.txd ") + c.option);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_EQ(readFile(f.tmp.file("out/car.dff")) == "mine", std::string(c.carAfter) == "mine");
        EXPECT_EQ(fs::exists(f.tmp.file("out/Wheel.txd")), c.status == 0);
    }
}

// With nothing to answer a question (no terminal, nothing on standard input), extract finds that
// out before it writes anything, and says of every name what became of it.
TEST(CliScripts, ExtractWritesNothingWhenItCouldNotAsk) {
    Fixture f;
    writeFile(f.tmp.file("out/Wheel.txd"), "mine");
    const CliRun r = runCli(f.tmp, "extract a.img --to out car.dff Wheel.txd nosuch.dff");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "nothing was extracted")) << r.err;
    EXPECT_TRUE(contains(r.err, "Wheel.txd\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "not in the archive: nosuch.dff")) << r.err;
    EXPECT_FALSE(fs::exists(f.tmp.file("out/car.dff")));
    EXPECT_EQ(readFile(f.tmp.file("out/Wheel.txd")), "mine");
}

// A replace that stops at a file that fails names the files it never came to, and fails (3).
TEST(CliScripts, AStoppedReplaceNamesTheFilesLeft) {
    Fixture f;
    writeFile(f.tmp.file("b.dff"), "b");
    writeFile(f.tmp.file("c.dff"), "c");
    const CliRun r = runCli(f.tmp, "replace -y a.img missing.dff b.dff c.dff");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "not written (the command stopped first): b.dff\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "not written (the command stopped first): c.dff\n")) << r.err;
    EXPECT_EQ(f.names(), "car.dff Wheel.txd ");
}

#ifndef _WIN32
// A pipe or a file on standard input answers the questions, a line each.
TEST(CliScripts, AnswersComeFromStandardInput) {
    const struct {
        const char* input;
        int status;
        const char* names;
    } cases[] = {
        {"printf 'y\\n' |", 0, "Wheel.txd "},
        {"yes y |", 0, "Wheel.txd "},
        {"printf 'No\\n' |", 4, "car.dff Wheel.txd "},
        {"printf '' |", 2, "car.dff Wheel.txd "},      // input ended: unanswered
        {"printf 'ok\\n' |", 2, "car.dff Wheel.txd "}, // no answer: not guessed at
        {"</dev/null", 2, "car.dff Wheel.txd "},       // nothing to read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Fixture f;
        const CliRun r = runShell(f.tmp, c.input, "delete a.img car.dff");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(f.names(), c.names);
    }
    // A list read from standard input leaves it no answers to give.
    Fixture f;
    CliRun r = runShell(f.tmp, "printf 'car.dff\\n' |", "delete a.img --names-from -");
    EXPECT_EQ(r.status, 2) << r.err;
    r = runShell(f.tmp, "printf 'car.dff\\0' |", "delete -y a.img -0 --names-from -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.names(), "Wheel.txd ");
}
#endif
