// The contents window, driven as a user drives it: clicks on the button, the header and the
// commands, keys, typing into the filter, files dropped onto the table.

#include "tests/window/gui_support.h"

#include "engine/img_file.h"
#include "engine/swap_marker.h"
#include "window/contents_window.h"
#include "window/qt_text.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>

using namespace korvex;
using app::Button;
using app::ContentsWindow;
using app::EntriesModel;

namespace {

class ContentsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        archive = dir.file("gta3.img");
        test::ArchiveBuilder()
            .add("infernus.dff", test::pattern(5000, 1), 10)
            .add("Cheetah.dff", test::pattern(100, 2), 2)
            .add("infernus.txd", test::pattern(9000, 3), 20)
            .add("road.col", "", 30)
            .add("bank.ifp", test::pattern(3000, 4), 40)
            .writeSingleFile(archive);
        form->setImgPath(archive);
        form->show();
    }

    ContentsWindow* open() {
        QTest::mouseClick(form->ButtonContents, Qt::LeftButton);
        ContentsWindow* w = form->contentsWindow();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(w != nullptr && w->isVisible());
        return w;
    }

    static QStringList column(ContentsWindow* w, int column) {
        QStringList texts;
        QAbstractItemModel* m = w->EntriesTV->model();
        for (int row = 0; row < m->rowCount(); ++row) texts << m->index(row, column).data().toString();
        return texts;
    }

    static void clickHeader(ContentsWindow* w, int section) {
        QHeaderView* header = w->EntriesTV->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    static void clickRow(ContentsWindow* w, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QRect r = w->EntriesTV->visualRect(w->EntriesTV->model()->index(row, EntriesModel::ColumnName));
        QTest::mouseClick(w->EntriesTV->viewport(), Qt::LeftButton, modifiers, r.center());
    }

    std::vector<std::string> names() const {
        engine::ImgFile f;
        std::vector<std::string> out;
        if (!f.open(archive, false)) return out;
        for (const auto& item : f.items()) out.push_back(engine::itemName(item));
        return out;
    }

    std::string archive;
};

} // namespace

TEST_F(ContentsTest, TheButtonSitsBetweenDeleteAndExtractAndJoinsTheOrderAfterDelete) {
    const QRect del = form->ButtonDelete->geometry();
    const QRect contents = form->ButtonContents->geometry();
    const QRect extract = form->ButtonExtract->geometry();
    EXPECT_EQ(contents.left(), del.left());
    EXPECT_EQ(contents.size(), del.size());
    EXPECT_GT(contents.top(), del.bottom());
    EXPECT_LT(contents.bottom(), extract.top());
    EXPECT_EQ(form->ButtonDelete->nextInFocusChain(), form->ButtonContents);
    EXPECT_EQ(form->ButtonContents->nextInFocusChain(), form->ButtonExtract);
}

TEST_F(ContentsTest, ShowsEveryEntryAndFollowsThePathField) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->FilesLV, Qt::Key_F3);
    ContentsWindow* w = form->contentsWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvex - Contents"));
    EXPECT_EQ(column(w, EntriesModel::ColumnName),
              (QStringList{"infernus.dff", "Cheetah.dff", "infernus.txd", "road.col", "bank.ifp"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnSlot), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnSize),
              (QStringList{"6 kb", "2 kb", "10 kb", "0", "4 kb"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnOffset), (QStringList{"10", "2", "20", "30", "40"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnType), (QStringList{".DFF", ".DFF", ".TXD", ".COL", ".IFP"}));
    EXPECT_EQ(w->StatusL->text(),
              QStringLiteral("Записей: 5 из 5, архив 84.0 КиБ, свободно 61.8 КиБ, пересборка освободит 60.0 КиБ"));

    // Typing another archive's path into the path field shows that archive.
    const std::string other = dir.file("other.img");
    test::ArchiveBuilder().add("only.dff", "x").writeSingleFile(other);
    form->ImgPathE->clear();
    QTest::keyClicks(form->ImgPathE, app::pathText(other));
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"only.dff"});
    QTest::keyClicks(form->ImgPathE, "x"); // no archive there: nothing shown, and why
    EXPECT_EQ(w->EntriesTV->model()->rowCount(), 0);
    EXPECT_TRUE(w->StatusL->text().contains(QStringLiteral("Не удалось открыть IMG архив")));
    EXPECT_FALSE(w->ButtonExtractAll->isEnabled());
}

