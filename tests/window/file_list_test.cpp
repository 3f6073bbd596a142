/*
 * Drives the main window's file list as a user does, by buttons, drops, header clicks and keys as
 * well as by addPath, and reads the outcome from the texts of the rows. The fixture gives each
 * test a new window, a folder and a scripted user: `answers` is filled before an action that asks,
 * and `boxes` is read after it. Several tests run a table of cases on one window and reset what
 * the previous case left. FileList alone names the fixture here, so the widget's columns are
 * written window::FileList.
 */
#include "tests/window/gui_support.h"

#include "commands/text.h"
#include "window/qt_text.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using namespace korvex;
using commands::Button;
using window::MainWindow;
using test::WindowTest;

using FileList = WindowTest;

// The type is the extension without its dot, in upper case, and the size is rounded up to whole
// kilobytes. The folder column keeps its last separator, so that folder and name joined are the
// full path.
TEST_F(FileList, ARowShowsNameSizeTypeAndFolder) {
    const struct {
        const char* name;
        std::uint64_t size;
        const char* sizeText;
        const char* type;
    } cases[] = {
        {"empty.dff", 0, "0", "DFF"},
        {"small.txd", 700, "700", "TXD"},
        {"one.col", 1024, "1 kb", "COL"},
        {"more.IPL", 1025, "2 kb", "IPL"},
        {"три.ifp", 3000, "3 kb", "IFP"},
        {"big.dat", 3221225472u, "3145728 kb", "DAT"}, // 3 GiB, beyond the signed 32 bits
    };
    for (const auto& c : cases) ASSERT_TRUE(mainWindow->addPath(file(std::string("in/") + c.name, c.size)));
    // Must hold before the loop: topLevelItem gives null for an index past the end. Rows stay in
    // the order they were added, so row i belongs to case i.
    ASSERT_EQ(ui().fileList->topLevelItemCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const QTreeWidgetItem* row = ui().fileList->topLevelItem(i);
        EXPECT_EQ(row->text(window::FileList::ColumnFileName), QString::fromUtf8(c.name));
        EXPECT_EQ(row->text(window::FileList::ColumnSize), QString::fromUtf8(c.sizeText));
        EXPECT_EQ(row->text(window::FileList::ColumnType), QString::fromUtf8(c.type));
        EXPECT_EQ(row->text(window::FileList::ColumnPath), window::pathText(dir.file("in/")));
        EXPECT_EQ(row->text(window::FileList::ColumnPath) + row->text(window::FileList::ColumnFileName),
                  QString::fromUtf8(dir.file(std::string("in/") + c.name)));
    }
    EXPECT_TRUE(user.boxes.empty()); // game files come in without a question
}

TEST_F(FileList, TypeIsUpperCasedBeyondAscii) {
    // One answer for each file, as neither is a game file. README has no extension, hence the
    // empty type expected below.
    user.answers = {Button::Yes, Button::Yes};
    ASSERT_TRUE(mainWindow->addPath(file("notes.тхт")));
    ASSERT_TRUE(mainWindow->addPath(file("README")));
    EXPECT_EQ(column(window::FileList::ColumnType), (QStringList{"ТХТ", ""}));
}

// The list does not merge equal paths: a file chosen twice gets two rows.
TEST_F(FileList, SameFileTwiceGivesTwoRows) {
    const QString car = file("car.dff");
    // Takes the place of the file dialog. It holds `car` by reference, so the button may be
    // clicked only while this test's body runs.
    mainWindow->chooseFilesToAdd = [&](const QString&) { return QStringList{car, car}; };
    ui().addFilesButton->click();
    EXPECT_EQ(column(window::FileList::ColumnFileName), (QStringList{"car.dff", "car.dff"}));
}

