// Undo and history: each writing command taken back exactly, several levels newest first, and the
// refusals.

#include "commands/commands.h"
#include "engine/archive.h"
#include "engine/journal.h"
#include "platform/file_time.h"
#include "platform/fs.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace korvex;
using commands::Button;
using commands::Outcome;

namespace {

struct Fixture {
    test::TempDir tmp;
    std::string img = tmp.file("a.img");
    std::string dir = tmp.file("a.dir");
    bool pair = false;
    commands::ArchivePath path() const {
        return [this] { return img; };
    }
    explicit Fixture(bool isPair) : pair(isPair) {
        test::ArchiveBuilder b;
        b.add("a.dff", test::pattern(4000, 1), 10)
            .add("car.dff", test::pattern(2048, 2), 14)
            .add("b.txd", test::pattern(10, 3), 20);
        if (pair)
            b.writePair(img, dir);
        else
            b.writeSingleFile(img);
    }
    // The archive's files as they lie, and their times.
    std::string state() const {
        std::string s = test::readFile(img);
        platform::FileTime t = 0;
        platform::lastWriteTime(img, t);
        s += "|" + std::to_string(t);
        if (pair) {
            s += "|" + test::readFile(dir);
            platform::lastWriteTime(dir, t);
            s += "|" + std::to_string(t);
        }
        return s;
    }
};

// The commands undo takes back, each with what undo names it.
struct Step {
    const char* undoes;
    std::function<void(Fixture&)> run;
};

std::vector<Step> steps() {
    return {
        {"замена car.dff",
         [](Fixture& f) {
             test::FakeUserPort user;
             user.answers = {Button::Yes};
             test::FakeFileListPort list;
             list.add(f.tmp.file("car.dff"));
             test::writeFile(f.tmp.file("car.dff"), test::pattern(1500, 9)); // in place
             ASSERT_EQ(commands::replaceFiles(user, list, f.path(), {}).outcome, Outcome::Done);
         }},
        {"удаление записей: 2",
         [](Fixture& f) {
             test::FakeUserPort user;
             user.answers = {Button::Yes};
             ASSERT_EQ(commands::deleteNamed(user, f.path(), {"a.dff", "b.txd"}, {}).deleted, 2);
         }},
        {"переименование car.dff в gate.dff",
         [](Fixture& f) {
             test::FakeUserPort user;
             ASSERT_EQ(commands::renameNamed(user, f.path(), "car.dff", "gate.dff", {}).renamed, 1);
         }},
    };
}

} // namespace

// Three commands, then three undos: each puts back the archive as it was before its command,
// byte for byte and time for time, naming it in its question and its report; history lists them
// newest first; then there is nothing to undo.
TEST(Undo, TakesBackEachCommandNewestFirst) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        Fixture f(pair);
        std::vector<std::string> states = {f.state()};
        for (const Step& step : steps()) {
            step.run(f);
            states.push_back(f.state());
        }
        {
            test::FakeUserPort user;
            std::vector<commands::UndoLevel> levels;
            ASSERT_TRUE(commands::undoHistory(user, f.img, levels));
            ASSERT_EQ(levels.size(), 3u);
            EXPECT_EQ(levels[0].command, steps()[2].undoes);
            EXPECT_EQ(levels[2].command, steps()[0].undoes);
        }
        for (std::size_t i = steps().size(); i-- > 0;) {
            SCOPED_TRACE(steps()[i].undoes);
            test::FakeUserPort user;
            user.answers = {Button::Yes};
            const commands::UndoResult r = commands::undoLast(user, f.path(), false);
            EXPECT_EQ(r.undone, 1);
            ASSERT_EQ(user.boxes.size(), 2u);
            EXPECT_EQ(user.boxes[0].text,
                      std::string("Отменить: ") + steps()[i].undoes + "\nв архиве\n" + f.img + "?");
            EXPECT_EQ(user.boxes[1].text, std::string("Отменено: ") + steps()[i].undoes);
            EXPECT_EQ(f.state(), states[i]);
        }
        test::FakeUserPort user;
        EXPECT_EQ(commands::undoLast(user, f.path(), false).outcome, Outcome::Failed);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text, "Нечего отменять: у архива\n" + f.img + "\nнет записей для отмены.");
    }
}

