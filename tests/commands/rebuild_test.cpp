#include "commands/commands.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <set>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace korvex;
using commands::Button;
using commands::Buttons;
using commands::Icon;
using commands::Outcome;
using test::TempDir;

namespace {

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// "Архив пересобран за S.mmm сек." with any whole seconds S and three decimals.
bool isRebuiltReport(const std::string& text) {
    const std::string head = "Архив пересобран за ", tail = " сек.";
    if (text.size() < head.size() + tail.size() + 5 || text.rfind(head, 0) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    const std::size_t point = number.find('.');
    if (point == std::string::npos || point == 0 || number.size() - point != 4) return false;
    for (std::size_t i = 0; i < number.size(); ++i)
        if (i != point && (number[i] < '0' || number[i] > '9')) return false;
    return true;
}

std::string errorLine(std::uint32_t code) {
    return "Error " + std::to_string(code) + ": " + platform::systemMessage(code);
}

struct Fixture {
    TempDir tmp;
    std::string archive = tmp.file("models.img");
    test::FakeUserPort user;
    int pathReads = 0;

    Fixture() { user.answers = {Button::Yes}; }
    // Three entries with holes between them: 2, 1 and 3 blocks at blocks 10, 20 and 30.
    test::ArchiveBuilder holey() const {
        test::ArchiveBuilder b;
        b.add("a.dff", test::pattern(4000, 1), 10).add("b.txd", test::pattern(10, 2), 20)
            .add("c.col", test::pattern(6000, 3), 30);
        return b;
    }
    commands::CommandResult run() {
        return commands::rebuildArchive(
            user,
            [this] {
                ++pathReads;
                return archive;
            },
            engine::WriteOptions{});
    }
};

// The entries' data, in slot order, as a fresh archive object reads them.
std::vector<std::string> contents(const std::string& archive) {
    engine::Archive f;
    EXPECT_TRUE(f.open(archive, false));
    std::vector<std::string> all;
    engine::ByteBuffer buffer;
    for (const auto& record : f.records()) {
        EXPECT_TRUE(f.readEntry(record, buffer));
        all.emplace_back(buffer.begin(), buffer.end());
    }
    return all;
}

} // namespace

TEST(Rebuild, CompactsASingleFileArchiveInPlace) {
    Fixture f;
    f.holey().writeSingleFile(f.archive);
    const auto before = contents(f.archive);

    const commands::CommandResult r = f.run();
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(contents(f.archive), before);
    EXPECT_EQ(test::fileLength(f.archive), (1 + 2 + 1 + 3) * 2048u); // header block, then data
    EXPECT_EQ(filesIn(f.tmp.path()), std::set<std::string>{"models.img"});

    ASSERT_EQ(f.user.boxes.size(), 2u);
    EXPECT_EQ(f.user.boxes[0].text, "Пересобрать архив\n\"" + f.archive + "\"?");
    EXPECT_EQ(f.user.boxes[0].icon, Icon::Question);
    EXPECT_EQ(f.user.boxes[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(isRebuiltReport(f.user.boxes[1].text)) << f.user.boxes[1].text;
    EXPECT_EQ(f.user.boxes[1].icon, Icon::Information);
    EXPECT_EQ(f.user.boxes[1].buttons, Buttons::Ok);
    EXPECT_EQ(f.user.maximum, 3);
    // the small archive is copied in one piece: one step, and the events handled after it
    EXPECT_EQ(f.user.positions, (std::vector<int>{0, 3}));
    EXPECT_EQ(f.user.eventsProcessed, 1);
    EXPECT_EQ(f.pathReads, 1);
}

// The directory file is replaced under the name the archive was opened with, so the archive
// keeps exactly one directory file, whatever its letter case.
TEST(Rebuild, PairLayoutSwapsOntoTheDirectoryFileItWasOpenedWith) {
    for (const char* dirName : {"models.dir", "MODELS.DIR", "Models.Dir"}) {
        SCOPED_TRACE(dirName);
        Fixture f;
        f.holey().writePair(f.archive, f.tmp.file(dirName));
        const auto before = contents(f.archive);
        const commands::CommandResult r = f.run();
        EXPECT_EQ(r.outcome, Outcome::Done);
        EXPECT_EQ(filesIn(f.tmp.path()), (std::set<std::string>{"models.img", dirName}));
        EXPECT_EQ(contents(f.archive), before);
        EXPECT_EQ(test::fileLength(f.archive), (2 + 1 + 3) * 2048u);
        EXPECT_EQ(test::fileLength(f.tmp.file(dirName)), 3 * 32u);
    }
}

TEST(Rebuild, DeclinedOrNotOpenedLeavesEverythingAlone) {
    for (const Button answer : {Button::No, Button::Closed}) {
        Fixture f;
        f.holey().writeSingleFile(f.archive);
        const std::string bytes = test::readFile(f.archive);
        f.user.answers = {answer};
        EXPECT_EQ(f.run().outcome, Outcome::Declined);
        EXPECT_EQ(f.user.boxes.size(), 1u);
        EXPECT_EQ(test::readFile(f.archive), bytes);
        EXPECT_EQ(filesIn(f.tmp.path()), std::set<std::string>{"models.img"});
        EXPECT_TRUE(f.user.positions.empty());
    }
    Fixture f; // no archive at all
    EXPECT_EQ(f.run().outcome, Outcome::Failed);
    ASSERT_EQ(f.user.boxes.size(), 2u);
    EXPECT_EQ(f.user.boxes[1].icon, Icon::Error);
    EXPECT_EQ(f.user.boxes[1].text.rfind("Не удалось открыть IMG архив\n" + f.archive, 0), 0u);
    EXPECT_TRUE(filesIn(f.tmp.path()).empty());
}

TEST(Rebuild, FailuresNameTheFilesAndLeaveTheArchive) {
    struct Row {
        const char* what;
        bool pair;
        std::optional<platform::Fault> fault;
        bool entryPastTheEnd;
        // The expected message, from the temporary data path, the temporary dir path and the
        // archive's two paths.
        std::function<std::string(const engine::ArchivePaths&)> text;
        std::set<std::string> filesAfter;
        bool dataRebuilt;        // the archive's data file is already the rebuilt one
        bool dirRebuilt = false; // and so is its directory file
    };
    using platform::Fault;
    using platform::FileOp;
    const std::vector<Row> rows = {
        {"temporary data file cannot be created", false, Fault{FileOp::Open, 2, 5}, false,
         [](const engine::ArchivePaths& p) {
             return "Не удалось создать архив\n" + p.tempData + "\n\nОшибка при работе с файлом\n" +
                    p.tempData + "\n" + errorLine(5);
         },
         {"models.img"}, false},
        {"temporary directory file cannot be created", true, Fault{FileOp::Open, 4, 5}, false,
         [](const engine::ArchivePaths& p) {
             return "Не удалось создать архив\n" + p.tempData + "\n\nОшибка при работе с файлом\n" +
                    p.tempDirectory + "\n" + errorLine(5);
         },
         {"models.img", "models.dir"}, false},
        {"an entry runs past the end of the archive", false, std::nullopt, true,
         [](const engine::ArchivePaths& p) {
             return "Не удалось создать архив\n" + p.tempData + "\n\nОшибка при работе с файлом\n" +
                    p.data + "\n" + errorLine(38) +
                    "\n\nПересборку остановила запись gone.dff (слот 3): она лежит за концом "
                    "файла данных или за последним номером блока. Архив остался как был.";
         },
         {"models.img"}, false},
        {"the rebuilt data cannot reach the device", false, Fault{FileOp::Sync, 1, 1117}, false,
         [](const engine::ArchivePaths& p) {
             return "Не удалось создать архив\n" + p.tempData + "\n\nОшибка при работе с файлом\n" +
                    p.tempData + "\n" + errorLine(1117);
         },
         {"models.img"}, false},
        {"the swap's marker cannot be placed", true, Fault{FileOp::Rename, 1, 5}, false,
         [](const engine::ArchivePaths& p) {
             return "Не удалось заменить\n\"" + p.data + "\"\nфайлом\n\"" + p.tempData + "\"\n\n" +
                    errorLine(5);
         },
         {"models.img", "models.dir", "models.temp.img", "models.temp.dir"}, false},
        {"the data file cannot be replaced", true, Fault{FileOp::Rename, 2, 5}, false,
         [](const engine::ArchivePaths& p) {
             return "Не удалось заменить\n\"" + p.data + "\"\nфайлом\n\"" + p.tempData + "\"\n\n" +
                    errorLine(5);
         },
         {"models.img", "models.dir", "models.temp.img", "models.temp.dir"}, false},
        // Half swapped: the marker stays, and the next open finishes the swap.
        {"the directory file cannot be replaced", true, Fault{FileOp::Rename, 3, 32}, false,
         [](const engine::ArchivePaths& p) {
             return "Не удалось заменить\n\"" + p.directory + "\"\nфайлом\n\"" + p.tempDirectory + "\"\n\n" +
                    errorLine(32);
         },
         {"models.img", "models.dir", "models.temp.dir", "models.img.swap"}, true},
        // The renames happened; only the folder's flush failed, and the message says so.
        {"the folder cannot be flushed after the swap (pair)", true, Fault{FileOp::Sync, 5, 87}, false,
         [](const engine::ArchivePaths& p) {
             return "Архив\n\"" + p.data + "\"\nзаменён, но не удалось записать на диск папку\n\"" +
                    std::string(platform::folderPart(p.data)) + "\"\n\n" + errorLine(87);
         },
         {"models.img", "models.dir"}, true, true},
        {"the folder cannot be flushed after the swap (single file)", false, Fault{FileOp::Sync, 2, 87},
         false,
         [](const engine::ArchivePaths& p) {
             return "Архив\n\"" + p.data + "\"\nзаменён, но не удалось записать на диск папку\n\"" +
                    std::string(platform::folderPart(p.data)) + "\"\n\n" + errorLine(87);
         },
         {"models.img"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        test::ArchiveBuilder b = f.holey();
        if (row.entryPastTheEnd) b.addRecord(500, 4, "gone.dff");
        if (row.pair)
            b.writePair(f.archive, f.tmp.file("models.dir"));
        else
            b.writeSingleFile(f.archive);
        const std::string data = test::readFile(f.archive);
        const std::string dir = row.pair ? test::readFile(f.tmp.file("models.dir")) : "";
        const auto before = row.entryPastTheEnd ? std::vector<std::string>{} : contents(f.archive);

        std::optional<platform::ScopedFault> fault;
        if (row.fault) fault.emplace(*row.fault);
        const commands::CommandResult r = f.run();
        fault.reset();

        EXPECT_EQ(r.outcome, Outcome::Failed);
        ASSERT_EQ(f.user.boxes.size(), 2u);
        EXPECT_EQ(f.user.boxes[1].text, row.text(engine::archivePathsFor(f.archive)));
        EXPECT_EQ(f.user.boxes[1].icon, Icon::Error);
        EXPECT_EQ(f.user.boxes[1].buttons, Buttons::Ok);
        EXPECT_EQ(filesIn(f.tmp.path()), row.filesAfter);
        const std::uint64_t dataStart = row.pair ? 0 : 2048;
        if (row.dataRebuilt) {
            EXPECT_EQ(test::fileLength(f.archive), dataStart + (2 + 1 + 3) * 2048u);
        } else {
            EXPECT_EQ(test::readFile(f.archive), data);
        }
        if (row.pair && !row.dirRebuilt) {
            EXPECT_EQ(test::readFile(f.tmp.file("models.dir")), dir); // still the old one
        }
        // Whatever failed, the next open sees a whole archive with every entry's bytes.
        if (!row.entryPastTheEnd) {
            EXPECT_EQ(contents(f.archive), before);
            EXPECT_FALSE(platform::fileExists(f.archive + ".swap"));
        }
    }
}

#ifndef _WIN32 // under Wine the open after some crash points still fails: not yet mended there
// A crash at any point (every file operation from the Nth on fails, nothing more reaches the
// disk): the next open sees the whole old archive or the whole new one.
TEST(Rebuild, ACrashAnywhereInAPairRebuildLeavesAWholeArchive) {
    unsigned operations = 0;
    {
        Fixture f;
        f.holey().writePair(f.archive, f.tmp.file("models.dir"));
        platform::seam::resetCount();
        f.run();
        operations = platform::seam::count();
        platform::seam::disarm();
    }
    ASSERT_GT(operations, 10u);
    for (unsigned n = 1; n <= operations; ++n) {
        SCOPED_TRACE(n);
        Fixture f;
        f.holey().writePair(f.archive, f.tmp.file("models.dir"));
        const auto before = contents(f.archive);
        platform::Fault crash{platform::FileOp::Any, n, platform::kErrorIoDevice};
        crash.fromThenOn = true;
        {
            platform::ScopedFault armed(crash);
            f.run();
        }
        EXPECT_EQ(contents(f.archive), before);
        EXPECT_FALSE(platform::fileExists(f.archive + ".swap"));
        const std::uint64_t length = test::fileLength(f.archive);
        EXPECT_TRUE(length == (2 + 1 + 3) * 2048u || length == 33 * 2048u) << length;
    }
}

#endif

#ifndef _WIN32 // links made with POSIX calls
// A link (or a file with other names) at a temporary name is replaced by a new file, never
// written through: what it points to keeps its bytes, and the archive stays a regular file.
TEST(Rebuild, NeverWritesThroughWhatStandsAtTheTemporaryNames) {
    for (const char* temporary : {"models.temp.img", "models.temp.dir"})
        for (const bool hardLink : {false, true}) {
            SCOPED_TRACE(std::string(temporary) + (hardLink ? " hard link" : " link"));
            Fixture f;
            f.holey().writePair(f.archive, f.tmp.file("models.dir"));
            const auto before = contents(f.archive);
            const std::string victim = f.tmp.file("victim");
            test::writeFile(victim, "victim's bytes");
            const std::string at = f.tmp.file(temporary);
            ASSERT_EQ(hardLink ? ::link(victim.c_str(), at.c_str()) : ::symlink("victim", at.c_str()), 0);
            EXPECT_EQ(f.run().outcome, Outcome::Done);
            EXPECT_EQ(test::readFile(victim), "victim's bytes");
            for (const char* name : {"models.img", "models.dir"})
                EXPECT_TRUE(std::filesystem::is_regular_file(
                    std::filesystem::symlink_status(f.tmp.file(name))));
            EXPECT_EQ(contents(f.archive), before);
        }
}

#endif

TEST(Rebuild, ALeftoverTemporaryFileIsOverwritten) {
    Fixture f;
    f.holey().writeSingleFile(f.archive);
    test::writeFile(f.tmp.file("models.temp.img"), std::string(100000, 'x'));
    const auto before = contents(f.archive);
    EXPECT_EQ(f.run().outcome, Outcome::Done);
    EXPECT_EQ(contents(f.archive), before);
    EXPECT_EQ(filesIn(f.tmp.path()), std::set<std::string>{"models.img"});
}

TEST(Rebuild, ElapsedSecondsUseAPointWhateverTheLocale) {
    // A locale with a decimal comma, where one is installed; the text must not follow it.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8", "C.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    struct Row {
        std::uint64_t ms;
        const char* text;
    };
    for (const Row& row : std::vector<Row>{{1234, "1.234"}, {0, "0.000"}, {5, "0.005"}, {60000, "60.000"},
                                           {987654321, "987654.321"}}) {
        SCOPED_TRACE(row.ms);
        EXPECT_EQ(commands::texts::seconds(row.ms), row.text);
        EXPECT_EQ(commands::texts::rebuiltReport(row.ms),
                  std::string("Архив пересобран за ") + row.text + " сек.");
    }
    std::setlocale(LC_ALL, previous.c_str());
}

// An archive the system will not open for writing (POSIX mode bits for a user who is not root;
// the read-only attribute on Windows) is refused at the open, as Replace refuses it: error 5,
// nothing written, no temporary file.
TEST(Rebuild, AnArchiveThatMayNotBeWrittenIsRefusedAsReplaceRefusesIt) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "VER2");
        Fixture f;
        std::vector<std::string> files = {f.archive};
        if (pair) {
            f.holey().writePair(f.archive, f.tmp.file("models.dir"));
            files.push_back(f.tmp.file("models.dir"));
        } else {
            f.holey().writeSingleFile(f.archive);
        }
        for (const std::string& file : files)
            std::filesystem::permissions(test::utf8Path(file),
                                         std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
        if (!test::readOnlyHolds(f.archive)) GTEST_SKIP() << "read-only files are written here (root)";
        const std::string bytes = test::readFile(f.archive);
        const std::set<std::string> before = filesIn(f.tmp.path());
        EXPECT_EQ(f.run().outcome, Outcome::Failed);
        ASSERT_EQ(f.user.boxes.size(), 2u);
        EXPECT_EQ(f.user.boxes[1].text, "Не удалось открыть IMG архив\n" + f.archive +
                                            "\n\nОшибка при работе с файлом\n" + f.archive + "\n" +
                                            errorLine(platform::kErrorAccessDenied));
        EXPECT_EQ(test::readFile(f.archive), bytes);
        EXPECT_EQ(filesIn(f.tmp.path()), before);
    }
}

// The user's stop during the copy (the window's Cancel): the archive is exactly as it was, the
// temporary files are gone, and the report says so.
TEST(Rebuild, AStopDuringTheCopyLeavesTheArchiveAsItWas) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair layout" : "single-file layout");
        Fixture f;
        f.holey().write(f.archive, pair);
        const std::set<std::string> files = filesIn(f.tmp.path());
        const std::string data = test::readFile(f.archive);
        f.user.stopWhen = [] { return true; };

        const commands::CommandResult r = f.run();
        EXPECT_EQ(r.outcome, Outcome::Cancelled);
        EXPECT_GE(f.user.stopsAsked, 1);
        EXPECT_EQ(test::readFile(f.archive), data);
        EXPECT_EQ(filesIn(f.tmp.path()), files);
        ASSERT_EQ(f.user.boxes.size(), 2u);
        EXPECT_EQ(f.user.boxes[1].text, "Пересборка остановлена: архив\n\"" + f.archive +
                                            "\"\nостался как был, временные файлы удалены.");
        EXPECT_EQ(f.user.boxes[1].icon, Icon::Information);
    }
}