// One drop is sorted by what each path is: the folder becomes the extraction folder, the .img file
// the archive, and the game files become rows.
TEST_F(FileList, DropOfAFolderAnArchiveAndThreeGameFiles) {
    const QString folder = window::pathText(dir.file("extract here.img"));
    // The folder has to exist on disk. Its name ends in .img, so only a look at the disk tells it
    // from an archive; a missing path with that ending is taken as the archive, as
    // PathsThatNameNothing shows.
    std::filesystem::create_directories(dir.file("extract here.img"));
    const QStringList dropped = {folder, file("models/GTA3.IMG"), file("a.dff"), file("b.txd"), file("c.col")};
    for (QWidget* target :
         {static_cast<QWidget*>(ui().fileList->viewport()), static_cast<QWidget*>(mainWindow.get())}) {
        SCOPED_TRACE(target == mainWindow.get() ? "onto the window" : "onto the list");
        // The second target gets the same paths as the first, so everything the first drop set is
        // emptied; otherwise the checks would pass even if the second drop did nothing.
        ui().fileList->clear();
        mainWindow->extractionFolder().clear();
        ui().archivePathEdit->clear();
        test::dropFiles(target, dropped);
        EXPECT_EQ(mainWindow->extractionFolder(), test::shownPath(dir.file("extract here.img")));
        EXPECT_EQ(ui().archivePathEdit->text(), test::shownPath(file("models/GTA3.IMG")));
        EXPECT_EQ(column(window::FileList::ColumnFileName), (QStringList{"a.dff", "b.txd", "c.col"}));
        EXPECT_TRUE(user.boxes.empty());
        EXPECT_TRUE(ui().replaceButton->isEnabled());
    }
}

TEST_F(FileList, DroppedPathsAreTakenWhole) {
    // The length comes from nesting, since file systems limit a single name, commonly to 255. Each
    // turn adds 35 characters to the first 6, so nine folders give 321, well past the classic
    // 260-character limit of Windows paths.
    std::string deep = "models";
    while (deep.size() < 300) deep += "/a-rather-long-folder-name-for-mods";
    const QString path = file(deep + "/car.dff");
    ASSERT_GT(path.size(), 300);
    test::dropFiles(ui().fileList->viewport(), {path});
    ASSERT_EQ(ui().fileList->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = ui().fileList->topLevelItem(0);
    EXPECT_EQ(row->text(window::FileList::ColumnPath) + row->text(window::FileList::ColumnFileName),
              test::shownPath(path));
}

// In English, the same question in English.
TEST_F(FileList, TheQuestionAboutOtherFilesInEnglish) {
    const QString readme = file("readme.txt");
    // The language is shared by the whole program, so it is switched only around the drop.
    commands::texts::setLanguage({platform::Language::English, true});
    user.answers = {Button::No};
    test::dropFiles(ui().fileList->viewport(), {readme});
    // Set back before the first ASSERT, which would leave the test early and let the following
    // tests run in English.
    commands::texts::setLanguage({platform::Language::Russian, false});
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, window::pathBytes(test::shownPath(readme)) +
                                      "\n\nis not a GTA file.\nAdd it to the list?");
}

// No skips only the file asked about, and the batch goes on to after.dff. Cancel, or closing the
// box, ends the batch, so after.dff is not added even though it would need no question.
TEST_F(FileList, OtherFilesAreAskedAbout) {
    const QString readme = file("readme.txt");
    const QString after = file("after.dff");
    const struct {
        Button answer;
        QStringList names;
    } cases[] = {
        {Button::Yes, {"readme.txt", "after.dff"}},
        {Button::No, {"after.dff"}},
        {Button::Cancel, {}},
        {Button::Closed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        ui().fileList->clear();
        user.boxes.clear();
        user.answers = {c.answer};
        test::dropFiles(ui().fileList->viewport(), {readme, after});
        EXPECT_EQ(column(window::FileList::ColumnFileName), c.names);
        // One box for two files: after.dff is a game file and is not asked about. This is an
        // ASSERT because the lines below index boxes[0].
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text, window::pathBytes(test::shownPath(readme)) +
                                          "\n\nне является файлом GTA\nдобавить его в список?");
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Question);
        EXPECT_EQ(user.boxes[0].buttons, commands::Buttons::YesNoCancel);
        // Only after Yes is readme.txt the first row. After Cancel the column is empty, and
        // front() of an empty list is not allowed.
        if (c.answer == Button::Yes) {
            EXPECT_EQ(column(window::FileList::ColumnType).front(), QStringLiteral("TXT"));
        }
    }
}