// Declined, nothing changes; changed since by something that kept no journal, undo is refused
// (even with the file's time put back: the directory's checksum tells); forgotten, nothing is left.
TEST(Undo, DeclinedRefusedAndForgotten) {
    struct Row {
        const char* what;
        std::function<void(Fixture&)> meddle;
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        {"declined", [](Fixture&) {}, Outcome::Declined},
        {"a byte appended by another program",
         [](Fixture& f) { test::writeFile(f.img, test::readFile(f.img) + "x"); }, Outcome::Failed},
        {"a record changed, its time put back",
         [](Fixture& f) {
             const std::string records = f.pair ? f.dir : f.img;
             platform::FileTime t = 0;
             platform::lastWriteTime(records, t);
             std::string bytes = test::readFile(records);
             bytes[(f.pair ? 0 : 8) + 20] ^= 1; // inside the first record's name
             test::writeFile(records, bytes);
             platform::setLastWriteTime(records, t);
         },
         Outcome::Failed},
    };
    for (const bool pair : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (pair ? ", pair" : ", single file"));
            Fixture f(pair);
            steps()[1].run(f);
            row.meddle(f);
            const std::string meddled = f.state();
            test::FakeUserPort user;
            user.answers = {Button::No};
            EXPECT_EQ(commands::undoLast(user, f.path(), false).outcome, row.outcome);
            EXPECT_EQ(f.state(), meddled);
            if (row.outcome == Outcome::Failed) {
                ASSERT_EQ(user.boxes.size(), 1u);
                EXPECT_EQ(user.boxes[0].text, "Нельзя отменить: удаление записей: 2\nАрхив\n" + f.img +
                                                  "\nс тех пор изменён тем, что не ведёт журнала "
                                                  "(другой программой).");
            }
        }
    Fixture f(false);
    for (const Step& step : steps())
        step.run(f);
    test::FakeUserPort user;
    const commands::UndoResult r = commands::undoLast(user, f.path(), true);
    EXPECT_EQ(r.forgotten, 3u);
    EXPECT_FALSE(platform::fileExists(f.img + ".undo.1"));
    std::vector<commands::UndoLevel> levels;
    ASSERT_TRUE(commands::undoHistory(user, f.img, levels));
    EXPECT_TRUE(levels.empty());
}

// A rebuild replaces the files the undo records would write into: it forgets them.
TEST(Undo, ARebuildForgetsTheUndoRecords) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        Fixture f(pair);
        steps()[1].run(f);
        ASSERT_TRUE(platform::fileExists(f.img + ".undo.1"));
        test::FakeUserPort user;
        user.answers = {Button::Yes};
        ASSERT_EQ(commands::rebuildArchive(user, f.path(), {}).outcome, Outcome::Done);
        EXPECT_FALSE(platform::fileExists(f.img + ".undo.1"));
        std::vector<commands::UndoLevel> levels;
        ASSERT_TRUE(commands::undoHistory(user, f.img, levels));
        EXPECT_TRUE(levels.empty());
    }
}

