// The window's command buttons run the commands in the command frame, with the window's own boxes.

#include "tests/window/gui_support.h"

#include "commands/commands.h"
#include "window/qt_text.h"
#include "engine/archive.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using namespace korvex;
using test::WindowTest;

namespace {

struct Answer {
    explicit Answer(const char* c) : caption(c) {}
    const char* caption; // the button to click
    QString text;        // the box's text, as seen
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    bool commandsDisabled = false; // "Rebuild" was disabled while the box was up
};

// Answers the real boxes that come up, one after the other, with the captions given.
void answerBoxes(window::MainWindow& mainWindow, std::vector<Answer>& answers, std::size_t next = 0) {
    if (next >= answers.size()) return;
    test::whenModal([&mainWindow, &answers, next](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        Answer& a = answers[next];
        a.text = box->text();
        a.icon = box->icon();
        a.format = box->textFormat();
        a.commandsDisabled = !test::MainControls(mainWindow).rebuildButton->isEnabled();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == QLatin1String(a.caption)) chosen = b;
        if (chosen == nullptr) { // not the box expected: closed, so that the test ends and fails
            ADD_FAILURE() << "no button " << a.caption << " in: " << a.text.toStdString();
            box->reject();
            return;
        }
        chosen->click();
        answerBoxes(mainWindow, answers, next + 1);
    });
}

std::string entry(const std::string& archive, const std::string& name) {
    engine::Archive f;
    if (!f.open(archive, false)) return "<no archive>";
    const auto slot = f.find(name);
    if (!slot) return "<none>";
    engine::ByteBuffer buffer;
    if (!f.readEntry(f.records()[*slot], buffer)) return "<unreadable>";
    std::string data(buffer.begin(), buffer.end());
    data.erase(data.find_last_not_of('\0') + 1);
    return data;
}

} // namespace

TEST_F(WindowTest, ReplaceButtonRunsTheCommandWithTheWindowsBoxes) {
    const std::string archive = dir.file("models.img");
    test::ArchiveBuilder().add("car.dff", "old car").writeSingleFile(archive);
    test::writeFile(dir.file("car.dff"), "new car");
    test::writeFile(dir.file("gone.dff"), "x");
    test::writeFile(dir.file("new.txd"), "new texture");
    mainWindow->setUserPort(nullptr); // the window's own message boxes
    mainWindow->setArchivePath(archive);
    for (const char* name : {"car.dff", "gone.dff", "new.txd"})
        ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file(name))));
    std::filesystem::remove(dir.file("gone.dff"));
    mainWindow->show();

    std::vector<Answer> answers = {Answer("Yes"), Answer("Continue"), Answer("OK")};
    answerBoxes(*mainWindow, answers);
    QTest::mouseClick(ui().replaceButton, Qt::LeftButton);

    EXPECT_EQ(answers[0].text, QStringLiteral("Заменить?"));
    EXPECT_EQ(answers[0].icon, QMessageBox::Question);
    const QString gone = window::pathText(dir.file("gone.dff"));
    EXPECT_EQ(answers[1].text, QStringLiteral("Не удалось добавить/заменить\n") + gone +
                                   QStringLiteral("\n\nОшибка при работе с файлом\n") + gone +
                                   QStringLiteral("\nError 2: Файл не найден."));
    EXPECT_EQ(answers[1].icon, QMessageBox::Warning);
    EXPECT_EQ(answers[2].text, QStringLiteral("Завершено\n\nЗаменено: 1\nДобавлено: 1"));
    EXPECT_EQ(answers[2].icon, QMessageBox::Information);
    for (const Answer& a : answers) EXPECT_TRUE(a.commandsDisabled) << a.caption;

    // The written files left the list; the one that failed stays. The frame enabled the buttons.
    EXPECT_EQ(column(window::FileList::ColumnFileName), QStringList{"gone.dff"});
    EXPECT_TRUE(ui().rebuildButton->isEnabled());
    EXPECT_TRUE(ui().replaceButton->isEnabled());
    EXPECT_TRUE(mainWindow->commandsAllowed());
    EXPECT_EQ(ui().progressBar->maximum(), 3);
    EXPECT_EQ(ui().progressBar->value(), 3);
    EXPECT_EQ(entry(archive, "car.dff"), "new car");
    EXPECT_EQ(entry(archive, "new.txd"), "new texture");
}

