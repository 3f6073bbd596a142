/*
 * Pins down the text of the settings file, the values it stands for and the place where it is
 * kept. Tables drive parse and format without touching a disk: parse changes a Values in place, so
 * its cases say what was there before as well as after, while the output of format is compared
 * byte for byte. Further tables cover the way from window bounds to stored numbers and from stored
 * numbers to a window placement. The remaining tests read and write real files in a temporary
 * folder, some with a fault injected, or check which folder is chosen for the file.
 */
#include "settings/settings_file.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/shell.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace korvex;
using settings::Values;
using namespace std::string_literals;

namespace {

// Every switch off and every text set, so that a case shows what the file changed and what it
// left alone.
Values allOff() {
    Values v;
    // The inner five are the archive options, the outer two the window switches. A switch added
    // later without a false here would take its default value instead.
    v.switches = {{false, false, false, false, false}, false, false};
    return v;
}

} // namespace

TEST(SettingsFile, DefaultsAreTheBuiltInOnes) {
    // These values matter beyond this test: a switch, colour or window number that the file lacks
    // or spells wrongly keeps what the Values held before reading.
    const Values v;
    EXPECT_EQ(v.switches, settings::Switches{});
    EXPECT_TRUE(v.switches.options.reuseGaps && v.switches.saveWindowPosition &&
                v.switches.saveWindowSize);
    EXPECT_TRUE(v.imgPath.empty() && v.addPath.empty() && v.extPath.empty());
    EXPECT_FALSE(v.topMost);
    EXPECT_EQ(v.colour, -2147483638);
    // Unset is not the same as zero. These are optionals, so the test asks whether a value is
    // present, and a left edge of 0 would count as one.
    EXPECT_FALSE(v.left || v.top || v.width || v.height);
    EXPECT_EQ(v.windowState, 0);
}

TEST(SettingsFile, NumbersAsTheFileReadsThem) {
    // Leading blanks are skipped, but not a tab; then come one optional sign, an optional
    // hexadecimal prefix ($, x or 0x) and digits up to the very end, so "12 " fails. The range is
    // checked with the sign applied: "-$80000000" is the smallest 32-bit value, while "$80000000"
    // is one too large and is refused rather than wrapped to a negative number.
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"12", 12},          {"  12", 12},       {"+7", 7},          {"-7", -7},
        {"007", 7},          {"0", 0},           {"$1F", 31},        {"x1f", 31},
        {"X1F", 31},         {"0x1F", 31},       {"0X1f", 31},       {"-$10", -16},
        {"+0x10", 16},       {"2147483647", 2147483647},             {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},                {"-$80000000", INT32_MIN},
        {"12 ", {}},         {"", {}},           {" ", {}},          {"-", {}},
        {"$", {}},           {"0x", {}},         {"1 2", {}},        {"+ 5", {}},
        {"--5", {}},         {"0x-5", {}},       {"1e3", {}},        {"abc", {}},
        {"$G", {}},          {"\t5", {}},        {"2147483648", {}}, {"-2147483649", {}},
        {"$80000000", {}},   {"99999999999999999999", {}},
    };
    for (const auto& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE("\""s + c.text + "\"");
        EXPECT_EQ(settings::parseNumber(c.text), c.value);
    }
}

