// korvex-cli extract, replace and rebuild, run as a user runs them, on real files.

#include "engine/archive.h"
#include "platform/error.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvex;
using namespace korvex::test;

namespace {

// Sets up a.img for the tests. car.dff is 3000 bytes at block 10, so with 2048-byte blocks it
// takes two blocks, 10 and 11; Wheel.txd takes block 20 alone. The unused blocks before 10 and
// between 12 and 20 matter: the replace and rebuild tests expect exact block numbers that follow
// from these gaps. The out folder is made here because extract refuses a destination that does not
// exist.
struct Fixture {
    TempDir tmp;
    Fixture() {
        std::filesystem::create_directory(tmp.file("out"));
        test::ArchiveBuilder()
            .add("car.dff", test::pattern(3000, 1), 10)
            .add("Wheel.txd", test::pattern(100, 2), 20)
            .writeSingleFile(tmp.file("a.img"));
    }
    // Returns standard output only and drops the exit status, so a list that fails shows up as a
    // mismatch of text. Each line holds index, first block, size in blocks and name, separated by
    // tabs.
    std::string list() { return runCli(tmp, "list a.img").out; }
};

} // namespace

// The second argument is looked up by its last path part and without regard to case, so
// some/folder/WHEEL.TXD finds Wheel.txd. The file on disk takes the archive's spelling, not the
// one typed.
TEST(CliExtract, WritesTheNamedEntriesAndReportsOnStandardError) {
    Fixture f;
    const CliRun r = runCli(f.tmp, "extract a.img --to out car.dff some/folder/WHEEL.TXD");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Извлечено: 2\n");
    // A record measures its data in blocks, so the files come out as whole blocks: the 3000 bytes
    // put in are 4096 when extracted.
    EXPECT_EQ(test::readFile(f.tmp.file("out/car.dff")), padded(test::pattern(3000, 1)));
    EXPECT_EQ(test::readFile(f.tmp.file("out/Wheel.txd")), padded(test::pattern(100, 2)));
}

// Walks through the statuses: 0 all done, 1 done in part, 2 the command cannot start as given or
// needs an answer, 3 failed. The runs build on each other: the first leaves out/car.dff behind,
// which the later ones then collide with.
TEST(CliExtract, ExitStatuses) {
    Fixture f;
    CliRun r = runCli(f.tmp, "extract a.img --to out car.dff nothere.dff");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "нет в архиве: nothere.dff")) << r.err;
    // A name that is not in the archive does not hold back the others, which is why the status is
    // 1 and not 3.
    EXPECT_TRUE(std::filesystem::exists(f.tmp.file("out/car.dff")));

    // The file exists now: replacing it is a question, and there is no terminal to ask on. That is
    // known before anything is written, and the files it would ask about are named.
    test::writeFile(f.tmp.file("out/car.dff"), "mine");
    r = runCli(f.tmp, "extract a.img --to out car.dff");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "ничего не извлечено")) << r.err;
    EXPECT_TRUE(contains(r.err, "car.dff\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "--overwrite")) << r.err;
    EXPECT_EQ(test::readFile(f.tmp.file("out/car.dff")), "mine");
    r = runCli(f.tmp, "extract -y a.img --to out car.dff");
    EXPECT_EQ(r.status, 0) << r.err;
    // The length tells the two contents apart: "mine" has 4 bytes, the entry's two blocks have
    // 4096.
    EXPECT_EQ(test::fileLength(f.tmp.file("out/car.dff")), 4096u);

    // An archive that cannot be opened is a failure, 3. The next three are faults of the command
    // line, 2: a destination folder that does not exist, no --to, and neither names nor --all.
    EXPECT_EQ(runCli(f.tmp, "extract missing.img --to out car.dff").status, 3);
    EXPECT_EQ(runCli(f.tmp, "extract a.img --to nowhere car.dff").status, 2);
    EXPECT_EQ(runCli(f.tmp, "extract a.img car.dff").status, 2);
    EXPECT_EQ(runCli(f.tmp, "extract a.img --to out").status, 2);
}

// The first entry's name starts with a NUL byte, so read up to its terminator it is empty. An
// argument that is empty, or becomes empty once its folder is cut off, must not be matched with
// that entry.
TEST(CliExtract, AnEmptyNameIsNotInTheArchive) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    test::ArchiveBuilder()
        .add(std::string("\0hidden", 7), "x")
        .add("ok.dff", "fine")
        .writeSingleFile(tmp.file("a.img"));
    for (const char* name : {"''", "models/"}) {
        SCOPED_TRACE(name);
        // The -y is needed from the second round on, when ok.dff is already in out and would raise
        // the question about overwriting.
        const CliRun r = runCli(tmp, std::string("extract -y a.img --to out ok.dff ") + name);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "нет в архиве")) << r.err;
        // Error 123 is what a found entry with an unusable name gives, so its absence shows that
        // the lookup itself found nothing.
        EXPECT_FALSE(contains(r.err, "Error 123")) << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(tmp.file("out/ok.dff")));
}

