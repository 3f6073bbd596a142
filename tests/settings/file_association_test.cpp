/*
 * Checks how a program path becomes the text of a desktop entry, where the registration puts its
 * files, and what a real registration leaves behind. The first tests need no helper programs: they
 * compare the quoting, the escaping, the entry text and the file locations with tables. The
 * Association fixture then points HOME and the XDG folders into a temporary folder, calls
 * associateImgFiles and polls for the MIME cache, because the work goes on after the call returns.
 * After that wait it asks xdg-mime, desktop-file-validate and gio what they see. The environment
 * belongs to the whole process, so changes to it go through ScopedEnvironment.
 */
#include "settings/file_association.h"
#include "tests/settings/run_program.h"
#include "tests/support/archive_builder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace korvex::settings {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Sets (or, with nullopt, unsets) environment variables for one test and restores them after.
class ScopedEnvironment {
public:
    // Has to be declared, since the deleted copy constructor below counts as a constructor and so
    // suppresses the implicit default one.
    ScopedEnvironment() = default;
    // A copy would undo the same changes a second time, perhaps over values set since.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // Newest first, so that a name set twice ends at its first value: HOME "/a" set to "/b"
        // and then to "/c" goes back to "/b" and then to "/a".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            apply(it->first, it->second);
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        // The old value is copied into a string before apply runs, as setenv and unsetenv may
        // invalidate what getenv returned. A variable that was unset is kept as nullopt, not as
        // "", so that undoing unsets it again.
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        apply(name, value);
    }

private:
    // An empty string is set as an empty value; nullopt alone unsets. The 1 tells setenv to
    // replace an existing value, which it would otherwise leave in place while reporting success.
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // One entry for every call of set, in call order, with repeated names kept.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The registration runs in the background; waits for a condition, but not for ever.
bool eventually(const std::function<bool()>& condition) {
    // The steady clock does not jump when the system time is changed, so the limit holds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// A missing file reads as empty text, so polling can begin before the background helpers have
// created the file.
std::string readOrEmpty(const std::string& path) {
    return fs::exists(path) ? test::readFile(path) : std::string();
}

// Helper programs end their output with a newline; taking it off here lets the tests compare with
// the bare answer.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The line of the desktop entry that starts with key=.
std::string entryLine(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    // The match is tied to the start of the line, so asking for "Type" does not find "MimeType=".
    // The first matching line wins, and a missing key gives the same "" as an empty value.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// Blanks, tabs, quotes and shell characters put the argument in double quotes, and inside them a
// double quote, dollar sign, backtick or backslash gets a backslash before it. A percent sign is
// doubled with or without quotes and does not call for them: "/opt/100%/k" becomes "/opt/100%%/k".
// An empty argument becomes a pair of quotes, as it would vanish otherwise.
TEST(ExecQuoting, QuotesOnlyWhatNeedsIt) {
    struct Row {
        std::string argument, quoted;
    };
    const std::vector<Row> rows = {
        {"/usr/bin/korvex", "/usr/bin/korvex"},
        {"/opt/my-games/korvex_1.4", "/opt/my-games/korvex_1.4"},
        {"/opt/My Games/korvex", "\"/opt/My Games/korvex\""},
        {"/opt/a\tb", "\"/opt/a\tb\""},
        {"/opt/it's/korvex", "\"/opt/it's/korvex\""},
        {"/opt/say \"hi\"/k", "\"/opt/say \\\"hi\\\"/k\""},
        {"/opt/$HOME/k", "\"/opt/\\$HOME/k\""},
        {"/opt/`id`/k", "\"/opt/\\`id\\`/k\""},
        {"/opt/a\\b/k", "\"/opt/a\\\\b/k\""},
        {"/opt/a;rm -rf ~/k", "\"/opt/a;rm -rf ~/k\""},
        {"/opt/(x)|<y>&*?#/k", "\"/opt/(x)|<y>&*?#/k\""},
        {"/opt/100%/k", "/opt/100%%/k"},
        {"/opt/50% off/k", "\"/opt/50%% off/k\""},
        {"/opt/игры/korvex", "/opt/игры/korvex"},
        {"", "\"\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(quoteExecArgument(row.argument), row.quoted);
    }
}

// Quoting comes first and string escaping second, since a reader undoes them in the opposite
// order. For the path /a b\c, quoting turns the one backslash into two, and escaping doubles both
// to make four.
TEST(ExecQuoting, StringEscapesFollowTheQuoting) {
    struct Row {
        std::string value, stored;
    };
    const std::vector<Row> rows = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"a\nb", "a\\nb"},
        {"a\tb", "a\\tb"},
        {"a\rb", "a\\rb"},
        // A literal backslash in a quoted argument takes four, a dollar sign two and itself.
        {quoteExecArgument("/a b\\c"), "\"/a b\\\\\\\\c\""},
        {quoteExecArgument("/a $b"), "\"/a \\\\$b\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(escapeDesktopString(row.value), row.stored);
    }
}

TEST(DesktopEntry, NamesTheFileTypeAndRunsTheProgramOnOneFile) {
    const auto entry = desktopEntryText("/opt/My Games/korvex");
    // The assertion ends the test here on an empty result, before the lines below dereference it.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(entryLine(*entry, "Type"), "Application");
    EXPECT_EQ(entryLine(*entry, "Name"), "GTA_KorvexFile");
    // The %f, which stands for one file, is outside the quotes: the desktop entry specification
    // leaves a field code inside a quoted argument undefined.
    EXPECT_EQ(entryLine(*entry, "Exec"), "\"/opt/My Games/korvex\" %f");
    EXPECT_EQ(entryLine(*entry, "MimeType"), "application/x-korvex-img;");
    EXPECT_EQ(entryLine(*entry, "NoDisplay"), "true");
}

// The package installs the same type system-wide that the button installs per user.
TEST(MimeType, ThePackagesFileIsTheOneTheButtonInstalls) {
    // Opened as binary and compared byte for byte, so a change to the packaged file or to
    // mimeTypeXml has to be made in both.
    std::ifstream in(KORVEX_PACKAGING_DIR "/korvex.xml", std::ios::binary);
    ASSERT_TRUE(in) << KORVEX_PACKAGING_DIR "/korvex.xml";
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), settings::mimeTypeXml());
}