TEST(SettingsFile, FileTextToValues) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(Values&)> before; // the values before reading; all off when none
        std::function<void(Values&)> after;  // what reading changes in them
    };
    // For cases where nothing needs preparing, or where reading changes nothing beyond the resets
    // made in the loop below.
    const auto none = [](Values&) {};
    const std::vector<Case> cases = {
        {"empty file", "", none, none},
        {"a switch off", "usingGaps=0\r\n", [](Values& v) { v.switches.options.reuseGaps = true; },
         [](Values& v) { v.switches.options.reuseGaps = false; }},
        {"any number but 0 is on", "usingGaps=5", none,
         [](Values& v) { v.switches.options.reuseGaps = true; }},
        {"hexadecimal switches",
         "shrinkFiles=$1\r\nzeroAddition=0x2\r\nwriteZeros=x3\r\noverwriteNames=-1", none,
         [](Values& v) {
             // The values read are 1, 2, 3 and -1. Anything but 0 means on, so all four switches
             // are set.
             v.switches.options.shrink = v.switches.options.zeroPad =
                 v.switches.options.zeroFill = true;
             v.switches.options.rewriteNames = true;
         }},
        {"invalid switch keeps its value", "usingGaps=abc\r\nshrinkFiles=1 \r\nzeroAddition=", none,
         none},
        {"leading blank is fine", "usingGaps= 1", none,
         [](Values& v) { v.switches.options.reuseGaps = true; }},
        {"names without regard to case", "USINGGAPS=1\r\nsavewindowsize=1", none,
         [](Values& v) { v.switches.options.reuseGaps = v.switches.saveWindowSize = true; }},
        {"a blank before = makes another name", "usingGaps =1\r\n usingGaps=1", none, none},
        {"a line without = belongs to no key", "usingGaps\r\nusingGaps1", none, none},
        {"the first line of a key counts", "usingGaps=1\r\nusingGaps=0\r\nUSINGGAPS=0", none,
         [](Values& v) { v.switches.options.reuseGaps = true; }},
        {"CR, LF and CR LF end lines",
         "x=1\rusingGaps=1\nshrinkFiles=1\r\nwriteZeros=1\n\r\rSaveWindowSize=1", none,
         [](Values& v) {
             // The text has a lone CR, a lone LF, a CR LF and then LF CR CR, whose empty lines are
             // passed over. The unknown key x is ignored, and the last line needs no line end.
             v.switches.options.reuseGaps = v.switches.options.shrink =
                 v.switches.options.zeroFill = true;
             v.switches.saveWindowSize = true;
         }},
        {"a NUL ends the text", "usingGaps=1\r\n\0shrinkFiles=1\r\n"s, none,
         [](Values& v) { v.switches.options.reuseGaps = true; }},
        {"texts untrimmed, after the first =",
         "ImgPath= /a b/x.img \r\nAddPath=/in=put/\r\nExtPath=/out/", none,
         [](Values& v) {
             // Blanks at either end are kept, since they may be part of a path, and only the first
             // = separates: the value of AddPath has one of its own.
             v.imgPath = " /a b/x.img ";
             v.addPath = "/in=put/";
             v.extPath = "/out/";
         }},
        {"a missing text key empties it", "",
         [](Values& v) { v.imgPath = v.addPath = v.extPath = "/old"; }, none},
        {"an empty text value empties it", "ImgPath=", [](Values& v) { v.imgPath = "/old"; }, none},
        {"TopMost 1 after trimming", "TopMost= 1\t", none, [](Values& v) { v.topMost = true; }},
        {"TopMost 2 is off", "TopMost=2", [](Values& v) { v.topMost = true; }, none},
        {"TopMost 01 is off", "TopMost=01", [](Values& v) { v.topMost = true; }, none},
        {"TopMost missing is off", "", [](Values& v) { v.topMost = true; }, none},
        {"Color", "Color=$FF8000", none, [](Values& v) { v.colour = 0xFF8000; }},
        {"Color invalid keeps it", "Color=clRed", none, none},
        {"window numbers", "Left=-1200\r\nTop=30\r\nWidth=800\r\nHeight=600\r\nWindowState=2", none,
         [](Values& v) {
             // A negative position is an ordinary value and must not be taken for a missing one.
             v.left = -1200;
             v.top = 30;
             v.width = 800;
             v.height = 600;
             v.windowState = 2;
         }},
        {"recent archives in their numbers' order, an empty one skipped, none past six",
         "Recent2=/b.img\r\nRecent1=/a b.img\r\nRecent3=\r\nrecent4=/d.img\r\nRecent7=/g.img",
         [](Values& v) { v.recentArchives = {"/old.img"}; },
         [](Values& v) { v.recentArchives = {"/a b.img", "/b.img", "/d.img"}; }},
        {"no recent keys: none", "", [](Values& v) { v.recentArchives = {"/old.img"}; },
         [](Values& v) { v.recentArchives.clear(); }},
        {"KeepUndo 1 after trimming", "KeepUndo= 1\t", none, [](Values& v) { v.keepUndoOnRebuild = true; }},
        {"KeepUndo 2 is off", "KeepUndo=2", [](Values& v) { v.keepUndoOnRebuild = true; },
         [](Values& v) { v.keepUndoOnRebuild = false; }},
        {"KeepUndo missing is off", "", [](Values& v) { v.keepUndoOnRebuild = true; },
         [](Values& v) { v.keepUndoOnRebuild = false; }},
        {"invalid window numbers keep theirs",
         "Left=1 \r\nTop=\r\nWidth=2147483648\r\nWindowState=max", [](Values& v) { v.top = 5; },
         none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from everything off makes a switch that reading turns on stand out; a case that
        // tests turning one off sets it in before.
        Values actual = allOff();
        c.before(actual);
        // Copied after before has run, so that after has to name just the differences.
        Values expected = actual;
        // A text key the file lacks is emptied, as is TopMost: that is part of what reading does.
        expected.imgPath = expected.addPath = expected.extPath = "";
        // These resets come ahead of c.after, so a case that reads a path or TopMost=1 can put its
        // own value over them. Recent archives and KeepUndo are reset by reading as well, but the
        // cases that fill them beforehand say so in their own after.
        expected.topMost = false;
        c.after(expected);
        settings::parse(c.text, actual);
        EXPECT_EQ(actual, expected);
    }
}

