// korvex-cli in each language: its own notes and the commands' messages, and its text table.

#include "cli/cli_texts.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvex;

namespace {

bool hasCyrillic(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xD0 && b <= 0xD3) return true;
    }
    return false;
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
        // No language named: as korvex-cli always spoke.
        {"", "Не удалось открыть IMG архив\n", "korvex-cli: not in the archive: x.dff"},
        {"LANG=C.UTF-8", "Не удалось открыть IMG архив\n", "korvex-cli: not in the archive: x.dff"},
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

} // namespace