TEST_F(ContentsTest, AHeaderClickSortsAndTheSecondTurnsTheOrder) {
    ContentsWindow* w = open();
    struct Case {
        int column;
        QStringList ascending; // names, in the order the column sorts them
    };
    const Case cases[] = {
        {EntriesModel::ColumnName, {"bank.ifp", "Cheetah.dff", "infernus.dff", "infernus.txd", "road.col"}},
        {EntriesModel::ColumnSize, {"road.col", "Cheetah.dff", "bank.ifp", "infernus.dff", "infernus.txd"}},
        {EntriesModel::ColumnOffset, {"Cheetah.dff", "infernus.dff", "infernus.txd", "road.col", "bank.ifp"}},
        {EntriesModel::ColumnType, {"road.col", "infernus.dff", "Cheetah.dff", "bank.ifp", "infernus.txd"}},
        {EntriesModel::ColumnSlot, {"infernus.dff", "Cheetah.dff", "infernus.txd", "road.col", "bank.ifp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        clickHeader(w, c.column);
        const QStringList first = column(w, EntriesModel::ColumnName);
        clickHeader(w, c.column);
        const QStringList second = column(w, EntriesModel::ColumnName);
        // Whichever direction the first click takes, the second one turns it.
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        if (c.column == EntriesModel::ColumnType) // equal types keep slot order both ways
            descending = {"infernus.txd", "bank.ifp", "infernus.dff", "Cheetah.dff", "road.col"};
        EXPECT_TRUE((first == c.ascending && second == descending) ||
                    (first == descending && second == c.ascending))
            << first.join(' ').toStdString() << " then " << second.join(' ').toStdString();
    }
}

TEST_F(ContentsTest, TheFilterNarrowsAsYouTypeFoldingAToZ) {
    ContentsWindow* w = open();
    QTest::keyClicks(w->FilterE, "INF");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"infernus.dff", "infernus.txd"}));
    EXPECT_TRUE(w->StatusL->text().startsWith("Записей: 2 из 5")) << w->StatusL->text().toStdString();
    QTest::keyClicks(w->FilterE, "ERNUS.D");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"infernus.dff"});
    QTest::keyClick(w->FilterE, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->FilterE, ".dff");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"infernus.dff", "Cheetah.dff"}));
    QTest::keyClick(w->FilterE, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->FilterE, Qt::Key_Backspace);
    EXPECT_EQ(w->EntriesTV->model()->rowCount(), 5);
}

TEST_F(ContentsTest, EnterExtractsTheSelectedEntriesThroughTheExtractCommand) {
    ContentsWindow* w = open();
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    user.pickedFolder = out;
    clickRow(w, 0);
    clickRow(w, 2, Qt::ControlModifier);
    QTest::keyClick(w->EntriesTV, Qt::Key_Return);
    ASSERT_FALSE(user.boxes.empty());
    EXPECT_EQ(user.boxes.back().text, "Извлечено: 2");
    EXPECT_EQ(test::fileLength(out + "/infernus.dff"), 6144u);
    EXPECT_EQ(test::fileLength(out + "/infernus.txd"), 10240u);
    EXPECT_FALSE(std::filesystem::exists(out + "/Cheetah.dff"));
    EXPECT_EQ(form->extractionFolder(), out); // the folder is remembered as Extract remembers it
}

TEST_F(ContentsTest, FilesDroppedOntoTheTableAreWrittenInAsReplaceWritesThem) {
    ContentsWindow* w = open();
    test::writeFile(dir.file("new.txd"), "new texture");
    test::writeFile(dir.file("CHEETAH.DFF"), "new car");
    bool disabledMeanwhile = false;
    user.whileOpen = [&](const test::ShownBox&) { disabledMeanwhile = !w->ButtonRebuild->isEnabled(); };
    user.answers = {Button::Yes, Button::Ok};
    test::dropFiles(w->EntriesTV->viewport(),
                    {app::pathText(dir.file("new.txd")), app::pathText(dir.file("CHEETAH.DFF"))});
    QCoreApplication::processEvents();
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[0].text, "Заменить?");
    EXPECT_EQ(user.boxes[1].text, "Завершено\n\nЗаменено: 1\nДобавлено: 1");
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(w->ButtonRebuild->isEnabled());
    // The table shows the archive as the command left it.
    EXPECT_EQ(w->EntriesTV->model()->rowCount(), 6);
    EXPECT_EQ(column(w, EntriesModel::ColumnName).back(), QStringLiteral("new.txd"));
    EXPECT_EQ(w->ProgressBar->value(), w->ProgressBar->maximum());
}

