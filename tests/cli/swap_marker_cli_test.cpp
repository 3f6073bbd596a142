// Markers beside an archive that no rebuild of it left there: a reading command refuses them and
// moves nothing, whoever put them there; a marker a rebuild did leave is finished, and said so.
// POSIX only: links, owners and a sticky folder.

#include "engine/archive.h"
#include "engine/names.h"
#include "engine/swap_marker.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"
#include "tests/support/entry_names.h"
#include "tests/support/interrupted_command.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvex;
using namespace korvex::test;
namespace fs = std::filesystem;

namespace {

// Users for the cases with several: the archive's owner, and another user who may write into
// its folder. Neither needs to exist; root gives files to them and runs commands as them.
constexpr uid_t kVictim = 65534;
constexpr uid_t kOther = 65533;

void giveTo(const std::string& path, uid_t user) {
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

// One move as the marker's documented format records it: the names, and the file id and length
// of what stands under the source's name (not followed when it is a link).
struct PlantedMove {
    std::string from, to;
};
std::string markerBytes(const TempDir& tmp, const std::vector<PlantedMove>& moves) {
    std::string text("korvex-swap 1", 13);
    text += '\0';
    for (const PlantedMove& m : moves) {
        struct stat st {};
        EXPECT_EQ(::lstat(tmp.file(m.from).c_str(), &st), 0) << m.from;
        for (const std::string& field : {m.from, m.to, std::to_string(st.st_ino), std::to_string(st.st_size)}) {
            text += field;
            text += '\0';
        }
    }
    return text;
}

// Everything in the folder (the captured output aside): each name with its type, owner, and
// contents or link target.
std::map<std::string, std::string> folderState(const TempDir& tmp) {
    std::map<std::string, std::string> state;
    for (const auto& e : fs::directory_iterator(tmp.path())) {
        const std::string name = e.path().filename().string();
        if (name == "stdout" || name == "stderr") continue;
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_uid) + ":";
        what += e.is_symlink() ? "link to " + fs::read_symlink(e.path()).string()
                               : "file " + test::readFile(e.path().string());
        state[name] = what;
    }
    return state;
}

void writePair(const TempDir& tmp, const std::string& name, const std::string& entry) {
    ArchiveBuilder().add(entry, test::pattern(3000, 1), 5).writePair(tmp.file(name + ".img"), tmp.file(name + ".dir"));
}

} // namespace