// History lists each record from its header and seal alone: the reads do not grow with the old
// bytes the records hold, and the list is the same.
TEST(Undo, HistoryReadsEachRecordNoFurtherThanItsHeaderAndSeal) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        unsigned reads[2] = {0, 0};
        for (const std::size_t files : {std::size_t{1}, std::size_t{4}}) {
            test::TempDir tmp;
            const std::string img = tmp.file("a.img");
            test::ArchiveBuilder b;
            for (unsigned i = 0; i < 8; ++i) b.add("e" + std::to_string(i) + ".dff", test::pattern(4096, i));
            b.write(img, pair);
            // Two commands, each rewriting `files` entries in place.
            for (unsigned round = 0; round < 2; ++round) {
                test::FakeUserPort user;
                user.answers = {Button::Yes};
                test::FakeFileListPort list;
                for (std::size_t i = 0; i < files; ++i) {
                    const std::string name = "e" + std::to_string(2 * i + round) + ".dff";
                    test::writeFile(tmp.file(name), test::pattern(4000, static_cast<unsigned>(50 + i)));
                    list.add(tmp.file(name));
                }
                ASSERT_EQ(commands::replaceFiles(user, list, [&] { return img; }, {}).outcome, Outcome::Done);
            }
            test::FakeUserPort user;
            std::vector<commands::UndoLevel> levels;
            {
                platform::ScopedFault counting(platform::Fault{platform::FileOp::Read, UINT_MAX, 0});
                ASSERT_TRUE(commands::undoHistory(user, img, levels));
                reads[files == 1 ? 0 : 1] = platform::seam::count(platform::FileOp::Read);
            }
            ASSERT_EQ(levels.size(), 2u);
            EXPECT_EQ(levels[0].command, files == 1 ? "замена e1.dff" : "замена файлов: 4");
            EXPECT_EQ(levels[1].command, files == 1 ? "замена e0.dff" : "замена файлов: 4");
            EXPECT_EQ(levels[0].bytes, std::filesystem::file_size(img + ".undo.2"));
            EXPECT_GT(levels[0].completed, levels[1].completed);
        }
        EXPECT_EQ(reads[1], reads[0]);
    }
}