TEST(DesktopEntry, RefusesPathsItCannotName) {
    // Besides the empty path these are a stray byte, an overlong form of '/', two control
    // characters, a surrogate half and a sequence cut short. The control characters are valid
    // UTF-8 and are refused all the same.
    const std::vector<std::string> paths = {"",
                                            "/opt/\xff/korvex",
                                            "/opt/\xc0\xaf/korvex",
                                            "/opt/a\x01/korvex",
                                            "/opt/a\x7f/korvex",
                                            "/opt/\xed\xa0\x80/korvex",
                                            "/opt/\xe2\x82"};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(desktopEntryText(path));
    }
    // A newline is a control character too, but string escaping can write it as \n, so the path is
    // accepted.
    EXPECT_TRUE(desktopEntryText("/opt/a\nb/korvex"));
}

TEST(AssociationFiles, FollowTheUsersDataHome) {
    struct Row {
        std::optional<std::string> home, dataHome;
        std::optional<std::string> applications, mimeSource;
    };
    // An absolute XDG_DATA_HOME is used, less a trailing slash. Unset, empty or relative, it gives
    // way to .local/share under HOME, and when HOME is unset or relative as well there is no
    // result.
    const std::vector<Row> rows = {
        {"/home/u", "/data/u", "/data/u/applications", "/data/u/korvex/korvex-gta-file.xml"},
        {"/home/u", "/data/u/", "/data/u/applications", "/data/u/korvex/korvex-gta-file.xml"},
        {"/home/u", std::nullopt, "/home/u/.local/share/applications",
         "/home/u/.local/share/korvex/korvex-gta-file.xml"},
        {"/home/u", "", "/home/u/.local/share/applications",
         "/home/u/.local/share/korvex/korvex-gta-file.xml"},
        {"/home/u", "relative/data", "/home/u/.local/share/applications",
         "/home/u/.local/share/korvex/korvex-gta-file.xml"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"relative", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.home.value_or("(unset)") + " " + row.dataHome.value_or("(unset)"));
        // Declared inside the loop, so one row's variables are put back before the next row sets
        // its own.
        ScopedEnvironment environment;
        environment.set("HOME", row.home);
        environment.set("XDG_DATA_HOME", row.dataHome);
        const auto files = associationFiles();
        // Stops before a dereference if just one side has a value; when neither has one, the row
        // is finished.
        ASSERT_EQ(files.has_value(), row.applications.has_value());
        if (!files) continue;
        EXPECT_EQ(files->applicationsFolder, *row.applications);
        EXPECT_EQ(files->desktopEntry, *row.applications + "/korvex-gta-file.desktop");
        EXPECT_EQ(files->mimeSource, *row.mimeSource);
    }
}

