/*
 * Checks what list prints, for a program reading it and for a person at a terminal. Piped output
 * carries the bytes of names unchanged, while a terminal gets them escaped, so that a name cannot
 * send it control sequences. Most tests start korvex-cli through runCli and look at its output and
 * status. The terminal test instead calls escapedName and runList in its own process, with
 * standard output switched to a pseudo-terminal for the call.
 */
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include "cli/report_commands.h"
#include "commands/text.h"

#ifndef _WIN32
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <vector>

using namespace korvex;
using test::CliRun;
using test::runCli;
using test::TempDir;


// The records test the edges of the format: a size of 65537, which would read 1 if cut to 16 bits,
// a size of 0, a name that is not UTF-8, and one of 24 letters that must appear whole.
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

TEST(CliList, NamesOnATerminalAreEscapedAsLsDoes) {
    struct Row {
        const char* what;
        std::string name, shown;
    };
    // Valid UTF-8 letters pass unchanged. Control characters, bytes that form no valid UTF-8 and
    // marks that reorder text become C escapes or three octal digits per byte. The backslash is
    // doubled, so a name that contains one cannot be mistaken for an escape.
    const std::vector<Row> rows = {
        {"plain", "car.dff", "car.dff"},
        {"an escape sequence", "\x1b[2J\x1b]0;x\x07.dff", "\\033[2J\\033]0;x\\a.dff"},
        {"C escapes", "a\tb\nc\rd\be\ff\vg", "a\\tb\\nc\\rd\\be\\ff\\vg"},
        {"a backslash", "a\\b", "a\\\\b"},
        {"DEL", "a\x7f", "a\\177"},
        {"UTF-8 letters", "\xD0\xBC\xD0\xB0\xD1\x88.txd", "\xD0\xBC\xD0\xB0\xD1\x88.txd"},
        {"a C1 control in UTF-8", "a\xC2\x9B" "2J", "a\\302\\2332J"},
        {"bytes that are not UTF-8", "\xD4\xC0\xC9\xCB.txd", "\\324\\300\\311\\313.txd"},
        {"an overlong form", "\xC0\xAF", "\\300\\257"},
        {"a sequence cut short", "x\xE2\x82", "x\\342\\202"},
        {"a right-to-left override", "a\xE2\x80\xAE" "fdp.exe", "a\\342\\200\\256fdp.exe"},
        {"an embedding and a pop", "\xE2\x80\xAAx\xE2\x80\xAC", "\\342\\200\\252x\\342\\200\\254"},
        {"isolates", "\xE2\x81\xA6x\xE2\x81\xA9", "\\342\\201\\246x\\342\\201\\251"},
        {"a mark next to them stays", "\xE2\x80\x8F\xE2\x81\xAA", "\xE2\x80\x8F\xE2\x81\xAA"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(commands::texts::escapedName(row.name), row.shown);
    }

#ifndef _WIN32 // a pseudo-terminal
    // Through a real terminal: escaped there, raw when piped (the test above).
    TempDir tmp;
    test::ArchiveBuilder().add("\x1b[31mred", "abc", 5).writeSingleFile(tmp.file("a.img"));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // In its usual mode a terminal turns each newline into a carriage return and newline; raw mode
    // keeps the output as written, so it can be compared exactly.
    termios raw {};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    // Standard output on the terminal for the call, as when korvex-cli runs in one.
    std::fflush(stdout);
    // Keeps the real standard output so it can be put back after the call. The flush before it
    // sends out text already buffered, which would otherwise land on the pseudo-terminal.
    const int savedOut = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedOut, 0);
    ASSERT_EQ(::dup2(slave, STDOUT_FILENO), STDOUT_FILENO);
    cli::Given given;
    given.archive = tmp.file("a.img");
    const int status = cli::runList(given);
    // Has to come before standard output is restored, or the buffered listing would go to the old
    // one and the terminal would get nothing.
    std::fflush(stdout);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    ::close(slave);
    EXPECT_EQ(status, 0);
    std::string shown;
    char buffer[256];
    // The slave side is already closed, so once the waiting bytes are read, read returns 0 or an
    // error and the loop ends instead of blocking.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    EXPECT_EQ(shown, "0\t5\t1\t\\033[31mred\n");
#endif
}

// An archive that cannot be opened gives 3 with nothing on standard output, so a script never
// takes the message for a listing. A missing argument, no command and an unknown command give 2.
// Help is a success and goes to standard output.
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
