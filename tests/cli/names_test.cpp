// File names and entry names: the same bytes on POSIX, the ANSI code page between them on Windows.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace korvex;
using test::CliRun;
using test::runCli;
using test::TempDir;

TEST(CliNames, AFileNameBecomesAnEntryNameAndBack) {
    const struct {
        unsigned codePage; // the system's, on Windows; 0 on POSIX
        std::string file;  // UTF-8
        std::string entry; // the bytes in the archive
    } rows[] = {
        {0, "машина.dff", "машина.dff"},
        {0, "Wägen.dff", "Wägen.dff"},
        {1251, "машина.dff", "\xEC\xE0\xF8\xE8\xED\xE0.dff"}, // a Russian Windows
        {1252, "Wägen.dff", "W\xE4gen.dff"},                  // a Western European one
    };
    int checked = 0;
    for (const auto& row : rows) {
        if (row.codePage != test::systemCodePage()) continue;
        SCOPED_TRACE(row.file);
        ++checked;
        TempDir tmp;
        std::filesystem::create_directory(tmp.file("out"));
        test::ArchiveBuilder().add("car.dff", "car").writeSingleFile(tmp.file("a.img"));
        test::writeFile(tmp.file(row.file), "the data");

        CliRun r = runCli(tmp, {"replace", "-y", "a.img", row.file});
        ASSERT_EQ(r.status, 0) << r.err;
        r = runCli(tmp, "list a.img");
        EXPECT_TRUE(r.out.ends_with("\t1\t" + row.entry + "\n")) << r.out; // piped: raw bytes

        r = runCli(tmp, {"extract", "a.img", "--to", "out", row.file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(test::utf8Path(tmp.file("out/" + row.file))));
    }
    if (checked == 0) GTEST_SKIP() << "no row for code page " << test::systemCodePage();
}

TEST(CliNames, ANameTheSystemCannotHoldIsRefused) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    // Plain file names everywhere, but not ones Windows can hold ("..." ends in a dot).
    const std::vector<std::string> names = {"nul.txd", "COM3.dff", "what?.dff", "dot.", "...", "x|y"};
    test::ArchiveBuilder builder;
    for (const auto& n : names) builder.add(n, "x");
    builder.writeSingleFile(tmp.file("a.img"));
    const bool windows = test::systemCodePage() != 0;
    for (const auto& n : names) {
        SCOPED_TRACE(n);
        const CliRun r = runCli(tmp, {"extract", "--keep-going", "a.img", "--to", "out", n});
        if (windows) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Error 123: "), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err; // POSIX holds every one of them
        }
    }
}

// Names no Windows code page of these tests holds (Greek, where the system is Russian or Western
// European): stored through the code page they would become "?????.txd", both of them, the second
// over the first. Where names are bytes (POSIX) they are stored as they are.
TEST(CliNames, AFileNameTheCodePageCannotHoldIsRefused) {
    const bool windows = test::systemCodePage() != 0;
    if (windows && test::systemCodePage() != 1251 && test::systemCodePage() != 1252)
        GTEST_SKIP() << "Greek may be held by code page " << test::systemCodePage();
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    test::ArchiveBuilder()
        .add("car.dff", "car")
        .add("?????.txd", "marks")
        .writeSingleFile(tmp.file("a.img"));
    const std::vector<std::string> files = {"Ωμέγα.txd", "Δέλτα.txd"};
    for (const auto& f : files) test::writeFile(tmp.file(f), "data of " + f);
    const std::string before = runCli(tmp, "list a.img").out;

    CliRun r = runCli(tmp, {"replace", "--yes", "--keep-going", "a.img", files[0], files[1]});
    if (windows) {
        EXPECT_EQ(r.status, 1) << r.err;
        for (const auto& f : files) EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Error 123: The system's code page ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("would store it as \"?????.txd\""), std::string::npos) << r.err;
        EXPECT_EQ(runCli(tmp, "list a.img").out, before);
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string listed = runCli(tmp, "list a.img").out;
        for (const auto& f : files)
            EXPECT_NE(listed.find("\t" + f + "\n"), std::string::npos) << listed;
    }

    // Nor do such names find the entry they would have been stored as.
    r = runCli(tmp, {"extract", "a.img", "--to", "out", files[0]});
    EXPECT_EQ(r.status, windows ? 1 : 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("out/?????.txd")));
    r = runCli(tmp, {"delete", "--yes", "a.img", "Σίγμα.txd"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(runCli(tmp, "list a.img").out.find("\t?????.txd\n"), std::string::npos);
    r = runCli(tmp, {"rename", "a.img", "Σίγμα.txd", "x.txd"});
    EXPECT_EQ(r.status, 1) << r.err;
    // And no entry is given one.
    r = runCli(tmp, {"rename", "a.img", "car.dff", "Σίγμα.dff"});
    if (windows) {
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("Error 123: The system's code page ("), std::string::npos) << r.err;
        EXPECT_NE(runCli(tmp, "list a.img").out.find("\tcar.dff\n"), std::string::npos);
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// Check reports the same findings on every system, and says so where a name is one only Windows
// cannot hold: a device's, or one with a character Windows reserves or a trailing dot.
TEST(CliNames, CheckSaysWhyOnlyWindowsCannotHoldAName) {
    const bool windows = test::systemCodePage() != 0;
    TempDir tmp;
    test::ArchiveBuilder()
        .add("car.dff", "c")
        .add("aux.txt", "a")
        .add("what?.dff", "w")
        .add("dot.", "d")
        .add("a\\b.dff", "b")
        .writeSingleFile(tmp.file("a.img"));
    CliRun r = runCli(tmp, "check a.img", "LANG=en_US.UTF-8");
    EXPECT_EQ(r.status, 1) << r.err;
    // The backslash shown doubled, as list shows names on a terminal; on Windows, where it
    // separates folders in every path a message shows, as it stands.
    const std::string backslash = windows ? "no file name: the name of slot 4 \"a\\b.dff\""
                                          : "no file name: the name of slot 4 \"a\\\\b.dff\"";
    EXPECT_NE(r.out.find(backslash), std::string::npos) << r.out;
    const std::string wrongReason = "holds /, \\, a control byte or ..";
    EXPECT_EQ(r.out.find("slot 1 \"aux.txt\" " + wrongReason), std::string::npos) << r.out;
    const std::string said[] = {
        "no file name on Windows: Windows keeps the name of slot 1 \"aux.txt\" for a device",
        "no file name on Windows: the name of slot 2 \"what?.dff\" holds a character Windows",
        "no file name on Windows: the name of slot 3 \"dot.\" ends in a dot or a blank",
    };
    for (const std::string& line : said)
        EXPECT_EQ(r.out.find(line) != std::string::npos, windows) << r.out;

    r = runCli(tmp, "check --json a.img");
    const auto findings = nlohmann::json::parse(r.out)["findings"];
    ASSERT_EQ(findings.size(), windows ? 4u : 1u) << r.out;
    EXPECT_EQ(findings[0]["kind"], "notPlainName");
    if (windows) {
        EXPECT_EQ(findings[1]["kind"], "notWindowsName");
        EXPECT_EQ(findings[1]["reason"], "deviceName");
        EXPECT_EQ(findings[2]["reason"], "reservedCharacter");
        EXPECT_EQ(findings[3]["reason"], "trailingDotOrBlank");
    }
}
