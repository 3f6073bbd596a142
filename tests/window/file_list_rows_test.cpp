/*
 * Checks the plain functions that turn file data into what the windows show: size texts, grouped
 * numbers, the parts of a path, the case-folding comparison and 32-bit colour values. The tests
 * share no state and build no window. Each runs a table of inputs and expected results and puts
 * the current input into SCOPED_TRACE, so that a failure names the case it came from.
 */
#include "window/file_list_rows.h"
#include "window/window_colour.h"
#include "window/window_texts.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace korvex::window;

// Below 1024 the bare byte count is expected; from there on, whole kilobytes rounded up. So 1025,
// one byte over 1 kb, gives "2 kb", and 3221225473, one byte over 3145728 kb, gives "3145729 kb".
TEST(FileListRows, SizeText) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0"},           {700, "700"},         {1023, "1023"},
        {1024, "1 kb"},     {1025, "2 kb"},       {2047, "2 kb"},
        {3000, "3 kb"},     {2147483648u, "2097152 kb"},
        {3221225473u, "3145729 kb"}, // past 32 bits' reach of the old hidden number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(sizeText(c.bytes), c.text);
    }
}

// The figure is rounded before its form and unit are settled. 102349 / 1024 is 99.9502, which
// would round to 100.0 and is written "100"; 1048063 / 1024 is 1023.499 and stays "1023", while
// 1048064 / 1024 is exactly 1023.5, rounds to 1024 and so moves up to "1.0" of the next unit.
TEST(ContentsSizes, BytesBelow1024ThenThreeFiguresOfOneBinaryUnit) {
    namespace texts = korvex::window::texts;
    const struct {
        std::uint64_t bytes;
        const texts::Text& unit;
        const char* figure;
    } cases[] = {
        {0, texts::kBytes, "0"},
        {1023, texts::kBytes, "1023"},
        {1024, texts::kKiB, "1.0"},
        {1536, texts::kKiB, "1.5"},
        {2048, texts::kKiB, "2.0"},
        {48128, texts::kKiB, "47.0"},
        {102348, texts::kKiB, "99.9"},
        {102349, texts::kKiB, "100"}, // 99.95 KiB: three figures, not four
        {125952, texts::kKiB, "123"},
        {1048063, texts::kKiB, "1023"},
        {1048064, texts::kMiB, "1.0"}, // rounds to 1024 KiB: the next unit
        {3221225472u, texts::kGiB, "3.0"},
        {std::uint64_t{5} << 40, texts::kTiB, "5.0"},
        {std::uint64_t{3000} << 40, texts::kTiB, "3000"}, // no unit above
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The expected text is made by the unit's own with(), so the table fixes the figure and
        // the choice of unit but not the wording around them.
        EXPECT_EQ(texts::bytesText(c.bytes), c.unit.with({c.figure}));
    }
    EXPECT_EQ(texts::groupedNumber(0), "0");
    EXPECT_EQ(texts::groupedNumber(999), "999");
    EXPECT_EQ(texts::groupedNumber(1000), "1\u2009000");
    EXPECT_EQ(texts::groupedNumber(1234567), "1\u2009234\u2009567");
}

// The folder keeps its last slash, so folder and name joined give the path back. The extension
// runs from the last dot of the name alone: a dot in a folder's name does not count, and
// "car.dff.bak" is a ".bak". Case is kept in the parts but ignored when the file type is judged.
TEST(FileListRows, NamesAndGameFileTypes) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
        const char* extension;
        bool game;
    } cases[] = {
        {"/mods/car.dff", "car.dff", "/mods/", ".dff", true},
        {"/mods/HUD.TXD", "HUD.TXD", "/mods/", ".TXD", true},
        {"/m/a.col", "a.col", "/m/", ".col", true},   {"/m/a.ipl", "a.ipl", "/m/", ".ipl", true},
        {"/m/a.ifp", "a.ifp", "/m/", ".ifp", true},   {"/m/a.scm", "a.scm", "/m/", ".scm", true},
        {"/m/a.cut", "a.cut", "/m/", ".cut", true},   {"/m/a.Dat", "a.Dat", "/m/", ".Dat", true},
        {"/m/a.rrr", "a.rrr", "/m/", ".rrr", true},   {"/m/a.anm", "a.anm", "/m/", ".anm", true},
        {"/m/readme.txt", "readme.txt", "/m/", ".txt", false},
        {"/m/gta3.img", "gta3.img", "/m/", ".img", false},
        {"/my.dff/noext", "noext", "/my.dff/", "", false},
        {"car.dff.bak", "car.dff.bak", "", ".bak", false},
        {"/m/.dff", ".dff", "/m/", ".dff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(fileNameOf(path), QString::fromUtf8(c.name));
        EXPECT_EQ(folderOf(path), QString::fromUtf8(c.folder));
        EXPECT_EQ(extensionOf(path), QString::fromUtf8(c.extension));
        EXPECT_EQ(isGtaFile(path), c.game);
    }
}

TEST(FileListRows, FoldedComparison) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"car.dff", "CAR.DFF", 0},
        {"a_b.dff", "ab.dff", 1},   // '_' comes after the letters once they are upper case
        {"abc", "abd", -1},
        {"ab", "abc", -1},          // a beginning comes first
        {"", "", 0},
        {"\xD0\xAF", "\xD0\x90", 1}, // Cyrillic compares by its bytes, unfolded
        {"\xD1\x8F", "\xD0\xAF", 1}, // я and Я stay apart
        {"z", "\xC3\xA9", -1},       // bytes compared unsigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // Only the sign is compared with the table, as the size of the difference is not part of
        // these cases.
        const int r = compareFolded(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        // Swapping the arguments must flip the sign; a sort that relies on this comparison needs
        // that to have a consistent order.
        const int back = compareFolded(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
    // Here the exact value counts: 95 - 90 = 5. Folding to lower case would give 95 - 122, a
    // negative number, and put '_' before the letters.
    EXPECT_EQ(compareFolded("a_", "aZ"), '_' - 'Z');
}

// A plain value holds red in its lowest byte, then green, then blue, so 0x00102030 is red 0x30,
// green 0x20, blue 0x10. With the top bit set, the rest is an index of a system colour, looked up
// in the palette; an unknown index falls back to the window colour.
TEST(WindowColour, PlainAndSystemColours) {
    const QPalette palette = QApplication::palette();
    const struct {
        std::uint32_t value;
        QColor colour;
    } cases[] = {
        {0x000000FFu, QColor(255, 0, 0)},
        {0x0000FF00u, QColor(0, 255, 0)},
        {0x00FF0000u, QColor(0, 0, 255)},
        {0x00102030u, QColor(0x30, 0x20, 0x10)},
        {0x8000000Au, palette.color(QPalette::Active, QPalette::Window)}, // active border
        {0x8000000Fu, palette.color(QPalette::Active, QPalette::Button)}, // button face
        {0x80000005u, palette.color(QPalette::Active, QPalette::Base)},   // window
        {0x8000000Du, palette.color(QPalette::Active, QPalette::Highlight)},
        {0x800000C8u, palette.color(QPalette::Active, QPalette::Window)}, // no such index
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The function takes a signed value, so the system colours arrive as negative numbers:
        // 0x8000000A becomes -2147483638.
        EXPECT_EQ(windowColour(static_cast<std::int32_t>(c.value), palette), c.colour);
    }
}