// The registration run for real against a home of its own.
class Association : public ::testing::Test {
protected:
    void SetUp() override {
        // No desktop session: xdg-utils take their generic, file-based way.
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
              "GNOME_DESKTOP_SESSION_ID", "XDG_UTILS_INSTALL_MODE", "XDG_MENU_PREFIX"})
            environment_.set(name, std::nullopt);
        useHome("home");
    }

    // A fresh home: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME all inside the test's folder.
    void useHome(const std::string& name) {
        home_ = dir_.file(name);
        fs::create_directories(home_);
        environment_.set("HOME", home_);
        environment_.set("XDG_DATA_HOME", home_ + "/data");
        environment_.set("XDG_CONFIG_HOME", home_ + "/config");
    }

    std::string applications() const { return home_ + "/data/applications"; }
    std::string mimeApps() const { return home_ + "/config/mimeapps.list"; }
    // This file and the fake program lie beside home_, not in it, so the tests that expect home_
    // to stay empty are not upset by them.
    std::string opened() const { return dir_.file("opened"); }

    // A stand-in for the program: writes the arguments it was given, one a line, to a file.
    std::string fakeProgram(const std::string& folderName) {
        const std::string folder = dir_.file(folderName);
        fs::create_directories(folder);
        const std::string program = folder + "/korvex";
        // The output path stands between single quotes in the script, so the temporary folder's
        // path must hold no apostrophe. The odd folder names do no harm here, as they are part of
        // the script's own path and not of its text. "$@" keeps an argument with blanks in one
        // piece and so on one line.
        test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // The last helper refreshes the MIME cache of the applications folder; it runs after the
    // others.
    bool registrationDone() const {
        return readOrEmpty(applications() + "/mimeinfo.cache").find("application/x-korvex-img=") !=
               std::string::npos;
    }

    // What the program was started with when the file was opened as a file manager opens it.
    std::string openLikeAFileManager(const std::string& path) {
        // Output left by an earlier open must not pass for the answer to this one.
        fs::remove(opened());
        if (test::runProgram({"gio", "open", path}).exitCode != 0) return "(gio open failed)";
        // The shell creates the file before printf writes to it, so its existence is not enough.
        // The path and its newline make size() + 1 bytes, hence the wait for more than size().
        eventually([&] { return readOrEmpty(opened()).size() > path.size(); });
        return readOrEmpty(opened());
    }

    // Members are destroyed in reverse order, so the environment is restored before dir_ goes.
    TempDir dir_;
    std::string home_;
    ScopedEnvironment environment_;
};