TEST_F(ContentsTest, RebuildRefreshesTheTableAndTheStatus) {
    ContentsWindow* w = open();
    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(w->ButtonRebuild, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_TRUE(user.boxes[1].text.starts_with("Архив пересобран за")) << user.boxes[1].text;
    EXPECT_EQ(column(w, EntriesModel::ColumnOffset), (QStringList{"1", "4", "5", "10", "10"}));
    EXPECT_TRUE(w->StatusL->text().endsWith("пересборка освободит 0 байт")) << w->StatusL->text().toStdString();
}

TEST_F(ContentsTest, EscClosesAndTheWindowComesBackWhereItWas) {
    ContentsWindow* w = open();
    w->move(w->pos() + QPoint(30, 20));
    w->resize(700, 500);
    const QRect before = w->geometry();
    QTest::keyClick(w->EntriesTV, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    QTest::mouseClick(form->ButtonContents, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), before);
}

TEST_F(ContentsTest, DelDeletesTheSelectionAfterOneQuestion) {
    ContentsWindow* w = open();
    for (const Button answer : {Button::No, Button::Yes}) {
        SCOPED_TRACE(static_cast<int>(answer));
        user.boxes.clear();
        user.answers = {answer, Button::Ok};
        clickRow(w, 1);
        clickRow(w, 3, Qt::ControlModifier);
        QTest::keyClick(w->EntriesTV, Qt::Key_Delete);
        ASSERT_FALSE(user.boxes.empty());
        EXPECT_EQ(user.boxes[0].icon, app::Icon::Question);
        EXPECT_TRUE(user.boxes[0].text.find("записей: 2") != std::string::npos) << user.boxes[0].text;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"infernus.dff", "infernus.txd", "bank.ifp"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"infernus.dff", "infernus.txd", "bank.ifp"}));
}

