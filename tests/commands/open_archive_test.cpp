#include "commands/open_archive.h"
#include "platform/error.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"

#include <gtest/gtest.h>

using namespace korvex;
using test::TempDir;

TEST(OpenArchive, FailureShowsOneErrorBoxNamingBothPaths) {
    TempDir tmp;
    test::writeFile(tmp.file("a.img"), "");
    test::FakeUserPort user;
    engine::ImgFile f;
    EXPECT_FALSE(app::openArchive(user, f, tmp.file("a.img"), false, {}));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Не удалось открыть IMG архив\n" + tmp.file("a.img") +
                                      "\n\nОшибка при работе с файлом\n" + tmp.file("a.dir") +
                                      "\nError 2: " + platform::systemMessage(2));
    EXPECT_EQ(user.boxes[0].icon, app::Icon::Error);
    EXPECT_EQ(user.boxes[0].buttons, app::Buttons::Ok);
}

TEST(OpenArchive, SuccessCopiesTheWriteOptions) {
    TempDir tmp;
    test::ArchiveBuilder().writeSingleFile(tmp.file("a.img"));
    test::FakeUserPort user;
    engine::ImgFile f;
    engine::WriteOptions options;
    options.usingGaps = false;
    options.overwriteNames = false;
    ASSERT_TRUE(app::openArchive(user, f, tmp.file("a.img"), true, options));
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(f.options(), options);
}