// Two dropped files whose names the archive would cut to the same 24 bytes: Replace refuses them
// both, by name, before it asks or writes anything, and both stay in the list.
TEST_F(WindowTest, ReplaceRefusesDroppedFilesThatWouldShareAName) {
    const std::string archive = dir.file("vehicles.img");
    test::ArchiveBuilder().add("other.dff", "other").writeSingleFile(archive);
    const std::string before = test::readFile(archive);
    mainWindow->setUserPort(nullptr); // the window's own message boxes
    mainWindow->setArchivePath(archive);
    mainWindow->show();
    const QString dff = file("vehicle_pack_sultan_wheels.dff");
    const QString txd = file("vehicle_pack_sultan_wheels.txd");
    test::dropFiles(ui().fileList->viewport(), {dff, txd});
    ASSERT_EQ(column(window::FileList::ColumnFileName),
              (QStringList{"vehicle_pack_sultan_wheels.dff", "vehicle_pack_sultan_wheels.txd"}));

    std::vector<Answer> answers = {Answer("OK")};
    answerBoxes(*mainWindow, answers);
    QTest::mouseClick(ui().replaceButton, Qt::LeftButton);

    EXPECT_EQ(answers[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answers[0].text.startsWith(QStringLiteral("Ничего не записано: "))) << answers[0].text.toStdString();
    EXPECT_TRUE(answers[0].text.contains(QStringLiteral("под именем vehicle_pack_sultan_whee:\n") +
                                         test::shownPath(dff) + QLatin1Char('\n') +
                                         test::shownPath(txd) + QLatin1Char('\n')))
        << answers[0].text.toStdString();
    EXPECT_EQ(test::readFile(archive), before);
    EXPECT_EQ(column(window::FileList::ColumnFileName).size(), 2);
    EXPECT_TRUE(ui().replaceButton->isEnabled());
}

// The question names the files whose names the archive keeps only 24 bytes of, and as what, before
// it writes; names in it are shown escaped, as plain text.
TEST_F(WindowTest, ReplaceSaysWhichDroppedNamesAreStoredShorter) {
    const std::string archive = dir.file("vehicles.img");
    test::ArchiveBuilder().add("other.dff", "other").writeSingleFile(archive);
    const std::string before = test::readFile(archive);
    mainWindow->setUserPort(nullptr);
    mainWindow->setArchivePath(archive);
    mainWindow->show();
    test::dropFiles(ui().fileList->viewport(),
                    {file("vehicle_pack_sultan_wheels.dff"),
                     file("<b>\xE2\x80\xAE" "abcdefghijklmnopqrstuvwxyz.dff"), file("short.txd")});

    std::vector<Answer> answers = {Answer("No")};
    answerBoxes(*mainWindow, answers);
    QTest::mouseClick(ui().replaceButton, Qt::LeftButton);

    EXPECT_EQ(answers[0].icon, QMessageBox::Question);
    EXPECT_EQ(answers[0].format, Qt::PlainText);
    EXPECT_EQ(
        answers[0].text,
        window::pathText("Имя длиннее 24 байт: vehicle_pack_sultan_wheels.dff\n"
                         "в архиве будет записано как vehicle_pack_sultan_whee\n"
                         "Имя длиннее 24 байт: <b>\\342\\200\\256abcdefghijklmnopqrstuvwxyz.dff\n"
                         "в архиве будет записано как <b>\\342\\200\\256abcdefghijklmnopqr\n\n"
                         "Заменить?"));
    EXPECT_EQ(test::readFile(archive), before);
    EXPECT_EQ(column(window::FileList::ColumnFileName).size(), 3);
}

TEST_F(WindowTest, ExtractAndRebuildButtonsRunTheirCommands) {
    const std::string archive = dir.file("models.img");
    test::ArchiveBuilder().add("car.dff", "car", 40).writeSingleFile(archive);
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    mainWindow->setArchivePath(archive);
    mainWindow->extractionFolder() = "/somewhere";
    user.pickedFolder = out;
    ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file("CAR.DFF"))));

    QTest::mouseClick(ui().extractButton, Qt::LeftButton);
    EXPECT_EQ(user.folderDialogs, std::vector<std::string>{"/somewhere"});
    EXPECT_EQ(mainWindow->extractionFolder(), out);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Извлечено: 1");
    EXPECT_EQ(test::fileLength(out + "/car.dff"), 2048u);
    EXPECT_EQ(column(window::FileList::ColumnFileName), QStringList{"CAR.DFF"});

    user.answers = {commands::Button::Yes};
    QTest::mouseClick(ui().rebuildButton, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 3u);
    EXPECT_EQ(user.boxes[1].text, "Пересобрать архив\n\"" + archive + "\"?");
    EXPECT_EQ(user.boxes[2].text.rfind("Архив пересобран за ", 0), 0u);
    EXPECT_EQ(test::fileLength(archive), 2 * 2048u); // the entry moved down to block 1
    EXPECT_TRUE(mainWindow->commandsAllowed());
}