TEST(CliExtract, AHostileNameIsRefusedAndShownEscaped) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    test::ArchiveBuilder()
        .add("evil\x1b[2J", "boom")
        .add("ok.dff", "fine")
        .writeSingleFile(tmp.file("a.img"));
    const std::string evil = "evil\x1b[2J";
    // The arguments go as a list here, so the name with its escape byte reaches the command as one
    // argument, with no command line to split.
    CliRun r = runCli(tmp, {"extract", "a.img", "--to", "out", evil, "ok.dff"});
    EXPECT_EQ(r.status, 3); // a failure without --keep-going ends the command: it failed
    // The escape byte is shown as a backslash and its octal value, 033, so the message still
    // identifies the entry.
    EXPECT_TRUE(contains(r.err, "out/evil\\033[2J")) << r.err;
    EXPECT_TRUE(contains(r.err, "Error 123: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "--keep-going")) << r.err;
    EXPECT_FALSE(contains(r.err, "\x1b")) << "a raw escape byte reached the terminal";
    // The refused entry comes first, and without --keep-going nothing after it is written.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("out/ok.dff")));

    r = runCli(tmp, {"extract", "--keep-going", "a.img", "--to", "out", evil, "ok.dff"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Извлечено: 1")) << r.err;
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(tmp.file("out")))
        written.push_back(e.path().filename().string());
    // Comparing the whole folder, not just looking for ok.dff, also rules out leftovers of the
    // refused entry under any other name.
    EXPECT_EQ(written, std::vector<std::string>{"ok.dff"});
}

// A pair whose entries bear its own file names, extracted into its own folder with --yes: the
// archive is never written over; those entries fail, and --keep-going goes on past them.
TEST(CliExtract, NeverWritesOverTheArchiveItReads) {
    TempDir tmp;
    test::ArchiveBuilder()
        .add("s.dir", test::pattern(100, 1))
        .add("s.img", test::pattern(5000, 2))
        .add("ok.dff", "fine")
        .writePair(tmp.file("s.img"), tmp.file("s.dir"));
    // Both halves of the pair are kept in memory before any run, to be compared byte for byte at
    // the end.
    const std::string img = test::readFile(tmp.file("s.img")), dir = test::readFile(tmp.file("s.dir"));
    // The archive's files as the command line names them.
    const std::string refusal = "Это файл архива, из которого идёт извлечение:\ns.dir\n";

    // The destination is given by tmp.path() and the archive as plain s.img, so comparing the two
    // texts would not show that they meet in the same file.
    CliRun r = runCli(tmp, "extract s.img --to " + tmp.path() + " --all --yes");
    EXPECT_EQ(r.status, 3) << r.err; // a failure without --keep-going: nobody cancelled
    EXPECT_TRUE(contains(r.err, refusal)) << r.err;
    // s.dir is the first entry, so the run ends there and never reaches ok.dff, the third.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("ok.dff")));

    r = runCli(tmp, "extract s.img --to " + tmp.path() + " --all --yes --keep-going");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, refusal)) << r.err;
    EXPECT_TRUE(contains(r.err, "Это файл архива, из которого идёт извлечение:\ns.img\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Извлечено: 1")) << r.err;
    EXPECT_EQ(test::readFile(tmp.file("ok.dff")), padded("fine"));
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of raw bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(test::readFile(tmp.file("s.img")) == img);
    EXPECT_TRUE(test::readFile(tmp.file("s.dir")) == dir);
    EXPECT_EQ(runCli(tmp, "list s.img").status, 0);
}

TEST(CliReplace, WritesFilesWithYesAndRefusesToGuessWithout) {
    Fixture f;
    // CAR.DFF differs from the entry car.dff only in case, so it replaces it. new.col matches no
    // entry and is added; its 5000 bytes need 3 blocks.
    test::writeFile(f.tmp.file("CAR.DFF"), "new car");
    test::writeFile(f.tmp.file("new.col"), std::string(5000, 'c'));
    const std::string before = test::readFile(f.tmp.file("a.img"));

    // Without --yes and with no terminal to answer on, the question is printed, --yes is
    // suggested, and the archive stays as it was.
    CliRun r = runCli(f.tmp, "replace a.img CAR.DFF new.col");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "Заменить?\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "--yes")) << r.err;
    EXPECT_EQ(test::readFile(f.tmp.file("a.img")), before);

    r = runCli(f.tmp, "replace --yes a.img CAR.DFF new.col");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Завершено\n\nЗаменено: 1\nДобавлено: 1\n")) << r.err;
    // car.dff stays in place at block 10, shrunk to 1 block, its name respelled; new.col goes
    // into the first gap after the directory.
    EXPECT_EQ(f.list(), "0\t10\t1\tCAR.DFF\n1\t20\t1\tWheel.txd\n2\t1\t3\tnew.col\n");
}

