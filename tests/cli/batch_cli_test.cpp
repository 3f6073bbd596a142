// korvex-cli batch: lines split as a shell splits words (and nothing more of a shell), every line
// checked before any runs, run in order under the batch's locks, stopping at the first that
// fails unless --keep-going, each line's status said.

#include "cli/batch_file.h"
#include "platform/file.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::test;

namespace fs = std::filesystem;

TEST(CliBatch, LinesAreSplitAsAShellSplitsWordsWithoutExpanding) {
    using Words = std::vector<std::string>;
    const struct {
        const char* line;
        std::optional<Words> words;
    } cases[] = {
        {"", Words{}},
        {"   # a comment", Words{}},
        {"list a.img", Words{"list", "a.img"}},
        {"  list\t a.img  # the entries", Words{"list", "a.img"}},
        {"replace a.img 'my car.dff' \"the wheel.txd\"", Words{"replace", "a.img", "my car.dff",
                                                              "the wheel.txd"}},
        {"rename a.img a\\ b.dff x#y.dff", Words{"rename", "a.img", "a b.dff", "x#y.dff"}},
        {"x \"a\\\"b\\\\c\\d\" 'it''s' '' \"\"", Words{"x", "a\"b\\c\\d", "its", "", ""}},
        {"x $HOME *.dff ~ a;b", Words{"x", "$HOME", "*.dff", "~", "a;b"}}, // nothing expands
        {"x 'open", std::nullopt},
        {"x \"open", std::nullopt},
        {"x ends\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_EQ(cli::lineWords(c.line, error), c.words);
        EXPECT_EQ(error.empty(), c.words.has_value()) << error;
    }
}

namespace {

struct BatchFixture {
    TempDir tmp;
    BatchFixture() {
        ArchiveBuilder()
            .add("car.dff", pattern(3000, 1), 10)
            .add("wheel.txd", pattern(100, 2), 20)
            .writeSingleFile(tmp.file("a.img"));
        writeFile(tmp.file("my car.dff"), "mine");
        writeFile(tmp.file("new.col"), "c");
        writeFile(tmp.file("other.txt"), "list a.img\n");
    }
    std::string listed() { return runCli(tmp, "list a.img").out; }
};

} // namespace

// Each line runs in order, its status said; the first that fails stops the rest unless
// --keep-going; a line that cannot run (an open quote, a usage error, a nested batch, standard
// input read twice) is found before anything runs.
TEST(CliBatch, RunsTheLinesInOrderAndStopsAtTheFirstThatFails) {
    const struct {
        const char* lines;
        const char* options;
        int status;
        const char* note; // on standard error
        bool carThere;    // car.dff is still an entry after
        const char* also; // a name the list holds after ("" none)
    } cases[] = {
        {"# install\n\nreplace -y a.img 'my car.dff'\r\nkorvex-cli rename a.img \"my car.dff\" "
         "mine.dff\nrebuild -y a.img\nreplace -y a.img new.col\ncheck a.img\n",
         "", 0, "строка 7: check a.img: код завершения 0", true, "mine.dff"},
        {"delete -y a.img nosuch.dff\ndelete -y a.img car.dff\n", "", 1,
         "строка 2: delete -y a.img car.dff: код завершения 0", false, ""},
        {"replace -y a.img missing.dff\ndelete -y a.img car.dff\n", "", 3,
         "пакет остановлен на строке 1; не выполнено строк после неё: 1", true, ""},
        {"replace -y a.img missing.dff\ndelete -y a.img car.dff\n", "--keep-going", 3,
         "строка 2: delete -y a.img car.dff: код завершения 0", false, ""},
        {"delete -y a.img car.dff\nlist a.img 'open\n", "", 2,
         "строка 2: кавычка не закрыта", true, ""},
        {"delete -y a.img car.dff\nlist\n", "", 2, "строка 2: ошибка в аргументах", true, ""},
        {"delete -y a.img car.dff\nbatch other.txt\n", "", 2, "строка 2: batch в пакете не выполняется",
         true, ""},
        {"delete -y a.img car.dff\ndelete -y a.img --names-from -\n", "", 0, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        BatchFixture f;
        writeFile(f.tmp.file("lines.txt"), c.lines);
        const CliRun r = runCli(f.tmp, std::string("batch lines.txt ") + c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.note)) << r.err;
        if (c.status == 2) {
            EXPECT_TRUE(contains(r.err, "ничего не выполнено")) << r.err;
        }
        const std::string listed = f.listed();
        EXPECT_EQ(contains(listed, "\tcar.dff\n"), c.carThere) << listed;
        if (*c.also) {
            EXPECT_TRUE(contains(listed, std::string("\t") + c.also + "\n")) << listed;
        }
    }
}

// The archives are locked before the first line runs: one another Korvex process holds is named,
// and nothing runs.
TEST(CliBatch, AnArchiveHeldElsewhereStopsItBeforeAnything) {
    BatchFixture f;
    writeFile(f.tmp.file("lines.txt"), "list a.img\ndelete -y a.img car.dff\n");
    {
        platform::HeldLock held;
        ASSERT_TRUE(held.take(f.tmp.file("a.img"), platform::BinaryFile::Lock::Shared));
        const CliRun r = runCli(f.tmp, "batch lines.txt");
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(contains(r.err, "ничего не выполнено: архив a.img не захвачен")) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(contains(f.listed(), "\tcar.dff\n"));
    const CliRun r = runCli(f.tmp, "batch lines.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(f.listed(), "\tcar.dff\n"));
}

#ifndef _WIN32
// From standard input, which then is the batch's own: no line may read a list from it too.
TEST(CliBatch, ReadsItsLinesFromStandardInput) {
    BatchFixture f;
    const std::string cli = std::string("\"") + KORVEX_CLI_PATH + "\"";
    int status = runProgram(f.tmp.path(),
                            {"/bin/sh", "-c", "printf 'delete -y a.img car.dff\\n' | " + cli +
                                                  " batch -"},
                            {}, f.tmp.file("o"), f.tmp.file("e"));
    EXPECT_EQ(status, 0) << readFile(f.tmp.file("e"));
    EXPECT_FALSE(contains(f.listed(), "\tcar.dff\n"));
    status = runProgram(
        f.tmp.path(),
        {"/bin/sh", "-c", "printf 'delete -y a.img --names-from -\\n' | " + cli + " batch -"}, {},
        f.tmp.file("o"), f.tmp.file("e"));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(contains(readFile(f.tmp.file("e")), "строка 1: стандартный ввод - список строк пакета"))
        << readFile(f.tmp.file("e"));
}
#endif