TEST_F(Association, MakesKorvexOpenImgFiles) {
    // ('%' is left to the quoting table: GLib looks for the program before it undoes "%%".)
    const std::vector<std::string> folderNames = {"Korvex dir", "it's \"$HOME\" `x` & (y); \\n"};
    int n = 0;
    for (const auto& folderName : folderNames) {
        SCOPED_TRACE(folderName);
        // Another home for every folder name, home1 and then home2, so that the cache and default
        // left by the first round cannot satisfy the checks of the second.
        useHome("home" + std::to_string(++n));
        const std::string program = fakeProgram(folderName);

        ASSERT_TRUE(associateImgFiles(program));
        ASSERT_TRUE(eventually([&] { return registrationDone(); }));

        const std::string entryPath = applications() + "/korvex-gta-file.desktop";
        const std::string entry = readOrEmpty(entryPath);
        // The tables above test the two functions; this checks that the registration applies them
        // in this order and adds %f after them.
        EXPECT_EQ(entryLine(entry, "Exec"),
                  escapeDesktopString(quoteExecArgument(program)) + " %f");
        EXPECT_EQ(test::runProgram({"desktop-file-validate", entryPath}).exitCode, 0);
        EXPECT_TRUE(fs::exists(home_ + "/data/mime/packages/korvex-gta-file.xml"));

        EXPECT_EQ(
            trimmed(test::runProgram({"xdg-mime", "query", "default", "application/x-korvex-img"})
                        .output),
            "korvex-gta-file.desktop");
        // The search text includes the section header, so the line has to stand directly below
        // [Default Applications] and not in another section.
        EXPECT_NE(
            readOrEmpty(mimeApps())
                .find("[Default Applications]\napplication/x-korvex-img=korvex-gta-file.desktop\n"),
            std::string::npos);

        const std::string single = dir_.file("my archive.img");
        // The length is given because a plain literal would end at the first NUL.
        test::writeFile(single, std::string("VER2\0\0\0\0", 8));
        EXPECT_EQ(trimmed(test::runProgram({"xdg-mime", "query", "filetype", single}).output),
                  "application/x-korvex-img");
        // The same eight bytes under a name without .img, so the type has to come from the
        // content.
        const std::string renamed = dir_.file("archive.bak");
        test::writeFile(renamed, std::string("VER2\0\0\0\0", 8));
        EXPECT_EQ(trimmed(test::runProgram({"xdg-mime", "query", "filetype", renamed}).output),
                  "application/x-korvex-img");

        // The program gets the opened file's path as its one argument, for either layout.
        EXPECT_EQ(openLikeAFileManager(single), single + "\n");
        // The opposite case: zero bytes with no VER2 at the start, so the name has to be enough.
        const std::string pairData = dir_.file("gta3.img");
        test::writeFile(pairData, std::string(2048, '\0'));
        EXPECT_EQ(openLikeAFileManager(pairData), pairData + "\n");
    }
}

TEST_F(Association, RepeatingItKeepsOneDefaultAndTheUsersOtherChoices) {
    fs::create_directories(home_ + "/config");
    const std::string others = "[Default Applications]\ntext/plain=editor.desktop\n\n"
                               "[Added Associations]\nimage/png=viewer.desktop;\n";
    test::writeFile(mimeApps(), others);
    const std::string program = fakeProgram("bin");

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // With the cache of the first run still there, registrationDone would be true at once and
        // the second run would be checked before it had finished.
        fs::remove(applications() + "/mimeinfo.cache");
        ASSERT_TRUE(associateImgFiles(program));
        ASSERT_TRUE(eventually([&] { return registrationDone(); }));
    }
    const std::string list = readOrEmpty(mimeApps());
    // Counted over the whole file, so a second line in any section would show.
    EXPECT_EQ(countOf(list, "application/x-korvex-img="), 1u) << list;
    EXPECT_NE(list.find("text/plain=editor.desktop\n"), std::string::npos) << list;
    EXPECT_NE(list.find("[Added Associations]\nimage/png=viewer.desktop;\n"), std::string::npos)
        << list;
    EXPECT_EQ(countOf(readOrEmpty(applications() + "/korvex-gta-file.desktop"), "Exec="), 1u);
}

TEST_F(Association, WithoutAHomeNothingIsWrittenOrStarted) {
    environment_.set("HOME", std::nullopt);
    environment_.set("XDG_DATA_HOME", std::nullopt);
    EXPECT_FALSE(associateImgFiles(fakeProgram("bin")));
    EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(Association, APathADesktopEntryCannotNameWritesNothing) {
    // The environment is complete here, so the refusal comes from the path, whose byte 0xFF cannot
    // occur in UTF-8.
    EXPECT_FALSE(associateImgFiles("/opt/\xff/korvex"));
    EXPECT_TRUE(fs::is_empty(home_));
}

} // namespace
} // namespace korvex::settings