namespace {

void rebuildKeepingUndo(Fixture& f) {
    test::FakeUserPort user;
    user.answers = {Button::Yes};
    ASSERT_EQ(commands::rebuildArchive(user, f.path(), {}, {}, true).outcome, Outcome::Done);
}

// The history, newest first; "%F" in a rebuild's line stands for the bytes it freed.
std::vector<std::string> levelNames(Fixture& f) {
    test::FakeUserPort user;
    std::vector<commands::UndoLevel> levels;
    EXPECT_TRUE(commands::undoHistory(user, f.img, levels));
    std::vector<std::string> names;
    for (const commands::UndoLevel& l : levels) names.push_back(l.command);
    return names;
}

std::uint64_t archiveBytes(const Fixture& f) {
    return test::readFile(f.img).size() + (f.pair ? test::readFile(f.dir).size() : 0);
}

// Whether anything with the undo number is beside the archive: its record, its kept files.
bool anyUndoFiles(const Fixture& f, int sequence) {
    const std::string record = f.img + ".undo." + std::to_string(sequence);
    return platform::fileExists(record) || platform::fileExists(record + ".img") ||
           platform::fileExists(record + ".dir");
}

::testing::AssertionResult undoOnce(Fixture& f) {
    test::FakeUserPort user;
    user.answers = {Button::Yes};
    if (commands::undoLast(user, f.path(), false).undone == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (user.boxes.empty() ? "no box" : user.boxes.back().text);
}

struct KeepUndoCase {
    const char* what;
    // After a delete (undo record 1) and a rebuild --keep-undo (record 2): what the user does.
    std::function<void(Fixture&)> then;
    // The history afterwards, newest first, and whether the rebuild's files are still beside it.
    std::vector<std::string> history;
    bool keptFiles;
    // The archive then: the rebuilt one, as after the delete (before the rebuild), or as before
    // both.
    enum { Rebuilt, AfterDelete, BeforeAll } archive;
};

const char* const kRebuildLevel = "пересборка, освобождено байт: %F";

} // namespace

// rebuild --keep-undo: an undo record "rebuild" naming the archive's files kept as hard links,
// listed with the bytes freed; undo swaps them back and the older records work again; forget, a
// rebuild without it and a change by another program as undo meets it.
TEST(Undo, ARebuildKeptForUndoIsTakenBackAndForgottenWithItsFiles) {
    const std::vector<KeepUndoCase> cases = {
        {"nothing more", [](Fixture&) {}, {kRebuildLevel}, true, KeepUndoCase::Rebuilt},
        {"undo",
         [](Fixture& f) {
             test::FakeUserPort user;
             user.answers = {Button::Yes};
             const commands::UndoResult r = commands::undoLast(user, f.path(), false);
             EXPECT_EQ(r.undone, 1);
             EXPECT_EQ(r.what, "пересборка");
         },
         {"удаление записей: 2"}, false, KeepUndoCase::AfterDelete},
        {"undo twice",
         [](Fixture& f) {
             EXPECT_TRUE(undoOnce(f));
             EXPECT_TRUE(undoOnce(f));
         },
         {}, false, KeepUndoCase::BeforeAll},
        {"undo --forget",
         [](Fixture& f) {
             test::FakeUserPort user;
             EXPECT_EQ(commands::undoLast(user, f.path(), true).forgotten, 2u);
         },
         {}, false, KeepUndoCase::Rebuilt},
        {"a rebuild without keeping",
         [](Fixture& f) {
             test::FakeUserPort user;
             user.answers = {Button::Yes};
             EXPECT_EQ(commands::rebuildArchive(user, f.path(), {}).outcome, Outcome::Done);
         },
         {}, false, KeepUndoCase::Rebuilt},
        {"a rename after it, then undo of both",
         [](Fixture& f) {
             test::FakeUserPort user;
             user.answers = {Button::Yes};
             ASSERT_EQ(commands::renameNamed(user, f.path(), "car.dff", "gate.dff", {}).outcome,
                       Outcome::Done);
             EXPECT_EQ(levelNames(f).front(), "переименование car.dff в gate.dff");
             EXPECT_TRUE(undoOnce(f));
             EXPECT_TRUE(undoOnce(f));
         },
         {"удаление записей: 2"}, false, KeepUndoCase::AfterDelete},
        {"another program changed the archive",
         [](Fixture& f) {
             platform::FileTime t = 0;
             platform::lastWriteTime(f.img, t);
             platform::setLastWriteTime(f.img, t + 5'000'000'000);
             test::FakeUserPort user;
             user.answers = {Button::Yes};
             const commands::UndoResult r = commands::undoLast(user, f.path(), false);
             EXPECT_EQ(r.outcome, Outcome::Failed);
             ASSERT_FALSE(user.boxes.empty());
             EXPECT_NE(user.boxes.back().text.find("Нельзя отменить: пересборка"), std::string::npos)
                 << user.boxes.back().text;
         },
         {kRebuildLevel}, true, KeepUndoCase::Rebuilt},
    };
    for (const bool pair : {false, true})
        for (const KeepUndoCase& c : cases) {
            SCOPED_TRACE(std::string(pair ? "pair, " : "single file, ") + c.what);
            Fixture f(pair);
            const std::string beforeAll = f.state();
            steps()[1].run(f); // delete 2 entries: undo record 1
            const std::string afterDelete = f.state();
            const std::string deletedData = test::readFile(f.img);
            const std::uint64_t deletedBytes = archiveBytes(f);
            rebuildKeepingUndo(f);
            const std::string rebuiltData = test::readFile(f.img);
            const std::string freed = std::to_string(deletedBytes - archiveBytes(f));
            ASSERT_NE(rebuiltData, deletedData);
            // The archive's files as they were, under their kept names.
            EXPECT_EQ(test::readFile(f.img + ".undo.2.img"), deletedData);
            EXPECT_EQ(platform::fileExists(f.img + ".undo.2.dir"), pair);
            c.then(f);
            std::vector<std::string> history = c.history;
            for (std::string& h : history)
                if (const std::size_t at = h.find("%F"); at != std::string::npos) h.replace(at, 2, freed);
            EXPECT_EQ(levelNames(f), history);
            EXPECT_EQ(platform::fileExists(f.img + ".undo.2.img"), c.keptFiles);
            if (!c.keptFiles) {
                EXPECT_FALSE(anyUndoFiles(f, 2));
            }
            switch (c.archive) {
            case KeepUndoCase::Rebuilt: EXPECT_EQ(test::readFile(f.img), rebuiltData); break;
            case KeepUndoCase::AfterDelete: EXPECT_EQ(f.state(), afterDelete); break;
            case KeepUndoCase::BeforeAll: EXPECT_EQ(f.state(), beforeAll); break;
            }
        }
}

// The history's figures for a rebuild: the bytes its kept files take, with its record's.
TEST(Undo, TheHistoryCountsARebuildsKeptFiles) {
    Fixture f(false);
    steps()[1].run(f);
    const std::uint64_t old = test::readFile(f.img).size();
    rebuildKeepingUndo(f);
    test::FakeUserPort user;
    std::vector<commands::UndoLevel> levels;
    ASSERT_TRUE(commands::undoHistory(user, f.img, levels));
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_GT(levels[0].bytes, old);
    EXPECT_LT(levels[0].bytes, old + 2048);
}

// Where the archive's files cannot be given their kept names (here a folder stands in the way; on
// FAT it is the file system), the rebuild is refused before its swap, saying why, and leaves the
// archive, its undo records and the folder as they were.
TEST(Undo, ARebuildThatCannotKeepTheArchiveIsRefusedAndChangesNothing) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        Fixture f(pair);
        steps()[1].run(f);
        const std::string before = f.state();
        std::filesystem::create_directory(f.img + ".undo.2.img");
        test::FakeUserPort user;
        user.answers = {Button::Yes};
        EXPECT_EQ(commands::rebuildArchive(user, f.path(), {}, {}, true).outcome, Outcome::Failed);
        ASSERT_EQ(user.boxes.size(), 2u);
        EXPECT_TRUE(user.boxes[1].text.starts_with(
            "Архив не пересобран: не удалось сохранить прежний архив для отмены, архив остался как был."))
            << user.boxes[1].text;
        EXPECT_NE(user.boxes[1].text.find(f.img + ".undo.2.img\n"), std::string::npos) << user.boxes[1].text;
        EXPECT_EQ(f.state(), before);
        EXPECT_EQ(levelNames(f), std::vector<std::string>{"удаление записей: 2"});
        EXPECT_FALSE(platform::fileExists(f.img + ".undo.2"));
        EXPECT_FALSE(platform::fileExists(f.tmp.file("a.temp.img")));
    }
}

