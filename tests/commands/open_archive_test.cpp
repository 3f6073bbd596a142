#include "commands/commands.h"
#include "commands/open_archive.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "tests/support/archive_builder.h"
#include "tests/support/archive_test_access.h"
#include "tests/support/fake_ports.h"
#include "tests/support/interrupted_command.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Every way a command opens an archive, each of which first finishes or takes back what a killed
// rebuild or command left.
using Open = std::function<bool(commands::UserPort&, const std::string&)>;
const std::vector<std::pair<const char*, Open>> opens = {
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

// A command killed mid-write: every way of opening the archive first puts it back as it was
// before that command, byte for byte, and says so once; the journal is gone.
TEST(OpenArchive, AnInterruptedCommandIsTakenBackAndSaidSo) {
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

namespace {

// An archive with a file beside it that an open will not act on, and what the open says of it.
struct Refused {
    std::shared_ptr<void> scene; // the folder that holds both, while the case runs
    std::string img, file;
    const char* why;
};

const char* const notThisRebuild =
    "не описывает прерванную пересборку этого архива, и по нему ничего не перемещено. Проверьте, "
    "откуда он взялся, удалите его и откройте архив снова.";
const char* const notThisJournal =
    "не журнал этого архива или повреждён, и по нему ничего не записано. Проверьте, откуда он "
    "взялся, и удалите его; если это журнал этого архива, прерванная команда могла оставить архив "
    "наполовину изменённым: проверьте его после этого.";

// A journal of a killed command, spoilt by SPOIL.
Refused spoiltJournal(const std::function<void(test::InterruptedCommand&)>& spoil) {
    auto c = std::make_shared<test::InterruptedCommand>();
    spoil(*c);
    return {c, c->img, c->journal, notThisJournal};
}

} // namespace

// A swap marker that records no rebuild of this archive, or a journal that is not this archive's
// or is damaged: every open fails with its usual text, which names the file, then says what it is
// and what to do; nothing is moved or written.
TEST(OpenArchive, ARefusedSwapMarkerOrJournalIsNamedWithWhatToDo) {
    const std::vector<std::pair<const char*, std::function<Refused()>>> cases = {
        {"junk under a swap marker's name",
         [] {
             auto r = std::make_shared<InterruptedRebuild>();
             test::writeFile(r->marker, "junk");
             return Refused{r, r->img, r->marker, notThisRebuild};
         }},
        {"junk under a journal's name",
         [] {
             return spoiltJournal(
                 [](test::InterruptedCommand& c) { test::writeFile(c.journal, "junk"); });
         }},
        {"a journal whose header was changed",
         [] {
             return spoiltJournal([](test::InterruptedCommand& c) {
                 std::string j = test::readFile(c.journal);
                 j[60] = static_cast<char>(j[60] ^ 1);
                 test::writeFile(c.journal, j);
             });
         }},
        {"another archive's journal",
         [] {
             return spoiltJournal([](test::InterruptedCommand& c) {
                 test::InterruptedCommand other;
                 test::writeFile(c.journal, test::readFile(other.journal));
             });
         }},
    };
    for (const auto& [what, make] : cases) {
        for (const auto& [how, open] : opens) {
            SCOPED_TRACE(std::string(what) + ", " + how);
            const Refused r = make();
            const std::string archive = test::readFile(r.img);
            const std::string file = test::readFile(r.file);
            test::FakeUserPort user;
            EXPECT_FALSE(open(user, r.img));
            ASSERT_EQ(user.boxes.size(), 1u);
            EXPECT_EQ(user.boxes[0].text, "Не удалось открыть IMG архив\n" + r.img +
                                              "\n\nОшибка при работе с файлом\n" + r.file +
                                              "\nError 13: " + platform::systemMessage(13) +
                                              "\n\nФайл\n" + r.file + "\n" + r.why);
            EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
            EXPECT_EQ(test::readFile(r.img), archive);
            EXPECT_EQ(test::readFile(r.file), file);
        }
    }
}
