#include "commands/commands.h"
#include "commands/open_archive.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"
#include "tests/support/archive_test_access.h"
#include "tests/support/interrupted_command.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korvex;
using test::TempDir;
using Door = engine::ArchiveTestAccess;

TEST(OpenArchive, FailureShowsOneErrorBoxNamingBothPaths) {
    TempDir tmp;
    test::writeFile(tmp.file("a.img"), "");
    test::FakeUserPort user;
    engine::Archive f;
    EXPECT_FALSE(commands::openArchive(user, f, tmp.file("a.img"), false, {}));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Не удалось открыть IMG архив\n" + tmp.file("a.img") +
                                      "\n\nОшибка при работе с файлом\n" + tmp.file("a.dir") +
                                      "\nError 2: " + platform::systemMessage(2) +
                                      "\n\nФайл не начинается с VER2, поэтому читается как файл "
                                      "данных пары, но её файла каталога\n" +
                                      tmp.file("a.dir") +
                                      "\nрядом нет: либо он пропал, либо это не IMG архив.");
    EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
    EXPECT_EQ(user.boxes[0].buttons, commands::Buttons::Ok);
}

TEST(OpenArchive, SuccessCopiesTheWriteOptions) {
    TempDir tmp;
    test::ArchiveBuilder().writeSingleFile(tmp.file("a.img"));
    test::FakeUserPort user;
    engine::Archive f;
    engine::WriteOptions options;
    options.reuseGaps = false;
    options.rewriteNames = false;
    ASSERT_TRUE(commands::openArchive(user, f, tmp.file("a.img"), true, options));
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(Door::options(f), options);
}

namespace {

// A pair archive, and a rebuilt copy beside it under the rebuild's temporary names.
struct InterruptedRebuild {
    TempDir tmp;
    std::string img = tmp.file("a.img"), dir = tmp.file("a.dir");
    std::string tempImg = tmp.file("a.temp.img"), tempDir = tmp.file("a.temp.dir");
    std::string marker = engine::swapMarkerPathFor(img);
    InterruptedRebuild() {
        test::ArchiveBuilder().add("old.dff", "old", 5).writePair(img, dir);
        test::ArchiveBuilder().add("new.dff", "new").writePair(tempImg, tempDir);
    }
    // The rebuild dies after its marker reached the disk and its first rename.
    void interrupt() {
        {
            engine::SwapMarker m;
            ASSERT_TRUE(m.write(marker, {{tempImg, img}, {tempDir, dir}}));
        }
        ASSERT_TRUE(platform::renameFile(tempImg, img));
    }
};

} // namespace

// The open that finishes an interrupted rebuild says so, once; the command goes on.
TEST(OpenArchive, FinishingAnInterruptedRebuildSaysSo) {
    const std::vector<
        std::pair<const char*, std::function<bool(commands::UserPort&, const std::string&)>>>
        opens = {
            {"openArchive",
             [](commands::UserPort& user, const std::string& path) {
                 engine::Archive f;
                 return commands::openArchive(user, f, path, false, {});
             }},
            {"inspectArchive",
             [](commands::UserPort& user, const std::string& path) {
                 commands::ArchiveReport report;
                 return commands::inspectArchive(user, path, report);
             }},
        };
    for (const auto& [what, open] : opens) {
        SCOPED_TRACE(what);
        InterruptedRebuild r;
        r.interrupt();
        test::FakeUserPort user;
        // The box waits for a person: the archive is let go meanwhile, as for every box.
        bool held = false;
        user.whileOpen = [&](const test::ShownBox&) {
            platform::BinaryFile other;
            held = !other.open(r.img, platform::BinaryFile::Mode::Read) ||
                   !other.tryLock(platform::BinaryFile::Lock::Exclusive);
        };
        ASSERT_TRUE(open(user, r.img));
        EXPECT_FALSE(held);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text, "Прерванная пересборка архива\n" + r.img +
                                          "\nзавершена: на месте архива теперь пересобранные файлы.");
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Information);
        EXPECT_EQ(user.boxes[0].buttons, commands::Buttons::Ok);
        EXPECT_FALSE(platform::fileExists(r.marker));
        test::FakeUserPort again;
        ASSERT_TRUE(open(again, r.img));
        EXPECT_TRUE(again.boxes.empty());
    }
}

