#include "commands/commands.h"
#include "commands/open_archive.h"
#include "engine/swap_marker.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"
#include "tests/support/archive_test_access.h"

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
                                      "\nError 2: " + platform::systemMessage(2));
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