// Each way a marker that no rebuild of this archive wrote could move files: list, check and info
// refuse the archive, name the marker and say what to do, and leave every file as it was.
TEST(PlantedSwapMarkers, AReadingCommandRefusesThemAndMovesNothing) {
    struct Row {
        const char* what;
        bool needsRoot;
        uid_t runsAs; // the user running the commands; 0: the test's own
        std::function<void(TempDir& tmp, TempDir& outside)> plant;
    };
    const auto ver2 = [](TempDir& tmp) {
        ArchiveBuilder().add("car.dff", test::pattern(3000, 1), 5).writeSingleFile(tmp.file("a.img"));
    };
    const std::vector<Row> rows = {
        {"a text file beside a VER2 archive, named as the archive's replacement", false, 0,
         [&](TempDir& tmp, TempDir&) {
             ver2(tmp);
             test::writeFile(tmp.file("notes.txt"), "my notes");
             test::writeFile(tmp.file("a.img.swap"), markerBytes(tmp, {{"notes.txt", "a.img"}}));
         }},
        {"the archive moved onto its directory file's name", false, 0,
         [&](TempDir& tmp, TempDir&) {
             ver2(tmp);
             test::writeFile(tmp.file("a.img.swap"), markerBytes(tmp, {{"a.img", "a.dir"}}));
         }},
        {"a pair's own directory file moved over its data file", false, 0,
         [](TempDir& tmp, TempDir&) {
             writePair(tmp, "a", "car.dff");
             test::writeFile(tmp.file("a.img.swap"), markerBytes(tmp, {{"a.dir", "a.img"}}));
         }},
        {"a link to a file outside under the rebuild's temporary name", false, 0,
         [](TempDir& tmp, TempDir& outside) {
             writePair(tmp, "a", "car.dff");
             writePair(outside, "secret", "secret.dff");
             ASSERT_EQ(::symlink(outside.file("secret.img").c_str(), tmp.file("a.temp.img").c_str()), 0);
             fs::copy_file(tmp.file("a.dir"), tmp.file("a.temp.dir"));
             test::writeFile(tmp.file("a.img.swap"),
                             markerBytes(tmp, {{"a.temp.img", "a.img"}, {"a.temp.dir", "a.dir"}}));
         }},
        {"no marker at all", false, 0,
         [](TempDir& tmp, TempDir&) {
             writePair(tmp, "a", "car.dff");
             test::writeFile(tmp.file("a.img.swap"), "junk");
         }},
        {"another user's marker in a sticky folder, moving the victim's own files", true, kVictim,
         [](TempDir& tmp, TempDir&) {
             ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
             writePair(tmp, "a", "car.dff");
             giveTo(tmp.file("a.img"), kVictim);
             giveTo(tmp.file("a.dir"), kVictim);
             test::writeFile(tmp.file("a.img.swap"), markerBytes(tmp, {{"a.dir", "a.img"}}));
             giveTo(tmp.file("a.img.swap"), kOther);
         }},
        {"another user's marker in a sticky folder, as a rebuild would write it", true, kVictim,
         [](TempDir& tmp, TempDir&) {
             ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
             writePair(tmp, "a", "car.dff");
             writePair(tmp, "a.temp", "other.dff");
             for (const char* f : {"a.img", "a.dir", "a.temp.img", "a.temp.dir"}) giveTo(tmp.file(f), kVictim);
             test::writeFile(tmp.file("a.img.swap"),
                             markerBytes(tmp, {{"a.temp.img", "a.img"}, {"a.temp.dir", "a.dir"}}));
             giveTo(tmp.file("a.img.swap"), kOther);
         }},
        {"another user's marker and files, the command run by root", true, 0,
         [](TempDir& tmp, TempDir&) {
             writePair(tmp, "a", "car.dff");
             writePair(tmp, "a.temp", "other.dff");
             giveTo(tmp.file("a.temp.img"), kOther);
             giveTo(tmp.file("a.temp.dir"), kOther);
             test::writeFile(tmp.file("a.img.swap"),
                             markerBytes(tmp, {{"a.temp.img", "a.img"}, {"a.temp.dir", "a.dir"}}));
             giveTo(tmp.file("a.img.swap"), kOther);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped without root: " << row.what << "\n";
            continue;
        }
        TempDir tmp, outside;
        row.plant(tmp, outside);
        const auto before = folderState(tmp);
        const auto outsideBefore = folderState(outside);
        for (const char* command : {"list", "check", "info"}) {
            SCOPED_TRACE(command);
            const CliRun r = test::runCliAs(row.runsAs != 0 ? row.runsAs : ::geteuid(), tmp, {command, "a.img"});
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_TRUE(contains(r.err, "Не удалось открыть IMG архив\na.img\n\nОшибка при работе с файлом\n"
                                        "a.img.swap\nError 13: "))
                << r.err;
            EXPECT_TRUE(contains(r.err, "Файл\na.img.swap\nне описывает прерванную пересборку этого "
                                        "архива, и по нему ничего не перемещено. Проверьте, откуда он "
                                        "взялся, удалите его и откройте архив снова."))
                << r.err;
            EXPECT_EQ(folderState(tmp), before);
            EXPECT_EQ(folderState(outside), outsideBefore);
        }
    }
}

// A marker a rebuild left when it was interrupted between its two renames: the next command
// finishes the swap and says so on standard error.
TEST(InterruptedSwap, TheNextCommandFinishesItAndSaysSo) {
    TempDir tmp;
    writePair(tmp, "a", "old.dff");
    writePair(tmp, "a.temp", "new.dff");
    {
        engine::SwapMarker marker;
        ASSERT_TRUE(marker.write(tmp.file("a.img.swap"),
                                 {{tmp.file("a.temp.img"), tmp.file("a.img")}, {tmp.file("a.temp.dir"), tmp.file("a.dir")}}));
        ASSERT_EQ(::rename(tmp.file("a.temp.img").c_str(), tmp.file("a.img").c_str()), 0);
    } // the rebuild dies here: the marker stays, its lock goes
    const CliRun r = test::runCli(tmp, "list a.img");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "new.dff")) << r.out;
    EXPECT_EQ(r.err, "Прерванная пересборка архива\na.img\nзавершена: на месте архива теперь "
                     "пересобранные файлы.\n");
    EXPECT_FALSE(fs::exists(tmp.file("a.img.swap")));
    // Said once: the swap is done.
    EXPECT_EQ(test::runCli(tmp, "list a.img").err, "");
}

// Root rebuilding another user's archive leaves a marker of that user, as the rebuilt files are:
// the user's own next command finishes an interrupted swap.
TEST(InterruptedSwap, RootsInterruptedRebuildOfAUsersArchiveIsFinishedByThatUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir tmp;
    ASSERT_EQ(::chown(tmp.path().c_str(), kVictim, kVictim), 0);
    writePair(tmp, "a", "old.dff");
    writePair(tmp, "a.temp", "new.dff");
    for (const char* f : {"a.img", "a.dir", "a.temp.img", "a.temp.dir"}) giveTo(tmp.file(f), kVictim);
    {
        engine::SwapMarker marker;
        ASSERT_TRUE(marker.write(tmp.file("a.img.swap"),
                                 {{tmp.file("a.temp.img"), tmp.file("a.img")}, {tmp.file("a.temp.dir"), tmp.file("a.dir")}}));
    }
    struct stat st {};
    ASSERT_EQ(::stat(tmp.file("a.img.swap").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kVictim);
    const CliRun r = test::runCliAs(kVictim, tmp, {"list", "a.img"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Прерванная пересборка архива")) << r.err;
    EXPECT_EQ(entryNames(tmp.file("a.img")), std::vector<std::string>{"new.dff"});
}

// A command killed mid-write: the next korvex-cli command takes it back before it reads, and says
// so on standard error, once.
TEST(InterruptedCommand, TheNextCommandTakesItBackAndSaysSo) {
    test::InterruptedCommand c;
    const CliRun r = test::runCli(c.tmp, "list a.img");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Прерванная команда над архивом\na.img\nотменена: архив снова такой, каким был до "
                     "неё.\n");
    EXPECT_EQ(test::readFile(c.img), c.before);
    EXPECT_EQ(test::runCli(c.tmp, "list a.img").err, "");
}
