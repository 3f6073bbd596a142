/*
 * Checks the messages the commands show, in Russian and in English: the stored templates, the
 * whole texts built from them, and the escaping of names put into them. The language is a setting
 * shared by the whole process, so a test that needs a particular one holds a ShownIn for just as
 * long as it builds or reads a text. English results are compared word for word. Russian ones are
 * mostly checked by their script and by having no unfilled placeholder, so a Russian wording can
 * change without an edit here.
 */
#include "commands/commands.h"
#include "commands/open_archive.h"
#include "commands/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace korvex::commands;
using korvex::platform::Language;

bool hasCyrillic(std::string_view text) {
    // Cyrillic letters are U+0400 ... U+04FF: lead bytes 0xD0 ... 0xD3 in UTF-8.
    for (const char c : text) {
        // Where char is signed, 0xD0 reads as -48 and would never pass the range test below.
        const auto b = static_cast<unsigned char>(c);
        // One lead byte is enough: continuation bytes are 0x80 ... 0xBF and cannot match by
        // mistake.
        if (b >= 0xD0 && b <= 0xD3) return true;
    }
    return false;
}

// The %1 ... %9 a text holds.
std::set<char> placeholders(std::string_view text) {
    // A set, so order and repetition do not count: "%2, %1, %1" gives {'1', '2'}, and a
    // translation may reorder its values. The loop's i + 1 < size() also holds for an empty text,
    // where size() - 1 would wrap around.
    std::set<char> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text[i + 1]);
    return found;
}

// Shows the texts in one language for as long as it lives, then in Russian again, as the tests'
// environment (no language named) has it.
struct ShownIn {
    explicit ShownIn(Language language) { texts::setLanguage({language, true}); }
    // Sets Russian, not the language found at construction, so a ShownIn nested in another would
    // leave the outer one's scope in Russian.
    ~ShownIn() { texts::setLanguage({Language::Russian, false}); }
};

TEST(CommandTexts, EveryTextIsInBothLanguagesWithTheSameValues) {
    for (const texts::Text* text : texts::kAll) {
        // in() is given its language, so this test needs no ShownIn.
        const std::string_view ru = text->in(Language::Russian);
        const std::string_view en = text->in(Language::English);
        SCOPED_TRACE(std::string(en));
        EXPECT_TRUE(hasCyrillic(ru));
        EXPECT_FALSE(hasCyrillic(en));
        // A number present in one language alone would mean a value that the other language's
        // reader never sees.
        EXPECT_EQ(placeholders(ru), placeholders(en));
    }
}

