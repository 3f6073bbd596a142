// korvex-cli as a script drives it: inputs from folders and lists, answers from options or from
// standard input, names given twice or with a folder part, and every name's fate reported.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// Paths as korvex-cli shows them, with "/" between folders on every system.
std::string slashed(std::string text) {
#ifdef _WIN32
    for (char& c : text)
        if (c == '\\') c = '/';
#endif
    return text;
}

#ifndef _WIN32
// korvex-cli run by the shell, for a pipe or a file on standard input: `command` is the shell's
// line after "korvex-cli ".
CliRun runShell(const TempDir& tmp, const std::string& before, const std::string& command) {
    const std::string line = before + std::string(" \"") + KORVEX_CLI_PATH + "\" " + command;
    const int status =
        runProgram(tmp.path(), {"/bin/sh", "-c", line}, {}, tmp.file("sh.out"), tmp.file("sh.err"));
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
        for (const char* file : {"mod/b.dff", "mod/a.col", "mod/sub/c.dff"})
            writeFile(f.tmp.file(file), file);
        const CliRun r = runCli(f.tmp, std::string("replace -y a.img ") + c.options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.names(), c.names);
    }
    Fixture f;
    EXPECT_EQ(runCli(f.tmp, "replace -y a.img --recursive").status, 2);    // needs --from
    EXPECT_EQ(runCli(f.tmp, "replace -y a.img --from nowhere").status, 2); // no such folder
    EXPECT_EQ(runCli(f.tmp, "replace -y a.img").status, 2);                // nothing to write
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
    EXPECT_TRUE(contains(r.err, "нет в архиве: nosuch.dff")) << r.err;

    r = runCli(f.tmp, "delete -y a.img --names-from missing.txt");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "не удалось прочитать missing.txt: Error 2: ")) << r.err;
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
        {"--overwrite", 0, "entry", "-> Да (--overwrite)"},
        {"--skip-existing", 0, "mine", "-> Нет (--skip-existing)"},
        {"--overwrite --skip-existing", 2, "mine", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Fixture f;
        writeFile(f.tmp.file("out/car.dff"), "mine");
        const CliRun r =
            runCli(f.tmp, std::string("extract a.img --to out car.dff Wheel.txd ") + c.option);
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
    EXPECT_TRUE(contains(r.err, "ничего не извлечено")) << r.err;
    EXPECT_TRUE(contains(r.err, "Wheel.txd\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "нет в архиве: nosuch.dff")) << r.err;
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
    EXPECT_TRUE(contains(r.err, "не записано (команда остановилась раньше): b.dff\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "не записано (команда остановилась раньше): c.dff\n")) << r.err;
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

namespace {

// An archive with a name two entries share (the lookup finds the later) for the dry runs.
struct DryRunFixture {
    TempDir tmp;
    DryRunFixture() {
        ArchiveBuilder()
            .add("car.dff", pattern(3000, 1), 10)
            .add("Wheel.txd", pattern(100, 2), 20)
            .add("WHEEL.TXD", pattern(100, 3), 21)
            .writeSingleFile(tmp.file("a.img"));
        writeFile(tmp.file("car.dff"), pattern(9000, 4)); // larger than its 2 blocks
        writeFile(tmp.file("wheel.txd"), pattern(50, 5)); // fits its block
        writeFile(tmp.file("new.col"), "c");
        writeFile(tmp.file("abcdefghijklmnopqrstuvwxyz.ifp"), "long");
    }
};

} // namespace

// --dry-run says, entry by entry, what the real run then does, with its status, writing nothing.
TEST(CliDryRun, SaysWhatTheRealRunDoesAndWritesNothing) {
    const struct {
        const char* command; // after "COMMAND a.img"
        int status;
        const char* lines;
    } cases[] = {
        {"replace a.img car.dff wheel.txd new.col abcdefghijklmnopqrstuvwxyz.ifp", 0,
         "0\trelocated\tcar.dff\tcar.dff\n"
         "2\treplaced\twheel.txd\twheel.txd\n"
         "1\tshadowed\tWheel.txd\twheel.txd\n"
         "3\tadded\tnew.col\tnew.col\n"
         "4\tadded\tabcdefghijklmnopqrstuvwx\tabcdefghijklmnopqrstuvwxyz.ifp\n"},
        {"replace --keep-names a.img wheel.txd", 0,
         "2\treplaced\tWHEEL.TXD\twheel.txd\n1\tshadowed\tWheel.txd\twheel.txd\n"},
        {"replace a.img new.col missing.dff car.dff", 3,
         "3\tadded\tnew.col\tnew.col\n-\trefused\tmissing.dff\tmissing.dff\n"},
        {"replace --keep-going a.img missing.dff new.col", 1,
         "-\trefused\tmissing.dff\tmissing.dff\n3\tadded\tnew.col\tnew.col\n"},
        {"delete a.img wheel.txd models/car.dff nosuch.dff", 1,
         "1\tdeleted\tWheel.txd\twheel.txd\n2\tdeleted\tWHEEL.TXD\twheel.txd\n0\tdeleted\tcar."
         "dff\tcar.dff\n"},
        {"rename a.img models/car.dff CAR.DFF", 0, "0\trenamed\tcar.dff\tCAR.DFF\n"},
        {"rename a.img car.dff wheel.txd", 3, "0\trefused\tcar.dff\twheel.txd\n"},
        {"rename a.img car.dff abcdefghijklmnopqrstuvwxy.dff", 3,
         "0\trefused\tcar.dff\tabcdefghijklmnopqrstuvwxy.dff\n"},
        {"rename a.img nosuch.dff x.dff", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        DryRunFixture f;
        const std::string before = readFile(f.tmp.file("a.img"));
        const CliRun dry = runCli(f.tmp, std::string(c.command) + " --dry-run");
        EXPECT_EQ(dry.status, c.status) << dry.err;
        EXPECT_EQ(dry.out, c.lines) << dry.err;
        EXPECT_TRUE(contains(dry.err, "ничего не записано")) << dry.err;
        EXPECT_EQ(readFile(f.tmp.file("a.img")), before);

        // The real run: the same status, and the archive as the lines said.
        const std::string list = runCli(f.tmp, "list a.img").out;
        const bool asks = std::string_view(c.command).rfind("rename", 0) != 0; // rename does not
        const CliRun real = runCli(f.tmp, std::string(c.command) + (asks ? " --yes" : ""));
        EXPECT_EQ(real.status, c.status) << real.err;
        const std::string after = runCli(f.tmp, "list a.img").out;
        if (contains(c.lines, "relocated\tcar.dff")) {
            EXPECT_TRUE(contains(list, "0\t10\t2\tcar.dff\n"));
            EXPECT_FALSE(contains(after, "0\t10\t")) << after;
        }
        if (contains(c.lines, "2\treplaced")) {
            EXPECT_TRUE(contains(after, "2\t21\t1\t")) << after;
        }
        if (contains(c.lines, "4\tadded\tabcdefghijklmnopqrstuvwx")) {
            EXPECT_TRUE(contains(after, "\tabcdefghijklmnopqrstuvwx\n")) << after;
        }
        if (contains(c.lines, "deleted")) {
            EXPECT_EQ(after.find("car.dff"), std::string::npos) << after;
        }
        if (contains(c.lines, "renamed")) {
            EXPECT_TRUE(contains(after, "\tCAR.DFF\n")) << after;
        }
    }
}

// extract --dry-run: each entry's file and what becomes of a file there; rebuild --dry-run:
// each entry's blocks now and after. The real run then does as said, with the status said.
TEST(CliDryRun, ExtractAndRebuildSayWhatTheyWouldDo) {
    const struct {
        const char* command;
        const char* folderThere; // made in out/ first
        int status;
        const char* lines;
        const char* note; // on standard error
    } cases[] = {
        {"extract a.img --to out car.dff models/wheel.txd nosuch.dff", "", 1,
         "0\tasked\tcar.dff\tout/car.dff\n2\textracted\tWHEEL.TXD\tout/WHEEL.TXD\n",
         "нет в архиве: nosuch.dff"},
        {"extract a.img --to out car.dff --overwrite", "", 0,
         "0\toverwritten\tcar.dff\tout/car.dff\n", ""},
        {"extract a.img --to out car.dff --skip-existing", "", 0,
         "0\tskipped\tcar.dff\tout/car.dff\n", ""},
        {"extract a.img --to out --all", "", 0,
         "0\tasked\tcar.dff\tout/car.dff\n2\textracted\tWHEEL.TXD\tout/WHEEL.TXD\n"
         "1\tshadowed\tWheel.txd\tout/WHEEL.TXD\n",
         ""},
        {"extract a.img --to out --all --duplicates=number --overwrite", "", 0,
         "0\toverwritten\tcar.dff\tout/car.dff\n1\textracted\tWheel.txd\tout/Wheel~2.txd\n"
         "2\textracted\tWHEEL.TXD\tout/WHEEL.TXD\n",
         ""},
        {"extract a.img --to out wheel.txd car.dff", "WHEEL.TXD", 3,
         "2\trefused\tWHEEL.TXD\tout/WHEEL.TXD\n", "Error 5: "},
        {"extract a.img --to out wheel.txd car.dff --keep-going", "WHEEL.TXD", 1,
         "2\trefused\tWHEEL.TXD\tout/WHEEL.TXD\n0\tasked\tcar.dff\tout/car.dff\n", "Error 5: "},
        {"rebuild a.img", "", 0,
         "0\tmoved\tcar.dff\t10\t0\t1\n1\tmoved\tWheel.txd\t20\t1\t3\n2\tmoved\tWHEEL.TXD\t21\t2\t4\n",
         "размер архива: 45056 байт, после пересборки: 10240 байт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        DryRunFixture f;
        fs::create_directory(f.tmp.file("out"));
        writeFile(f.tmp.file("out/car.dff"), "old");
        if (*c.folderThere) fs::create_directory(f.tmp.file(std::string("out/") + c.folderThere));
        const std::string before = readFile(f.tmp.file("a.img"));
        const CliRun dry = runCli(f.tmp, std::string(c.command) + " --dry-run");
        EXPECT_EQ(dry.status, c.status) << dry.err;
        EXPECT_EQ(slashed(dry.out), c.lines) << dry.err;
        EXPECT_TRUE(contains(dry.err, "ничего не записано")) << dry.err;
        EXPECT_TRUE(contains(dry.err, c.note)) << dry.err;
        EXPECT_EQ(readFile(f.tmp.file("a.img")), before);
        EXPECT_EQ(readFile(f.tmp.file("out/car.dff")), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(f.tmp.file("out")), fs::directory_iterator()),
                  *c.folderThere ? 2 : 1);

        // The real run, its question answered Yes: the same status, and what the lines said.
        const CliRun real = runCli(f.tmp, std::string(c.command) + " --yes");
        EXPECT_EQ(real.status, c.status) << real.err;
        const std::string lines = c.lines;
        EXPECT_EQ(readFile(f.tmp.file("out/car.dff")) != "old",
                  contains(lines, "asked\tcar") || contains(lines, "overwritten\tcar"));
        for (const char* file : {"WHEEL.TXD", "Wheel~2.txd"})
            if (contains(lines, std::string("extracted\t") + file)) {
                EXPECT_TRUE(fs::is_regular_file(f.tmp.file(std::string("out/") + file))) << file;
            }
        if (contains(lines, "moved")) {
            EXPECT_EQ(runCli(f.tmp, "list a.img").out,
                      "0\t1\t2\tcar.dff\n1\t3\t1\tWheel.txd\n2\t4\t1\tWHEEL.TXD\n");
            EXPECT_EQ(fs::file_size(f.tmp.file("a.img")), 10240u);
        }
    }
}

#ifndef _WIN32 // the validator runs where the package does
TEST(CliDryRun, JsonMatchesTheSchema) {
    DryRunFixture f;
    std::vector<std::string> argv{"/usr/bin/env", "python3", KORVEX_JSON_VALIDATOR,
                                  KORVEX_JSON_SCHEMA};
    int n = 0;
    for (const char* command :
         {"replace a.img car.dff wheel.txd new.col abcdefghijklmnopqrstuvwxyz.ifp",
          "replace a.img missing.dff", "replace a.img car.dff CAR.DFF",
          "delete a.img wheel.txd nosuch", "rename a.img car.dff wheel.txd",
          "extract a.img --to . car.dff nosuch wheel.txd", "extract a.img --to . --all --keep-going",
          "rebuild a.img"}) {
        SCOPED_TRACE(command);
        const CliRun r = runCli(f.tmp, std::string(command) + " --dry-run --json");
        EXPECT_TRUE(contains(r.out, "\"dryRun\": true")) << r.out;
        const std::string saved = f.tmp.file("dry" + std::to_string(n++) + ".json");
        writeFile(saved, r.out);
        argv.push_back(saved);
    }
    EXPECT_EQ(runCli(f.tmp, "delete a.img car.dff --json").status, 2); // --json needs --dry-run
    const int status = runProgram(f.tmp.path(), argv, {}, f.tmp.file("v.out"), f.tmp.file("v.err"));
    EXPECT_EQ(status, 0) << readFile(f.tmp.file("v.err"));
}
#endif

// diff: what OTHER adds, removes and changes, each entry the one a lookup finds; the status says
// whether they differ.
TEST(CliDiff, NamesWhatTheOtherArchiveAddsRemovesAndChanges) {
    TempDir tmp;
    ArchiveBuilder()
        .add("car.dff", pattern(3000, 1), 10)
        .add("same.txd", pattern(100, 2), 20)
        .add("gone.col", "g", 21)
        .add("resized.ifp", pattern(100, 3), 22)
        .writeSingleFile(tmp.file("a.img"));
    writeArchive(ArchiveBuilder()
                     .add("SAME.TXD", pattern(100, 2), 5)      // the same bytes, another spelling
                     .add("car.dff", pattern(100, 9), 6)       // shadowed: not compared
                     .add("CAR.DFF", pattern(3000, 7), 8)      // the same size, other bytes
                     .add("resized.ifp", pattern(3000, 3), 10) // another size
                     .add("new.dff", "n", 12),
                 tmp.file("b.img"), true); // the other layout
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* counts;
    } cases[] = {
        {"diff a.img b.img", 1,
         "changed\tcar.dff\nremoved\tgone.col\nchanged\tresized.ifp\nadded\tnew.dff\n",
         "добавлено: 1, удалено: 1, изменено: 2, без изменений: 1"},
        {"diff --names-only a.img b.img", 1, "removed\tgone.col\nadded\tnew.dff\n",
         "добавлено: 1, удалено: 1, изменено: -, без изменений: 3"},
        {"diff b.img a.img", 1,
         "changed\tCAR.DFF\nchanged\tresized.ifp\nremoved\tnew.dff\nadded\tgone.col\n",
         "добавлено: 1, удалено: 1, изменено: 2, без изменений: 1"},
        {"diff a.img a.img", 0, "", "добавлено: 0, удалено: 0, изменено: 0, без изменений: 4"},
        {"diff a.img missing.img", 3, "", ""},
        {"diff a.img", 2, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = runCli(tmp, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(contains(r.err, c.counts)) << r.err;
    }
#ifndef _WIN32
    std::vector<std::string> argv{"/usr/bin/env", "python3", KORVEX_JSON_VALIDATOR,
                                  KORVEX_JSON_SCHEMA};
    for (const char* args : {"diff --json a.img b.img", "diff --json --names-only b.img a.img"}) {
        const CliRun r = runCli(tmp, args);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string saved = tmp.file(std::to_string(argv.size()) + ".json");
        writeFile(saved, r.out);
        argv.push_back(saved);
    }
    const int status = runProgram(tmp.path(), argv, {}, tmp.file("v.out"), tmp.file("v.err"));
    EXPECT_EQ(status, 0) << readFile(tmp.file("v.err"));
#endif
}

// apply: each folder of the mod named like an archive goes into that archive, found by its place
// (letter case aside) or, directly in the mod, by its name; every archive is found first.
TEST(CliApply, PutsEachArchiveFolderIntoItsArchive) {
    TempDir tmp;
    for (const char* folder :
         {"game/models", "game/anim", "mod/Models/gta3.img/sub", "mod/ped.img"})
        fs::create_directories(tmp.file(folder));
    writeArchive(ArchiveBuilder().add("seed.dff", "s", 1), tmp.file("game/models/gta3.img"), true);
    writeArchive(ArchiveBuilder().add("seed.ifp", "s", 1), tmp.file("game/anim/ped.img"), false);
    writeFile(tmp.file("mod/Models/gta3.img/infernus.dff"), "i");
    writeFile(tmp.file("mod/Models/gta3.img/sub/infernus.txd"), "t");
    writeFile(tmp.file("mod/ped.img/walk.ifp"), "w");
    writeFile(tmp.file("mod/readme.txt"), "r");
    const std::string gta3 = readFile(tmp.file("game/models/gta3.img"));

    CliRun r = runCli(tmp, "apply game mod --dry-run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slashed(r.out), "1\tadded\tinfernus.dff\tmod/Models/gta3.img/infernus.dff\n"
                              "2\tadded\tinfernus.txd\tmod/Models/gta3.img/sub/infernus.txd\n"
                              "1\tadded\twalk.ifp\tmod/ped.img/walk.ifp\n");
    EXPECT_TRUE(contains(slashed(r.err), "пропущено: mod/readme.txt")) << r.err;
    EXPECT_EQ(readFile(tmp.file("game/models/gta3.img")), gta3);

    r = runCli(tmp, "apply game mod");
    EXPECT_EQ(r.status, 2) << r.err; // the question, with nothing to answer it
    r = runCli(tmp, "apply -y game mod");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string listed = runCli(tmp, "list game/models/gta3.img").out;
    EXPECT_TRUE(contains(listed, "\tinfernus.dff\n") && contains(listed, "\tinfernus.txd\n"))
        << listed;
    EXPECT_TRUE(contains(runCli(tmp, "list game/anim/ped.img").out, "\twalk.ifp\n"));

    // A folder without its archive, or one that several fit: named, and nothing written at all.
    fs::create_directories(tmp.file("mod/cuts.img"));
    writeFile(tmp.file("mod/cuts.img/x.dat"), "x");
    const std::string ped = readFile(tmp.file("game/anim/ped.img"));
    r = runCli(tmp, "apply -y game mod");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(slashed(r.err), "для mod/cuts.img нет архива game/cuts.img")) << r.err;
    fs::create_directories(tmp.file("game/other"));
    fs::copy_file(tmp.file("game/anim/ped.img"), tmp.file("game/other/PED.IMG"));
    fs::remove_all(tmp.file("mod/cuts.img"));
    r = runCli(tmp, "apply -y game mod");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(slashed(r.err), "для mod/ped.img подходит несколько архивов")) << r.err;
    EXPECT_EQ(readFile(tmp.file("game/anim/ped.img")), ped);
}

// apply takes replace's write options, and with --dry-run --json says it in one document.
TEST(CliApply, TakesTheWriteOptionsAndOneJsonDocument) {
    const struct {
        const char* options;
        const char* entry; // the new entry in the list of the game's archive: where it went
    } cases[] = {
        {"", "1\t0\t1\tinfernus.dff\n"},          // into the gap before seed.dff
        {"--no-gaps", "1\t6\t1\tinfernus.dff\n"}, // at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir tmp;
        fs::create_directories(tmp.file("game/models"));
        fs::create_directories(tmp.file("mod/models/gta3.img"));
        writeArchive(ArchiveBuilder().add("seed.dff", "s", 5), tmp.file("game/models/gta3.img"),
                     true);
        writeFile(tmp.file("mod/models/gta3.img/infernus.dff"), "i");
        const CliRun r = runCli(tmp, std::string("apply -y game mod ") + c.options);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string listed = runCli(tmp, "list game/models/gta3.img").out;
        EXPECT_TRUE(contains(listed, c.entry)) << listed;
    }

    TempDir tmp;
    fs::create_directories(tmp.file("game/models"));
    fs::create_directories(tmp.file("mod/models/gta3.img"));
    fs::create_directories(tmp.file("mod/ped.img"));
    writeArchive(ArchiveBuilder().add("seed.dff", "s", 5), tmp.file("game/models/gta3.img"), true);
    writeArchive(ArchiveBuilder().add("walk.ifp", "s", 1), tmp.file("game/ped.img"), false);
    writeFile(tmp.file("mod/models/gta3.img/infernus.dff"), "i");
    writeFile(tmp.file("mod/ped.img/walk.ifp"), "w");
    const CliRun r = runCli(tmp, "apply game mod --dry-run --json --keep-names");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["command"], "apply");
    ASSERT_EQ(doc["archives"].size(), 2u) << r.out;
    EXPECT_EQ(doc["archives"][0]["replace"]["steps"][0]["action"], "added");
    EXPECT_EQ(doc["archives"][1]["replace"]["steps"][0]["action"], "replaced");
    EXPECT_EQ(runCli(tmp, "apply game mod --json").status, 2); // --json needs --dry-run
#ifndef _WIN32
    writeFile(tmp.file("apply.json"), r.out);
    const int status = runProgram(tmp.path(),
                                  {"/usr/bin/env", "python3", KORVEX_JSON_VALIDATOR,
                                   KORVEX_JSON_SCHEMA, tmp.file("apply.json")},
                                  {}, tmp.file("v.out"), tmp.file("v.err"));
    EXPECT_EQ(status, 0) << readFile(tmp.file("v.err"));
#endif
}

// rebuild --order: by name, or as another archive holds them (the entries it lacks after them,
// as they were); only the order changes, each entry's bytes stay, and check finds nothing after.
TEST(CliRebuild, OrdersTheEntriesByNameOrLikeAnotherArchive) {
    const struct {
        const char* order;
        int status;
        const char* listed; // after; "" unchanged
    } cases[] = {
        {"--order=name", 0,
         "0\t1\t1\tAlpha.txd\n1\t2\t1\tbeta.ifp\n2\t3\t3\tmid.col\n3\t6\t2\tzeta.dff\n"},
        {"--order=like:stock.img", 0,
         "0\t1\t3\tmid.col\n1\t4\t2\tzeta.dff\n2\t6\t1\tAlpha.txd\n3\t7\t1\tbeta.ifp\n"},
        {"--order=like:missing.img", 3, ""},
        {"--order=size", 2, ""},
        {"--order=like:", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        TempDir tmp;
        ArchiveBuilder()
            .add("zeta.dff", pattern(3000, 1), 10)
            .add("Alpha.txd", pattern(100, 2), 4)
            .add("mid.col", pattern(5000, 3), 20)
            .add("beta.ifp", pattern(10, 4), 30)
            .writeSingleFile(tmp.file("a.img"));
        // The stock order, in the other layout: a name the archive lacks, another's spelling.
        writeArchive(ArchiveBuilder()
                         .add("mid.col", "m", 1)
                         .add("gone.dff", "g", 2)
                         .add("ZETA.DFF", "z", 3),
                     tmp.file("stock.img"), true);
        fs::copy_file(tmp.file("a.img"), tmp.file("before.img"));
        const std::string was = runCli(tmp, "list a.img").out;

        const CliRun dry = runCli(tmp, std::string("rebuild a.img --dry-run ") + c.order);
        EXPECT_EQ(dry.status, c.status) << dry.err;
        const CliRun r = runCli(tmp, std::string("rebuild -y a.img ") + c.order);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string listed = runCli(tmp, "list a.img").out;
        EXPECT_EQ(listed, *c.listed ? c.listed : was);
        if (!*c.listed) continue;
        // The dry run said the same: each line the entry's old slot and new slot and block.
        std::string said;
        for (std::size_t start = 0; start < dry.out.size();) {
            const std::size_t end = dry.out.find('\n', start);
            std::vector<std::string> f;
            for (std::size_t a = start; a <= end;) {
                const std::size_t b = std::min(dry.out.find('\t', a), end);
                f.push_back(dry.out.substr(a, b - a));
                a = b + 1;
            }
            said += f[4] + "\t" + f[5] + "\t" + f[2] + "\n";
            start = end + 1;
        }
        std::string wanted;
        for (std::size_t start = 0; start < listed.size();) {
            const std::size_t end = listed.find('\n', start);
            const std::string line = listed.substr(start, end - start);
            const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1),
                              t3 = line.find('\t', t2 + 1);
            wanted += line.substr(0, t2) + "\t" + line.substr(t3 + 1) + "\n";
            start = end + 1;
        }
        EXPECT_EQ(said, wanted) << dry.out;
        EXPECT_EQ(runCli(tmp, "check a.img").status, 0);
        // The same entries with the same bytes: diff finds nothing changed.
        const CliRun d = runCli(tmp, "diff before.img a.img");
        EXPECT_EQ(d.status, 0) << d.out << d.err;
    }
}

// extract --all --duplicates=number: every entry becomes a file, those a lookup does not find
// numbered (past any name an entry bears), and the report says which is which.
TEST(CliExtractAll, DuplicatesNumberedWriteEveryEntry) {
    TempDir tmp;
    fs::create_directory(tmp.file("out"));
    ArchiveBuilder()
        .add("car.dff", "A", 10)
        .add("CAR.DFF", "B", 11)
        .add("car.dff", "C", 12) // the one a lookup finds
        .add("car~2.dff", "D", 13)
        .add("wheel", "W", 14)
        .add("WHEEL", "V", 15)
        .writeSingleFile(tmp.file("a.img"));
    CliRun r = runCli(tmp, "extract a.img --to out --all --duplicates=number");
    EXPECT_EQ(r.status, 0) << r.err;
    const struct {
        const char* file;
        char first;
    } files[] = {{"car.dff", 'C'},   {"car~3.dff", 'A'}, {"CAR~4.DFF", 'B'},
                 {"car~2.dff", 'D'}, {"WHEEL", 'V'},     {"wheel~2", 'W'}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        ASSERT_TRUE(fs::exists(tmp.file(std::string("out/") + f.file)));
        EXPECT_EQ(readFile(tmp.file(std::string("out/") + f.file))[0], f.first);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("out")), fs::directory_iterator()), 6);
    EXPECT_TRUE(contains(r.err, "Извлечено: 6")) << r.err;
    EXPECT_TRUE(
        contains(r.err, "слот 0: car.dff как car~3.dff (под именем car.dff - запись слота 2)"))
        << r.err;

    EXPECT_EQ(runCli(tmp, "extract a.img --to out --all --duplicates=keep -y").status, 2);
    EXPECT_EQ(runCli(tmp, "extract a.img --to out car.dff --duplicates=number -y").status, 2);
}
