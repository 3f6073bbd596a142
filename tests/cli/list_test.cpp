#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace korvex;
using test::CliRun;
using test::runCli;
using test::TempDir;


TEST(CliList, OneLinePerRecordWithRawNames) {
    TempDir tmp;
    test::ArchiveBuilder()
        .add("car.dff", "abc", 5)
        .addRecord(9, 65537, "\xD4\xC0\xC9\xCB.txd")
        .addRecord(7, 0, "abcdefghijklmnopqrstuvwx")
        .writeSingleFile(tmp.file("a.img"));
    const CliRun r = runCli(tmp, "list '" + tmp.file("a.img") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\t5\t1\tcar.dff\n1\t9\t65537\t\xD4\xC0\xC9\xCB.txd\n"
                     "2\t7\t0\tabcdefghijklmnopqrstuvwx\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliList, ExitStatuses) {
    TempDir tmp;
    CliRun r = runCli(tmp, "list '" + tmp.file("missing.img") + "'");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Не удалось открыть IMG архив\n" + tmp.file("missing.img")), std::string::npos);
    EXPECT_NE(r.err.find("Error 2: "), std::string::npos);

    EXPECT_EQ(runCli(tmp, "list").status, 2);
    EXPECT_EQ(runCli(tmp, "").status, 2);
    EXPECT_EQ(runCli(tmp, "frobnicate x").status, 2);
    r = runCli(tmp, "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("list"), std::string::npos);
    r = runCli(tmp, "list --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("ARCHIVE"), std::string::npos);
}