TEST(CommandTexts, EachMessageInEachLanguage) {
    // Some rows sit on an edge: 5000000000 does not fit in 32 bits, time 0 is the first second of
    // 1970, 1250 must print as 1.250 with its trailing zero, and three names with a limit of 2
    // leave "and 1 more".
    const struct {
        const char* what;
        // A function, not a ready string: the text has to be built anew under each language, and a
        // string would be fixed in the one set when the table was made.
        std::function<std::string()> make;
        const char* english; // the whole English text
    } cases[] = {
        {"extract's question",
         [] { return texts::extractReplaceQuestion("/out/a.dff", 5000000000ull, 0, 2048); },
         "\"/out/a.dff\" already exists.\n\nReplace the existing file\nsize: 5000000000b\n"
         "modified: 1970-01-01 00:00:00 UTC\n\nwith the extracted file?\nsize: 2048b"},
        {"extract's failure", [] { return texts::extractFailure("/out/a.dff", "/out/a.dff", "Error 5: x"); },
         "Could not save the file\n/out/a.dff\n\nError while working with the file\n/out/a.dff\nError 5: x"},
        {"extract's report", [] { return texts::extractedReport(3); }, "Extracted: 3"},
        {"replace's failure", [] { return texts::replaceFailure("a.dff", "g.img", "Error 112: x"); },
         "Could not add/replace\na.dff\n\nError while working with the file\ng.img\nError 112: x"},
        {"replace's report", [] { return texts::replacedReport(2, 1); }, "Done\n\nReplaced: 2\nAdded: 1"},
        {"replace's entry not put back",
         [] { return texts::notPutBack(texts::replaceFailure("a.dff", "g.img", "Error 5: x"), "g.img", "Error 5: x"); },
         "Could not add/replace\na.dff\n\nError while working with the file\ng.img\nError 5: x\n\nThe entry's old "
         "bytes could not be put back\ng.img\nError 5: x\n\nThe command was stopped and is taken back whole: the "
         "archive will be as it was before it, now or, if it cannot be written now, the next time it is opened."},
        {"rebuild's question", [] { return texts::rebuildQuestion("g.img"); },
         "Rebuild the archive\n\"g.img\"?"},
        {"rebuild's failure", [] { return texts::rebuildFailure("g.temp.img", "g.temp.img", "Error 112: x"); },
         "Could not create the archive\ng.temp.img\n\nError while working with the file\ng.temp.img\n"
         "Error 112: x"},
        {"the swap's failure", [] { return texts::swapFailure("g.img", "g.temp.img", "Error 5: x"); },
         "Could not replace\n\"g.img\"\nwith the file\n\"g.temp.img\"\n\nError 5: x"},
        {"rebuild's report", [] { return texts::rebuiltReport(1250); }, "The archive was rebuilt in 1.250 s."},
        {"the open failure", [] { return openFailureText("g.img", "g.dir", "Error 2: x"); },
         "Could not open the IMG archive\ng.img\n\nError while working with the file\ng.dir\nError 2: x"},
        {"delete's question", [] { return texts::deleteQuestion("g.img", {"a.dff", "b.txd"}); },
         "Delete from the archive\n\"g.img\"\nentries: 2?\n\na.dff\nb.txd\n\nAre you sure?"},
        {"a long name looked up",
         [] { return texts::longNameLookup("abcdefghijklmnopqrstuvwxyz.dff", "abcdefghijklmnopqrstuvwx"); },
         "A name longer than 24 bytes: abcdefghijklmnopqrstuvwxyz.dff\nis looked up in the archive as "
         "abcdefghijklmnopqrstuvwx"},
        {"replace's refusal of one name for two files",
         [] { return texts::sameNameRefused({{"car.dff", {"/a/car.dff", "/b/CAR.dff"}}}); },
         "Nothing was written: these files would be stored in the archive under one name, each "
         "replacing the one before.\n\nas car.dff:\n/a/car.dff\n/b/CAR.dff\n\nA name in the archive "
         "holds at most 24 bytes, and Latin capitals match their small letters in it. Rename the files "
         "or keep one of them on the list."},
        {"a list cut short", [] { return texts::nameLines({"a", "b", "c"}, 2); }, "a\nb\nand 1 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the blocks below so that both texts outlive the language they were made
        // in.
        std::string russian, english;
        {
            ShownIn shown(Language::Russian);
            russian = c.make();
        }
        {
            ShownIn shown(Language::English);
            english = c.make();
        }
        EXPECT_EQ(english, c.english);
        EXPECT_TRUE(hasCyrillic(russian)) << russian;
        // Works because no value in the table contains a percent sign and a digit; such a value
        // would be reported here as unfilled.
        EXPECT_TRUE(placeholders(russian).empty()) << russian;
    }
}

TEST(CommandTexts, AValueIsPutInOnceAsItStands) {
    // The value "%2" must not be scanned again: filling one number after another over the whole
    // text would give "x and x".
    EXPECT_EQ(texts::fill("%1 and %2", {"%2", "x"}), "%2 and x");
    // Numbers without a value stay as written, and "%%" is not shortened to one sign.
    EXPECT_EQ(texts::fill("%1%%3 %9", {"a"}), "a%%3 %9");
    ShownIn shown(Language::English);
    EXPECT_EQ(texts::rebuildQuestion("100%1.img"), "Rebuild the archive\n\"100%1.img\"?");
}

// Paths and names inside messages: escaped as list escapes names on a terminal, except that a
// backslash stays single where it separates folders.
TEST(CommandTexts, NamesInMessagesAreEscaped) {
    // Control bytes become \a or three octal digits (0x1b is \033). Direction marks such as
    // U+202E, which can make a name read backwards, are escaped byte by byte, and so is 0xD4 0xC0,
    // which is not valid UTF-8. Valid Cyrillic passes unchanged. The literal is split after \xAE
    // because the "f" that follows would be read as another hex digit.
    const struct {
        std::string raw, shown;
    } cases[] = {
        {"/games/gta3.img", "/games/gta3.img"},
        {"\xD0\xB8\xD0\xBC\xD1\x8F.txd", "\xD0\xB8\xD0\xBC\xD1\x8F.txd"},
        {"x\x1b[2J\x07\x7f", "x\\033[2J\\a\\177"},
        {"a\xE2\x80\xAE" "fdp.exe\xE2\x80\xAC", "a\\342\\200\\256fdp.exe\\342\\200\\254"},
        {"\xE2\x81\xA7x\xE2\x81\xA8", "\\342\\201\\247x\\342\\201\\250"},
        {"\xD4\xC0.txd", "\\324\\300.txd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(texts::shownInMessage(c.raw), c.shown);
        // Both functions agree on these rows since none holds a backslash, the one character they
        // treat differently.
        EXPECT_EQ(texts::escapedName(c.raw), c.shown);
    }
    EXPECT_EQ(texts::escapedName("a\\b"), "a\\\\b");
#ifdef _WIN32
    EXPECT_EQ(texts::shownInMessage("C:\\games\\gta3.img"), "C:\\games\\gta3.img");
#else
    // Here a backslash is an ordinary character of a file name, so it is doubled.
    EXPECT_EQ(texts::shownInMessage("/games/a\\b.dff"), "/games/a\\\\b.dff");
#endif
}

TEST(CommandTexts, TheQuestionsAndTheFolderTitleFollowTheLanguage) {
    {
        ShownIn shown(Language::English);
        EXPECT_EQ(texts::kReplaceQuestion.shown(), "Replace?");
        EXPECT_EQ(texts::kExtractFolderTitle.shown(), "Choose the folder to extract the files into");
    }
    // The block's end has put Russian back, so the same object now answers differently: shown()
    // looks up the language at each call.
    EXPECT_EQ(texts::kReplaceQuestion.shown(), "Заменить?");
}

} // namespace