TEST_F(ContentsTest, F2RenamesInPlaceAndARefusedNameIsAnErrorBox) {
    ContentsWindow* w = open();
    struct Case {
        const char* typed;
        bool renamed;
    };
    const Case cases[] = {
        {"infernus.txd", false},                      // another entry's key
        {"a_name_that_is_far_too_long.dff", false},   // over 24 bytes
        {"sub/car.dff", false},                       // no plain file name
        {"CHEETAH2.dff", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        user.boxes.clear();
        const int row = w->model()->rowOfSlot(1);
        ASSERT_GE(row, 0);
        clickRow(w, row);
        QTest::keyClick(w->EntriesTV, Qt::Key_F2);
        auto* editor = w->EntriesTV->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // The edit is committed, and the rename run, once the editor has closed.
        for (int i = 0; i < 20 && user.boxes.empty(); ++i) QCoreApplication::processEvents();
        ASSERT_EQ(user.boxes.size(), 1u) << "the Enter that ends the edit is the editor's only";
        EXPECT_EQ(user.boxes[0].icon, c.renamed ? app::Icon::Information : app::Icon::Error)
            << user.boxes[0].text;
        EXPECT_EQ(names()[1], c.renamed ? c.typed : "Cheetah.dff");
        EXPECT_EQ(column(w, EntriesModel::ColumnName)[row], QString::fromUtf8(names()[1]));
    }
}

TEST_F(ContentsTest, CheckListsTheFindingsAndAClickSelectsTheEntry) {
    ContentsWindow* w = open();
    QTest::mouseClick(w->ButtonCheck, Qt::LeftButton);
    ASSERT_TRUE(w->FindingsLW->isVisible());
    ASSERT_EQ(w->FindingsLW->count(), 1);
    EXPECT_EQ(w->FindingsLW->item(0)->text(), QStringLiteral("Ошибок не найдено"));

    // Two entries over the same blocks, and two of one key.
    test::ArchiveBuilder()
        .add("a.dff", test::pattern(4096, 1), 10)
        .add("b.dff", test::pattern(2048, 2), 11)
        .add("c.txd", "x", 20)
        .add("C.TXD", "y", 30)
        .writeSingleFile(archive);
    w->reload();
    QTest::mouseClick(w->ButtonCheck, Qt::LeftButton);
    ASSERT_GE(w->FindingsLW->count(), 2);
    QListWidgetItem* overlap = nullptr;
    for (int i = 0; i < w->FindingsLW->count(); ++i)
        if (w->FindingsLW->item(i)->text().contains("\"a.dff\"")) overlap = w->FindingsLW->item(i);
    ASSERT_NE(overlap, nullptr);
    QTest::mouseClick(w->FindingsLW->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w->FindingsLW->visualItemRect(overlap).center());
    const QModelIndexList selected = w->EntriesTV->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(w->model()->entryAt(selected.front().row()).name, "a.dff");
}

TEST_F(ContentsTest, ExtractAllReportsTheEntriesAnotherOfTheirKeyShadows) {
    test::ArchiveBuilder()
        .add("car.dff", "first", 10)
        .add("CAR.DFF", "second", 20)
        .add("wheel.txd", "w", 30)
        .writeSingleFile(archive);
    ContentsWindow* w = open();
    const std::string out = dir.file("all");
    std::filesystem::create_directory(out);
    user.pickedFolder = out;
    QTest::mouseClick(w->ButtonExtractAll, Qt::LeftButton);
    ASSERT_FALSE(user.boxes.empty());
    const std::string report = user.boxes.back().text;
    EXPECT_TRUE(report.find("слот 0") != std::string::npos) << report;
    EXPECT_EQ(test::readFile(out + "/CAR.DFF").substr(0, 6), "second");
    EXPECT_FALSE(std::filesystem::exists(out + "/car.dff"));
    EXPECT_TRUE(std::filesystem::exists(out + "/wheel.txd"));
}

TEST_F(ContentsTest, WhileACommandRunsTheOtherCommandsAreDisabledInBothWindows) {
    ContentsWindow* w = open();
    std::vector<bool> enabled;
    user.whileOpen = [&](const test::ShownBox&) {
        enabled = {w->ButtonExtractAll->isEnabled(), w->ButtonCheck->isEnabled(),
                   form->ButtonContents->isEnabled(), form->ButtonRebuild->isEnabled()};
    };
    user.answers = {Button::No};
    QTest::mouseClick(form->ButtonRebuild, Qt::LeftButton); // the main window's command
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(w->ButtonExtractAll->isEnabled());
    EXPECT_TRUE(form->ButtonContents->isEnabled());
}

TEST_F(ContentsTest, RenameTakesTheEntryChosenEvenWhenAnotherOfItsKeyShadowsIt) {
    test::ArchiveBuilder().add("car.dff", "old", 10).add("CAR.DFF", "new", 20).writeSingleFile(archive);
    ContentsWindow* w = open();
    clickRow(w, w->model()->rowOfSlot(0));
    QTest::keyClick(w->EntriesTV, Qt::Key_F2);
    auto* editor = w->EntriesTV->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "car_old.dff");
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 20 && user.boxes.empty(); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(names(), (std::vector<std::string>{"car_old.dff", "CAR.DFF"}));
}

// The contents window reads the archive itself: an interrupted rebuild it finishes, and a marker
// it refuses, are told on its status line.
TEST_F(ContentsTest, TheStatusLineTellsOfASwapFinishedOrAMarkerRefused) {
    const std::string pair = dir.file("pair.img"), marker = engine::swapMarkerPathFor(pair);
    test::ArchiveBuilder().add("old.dff", "old", 5).writePair(pair, dir.file("pair.dir"));
    test::ArchiveBuilder().add("new.dff", "new").writePair(dir.file("pair.temp.img"), dir.file("pair.temp.dir"));
    {
        engine::SwapMarker m; // a rebuild that dies once its marker is on the disk
        ASSERT_TRUE(m.write(marker, {{dir.file("pair.temp.img"), pair}, {dir.file("pair.temp.dir"), dir.file("pair.dir")}}));
    }
    form->setImgPath(pair);
    ContentsWindow* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"new.dff"});
    EXPECT_TRUE(w->StatusL->text().startsWith(QStringLiteral("Записей: 1 из 1")));
    EXPECT_TRUE(w->StatusL->text().endsWith(app::pathText("\nПрерванная пересборка архива " + pair +
                                                          " завершена: на месте архива теперь пересобранные файлы.")))
        << w->StatusL->text().toStdString();

    test::writeFile(marker, "junk");
    w->reload();
    EXPECT_EQ(w->EntriesTV->model()->rowCount(), 0);
    EXPECT_TRUE(w->StatusL->text().endsWith(app::pathText(
        "\n\nФайл\n" + marker + "\nне описывает прерванную пересборку этого архива, и по нему ничего не "
        "перемещено. Проверьте, откуда он взялся, удалите его и откройте архив снова.")))
        << w->StatusL->text().toStdString();
}