// A rebuild's record that falls off the oldest end of the kept records takes its kept files
// with it; they never count against the cap themselves.
TEST(Undo, ARebuildsKeptFilesGoWhenItsRecordFallsOffTheCap) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single file");
        Fixture f(pair);
        steps()[1].run(f);      // record 1
        rebuildKeepingUndo(f);  // record 2, and its kept files
        steps()[2].run(f);      // record 3: rename car.dff to gate.dff
        engine::Archive archive;
        ASSERT_TRUE(archive.open(f.img, false));
        engine::ArchiveIdentity identity;
        ASSERT_TRUE(engine::identityOf(archive.dataFile(), pair ? &archive.directoryFile() : nullptr, identity));
        archive.close();
        const std::uint64_t newest = test::readFile(f.img + ".undo.3").size();
        const std::uint64_t rebuildRecord = test::readFile(f.img + ".undo.2").size();
        std::size_t removed = 0;
        // Room for the newest two records: the kept files (kilobytes here) are not counted.
        ASSERT_TRUE(engine::keepUndoWithin(f.img, identity, newest + rebuildRecord, removed));
        EXPECT_EQ(removed, 1u);
        EXPECT_TRUE(platform::fileExists(f.img + ".undo.2.img"));
        // Room for the newest alone: the rebuild's record goes, and its kept files with it.
        ASSERT_TRUE(engine::keepUndoWithin(f.img, identity, newest, removed));
        EXPECT_EQ(removed, 1u);
        EXPECT_FALSE(anyUndoFiles(f, 2));
        EXPECT_EQ(levelNames(f), std::vector<std::string>{"переименование car.dff в gate.dff"});
    }
}
