/*
 * Checks the string rules for paths: splitting, changing the extension, joining, ASCII case
 * folding and the names Windows refuses. The tests work on literal strings and create no files, so
 * the paths in them need not exist and the order of the tests does not matter. Where
 * kWindowsFileNames is set, the name classification is also held against systemAcceptsFileName.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

using namespace korvex::platform;

TEST(Paths, PartsOfAPath) {
    // Folder and name put together give the path back, because the folder keeps its trailing
    // slash. The extension starts at the last dot of the name alone: "my.games/main" has none,
    // "archive.temp.img" has ".img", and ".hidden" is all extension.
    const struct {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
    } cases[] = {
        {"/data/models/gta3.img", "gta3.img", "/data/models/", ".img"},
        {"my.games/main", "main", "my.games/", ""},
        {"models.IMG", "models.IMG", "", ".IMG"},
        {"/a/b/", "", "/a/b/", ""},
        {"archive.temp.img", "archive.temp.img", "", ".img"},
        {".hidden", ".hidden", "", ".hidden"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileNamePart(c.path), c.name);
        EXPECT_EQ(folderPart(c.path), c.folder);
        EXPECT_EQ(extension(c.path), c.ext);
    }
}

TEST(Paths, ReplaceExtensionUsesTheFileNameOnly) {
    // With no extension in the name the new one is appended; the dot in the folder must not be
    // taken for the start of one.
    EXPECT_EQ(replaceExtension("my.games/main", ".dir"), "my.games/main.dir");
    EXPECT_EQ(replaceExtension("models.img", ".dir"), "models.dir");
    EXPECT_EQ(replaceExtension("/d/models.img", ".temp.img"), "/d/models.temp.img");
    // Only the last extension goes, so ".temp" stays.
    EXPECT_EQ(replaceExtension("/d/models.temp.img", ".dir"), "/d/models.temp.dir");
    EXPECT_EQ(replaceExtension("/d/models", ".temp.img"), "/d/models.temp.img");
}

TEST(Paths, JoinAddsOneSeparator) {
    EXPECT_EQ(joinPath("/out", "a.dff"), "/out/a.dff");
    EXPECT_EQ(joinPath("/out/", "a.dff"), "/out/a.dff");
    // The root already ends in its separator; a second one would give "//a.dff".
    EXPECT_EQ(joinPath("/", "a.dff"), "/a.dff");
}

TEST(Paths, AsciiCaseFolding) {
    EXPECT_TRUE(equalsIgnoringAsciiCase("GTA3.DIR", "gta3.dir"));
    // One is a prefix of the other, so comparing only up to the shorter length would wrongly
    // succeed.
    EXPECT_FALSE(equalsIgnoringAsciiCase("gta3.dir", "gta3.di"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xD0\xA4", "\xD1\x84")); // Cyrillic Ф/ф stay apart
    EXPECT_EQ(asciiLower("HUD.TXD"), "hud.txd");
}

// Windows' own rule for file names, answered alike on every system (check says with it why Windows
// cannot hold a name).
TEST(Paths, WhatKeepsWindowsFromHoldingAName) {
    using T = WindowsNameTrouble;
    // A device name is recognised in any case, by the part before the first dot and without blanks
    // at its end: "con.dff.txd" and "con .dff" both count, while "com0" and "COM10" do not. Where
    // several troubles meet, a reserved character is reported first ("aux?."), then a device name
    // ("nul."), then the trailing dot or blank.
    const struct {
        const char* name;
        WindowsNameTrouble trouble;
    } rows[] = {
        {"car.dff", T::None}, {"console.txd", T::None}, {"com0.dff", T::None}, {"COM10", T::None},
        {"lpt.txd", T::None}, {".hidden", T::None}, {"a b.dff", T::None}, {"nulled", T::None},
        {"c:d", T::ReservedCharacter}, {"a*", T::ReservedCharacter},
        {"what?", T::ReservedCharacter}, {"say\"", T::ReservedCharacter},
        {"<x>", T::ReservedCharacter}, {"a|b", T::ReservedCharacter},
        {"aux?.", T::ReservedCharacter}, {"dot.", T::TrailingDotOrBlank},
        {"blank ", T::TrailingDotOrBlank}, {"..", T::TrailingDotOrBlank}, {"CON", T::DeviceName},
        {"con.dff", T::DeviceName}, {"con.dff.txd", T::DeviceName}, {"Nul.txd", T::DeviceName},
        {"aux", T::DeviceName}, {"PRN.x.y", T::DeviceName}, {"COM1", T::DeviceName},
        {"com9.dff", T::DeviceName}, {"LPT3.txd", T::DeviceName}, {"con .dff", T::DeviceName},
        {"nul.", T::DeviceName},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(windowsNameTrouble(row.name), row.trouble);
        if (kWindowsFileNames) {
            // Must agree both ways: a name without trouble is accepted, and a name with any
            // trouble is refused.
            EXPECT_EQ(systemAcceptsFileName(row.name), row.trouble == WindowsNameTrouble::None);
        }
    }
}