// Each option turns off one thing the previous test shows. --no-shrink leaves car.dff its 2 blocks
// though 7 bytes need 1, --keep-names keeps the old spelling, and --no-gaps puts new.col after the
// last data, at 20 + 1 = 21, instead of in the gap at block 1.
TEST(CliReplace, WriteOptionsFromTheCommandLine) {
    Fixture f;
    test::writeFile(f.tmp.file("CAR.DFF"), "new car");
    test::writeFile(f.tmp.file("new.col"), "c");
    const CliRun r = runCli(f.tmp, "replace -y --no-shrink --keep-names --no-gaps a.img CAR.DFF new.col");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.list(), "0\t10\t2\tcar.dff\n1\t20\t1\tWheel.txd\n2\t21\t1\tnew.col\n");
}

TEST(CliReplace, AFileThatFailsStopsOrIsSkipped) {
    Fixture f;
    test::writeFile(f.tmp.file("Wheel.txd"), "w");
    // missing.dff is not on disk and comes first, so the run stops before Wheel.txd; with
    // --keep-going the same list replaces Wheel.txd and ends with 1.
    CliRun r = runCli(f.tmp, "replace -y a.img missing.dff Wheel.txd");
    EXPECT_EQ(r.status, 3); // failed; 4 is for the user's own No or Cancel
    EXPECT_TRUE(contains(r.err, "Не удалось добавить/заменить\nmissing.dff\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "Завершено"));
    r = runCli(f.tmp, "replace -y --keep-going a.img missing.dff Wheel.txd");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Заменено: 1\nДобавлено: 0")) << r.err;
    EXPECT_EQ(runCli(f.tmp, "replace -y nothere.img Wheel.txd").status, 3);
}

#ifndef _WIN32 // the lock semantics of POSIX
// Korvex processes share an archive through locks: while one writes, no other reads or writes it;
// while one reads, others may read but not write. A refused command ends at once, writing nothing.
TEST(CliLocks, AnArchiveInUseIsRefusedAtOnce) {
    // One command with the status it must end with, depending on what the holder of the archive is
    // doing.
    struct Row {
        const char* command;
        int whileWritten, whileRead; // exit statuses
    };
    // list and extract only read a.img, so they get through beside another reader. The other
    // commands change it and are refused in both cases.
    const Row rows[] = {
        {"list a.img", 3, 0},
        {"extract -y a.img --to out car.dff", 3, 0},
        {"replace -y a.img car.dff", 3, 3},
        {"rebuild -y a.img", 3, 3},
        {"delete -y a.img car.dff", 3, 3},
        {"rename a.img car.dff new.dff", 3, 3},
    };
    for (const bool holderWrites : {true, false})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.command) + (holderWrites ? " while written" : " while read"));
            // A new archive for each row: extract finds out empty, and no row sees what an earlier
            // one left.
            Fixture f;
            test::writeFile(f.tmp.file("car.dff"), "new car");
            const std::string before = test::readFile(f.tmp.file("a.img"));
            engine::Archive holder; // another Korvex process's command
            // The holder stays open until the end of this round, so the lock lasts through runCli.
            // Being declared after the fixture, it is destroyed first, before the temporary
            // folder.
            ASSERT_TRUE(holder.open(f.tmp.file("a.img"), holderWrites));
            const CliRun r = runCli(f.tmp, row.command);
            const int expected = holderWrites ? row.whileWritten : row.whileRead;
            EXPECT_EQ(r.status, expected) << r.err;
            if (expected != 0) {
                EXPECT_TRUE(contains(r.err, "Error 32: " + platform::systemMessage(platform::kErrorSharingViolation))) << r.err;
            }
            // Holds for the rows that succeed too, since those only read.
            EXPECT_EQ(test::readFile(f.tmp.file("a.img")), before);
        }
}

#endif

// Entries are packed from block 1 in their order: car.dff moves from 10 to 1 and keeps 2 blocks,
// so Wheel.txd moves from 20 to 3. Without -y the command has no one to ask and ends with 2.
TEST(CliRebuild, CompactsTheArchive) {
    Fixture f;
    EXPECT_EQ(runCli(f.tmp, "rebuild a.img").status, 2);
    const CliRun r = runCli(f.tmp, "rebuild -y a.img");
    EXPECT_EQ(r.status, 0) << r.err;
    // The question is printed even when -y answers it.
    EXPECT_TRUE(contains(r.err, "Пересобрать архив\n\"a.img\"?\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Архив пересобран за ")) << r.err;
    EXPECT_EQ(f.list(), "0\t1\t2\tcar.dff\n1\t3\t1\tWheel.txd\n");
    // No a.temp.img may stay beside the archive after a successful rebuild.
    EXPECT_FALSE(std::filesystem::exists(f.tmp.file("a.temp.img")));
    EXPECT_EQ(runCli(f.tmp, "rebuild -y missing.img").status, 3);
}