// Cancel stops the batch at b.txt but takes nothing back: a.dff, added before the question, stays,
// and c.dff is never reached.
TEST_F(FileList, CancelInTheAddDialogBatchStopsIt) {
    const QStringList chosen = {file("in/a.dff"), file("in/b.txt"), file("in/c.dff")};
    mainWindow->chooseFilesToAdd = [&](const QString&) { return chosen; };
    user.answers = {Button::Cancel};
    ui().addFilesButton->click();
    EXPECT_EQ(column(window::FileList::ColumnFileName), (QStringList{"a.dff"}));
    EXPECT_EQ(mainWindow->addFolder(), dir.file("in/")); // the choice was accepted all the same

    // An empty choice must leave both the remembered folder and the rows as they were.
    mainWindow->chooseFilesToAdd = [](const QString&) { return QStringList{}; }; // cancelled
    ui().addFilesButton->click();
    EXPECT_EQ(mainWindow->addFolder(), dir.file("in/"));
    EXPECT_EQ(ui().fileList->topLevelItemCount(), 1);
}

// Paths need not exist. The .img goes into the archive field and car.dff into the list without a
// question; the single Yes is for "notes", which has no extension. A missing file shows size 0.
TEST_F(FileList, PathsThatNameNothing) {
    user.answers = {Button::Yes};
    ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file("gone/old.img"))));
    EXPECT_EQ(ui().archivePathEdit->text(), window::pathText(dir.file("gone/old.img")));
    ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file("gone/car.dff"))));
    ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file("gone/notes"))));
    EXPECT_EQ(column(window::FileList::ColumnSize), (QStringList{"0", "0"}));
    EXPECT_EQ(user.boxes.size(), 1u);
}

// The order follows the byte counts, not the texts: 1025 and 2047 both read "2 kb" yet b.dff must
// precede c.dff, and "900" comes before "1 kb". 2147483648 is just past a signed 32-bit number and
// would sort first if it were kept in one.
TEST_F(FileList, SortBySize) {
    const struct {
        const char* name;
        std::uint64_t size;
    } files[] = {
        {"c.dff", 2047}, {"huge.dff", 2147483648u}, {"b.dff", 1025}, {"e.dff", 1024}, {"a.dff", 900},
        {"d.dff", 3000},
    };
    for (const auto& f : files) ASSERT_TRUE(mainWindow->addPath(file(f.name, f.size)));
    mainWindow->show();
    clickHeader(window::FileList::ColumnSize);
    EXPECT_EQ(mainWindow->sortColumn(), window::FileList::ColumnSize);
    EXPECT_EQ(column(window::FileList::ColumnFileName),
              (QStringList{"a.dff", "e.dff", "b.dff", "c.dff", "d.dff", "huge.dff"}));
    EXPECT_EQ(column(window::FileList::ColumnSize),
              (QStringList{"900", "1 kb", "2 kb", "2 kb", "3 kb", "2097152 kb"}));

    // A row added after the sort goes to the end until the next one.
    ASSERT_TRUE(mainWindow->addPath(file("zero.dff", 0)));
    EXPECT_EQ(column(window::FileList::ColumnFileName).back(), QStringLiteral("zero.dff"));
    // The second click on the same header sorts the same way again, ascending.
    clickHeader(window::FileList::ColumnSize);
    // This click takes in the row added since: zero.dff moves from the end to the front. A
    // reversed order would have put huge.dff there.
    EXPECT_EQ(column(window::FileList::ColumnFileName),
              (QStringList{"zero.dff", "a.dff", "e.dff", "b.dff", "c.dff", "d.dff", "huge.dff"}));
}

