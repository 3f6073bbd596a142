// Arguments as a user gives them on either system: paths that begin with "/", folders named in any
// letters.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvex;
using namespace korvex::test;

namespace {

// The path as one that begins with "/": on POSIX it is already; on Windows without its drive
// ("C:"), which leaves it rooted on the drive of the folder the program runs in. (Wine reads such a
// path as one of the host's own, which names the same file for a folder on its drive Z:, where
// the host's root lies; the test's folder is made in the build folder, which is there.)
std::string rooted(std::string path) {
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

} // namespace

// Some Windows programs take "/x" for an option; korvex-cli takes it for the path it is.
TEST(CliArguments, APathThatBeginsWithASlashIsAPath) {
    TempDir tmp("korvex-test", std::filesystem::current_path());
    std::filesystem::create_directory(tmp.file("out"));
    test::ArchiveBuilder()
        .add("car.dff", "car")
        .add("wheel.txd", "wheel")
        .writeSingleFile(tmp.file("a.img"));
    test::writeFile(tmp.file("new.dff"), "new");
    const std::string archive = rooted(tmp.file("a.img"));
    ASSERT_EQ(archive.front(), '/');
    const struct {
        std::vector<std::string> args;
        std::string listed; // what list shows afterwards, when something
    } rows[] = {
        {{"list", archive}, ""},
        {{"info", archive}, ""},
        {{"check", archive}, ""},
        {{"extract", archive, "--to", rooted(tmp.file("out")), rooted(tmp.file("x/car.dff"))}, ""},
        {{"replace", "--yes", archive, rooted(tmp.file("new.dff"))}, "new.dff"},
        {{"rename", archive, "wheel.txd", "wheel2.txd"}, "wheel2.txd"},
        {{"delete", "--yes", archive, "car.dff"}, ""},
        {{"rebuild", "--yes", archive}, ""},
        {{"list", "--json", archive}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.front() + " " + row.args.back());
        const CliRun r = runCli(tmp, row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(contains(r.err, "нужен ")) << r.err;
        if (!row.listed.empty()) {
            EXPECT_TRUE(contains(runCli(tmp, "list a.img").out, row.listed));
        }
    }
    EXPECT_EQ(test::readFile(tmp.file("out/car.dff")).substr(0, 3), "car");
    const std::string listed = runCli(tmp, "list a.img").out;
    EXPECT_FALSE(contains(listed, "car.dff")) << listed;
}

// The folder of --to is looked up as the file system names it, whatever the system's code page.
TEST(CliExtract, IntoAFolderNamedInAnyLetters) {
    TempDir tmp;
    test::ArchiveBuilder().add("car.dff", "car").writeSingleFile(tmp.file("a.img"));
    for (const std::string folder : {"Вывод", "Wägen", "Ωμέγα ☃", "모드"}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directory(test::utf8Path(tmp.file(folder)));
        const CliRun r = runCli(tmp, {"extract", "a.img", "--to", folder, "car.dff"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(test::utf8Path(tmp.file(folder + "/car.dff"))));
    }
    // And a folder that is not there, or a file, is refused as before.
    test::writeFile(tmp.file("file"), "x");
    const struct {
        std::string folder, said;
    } refused[] = {
        {"Нет такой", "--to: папки нет: Нет такой"},
        {"file", "--to: это файл, а не папка: file"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.folder);
        const CliRun r = runCli(tmp, {"extract", "a.img", "--to", row.folder, "car.dff"});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, row.said)) << r.err;
    }
}

// A mistyped command is named, in the run's language, where CLI11 would only ask for a command;
// a batch line with one is refused before anything runs.
TEST(CliArguments, AWordThatIsNoCommandIsNamed) {
    TempDir tmp;
    test::ArchiveBuilder().add("car.dff", "car").writeSingleFile(tmp.file("a.img"));
    const struct {
        const char* environment;
        const char* said;
    } rows[] = {
        {"LANG=C", "нет такой команды: lsit (команды называет korvex-cli --help)\nПодробнее: --help\n"},
        {"LANG=en_US.UTF-8",
         "there is no command lsit (korvex-cli --help lists the commands)\nRun with --help for more information.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.environment);
        const CliRun r = runCli(tmp, "lsit a.img", row.environment);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, row.said);
        EXPECT_EQ(r.out, "");
    }
    test::writeFile(tmp.file("lines.txt"), "list a.img\nlsit a.img\n");
    const CliRun batch = runCli(tmp, "batch lines.txt", "LANG=en_US.UTF-8");
    EXPECT_EQ(batch.status, 2);
    EXPECT_TRUE(contains(batch.err, "there is no command lsit")) << batch.err;
    EXPECT_EQ(batch.out, "");
}
