// What korvex-cli's failures say after their error code: the real cause, in the run's language.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::test;

// Each command is run once per language and must fail with status 3, giving its cause in that
// language alone. All rounds share one set of files, which works because none of the commands gets
// as far as changing anything.
TEST(CliFailureCauses, EachNamesTheRealCauseInTheRunsLanguage) {
    TempDir tmp;
    test::ArchiveBuilder b;
    // Two entries are needed so that renaming a.dff to b.dff meets a name already taken.
    b.add("a.dff", "a", 10).add("b.dff", "b", 11);
    b.writeSingleFile(tmp.file("a.img"));
    const std::string before = test::readFile(tmp.file("a.img"));
    std::filesystem::create_directories(tmp.file("folder.img"));
    // A folder stands where extract would write the file a.dff, so the failure lies at the
    // destination and not in the archive.
    std::filesystem::create_directories(tmp.file("out/a.dff"));
    test::writeFile(tmp.file("notes.img"), "these are notes, not an archive");
    const struct {
        const char* command;
        const char* russian;
        const char* english;
    } cases[] = {
        {"rename a.img a.dff b.dff", "Error 183: В архиве уже есть другая запись с этим именем.",
         "Error 183: The archive holds another entry of that name already."},
        {"list folder.img", "Error 5: Это папка, а не файл.", "Error 5: It is a folder, not a file."},
        {"extract a.img --to out a.dff", "Error 5: Это папка, а не файл.",
         "Error 5: It is a folder, not a file."},
        {"list notes.img", "либо он пропал, либо это не IMG архив.",
         "either it is gone, or this is no IMG archive."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        for (const bool english : {false, true}) {
            // The language is chosen through the environment of the run, not by an option.
            const CliRun r = runCli(tmp, c.command, english ? "LANG=en_US.UTF-8" : "LANG=ru_RU.UTF-8");
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_TRUE(contains(r.err, english ? c.english : c.russian)) << r.err;
            // One language: no sentence of the other.
            EXPECT_FALSE(contains(r.err, english ? c.russian : c.english)) << r.err;
        }
    }
    // Four failing commands in two languages, the refused rename among them, must leave the
    // archive's bytes as they were.
    EXPECT_EQ(test::readFile(tmp.file("a.img")), before);
}
