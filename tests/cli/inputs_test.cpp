// The lists korvex-cli builds from lists, folders and globs, before any command runs.

#include "cli/inputs.h"
#include "commands/folder_files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvex;

TEST(CliInputs, GlobsMatchNamesAsTheArchiveComparesThem) {
    const struct {
        const char* glob;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.dff", "infernus.dff", true},
        {"*.dff", "INFERNUS.DFF", true},
        {"*.DFF", "infernus.dff", true},
        {"*.dff", "infernus.txd", false},
        {"*.dff", ".dff", true},
        {"*", "", true},
        {"?", "", false},
        {"?.col", "a.col", true},
        {"?.col", "ab.col", false},
        {"inf*", "infernus.dff", true},
        {"*nus*", "infernus.dff", true},
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybz", false},
        {"[ab]*", "b.dff", true},
        {"[ab]*", "c.dff", false},
        {"[!ab]*", "c.dff", true},
        {"[!ab]*", "A.dff", false},
        {"[a-c].txd", "B.txd", true},
        {"[a-c].txd", "d.txd", false},
        {"[", "[", true},
        {"a[", "a[", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"*.d?f", "x.dff", true},
        {"я*", "ЯБ", false}, // only A-Z fold, as in the archive
        {"я*", "яб", true},
        {"*.dff", "a.dff.bak", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.glob) + " ~ " + c.name);
        EXPECT_EQ(commands::globMatches(c.glob, c.name), c.matches);
    }
}

// With nul false the list is split at line ends, a carriage return before the newline is dropped
// and blank lines are skipped. With nul true only zero bytes separate, so "a\nb" stays one name.
TEST(CliInputs, AListIsItsLinesOrItsNulSeparatedParts) {
    test::TempDir tmp;
    const struct {
        std::string bytes;
        bool nul;
        std::vector<std::string> items;
    } cases[] = {
        {"a.dff\nb.dff\n", false, {"a.dff", "b.dff"}},
        {"a.dff\r\nb.dff", false, {"a.dff", "b.dff"}},      // Windows line ends, none at the end
        {"\n\na b.dff\n\n", false, {"a b.dff"}},            // blank lines are no names
        {std::string("a\nb\0c\0", 6), true, {"a\nb", "c"}}, // -0: newlines are bytes of a name
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The same file is overwritten for each case, while items and failure start empty, so
        // nothing carries over from the case before.
        test::writeFile(tmp.file("list"), c.bytes);
        std::vector<std::string> items;
        std::string failure;
        EXPECT_TRUE(cli::readList(tmp.file("list"), c.nul, items, failure)) << failure;
        EXPECT_EQ(items, c.items);
    }
    std::vector<std::string> items;
    std::string failure;
    EXPECT_FALSE(cli::readList(tmp.file("missing"), false, items, failure));
    // rfind with position 0 can only match at the very start, so this checks that the message
    // begins with the error code.
    EXPECT_EQ(failure.rfind("Error 2: ", 0), 0u) << failure;
}

// Byte order puts capitals before small letters: A.TXD comes first because A is 0x41 and a is
// 0x61. The expected lists are in that order, so the result may not depend on the order in which
// the file system returns names.
TEST(CliInputs, AFolderGivesItsFilesInByteOrder) {
    test::TempDir tmp;
    namespace fs = std::filesystem;
    fs::create_directories(tmp.file("mod/sub/deeper"));
    for (const char* file : {"mod/b.dff", "mod/A.TXD", "mod/a.dff", "mod/sub/c.dff",
                             "mod/sub/deeper/d.col", "mod/readme.txt"})
        test::writeFile(tmp.file(file), "x");
    const std::string mod = tmp.file("mod");
    // No globs means every file. Several globs are alternatives, and a file is taken when one of
    // them matches. A folder with no match gives an empty list, which still counts as success.
    const struct {
        bool recursive;
        std::vector<std::string> globs;
        std::vector<std::string> files; // under mod/
    } cases[] = {
        {false, {}, {"A.TXD", "a.dff", "b.dff", "readme.txt"}},
        {true, {}, {"A.TXD", "a.dff", "b.dff", "readme.txt", "sub/c.dff", "sub/deeper/d.col"}},
        {true, {"*.dff"}, {"a.dff", "b.dff", "sub/c.dff"}},
        {false, {"*.dff", "*.txd"}, {"A.TXD", "a.dff", "b.dff"}},
        {true, {"*.ifp"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recursive);
        std::vector<std::string> files, wanted;
        // The expected names are relative to mod, but folderFiles returns each path with the
        // folder it was given in front.
        for (const std::string& f : c.files)
            wanted.push_back(mod + "/" + f);
        std::vector<std::string> links;
        std::string failedAt, failure;
        ASSERT_TRUE(commands::folderFiles(mod, c.recursive, c.globs, files, links, failedAt, failure))
            << failure;
        EXPECT_EQ(files, wanted);
        EXPECT_TRUE(links.empty());
    }
}

// Names are the same when their keys are, and the first spelling given is the one kept. The key
// ignores case and folders, so B.TXD repeats some/dir/b.txd. It also stops after 24 bytes: the two
// long names differ only from the 25th on, 1 against 2, and so count as one.
TEST(CliInputs, ANameGivenTwiceIsOneEntry) {
    const std::vector<std::string> names = {"A.DFF",
                                            "a.dff",
                                            "some/dir/b.txd",
                                            "B.TXD",
                                            "abcdefghijklmnopqrstuvwx1.dff",
                                            "ABCDEFGHIJKLMNOPQRSTUVWX2.dff",
                                            "c.col"};
    EXPECT_EQ(cli::oncePerKey(names),
              (std::vector<std::string>{"A.DFF", "some/dir/b.txd", "abcdefghijklmnopqrstuvwx1.dff",
                                        "c.col"}));
}