// A marker that records no rebuild of this archive: the open fails with its usual text, which
// names the marker, and then says what it is and what to do.
TEST(OpenArchive, ARefusedSwapMarkerIsNamedWithWhatToDo) {
    for (const bool inspect : {false, true}) {
        SCOPED_TRACE(inspect ? "inspectArchive" : "openArchive");
        InterruptedRebuild r;
        test::writeFile(r.marker, "junk");
        test::FakeUserPort user;
        if (inspect) {
            commands::ArchiveReport report;
            EXPECT_FALSE(commands::inspectArchive(user, r.img, report));
        } else {
            engine::Archive f;
            EXPECT_FALSE(commands::openArchive(user, f, r.img, false, {}));
        }
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text,
                  "Не удалось открыть IMG архив\n" + r.img + "\n\nОшибка при работе с файлом\n" + r.marker +
                      "\nError 13: " + platform::systemMessage(13) + "\n\nФайл\n" + r.marker +
                      "\nне описывает прерванную пересборку этого архива, и по нему ничего не "
                      "перемещено. Проверьте, откуда он взялся, удалите его и откройте архив снова.");
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
        EXPECT_EQ(test::readFile(r.marker), "junk");
    }
}

// A command killed mid-write: every way of opening the archive first puts it back as it was
// before that command, byte for byte, and says so once; the journal is gone.
TEST(OpenArchive, AnInterruptedCommandIsTakenBackAndSaidSo) {
    const std::vector<
        std::pair<const char*, std::function<bool(commands::UserPort&, const std::string&)>>>
        opens = {
            {"openArchive for reading",
             [](commands::UserPort& user, const std::string& path) {
                 engine::Archive f;
                 return commands::openArchive(user, f, path, false, {});
             }},
            {"openArchive for writing",
             [](commands::UserPort& user, const std::string& path) {
                 engine::Archive f;
                 return commands::openArchive(user, f, path, true, {});
             }},
            {"inspectArchive",
             [](commands::UserPort& user, const std::string& path) {
                 commands::ArchiveReport report;
                 return commands::inspectArchive(user, path, report);
             }},
        };
    for (const auto& [what, open] : opens) {
        SCOPED_TRACE(what);
        test::InterruptedCommand c;
        test::FakeUserPort user;
        ASSERT_TRUE(open(user, c.img));
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text, "Прерванная команда над архивом\n" + c.img +
                                          "\nотменена: архив снова такой, каким был до неё.");
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Information);
        EXPECT_EQ(test::readFile(c.img), c.before);
        EXPECT_FALSE(platform::fileExists(c.journal));
        test::FakeUserPort again;
        ASSERT_TRUE(open(again, c.img));
        EXPECT_TRUE(again.boxes.empty());
    }
}

// A journal that is not this archive's, or is damaged: the open fails naming it, says what to
// do, and writes nothing.
TEST(OpenArchive, ARefusedJournalIsNamedWithWhatToDo) {
    struct Row {
        const char* what;
        std::function<void(test::InterruptedCommand&)> spoil;
    };
    const std::vector<Row> rows = {
        {"junk under a journal's name", [](test::InterruptedCommand& c) { test::writeFile(c.journal, "junk"); }},
        {"a journal whose header was changed",
         [](test::InterruptedCommand& c) {
             std::string j = test::readFile(c.journal);
             j[60] = static_cast<char>(j[60] ^ 1);
             test::writeFile(c.journal, j);
         }},
        {"another archive's journal",
         [](test::InterruptedCommand& c) {
             test::InterruptedCommand other;
             test::writeFile(c.journal, test::readFile(other.journal));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::InterruptedCommand c;
        row.spoil(c);
        const std::string archive = test::readFile(c.img);
        const std::string journal = test::readFile(c.journal);
        test::FakeUserPort user;
        engine::Archive f;
        EXPECT_FALSE(commands::openArchive(user, f, c.img, true, {}));
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text,
                  "Не удалось открыть IMG архив\n" + c.img + "\n\nОшибка при работе с файлом\n" + c.journal +
                      "\nError 13: " + platform::systemMessage(13) + "\n\nФайл\n" + c.journal +
                      "\nне журнал этого архива или повреждён, и по нему ничего не записано. "
                      "Проверьте, откуда он взялся, и удалите его; если это журнал этого архива, "
                      "прерванная команда могла оставить архив наполовину изменённым: проверьте его "
                      "после этого.");
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
        EXPECT_EQ(test::readFile(c.img), archive);
        EXPECT_EQ(test::readFile(c.journal), journal);
    }
}