TEST(SettingsFile, ValuesToFileText) {
    struct Case {
        const char* what;
        std::function<void(Values&)> change;
        std::string text;
    };
    // The keys come in a fixed order and each line ends in CR LF. Empty paths and unset bounds get
    // no line at all, so the defaults give ten lines without ImgPath or Left.
    const std::vector<Case> cases = {
        {"defaults", [](Values&) {},
         "usingGaps=1\r\nshrinkFiles=1\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
         "TopMost=0\r\nColor=-2147483638\r\nWindowState=0\r\nSaveWindowPosition="
         "1\r\nSaveWindowSize=1\r\n"},
        {"everything",
         [](Values& v) {
             v.switches.options.shrink = false;
             v.switches.options.rewriteNames = false;
             v.imgPath = "/games/gta3.img";
             v.addPath = "/mods/";
             v.extPath = "/out";
             v.topMost = true;
             // Colours are written in decimal: 0x00FF00 comes out as 65280.
             v.colour = 0x00FF00;
             // The bounds are left, top, right and bottom, while the file holds sizes: -400 -
             // (-1200) gives a width of 800, and 630 - 30 a height of 600.
             settings::setNormalBounds(v, {-1200, 30, -400, 630});
             v.windowState = 2;
         },
         "usingGaps=1\r\nshrinkFiles=0\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=0\r\n"
         "ImgPath=/games/gta3.img\r\nAddPath=/mods/\r\nExtPath=/out\r\nTopMost=1\r\nColor=65280\r\n"
         "Left=-1200\r\nTop=30\r\nWidth=800\r\nHeight=600\r\nWindowState=2\r\n"
         "SaveWindowPosition=1\r\nSaveWindowSize=1\r\n"},
        {"no position without SaveWindowPosition",
         [](Values& v) {
             // The position is known, yet Left and Top are left out; the size, 110 - 10 by 220 -
             // 20, is still written. The switch itself is written too, so the next reading knows
             // that no position is wanted.
             v.switches.saveWindowPosition = false;
             settings::setNormalBounds(v, {10, 20, 110, 220});
         },
         "usingGaps=1\r\nshrinkFiles=1\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
         "TopMost=0\r\nColor=-2147483638\r\nWidth=100\r\nHeight=200\r\nWindowState=0\r\n"
         "SaveWindowPosition=0\r\nSaveWindowSize=1\r\n"},
        {"no size without SaveWindowSize",
         [](Values& v) {
             // The mirror image: Left and Top are written, Width and Height are not.
             v.switches.saveWindowSize = false;
             settings::setNormalBounds(v, {10, 20, 110, 220});
         },
         "usingGaps=1\r\nshrinkFiles=1\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
         "TopMost=0\r\nColor=-2147483638\r\nLeft=10\r\nTop=20\r\nWindowState=0\r\n"
         "SaveWindowPosition=1\r\nSaveWindowSize=0\r\n"},
        {"bounds never seen in the normal state",
         [](Values& v) {
             v.left = 5; // read at start, but the window was maximised the whole run
             // Empty bounds have no width, so this clears the left edge of 5 read earlier, and no
             // Left line is written.
             settings::setNormalBounds(v, {});
             v.windowState = 2;
         },
         "usingGaps=1\r\nshrinkFiles=1\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
         "TopMost=0\r\nColor=-2147483638\r\nWindowState=2\r\nSaveWindowPosition="
         "1\r\nSaveWindowSize=1\r\n"},
        {"recent archives last, six at most, none a line cannot hold",
         [](Values& v) {
             // A path with a line break would fall apart into two lines when read, and an empty
             // one says nothing, so both are passed over. They use up no number: "/2.img" becomes
             // Recent2. "/7.img" would be the seventh and is dropped.
             v.recentArchives = {"/1.img", "/two\nlines.img", "/2.img", "", "/3.img", "/4.img",
                                 "/5.img", "/6.img", "/7.img"};
         },
         "usingGaps=1\r\nshrinkFiles=1\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
         "TopMost=0\r\nColor=-2147483638\r\nWindowState=0\r\nSaveWindowPosition="
         "1\r\nSaveWindowSize=1\r\nRecent1=/1.img\r\nRecent2=/2.img\r\nRecent3=/3.img\r\n"
         "Recent4=/4.img\r\nRecent5=/5.img\r\nRecent6=/6.img\r\n"},
        {"keeping undo on Rebuild last, and only when on",
         [](Values& v) {
             // The KeepUndo line follows the recent archives. The other cases have it off, and
             // their texts show no line for it.
             v.recentArchives = {"/1.img"};
             v.keepUndoOnRebuild = true;
         },
         "usingGaps=1\r\nshrinkFiles=1\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
         "TopMost=0\r\nColor=-2147483638\r\nWindowState=0\r\nSaveWindowPosition="
         "1\r\nSaveWindowSize=1\r\nRecent1=/1.img\r\nKeepUndo=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Values v;
        c.change(v);
        const std::string text = settings::format(v);
        EXPECT_EQ(text, c.text);
        Values back;
        settings::parse(text, back);
        // The round trip is complete only when format held nothing back. Without one of the two
        // switches a known position or size is lost, and a list of recent archives may have been
        // filtered or cut to six.
        if (v.switches.saveWindowPosition && v.switches.saveWindowSize && v.recentArchives.empty()) {
            EXPECT_EQ(back, v);
        }
    }
}

// A file written before the KeepUndo key existed, read and written again: byte for byte the same.
TEST(SettingsFile, AFileWithoutKeepUndoIsWrittenBackAsItWas) {
    // The keys stand in the order in which format writes them, and those left out are ones it
    // omits when empty or off. With another order or an extra key the comparison below could not
    // succeed.
    const std::string text =
        "usingGaps=1\r\nshrinkFiles=0\r\nzeroAddition=1\r\nwriteZeros=1\r\noverwriteNames=1\r\n"
        "ImgPath=/games/gta3.img\r\nTopMost=1\r\nColor=65280\r\nLeft=-1200\r\nTop=30\r\nWidth=800\r\n"
        "Height=600\r\nWindowState=0\r\nSaveWindowPosition=1\r\nSaveWindowSize=1\r\nRecent1=/1.img\r\n";
    Values v;
    settings::parse(text, v);
    // A missing key is read as off, and off writes no line: together the two rules keep such a
    // file unchanged.
    EXPECT_FALSE(v.keepUndoOnRebuild);
    EXPECT_EQ(settings::format(v), text);
}

TEST(SettingsFile, PlacementAfterReading) {
    struct Case {
        const char* what;
        std::string text;
        bool fileRead;
        settings::Placement expected;
    };
    // The expected values are, in order, whether the window is centred, then left, top, width,
    // height and state. What is missing is replaced one by one: "Top=-20" alone keeps its top and
    // takes 389 for the left, and "Height=big" leaves the height open while the width of 700 is
    // used.
    const std::vector<Case> cases = {
        {"no file: centred at the designed size", "Left=5\r\nTop=6\r\nWidth=300", false, {}},
        {"SaveWindowPosition without Left and Top: the designed position", "SaveWindowPosition=1", true,
         {false, 389, 138, {}, {}, 0}},
        {"no SaveWindowPosition line counts as on", "Top=-20", true, {false, 389, -20, {}, {}, 0}},
        {"SaveWindowPosition 0 ignores Left and Top", "SaveWindowPosition=0\r\nLeft=5\r\nTop=6", true,
         {true, 389, 138, {}, {}, 0}},
        {"size and state", "Left=5\r\nTop=6\r\nWidth=700\r\nHeight=500\r\nWindowState=2", true,
         {false, 5, 6, 700, 500, 2}},
        {"SaveWindowSize 0 ignores Width and Height", "SaveWindowSize=0\r\nWidth=700\r\nHeight=500", true,
         {false, 389, 138, {}, {}, 0}},
        {"only a width", "Width=700\r\nHeight=big", true, {false, 389, 138, 700, {}, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Values starts with its built-in defaults, where both window switches are on; that is why
        // a text without a SaveWindowPosition line still gives a fixed position.
        Values v;
        settings::parse(c.text, v);
        // Whether the file was read matters as much as the values: the first case has Left=5 and
        // still expects the default placement, because its flag is false.
        EXPECT_EQ(settings::placementFor(v, c.fileRead), c.expected);
    }
}

TEST(SettingsFile, NormalBoundsNeedAWidth) {
    // The width decides alone. From 100 to 100 it is 0 and from 300 to 100 it is -200, so both
    // clear the bounds, while {0, 0, 1, 0} is accepted with a height of 0. In the fourth case -400
    // - (-1200) is 800 and 590 - (-10) is 600.
    const struct {
        settings::Bounds bounds;
        std::optional<std::int32_t> left, top, width, height;
    } cases[] = {
        {{}, {}, {}, {}, {}},
        {{100, 50, 100, 400}, {}, {}, {}, {}},
        {{300, 50, 100, 400}, {}, {}, {}, {}},
        {{-1200, -10, -400, 590}, -1200, -10, 800, 600},
        {{0, 0, 1, 0}, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounds.left);
        Values v;
        // Set beforehand, so that bounds without a width are seen to clear all four numbers and
        // not merely to leave them alone.
        v.left = v.top = v.width = v.height = 1;
        settings::setNormalBounds(v, c.bounds);
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.top, c.top);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
    }
}

TEST(SettingsFile, WrittenAndReadBack) {
    test::TempDir dir;
    const std::string path = dir.file("korvex14.ini");
    // Old content with an unknown key, to show that writing replaces the whole file and does not
    // merge into it.
    test::writeFile(path, "OldKey=stays?\r\nusingGaps=1\r\n");

    Values v;
    // Different from the default, so that the comparison after reading back cannot succeed on
    // untouched defaults.
    v.switches.options.reuseGaps = false;
    // The folder name is UTF-8 beyond ASCII, and its bytes must come back as they went.
    v.imgPath = "/games/\xD0\x9C\xD0\xBE\xD0\xB4/gta3.img";
    v.topMost = true;
    // This gives a width of 635 - (-5) = 640 and a height of 457 - 7 = 450.
    settings::setNormalBounds(v, {-5, 7, 635, 457});
    std::string error;
    ASSERT_TRUE(settings::writeFile(path, v, error)) << error;
    const std::string text = test::readFile(path);
    EXPECT_EQ(text, settings::format(v));
    EXPECT_EQ(text.find("OldKey"), std::string::npos);
    // The last line is ended as well, so text added at the end would start on a line of its own.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    Values back;
    EXPECT_EQ(settings::readFile(path, back, error), settings::ReadResult::Read);
    EXPECT_EQ(back, v);
}

// The new text goes to a file of its own, never through a link waiting beside the settings file
// under a name the writer might pick, and nothing of it is left once it has taken its place.
TEST(SettingsFile, WritingNeverFollowsALinkBesideTheFile) {
    test::TempDir dir;
    const std::string path = dir.file("korvex14.ini");
    const std::string victim = dir.file("victim");
    test::writeFile(victim, "untouched");
    std::error_code linked;
    // The error code overload does not throw, so a system or user without the right to make links
    // leads to a skip and not to a failure.
    std::filesystem::create_symlink(victim, path + ".new", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();

    std::string error;
    ASSERT_TRUE(settings::writeFile(path, allOff(), error)) << error;
    EXPECT_EQ(test::readFile(path), settings::format(allOff()));
    // Had the writer opened the link's name for its new text, that text would have landed here.
    EXPECT_EQ(test::readFile(victim), "untouched");
    int files = 0;
    // The link counts as an entry of its own, whatever it points to. The cast to void uses e,
    // which keeps the compiler from warning about an unused variable.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
    EXPECT_EQ(files, 3); // the settings, the victim and the link
}

TEST(SettingsFile, MissingFileLeavesTheValues) {
    test::TempDir dir;
    // Unlike the defaults, so a reader that reset the values on a missing file would be noticed.
    Values v = allOff();
    v.imgPath = "/kept";
    std::string error;
    // A missing file is not treated like an empty one: parsing an empty text would have emptied
    // imgPath, whereas here "/kept" has to stay.
    EXPECT_EQ(settings::readFile(dir.file("korvex14.ini"), v, error), settings::ReadResult::NoFile);
    Values expected = allOff();
    expected.imgPath = "/kept";
    EXPECT_EQ(v, expected);
    // The first start has no settings file, so its absence is a result of its own and not an error
    // to report.
    EXPECT_TRUE(error.empty());
}

TEST(SettingsFile, UnreadableFileIsReportedAndChangesNothing) {
    test::TempDir dir;
    const std::string path = dir.file("korvex14.ini");
    // Both lines differ from the defaults, so anything that reached v would show in the comparison
    // below.
    test::writeFile(path, "usingGaps=0\r\nImgPath=/x.img\r\n");
    Values v;
    std::string error;
    {
        // The file exists and could be read. Injecting the error gives the same outcome for every
        // user, whereas changed permissions would not stop an administrator.
        platform::ScopedFault fault({platform::FileOp::Open, 1, platform::kErrorAccessDenied});
        EXPECT_EQ(settings::readFile(path, v, error), settings::ReadResult::Failed);
    }
    EXPECT_EQ(v, Values{});
    // The message is made of the path and the system's own text for the error, so the expected
    // text is built with systemMessage and holds in whatever language the system answers.
    EXPECT_EQ(error, "Cannot open file \"" + path + "\". " + platform::systemMessage(platform::kErrorAccessDenied));
}

TEST(SettingsFile, WriteCreatesTheFolder) {
    test::TempDir dir;
    // Neither config nor the korvex folder in it exists yet, so two levels have to be created.
    const std::string path = dir.file("config/korvex/korvex14.ini");
    std::string error;
    ASSERT_TRUE(settings::writeFile(path, Values{}, error)) << error;
    EXPECT_EQ(test::readFile(path), settings::format(Values{}));
}

TEST(SettingsFile, FailedWriteIsReportedAndKeepsTheOldFile) {
    test::TempDir dir;
    std::string error;
    {
        // A file where the folder should be.
        test::writeFile(dir.file("plain"), "x");
        // The parent is an ordinary file, so no folder can be made of it. The message is still
        // expected to name the settings file and not the folder.
        const std::string path = dir.file("plain/korvex14.ini");
        EXPECT_FALSE(settings::writeFile(path, Values{}, error));
        // Just the beginning is compared, as the system's reason follows it.
        EXPECT_EQ(error.rfind("Cannot create file \"" + path + "\".", 0), 0u) << error;
    }
    {
        const std::string path = dir.file("korvex14.ini");
        test::writeFile(path, "usingGaps=0\r\n");
        // Emptied so that the message from the first half cannot satisfy the check below.
        error.clear();
        platform::ScopedFault fault({platform::FileOp::Write, 1, platform::kErrorDiskFull});
        EXPECT_FALSE(settings::writeFile(path, Values{}, error));
        EXPECT_NE(error.find(platform::systemMessage(platform::kErrorDiskFull)), std::string::npos) << error;
        // A write that fails must not cost the user the old settings, so the earlier content has
        // to be there in full.
        EXPECT_EQ(test::readFile(path), "usingGaps=0\r\n");
    }
}

TEST(SettingsFile, Location) {
    test::TempDir dir;
    // The folders are given with a separator at the end, and the expected paths simply add the
    // file name to them.
    const std::string writable = dir.path() + "/";
    // This folder does not exist, so it stands for one that cannot be written.
    const std::string missing = dir.file("not/there/");
    // Writable, and holding a settings file, yet a folder for programs: an unpacked package.
    const std::string bin = dir.file("root/usr/bin/");
    std::filesystem::create_directories(bin);
    test::writeFile(bin + "korvex14.ini", "usingGaps=0\r\n");
    // The order of choice is a writable program folder that is not an installed one, then an
    // absolute XDG_CONFIG_HOME, then .config under the home. With none of these the program folder
    // is named after all, though it takes no files, so that there is a path to report.
    const struct {
        const char* what;
        std::string programFolder, xdg, home, expected;
    } cases[] = {
        {"a writable program folder", writable, "/cfg", "/home/u", writable + "korvex14.ini"},
        {"XDG_CONFIG_HOME", missing, "/cfg", "/home/u", "/cfg/korvex/korvex14.ini"},
        {"XDG_CONFIG_HOME with a separator", missing, "/cfg/", "/home/u", "/cfg/korvex/korvex14.ini"},
        {"~/.config by default", missing, "", "/home/u", "/home/u/.config/korvex/korvex14.ini"},
        {"a relative XDG_CONFIG_HOME is ignored", missing, "cfg", "/home/u",
         "/home/u/.config/korvex/korvex14.ini"},
        {"nowhere else to go", missing, "", "", missing + "korvex14.ini"},
        {"a writable bin folder with a file", bin, "/cfg", "/home/u", "/cfg/korvex/korvex14.ini"},
        {"a bin folder, ~/.config", bin, "", "/home/u", "/home/u/.config/korvex/korvex14.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(settings::filePath(c.programFolder, c.xdg, c.home), c.expected);
    }
}

// On Windows the file stays beside the program wherever it can be written there, whatever the
// folder is called; where it cannot (Program Files), it goes into the application data folder,
// not into a folder the user cannot write, where every close would fail.
TEST(SettingsFile, LocationOnWindows) {
    test::TempDir dir;
    const std::string writable = dir.path() + "/";
    const std::string missing = dir.file("not/there/");
    // The same kind of name that rules a folder out in the Location test; here it must make no
    // difference.
    const std::string bin = dir.file("tools/bin/");
    std::filesystem::create_directories(bin);
    // This folder is not created: choosing it does not depend on its being there.
    const std::string appData = dir.file("AppData/Roaming");
    const struct {
        const char* what;
        std::string programFolder, applicationData, expected;
    } cases[] = {
        {"a writable program folder", writable, appData, writable + "korvex14.ini"},
        {"a writable folder called bin", bin, appData, bin + "korvex14.ini"},
        {"a folder that takes no files", missing, appData,
         platform::joinPath(platform::joinPath(appData, "Korvex"), "korvex14.ini")},
        {"no application data folder", missing, "", missing + "korvex14.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(settings::windowsFilePath(c.programFolder, c.applicationData), c.expected);
    }
}

#ifdef _WIN32
// The application data folder the file goes to when the program's folder takes none: the
// user's own (%APPDATA%), which exists and can be written.
TEST(SettingsFile, TheApplicationDataFolderIsTheUsers) {
    const std::string folder = platform::applicationDataFolder();
    // Checked first, because with APPDATA unset the comparison below would find two empty strings
    // equal.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, platform::environmentValue("APPDATA").value_or(""));
    EXPECT_TRUE(platform::folderWritable(folder));
}
#endif

// Whole parts of the path are compared, not their beginnings: "/usrx" and "binaries" do not count
// as usr and bin. A part may stand anywhere, as in "/tmp/root/usr/sbin", and a separator at the
// end changes nothing. Location depends on this answer to keep settings out of a program folder
// that happens to be writable.
TEST(SettingsFile, InstalledFolders) {
    const struct {
        const char* folder;
        bool installed;
    } cases[] = {
        {"/usr/bin", true},          {"/usr/bin/", true},        {"/usr/local/bin", true},
        {"/usr/lib/korvex", true},   {"/usr", true},             {"/opt/korvex/bin", true},
        {"/home/u/.local/bin", true}, {"/tmp/root/usr/sbin", true}, {"/usr/games", true},
        {"/home/u/korvex", false},   {"/home/u/build/app", false}, {"/usrx/korvex", false},
        {"/home/u/binaries", false}, {"/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(settings::installedFolder(c.folder), c.installed);
    }
}