// Replace handles the window's events after every file but paints the list at most ten times a
// second, however many files it writes in that time. (The bar's own pace: QtUserPort's tests.)
TEST_F(WindowTest, ReplacePaintsTheListAtMostTenTimesASecond) {
    const std::string archive = dir.file("models.img");
    test::ArchiveBuilder().add("first.dff", "x").writeSingleFile(archive);
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) test::writeFile(dir.file("f" + std::to_string(i) + ".dff"), "data");
    mainWindow->setArchivePath(archive);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file("f" + std::to_string(i) + ".dff"))));
    mainWindow->show();
    QCoreApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } list;
    ui().fileList->viewport()->installEventFilter(&list);
    int handled = 0;
    user.answers = {commands::Button::Yes};
    user.onEvents = [&] {
        ++handled;
        QCoreApplication::processEvents();
    };
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(ui().replaceButton, Qt::LeftButton);
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(ui().fileList->topLevelItemCount(), 0);
    EXPECT_EQ(handled, kFiles);
    EXPECT_LE(list.paints, elapsed / 100 + 2) << list.paints << " paints of the list in " << elapsed << " ms";
}

// Ctrl+Z in the main window takes back the newest command on the archive in the path field after
// the question naming it, byte for byte; declined, nothing changes. In the path field it is the
// field's own (its typing taken back); with nothing to undo it says so.
TEST_F(WindowTest, CtrlZTakesBackTheNewestCommandOnTheArchiveAfterAQuestionNamingIt) {
    const std::string archive = dir.file("models.img");
    test::ArchiveBuilder().add("car.dff", "car", 10).add("bus.dff", "bus", 20).writeSingleFile(archive);
    const std::string before = test::readFile(archive);
    mainWindow->setArchivePath(archive);
    mainWindow->show();
    mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.get()));
    const auto deleteCar = [&] {
        test::FakeUserPort other;
        other.answers = {commands::Button::Yes};
        ASSERT_EQ(commands::deleteNamed(other, [&] { return archive; }, {"car.dff"}, {}).deleted, 1);
    };
    deleteCar();
    const std::string deleted = test::readFile(archive);
    const std::string question = "Отменить: удаление car.dff\nв архиве\n" + archive + "?";

    ui().archivePathEdit->setFocus();
    QTest::keyClick(ui().archivePathEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(test::readFile(archive), deleted);

    user.answers = {commands::Button::No};
    ui().fileList->setFocus();
    QTest::keyClick(ui().fileList, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, question);
    EXPECT_EQ(test::readFile(archive), deleted);

    user.boxes.clear();
    user.answers = {commands::Button::Yes};
    QTest::keyClick(ui().rebuildButton, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[0].text, question);
    EXPECT_EQ(user.boxes[1].text, "Отменено: удаление car.dff");
    EXPECT_EQ(test::readFile(archive), before);
    EXPECT_TRUE(mainWindow->commandsAllowed());

    user.boxes.clear();
    QTest::keyClick(ui().fileList, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Нечего отменять: у архива\n" + archive + "\nнет записей для отмены.");
    EXPECT_EQ(test::readFile(archive), before);
}

// The main window's Rebuild follows the setting kept from the contents window's Archive menu
// (KeepUndo=1 in the settings file): the previous archive is kept, and Ctrl+Z takes the rebuild
// back naming it.
TEST_F(WindowTest, RebuildKeepsThePreviousArchiveForUndoWhenTheSettingSaysSo) {
    const std::string archive = dir.file("models.img");
    test::ArchiveBuilder().add("car.dff", "car", 10).add("bus.dff", "bus", 20).writeSingleFile(archive);
    const std::string before = test::readFile(archive);
    test::writeFile(settingsPath(), "ImgPath=" + archive + "\r\nKeepUndo=1\r\n");
    mainWindow->start({});
    ASSERT_TRUE(mainWindow->keepUndoOnRebuild());
    mainWindow->show();
    mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.get()));
    user.answers = {commands::Button::Yes, commands::Button::Ok};
    QTest::mouseClick(ui().rebuildButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow->commandsAllowed(), 10000);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_TRUE(user.boxes[1].text.starts_with("Архив пересобран за")) << user.boxes[1].text;
    ASSERT_NE(test::readFile(archive), before);
    EXPECT_EQ(test::readFile(archive + ".undo.1.img"), before);

    user.boxes.clear();
    user.answers = {commands::Button::Yes};
    QTest::keyClick(ui().fileList, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[0].text, "Отменить: пересборка\nв архиве\n" + archive + "?");
    EXPECT_EQ(user.boxes[1].text, "Отменено: пересборка");
    EXPECT_EQ(test::readFile(archive), before);
    EXPECT_FALSE(std::filesystem::exists(archive + ".undo.1.img"));
}
