// korvex-cli in each language: its own notes and the commands' messages, and its text table.

#include "cli/cli_texts.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace korvex;

namespace {

bool hasCyrillic(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xD0 && b <= 0xD3) return true;
    }
    return false;
}

// A word of English: two letters or more, all of them A-Z, punctuation around it aside.
bool isEnglishWord(std::string word) {
    const std::string_view marks = ",.;:()\"'!?";
    while (!word.empty() && marks.find(word.back()) != std::string_view::npos) word.pop_back();
    while (!word.empty() && marks.find(word.front()) != std::string_view::npos) word.erase(0, 1);
    if (word.size() < 2) return false;
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// The first line of the text that holds two English words in a row, a sentence's worth; empty
// when none does. Names, paths, options and "Error 5:" are no such pair.
std::string englishLine(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        bool previous = false;
        for (std::string word; words >> word;) {
            const bool english = isEnglishWord(word);
            if (english && previous) return line;
            previous = english;
        }
    }
    return {};
}

TEST(CliTexts, EveryTextIsInBothLanguages) {
    for (const commands::texts::Text* text : cli::texts::kAll) {
        const std::string_view ru = text->in(platform::Language::Russian);
        const std::string_view en = text->in(platform::Language::English);
        SCOPED_TRACE(std::string(en));
        EXPECT_TRUE(hasCyrillic(ru));
        EXPECT_FALSE(hasCyrillic(en));
        EXPECT_EQ(ru.find("%1") == std::string_view::npos, en.find("%1") == std::string_view::npos);
    }
}

TEST(CliTexts, TheLocaleChoosesTheLanguage) {
    test::TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    test::ArchiveBuilder().add("car.dff", test::pattern(100, 1), 1).writeSingleFile(tmp.file("a.img"));
    const struct {
        const char* environment;
        const char* openFailure; // the start of the message when the archive cannot be opened
        const char* notFound;    // korvex-cli's note for a name the archive lacks
    } cases[] = {
        // No language named: Russian, the commands' and korvex-cli's own alike.
        {"", "Не удалось открыть IMG архив\n", "korvex-cli: нет в архиве: x.dff"},
        {"LANG=C.UTF-8", "Не удалось открыть IMG архив\n", "korvex-cli: нет в архиве: x.dff"},
        {"LANG=ru_RU.UTF-8", "Не удалось открыть IMG архив\n", "korvex-cli: нет в архиве: x.dff"},
        {"LANG=en_US.UTF-8", "Could not open the IMG archive\n", "korvex-cli: not in the archive: x.dff"},
        {"LANG=de_DE.UTF-8", "Could not open the IMG archive\n", "korvex-cli: not in the archive: x.dff"},
        {"LANG=ru_RU.UTF-8 LC_MESSAGES=en_GB.UTF-8", "Could not open the IMG archive\n",
         "korvex-cli: not in the archive: x.dff"},
        {"LANGUAGE=en LANG=ru_RU.UTF-8", "Could not open the IMG archive\n",
         "korvex-cli: not in the archive: x.dff"},
        {"LANGUAGE=ru LANG=en_US.UTF-8", "Не удалось открыть IMG архив\n", "korvex-cli: нет в архиве: x.dff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const test::CliRun open = test::runCli(tmp, "list missing.img", c.environment);
        EXPECT_EQ(open.err.rfind(c.openFailure, 0), 0u) << open.err;
        const test::CliRun extract = test::runCli(tmp, "extract a.img --to out x.dff", c.environment);
        EXPECT_NE(extract.err.find(c.notFound), std::string::npos) << extract.err;
    }
}

// A run speaks one language on standard error: the commands' messages, korvex-cli's own notes
// (answers, "not in the archive", a batch's lines) and its usage errors, CLI11's among them.
TEST(CliTexts, ARunSpeaksOneLanguage) {
    const struct {
        const char* environment;
        bool russian;
    } languages[] = {
        {"LANG=C", true},
        {"LANG=C.UTF-8", true},
        {"LANG=ru_RU.UTF-8", true},
        {"LANG=en_US.UTF-8", false},
    };
    const char* const runs[] = {
        "extract a.img --to out --all",       // writes car.dff, then refuses ../up.dff and stops
        "extract a.img --to out car.dff x.dff", // car.dff is there now, and nothing can ask
        "delete a.img car.dff x.dff",          // a question with no terminal, and a missing name
        "batch failing.txt",                   // the second line fails: the batch stops there
        "batch refused.txt",                   // a line with a usage error: nothing runs
        "extract a.img --to out",              // none of NAME, --names-from, --all
        "delete a.img --json car.dff",         // --json needs --dry-run (CLI11's own check)
        "list a.img extra",                    // one argument too many (CLI11's)
        "lsit a.img",                          // no such command
        "list",                                // no ARCHIVE (CLI11's)
        "extract a.img --to out --all car.dff", // --all and NAME together (CLI11's)
        "extract a.img --to",                  // --to without its folder (CLI11's)
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.environment);
        test::TempDir tmp;
        std::filesystem::create_directory(tmp.file("out"));
        test::ArchiveBuilder()
            .add("car.dff", "car")
            .add("../up.dff", "up")
            .add("wheel.txd", "wheel")
            .writeSingleFile(tmp.file("a.img"));
        test::writeFile(tmp.file("failing.txt"),
                        "list a.img\nrename a.img car.dff wheel.txd\nlist a.img\n");
        test::writeFile(tmp.file("refused.txt"), "list a.img\nextract a.img --to nosuch car.dff\n");
        for (const char* run : runs) {
            SCOPED_TRACE(run);
            const test::CliRun r = test::runCli(tmp, run, language.environment);
            EXPECT_NE(r.status, 0);
            ASSERT_FALSE(r.err.empty());
            if (language.russian) {
                EXPECT_TRUE(hasCyrillic(r.err)) << r.err;
                EXPECT_EQ(englishLine(r.err), "") << r.err;
            } else {
                EXPECT_FALSE(hasCyrillic(r.err)) << r.err;
            }
        }
    }
}

} // namespace