// Names sort without regard to case, with '_' after the letters: "ab" precedes "a_b" because 'B'
// is 0x42 and '_' is 0x5F.
TEST_F(FileList, SortByTheTextColumns) {
    for (const char* name : {"x/ab.dff", "y/CAR.DFF", "x/a_b.dff", "z/car.dff", "x/Zeta.txd", "x/bob.col"})
        ASSERT_TRUE(mainWindow->addPath(file(name)));
    mainWindow->show();
    clickHeader(window::FileList::ColumnFileName);
    EXPECT_EQ(mainWindow->sortColumn(), window::FileList::ColumnFileName);
    QStringList names = column(window::FileList::ColumnFileName);
    EXPECT_EQ(names.mid(0, 3), (QStringList{"ab.dff", "a_b.dff", "bob.col"}));
    // CAR.DFF and car.dff compare equal, so their order is left open: rows 3 and 4 are compared as
    // a set.
    EXPECT_EQ(QSet<QString>(names.begin() + 3, names.begin() + 5), (QSet<QString>{"CAR.DFF", "car.dff"}));
    EXPECT_EQ(names.back(), QStringLiteral("Zeta.txd"));

    clickHeader(window::FileList::ColumnType);
    EXPECT_EQ(mainWindow->sortColumn(), window::FileList::ColumnType);
    EXPECT_EQ(column(window::FileList::ColumnType),
              (QStringList{"COL", "DFF", "DFF", "DFF", "DFF", "TXD"}));
    // The second pass checks that clicking the same header again keeps the order ascending instead
    // of reversing it.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        clickHeader(window::FileList::ColumnPath);
        EXPECT_EQ(mainWindow->sortColumn(), window::FileList::ColumnPath);
        const QStringList folders = column(window::FileList::ColumnPath);
        EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));
        EXPECT_EQ(folders.back(), window::pathText(dir.file("z/")));
    }
}

TEST_F(FileList, DelAndInsWithAnyModifiersButNotWhileACommandRuns) {
    int dialogs = 0;
    // Counts how often Insert opens the dialog. The empty choice keeps the rows out of it, so the
    // row counts below speak of Delete alone.
    mainWindow->chooseFilesToAdd = [&](const QString&) {
        ++dialogs;
        return QStringList{};
    };
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                              Qt::AltModifier, Qt::KeypadModifier};
    for (const auto mods : modifiers) {
        SCOPED_TRACE(static_cast<int>(mods));
        ui().fileList->clear();
        for (const char* name : {"a.dff", "b.dff", "c.dff"}) ASSERT_TRUE(mainWindow->addPath(file(name)));
        ui().fileList->topLevelItem(0)->setSelected(true);
        ui().fileList->topLevelItem(2)->setSelected(true);

        const int before = dialogs;
        // Both keys are sent from inside a command, where they must do nothing: the three rows
        // stay and no dialog opens.
        mainWindow->runCommand([&] {
            QTest::keyClick(ui().fileList, Qt::Key_Delete, mods);
            QTest::keyClick(ui().fileList, Qt::Key_Insert, mods);
        });
        EXPECT_EQ(ui().fileList->topLevelItemCount(), 3);
        EXPECT_EQ(dialogs, before);

        // The same keys with the same selection now work, which shows that it was the running
        // command that held them back. Rows 0 and 2 go and b.dff is left.
        QTest::keyClick(ui().fileList, Qt::Key_Delete, mods);
        EXPECT_EQ(column(window::FileList::ColumnFileName), (QStringList{"b.dff"}));
        QTest::keyClick(ui().fileList, Qt::Key_Insert, mods);
        EXPECT_EQ(dialogs, before + 1);
    }
    // Delete with nothing selected removes nothing.
    ui().fileList->clearSelection();
    // The list still holds b.dff from the last turn of the loop.
    ui().removeFilesButton->click();
    EXPECT_EQ(ui().fileList->topLevelItemCount(), 1);
}

// Only plain Ctrl+A selects the rows; with Shift or Alt added it selects nothing.
TEST_F(FileList, CtrlASelectsAll) {
    for (const char* name : {"a.dff", "b.dff", "c.dff"}) ASSERT_TRUE(mainWindow->addPath(file(name)));
    const struct {
        Qt::KeyboardModifiers mods;
        int selected;
    } cases[] = {
        {Qt::ControlModifier, 3},
        {Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::ControlModifier | Qt::AltModifier, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mods));
        // Without this the three rows selected by the first case would still be selected in the
        // other two.
        ui().fileList->clearSelection();
        QTest::keyClick(ui().fileList, Qt::Key_A, c.mods);
        EXPECT_EQ(ui().fileList->selectedItems().size(), c.selected);
    }
}
