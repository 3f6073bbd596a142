// The contents window, driven as a user drives it: clicks on the button, the header and the
// commands, keys, typing into the filter, files dropped onto the table.

#include "commands/commands.h"
#include "commands/rebuild_command.h"
#include "engine/archive.h"
#include "engine/swap_marker.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "tests/window/gui_support.h"
#include "tests/window/qt_helpers.h"
#include "window/answers_to_all.h"
#include "window/contents_window.h"
#include "window/entry_drag.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include <climits>
#include <deque>
#include <filesystem>
#include <set>

using namespace korvex;
using commands::Button;
using window::ContentsWindow;
using window::EntriesModel;

namespace {

class ContentsTest : public test::WindowTest {
protected:
    using WindowTest::ui;
    static test::ContentsControls ui(const ContentsWindow* w) { return test::ContentsControls(*w); }

    void SetUp() override {
        WindowTest::SetUp();
        archive = dir.file("gta3.img");
        writeFirstArchive();
        mainWindow->setArchivePath(archive);
        mainWindow->show();
    }

    void writeFirstArchive() const {
        test::ArchiveBuilder()
            .add("infernus.dff", test::pattern(5000, 1), 10)
            .add("Cheetah.dff", test::pattern(100, 2), 2)
            .add("infernus.txd", test::pattern(9000, 3), 20)
            .add("road.col", "", 30)
            .add("bank.ifp", test::pattern(3000, 4), 40)
            .writeSingleFile(archive);
    }

    ContentsWindow* open() {
        QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
        ContentsWindow* w = mainWindow->contentsWindow();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(w != nullptr && w->isVisible());
        return w;
    }

    static QStringList column(ContentsWindow* w, int column) {
        QStringList texts;
        QAbstractItemModel* m = ui(w).entriesTable->model();
        for (int row = 0; row < m->rowCount(); ++row) texts << m->index(row, column).data().toString();
        return texts;
    }

    static void clickHeader(ContentsWindow* w, int section) {
        QHeaderView* header = ui(w).entriesTable->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    static void clickRow(ContentsWindow* w, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QRect r = ui(w).entriesTable->visualRect(ui(w).entriesTable->model()->index(row, EntriesModel::ColumnName));
        QTest::mouseClick(ui(w).entriesTable->viewport(), Qt::LeftButton, modifiers, r.center());
    }

    std::vector<std::string> names() const {
        engine::Archive f;
        std::vector<std::string> out;
        if (!f.open(archive, false)) return out;
        for (const auto& record : f.records()) out.push_back(engine::recordName(record));
        return out;
    }

    std::string archive;
};

} // namespace

TEST_F(ContentsTest, TheButtonSitsBetweenDeleteAndExtractAndJoinsTheOrderAfterDelete) {
    const QRect del = ui().removeFilesButton->geometry();
    const QRect contents = ui().contentsButton->geometry();
    const QRect extract = ui().extractButton->geometry();
    EXPECT_EQ(contents.left(), del.left());
    EXPECT_EQ(contents.size(), del.size());
    EXPECT_GT(contents.top(), del.bottom());
    EXPECT_LT(contents.bottom(), extract.top());
    EXPECT_EQ(ui().removeFilesButton->nextInFocusChain(), ui().contentsButton);
    EXPECT_EQ(ui().contentsButton->nextInFocusChain(), ui().extractButton);
}

TEST_F(ContentsTest, ShowsEveryEntryAndFollowsThePathField) {
    mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.get()));
    QTest::keyClick(ui().fileList, Qt::Key_F3);
    ContentsWindow* w = mainWindow->contentsWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("gta3.img \u2014 Korvex"));
    EXPECT_EQ(column(w, EntriesModel::ColumnName),
              (QStringList{"infernus.dff", "Cheetah.dff", "infernus.txd", "road.col", "bank.ifp"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnSlot), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnSize),
              (QStringList{"6.0 КиБ", "2.0 КиБ", "10.0 КиБ", "0 байт", "4.0 КиБ"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnOffset), (QStringList{"10", "2", "20", "30", "40"}));
    // The exact bytes and blocks of a size, and where an offset is, in their tooltips.
    QAbstractItemModel* m = ui(w).entriesTable->model();
    EXPECT_EQ(m->index(0, EntriesModel::ColumnSize).data(Qt::ToolTipRole).toString(),
              QStringLiteral("6\u2009144 байт, блоков: 3"));
    EXPECT_EQ(m->index(4, EntriesModel::ColumnOffset).data(Qt::ToolTipRole).toString(),
              QStringLiteral("блок 40, байт 81\u2009920 от начала файла данных"));
    EXPECT_EQ(m->index(0, EntriesModel::ColumnSize).data(Qt::TextAlignmentRole).toInt(),
              static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(column(w, EntriesModel::ColumnType), (QStringList{"DFF", "DFF", "TXD", "COL", "IFP"}));
    EXPECT_EQ(ui(w).statusLabel->text(),
              QStringLiteral("Записей: 5 из 5, выделено 0; архив VER2 (один файл), 84.0 КиБ, свободно 61.8 КиБ, "
                             "пересборка освободит 60.0 КиБ"));

    // Typing another archive's path into the path field shows that archive.
    const std::string other = dir.file("other.img");
    test::ArchiveBuilder().add("only.dff", "x").writeSingleFile(other);
    ui().archivePathEdit->clear();
    QTest::keyClicks(ui().archivePathEdit, window::pathText(other));
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"only.dff"});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("other.img \u2014 Korvex"));
    QTest::keyClicks(ui().archivePathEdit, "x"); // no archive there: nothing shown, and why
    EXPECT_EQ(ui(w).entriesTable->model()->rowCount(), 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("other.imgx \u2014 Korvex"));
    EXPECT_TRUE(ui(w).statusLabel->text().contains(QStringLiteral("Не удалось открыть IMG архив")));
    EXPECT_FALSE(ui(w).extractAllButton->isEnabled());
    ui().archivePathEdit->clear();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvex"));
}

// What another program does to the archive is shown a moment later without F5, the selection
// kept; an archive another program holds is read once it lets go; one that comes is read.
TEST_F(ContentsTest, TheTableFollowsTheArchiveOnTheDisk) {
    ContentsWindow* w = open();
    clickRow(w, 1);
    {
        engine::Archive other; // korvex-cli deletes the first entry
        ASSERT_TRUE(other.open(archive, true));
        ASSERT_TRUE(other.deleteEntries({0}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ui(w).model->entryCount(), 4u, 10000);
    const QModelIndexList selected = ui(w).entriesTable->selectionModel()->selectedRows(EntriesModel::ColumnName);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), QStringLiteral("Cheetah.dff"));

    // Held by another program while the window reads it: said so, then read once it is let go.
    engine::Archive holder;
    ASSERT_TRUE(holder.open(archive, true));
    QTest::keyClick(ui(w).entriesTable, Qt::Key_F5);
    EXPECT_EQ(ui(w).model->entryCount(), 0u);
    EXPECT_TRUE(ui(w).statusLabel->text().contains(
        QStringLiteral("Korvex прочитает архив, как только та программа его отпустит.")))
        << ui(w).statusLabel->text().toStdString();
    holder.close();
    QTRY_COMPARE_WITH_TIMEOUT(ui(w).model->entryCount(), 4u, 10000);

    // Gone, then there again.
    const std::string moved = archive + ".away";
    std::filesystem::rename(archive, moved);
    QTRY_COMPARE_WITH_TIMEOUT(ui(w).model->entryCount(), 0u, 10000);
    std::filesystem::rename(moved, archive);
    QTRY_COMPARE_WITH_TIMEOUT(ui(w).model->entryCount(), 4u, 10000);
}

namespace {

// Opens the menu of that title on the menu bar by a click on its title, then clicks its item of
// that caption (the text before the tab); false when there is none, or it is disabled.
bool chooseFromMenu(ContentsWindow* w, const QString& title, const QString& item) {
    auto* bar = w->window()->findChild<QMenuBar*>(QStringLiteral("menuBar"));
    if (bar == nullptr) return false;
    for (QAction* m : bar->actions()) {
        if (m->text().remove(QLatin1Char('&')) != title) continue;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(m).center());
        QMenu* menu = m->menu();
        if (menu == nullptr || !QTest::qWaitForWindowExposed(menu)) return false;
        for (QAction* a : menu->actions()) {
            if (a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) != item) continue;
            if (!a->isEnabled()) break;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
            return true;
        }
        menu->close();
    }
    return false;
}

QStringList menuItems(ContentsWindow* w, const char* name) {
    QStringList items;
    for (QAction* a : w->window()->findChild<QMenu*>(QString::fromLatin1(name))->actions())
        items << a->text().remove(QLatin1Char('&')) + (a->isEnabled() ? "" : " (off)");
    return items;
}

// The table's column titles as its header shows them, each checked to fit its section whole.
QStringList columnTitles(ContentsWindow* w) {
    const QHeaderView* header = test::ContentsControls(*w).entriesTable->horizontalHeader();
    QStringList titles;
    for (int i = 0; i < header->count(); ++i) {
        const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << title.toStdString();
        titles << title;
    }
    return titles;
}

} // namespace

TEST_F(ContentsTest, TheMenusHoldTheActionsWithTheirKeysAndRunThem) {
    // Under an English system (the window takes its captions when it is made).
    commands::texts::setLanguage({platform::Language::English, true});
    ContentsWindow* w = open();
    commands::texts::setLanguage({platform::Language::Russian, false});
    EXPECT_EQ(columnTitles(w), (QStringList{"Slot", "Name", "Size", "Offset", "Type"}));
    EXPECT_EQ(menuItems(w, "fileMenu"), (QStringList{"New archive...\tCtrl+N", "Open...\tCtrl+O", "Recent archives", "",
                                                  "Find in archives...\tCtrl+Shift+F", "", "Close tab\tCtrl+W",
                                                  "Close\tEsc"}));
    EXPECT_EQ(menuItems(w, "editMenu"), (QStringList{"Undo\tCtrl+Z (off)", "Select all\tCtrl+A", "Select changed (off)",
                                                  "Rename\tF2 (off)", "Delete\tDel (off)"}));
    EXPECT_EQ(menuItems(w, "viewMenu"), QStringList{"Refresh\tF5"});
    EXPECT_EQ(menuItems(w, "archiveMenu"),
              (QStringList{"Extract...\tEnter (off)", "Extract all...", "Add...", "Add a folder...", "Check", "Rebuild",
                           "Keep the previous archive for undo"}));

    ASSERT_TRUE(chooseFromMenu(w, "Edit", "Select all"));
    EXPECT_EQ(ui(w).entriesTable->selectionModel()->selectedRows().size(), 5);
    EXPECT_EQ(menuItems(w, "editMenu"),
              (QStringList{"Отменить\tCtrl+Z (off)", "Select all\tCtrl+A", "Select changed (off)", "Rename\tF2",
                           "Delete\tDel"}));

    ASSERT_TRUE(chooseFromMenu(w, "Archive", "Check"));
    EXPECT_TRUE(ui(w).findingsList->isVisible());

    user.answers = {Button::No};
    ASSERT_TRUE(chooseFromMenu(w, "Edit", "Delete"));
    ASSERT_EQ(user.boxes.size(), 1u); // Delete's question
    EXPECT_EQ(names().size(), 5u);

    ASSERT_TRUE(chooseFromMenu(w, "File", "Close"));
    EXPECT_FALSE(w->isVisible());
}

// Undo in the Edit menu names what it takes back, as korvex-cli's undo does; Ctrl+Z on the table
// or anywhere in the window, or a click on the item, asks the same question, takes the delete back
// byte for byte, reads the table again and says so on the status line (no box). Declined, nothing
// changes; in the filter Ctrl+Z is the field's own.
TEST_F(ContentsTest, UndoByCtrlZOrTheEditMenuTakesBackTheNewestCommandNamingIt) {
    ContentsWindow* w = open();
    const std::string before = test::readFile(archive);
    enum By { CtrlZOnTable, CtrlZOnButton, Menu, CtrlZInFilter, Declined };
    const struct Case {
        const char* what;
        By by;
        bool undone;
    } cases[] = {
        {"Ctrl+Z on the table", CtrlZOnTable, true},
        {"Ctrl+Z on a button", CtrlZOnButton, true},
        {"the Edit menu's item", Menu, true},
        {"Ctrl+Z in the filter", CtrlZInFilter, false},
        {"the question declined", Declined, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        user.boxes.clear();
        user.answers = {Button::Yes, Button::Ok};
        clickRow(w, 1);
        clickRow(w, 3, Qt::ControlModifier);
        QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
        const std::string deleted = test::readFile(archive);
        ASSERT_NE(deleted, before);
        EXPECT_EQ(menuItems(w, "editMenu").front(), QStringLiteral("Отменить: удаление записей: 2\tCtrl+Z"));
        user.boxes.clear();
        user.answers = {k.by == Declined ? Button::No : Button::Yes};
        switch (k.by) {
        case CtrlZOnTable:
        case Declined: QTest::keyClick(ui(w).entriesTable, Qt::Key_Z, Qt::ControlModifier); break;
        case CtrlZOnButton:
            ui(w).checkButton->setFocus();
            QTest::keyClick(ui(w).checkButton, Qt::Key_Z, Qt::ControlModifier);
            break;
        case Menu: ASSERT_TRUE(chooseFromMenu(w, "Правка", "Отменить: удаление записей: 2")); break;
        case CtrlZInFilter: QTest::keyClick(ui(w).filterEdit, Qt::Key_Z, Qt::ControlModifier); break;
        }
        if (k.by == CtrlZInFilter) {
            EXPECT_TRUE(user.boxes.empty());
        } else {
            ASSERT_EQ(user.boxes.size(), 1u); // the question; the report is on the status line
            EXPECT_EQ(user.boxes[0].icon, commands::Icon::Question);
            EXPECT_EQ(user.boxes[0].text, "Отменить: удаление записей: 2\nв архиве\n" + archive + "?");
        }
        EXPECT_EQ(test::readFile(archive), k.undone ? before : deleted);
        EXPECT_EQ(column(w, EntriesModel::ColumnName).size(), k.undone ? 5 : 3);
        EXPECT_EQ(ui(w).statusLabel->text().endsWith(QStringLiteral("\nОтменено: удаление записей: 2")), k.undone)
            << ui(w).statusLabel->text().toStdString();
        if (!k.undone) { // taken back for the next case
            user.answers = {Button::Yes};
            QTest::keyClick(ui(w).entriesTable, Qt::Key_Z, Qt::ControlModifier);
            ASSERT_EQ(test::readFile(archive), before);
        }
        // Nothing left to undo: the item is off, and Ctrl+Z asks nothing.
        EXPECT_EQ(menuItems(w, "editMenu").front(), QStringLiteral("Отменить\tCtrl+Z (off)"));
        user.boxes.clear();
        QTest::keyClick(ui(w).entriesTable, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(user.boxes.empty());
        // Read again, the notice goes.
        QTest::keyClick(ui(w).entriesTable, Qt::Key_F5);
        EXPECT_FALSE(ui(w).statusLabel->text().contains(QStringLiteral("Отменено")));
    }
}

// An archive another program changed since the command refuses the undo with the clear message,
// and nothing is written.
TEST_F(ContentsTest, UndoIsRefusedWithTheReasonWhenAnotherProgramChangedTheArchive) {
    ContentsWindow* w = open();
    user.answers = {Button::Yes, Button::Ok};
    clickRow(w, 1);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
    std::string changed = test::readFile(archive);
    changed.back() = static_cast<char>(changed.back() ^ 1); // a byte of the last entry's data
    changed += std::string(2048, '\0');
    test::writeFile(archive, changed);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_F5);
    user.boxes.clear();
    user.answers = {Button::Yes};
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
    EXPECT_EQ(user.boxes[0].text, commands::texts::kUndoChanged.with({"удаление Cheetah.dff", archive}));
    EXPECT_EQ(test::readFile(archive), changed);
    EXPECT_EQ(column(w, EntriesModel::ColumnName).size(), 4);
}

// Reading the table, the window names the newest command from its undo record's header and seal
// alone: the reads do not grow with the old bytes the record holds.
TEST_F(ContentsTest, TheUndoCaptionReadsTheNewestRecordNoFurtherThanItsSeal) {
    unsigned reads[2] = {0, 0};
    for (const int files : {1, 4}) {
        SCOPED_TRACE(std::to_string(files) + " files");
        test::ArchiveBuilder b;
        for (unsigned i = 0; i < 8; ++i) b.add("e" + std::to_string(i) + ".dff", test::pattern(4096, i));
        b.writeSingleFile(archive);
        std::filesystem::remove(archive + ".undo.1");
        test::FakeUserPort replacing;
        replacing.answers = {Button::Yes};
        test::FakeFileListPort list;
        for (int i = 0; i < files; ++i) {
            const std::string name = dir.file("e" + std::to_string(2 * i + 1) + ".dff");
            test::writeFile(name, test::pattern(4000, static_cast<unsigned>(50 + i)));
            list.add(name);
        }
        ASSERT_EQ(commands::replaceFiles(replacing, list, [&] { return archive; }, {}).outcome,
                  commands::Outcome::Done);
        ContentsWindow* w = mainWindow->contentsWindow() != nullptr ? mainWindow->contentsWindow() : open();
        QTest::keyClick(ui(w).entriesTable, Qt::Key_F5); // whatever the change set going, done
        {
            platform::ScopedFault counting(platform::Fault{platform::FileOp::Read, UINT_MAX, 0});
            QTest::keyClick(ui(w).entriesTable, Qt::Key_F5);
            reads[files == 1 ? 0 : 1] = platform::seam::count(platform::FileOp::Read);
        }
        EXPECT_EQ(menuItems(w, "editMenu").front(),
                  files == 1 ? QStringLiteral("Отменить: замена e1.dff\tCtrl+Z")
                             : QStringLiteral("Отменить: замена файлов: 4\tCtrl+Z"));
    }
    EXPECT_EQ(reads[1], reads[0]);
}

// A name's '&' in the Undo item is shown as it is, not taken for the mark of a key.
TEST_F(ContentsTest, TheUndoItemShowsAnAmpersandInANameAsItIs) {
    test::ArchiveBuilder().add("r&b.dff", "x", 10).add("jazz.dff", "y", 11).writeSingleFile(archive);
    ContentsWindow* w = open();
    user.answers = {Button::Yes, Button::Ok};
    clickRow(w, 0);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
    ASSERT_EQ(names(), std::vector<std::string>{"jazz.dff"});
    const QAction* undo = w->window()->findChild<QMenu*>(QStringLiteral("editMenu"))->actions().front();
    EXPECT_EQ(undo->text(), QStringLiteral("Отменить: удаление r&&b.dff\tCtrl+Z"));
}

// Under a Russian system the menus, the buttons and their tooltips speak Russian, as the program's
// messages do.
TEST_F(ContentsTest, TheMenusAndButtonsSpeakRussianUnderARussianSystem) {
    commands::texts::setLanguage({platform::Language::Russian, true});
    ContentsWindow* w = open();
    commands::texts::setLanguage({platform::Language::Russian, false});
    QStringList titles;
    for (QAction* a : w->window()->findChild<QMenuBar*>(QStringLiteral("menuBar"))->actions()) titles << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(titles, (QStringList{"Файл", "Правка", "Вид", "Архив"}));
    EXPECT_EQ(menuItems(w, "fileMenu"), (QStringList{"Новый архив...\tCtrl+N", "Открыть...\tCtrl+O", "Недавние архивы", "",
                                                  "Найти в архивах...\tCtrl+Shift+F", "", "Закрыть вкладку\tCtrl+W",
                                                  "Закрыть\tEsc"}));
    EXPECT_EQ(menuItems(w, "editMenu"), (QStringList{"Отменить\tCtrl+Z (off)", "Выделить все\tCtrl+A",
                                                  "Выделить изменённые (off)", "Переименовать\tF2 (off)",
                                                  "Удалить\tDel (off)"}));
    EXPECT_EQ(menuItems(w, "viewMenu"), QStringList{"Обновить\tF5"});
    EXPECT_EQ(menuItems(w, "archiveMenu"),
              (QStringList{"Извлечь...\tEnter (off)", "Извлечь все...", "Добавить...", "Добавить папку...", "Проверить",
                           "Пересобрать", "Сохранять прежний архив для отмены"}));
    const test::ContentsControls c = ui(w);
    const std::pair<QPushButton*, const char*> buttons[] = {
        {c.extractButton, "Извлечь..."}, {c.extractAllButton, "Извлечь все..."}, {c.addButton, "Добавить..."},
        {c.deleteButton, "Удалить"},     {c.renameButton, "Переименовать"},      {c.checkButton, "Проверить"},
        {c.rebuildButton, "Пересобрать"}, {c.refreshButton, "Обновить"},
        {w->findChild<QPushButton*>(QStringLiteral("selectChangedButton")), "Выделить изменённые"},
    };
    for (const auto& [button, caption] : buttons) {
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(button->toolTip().contains(QRegularExpression(QStringLiteral("[а-я]")))) << caption;
    }
    // The tool bar's, over the tabs, with their tooltips.
    const QToolBar* toolBar = w->window()->findChild<QToolBar*>(QStringLiteral("toolBar"));
    ASSERT_NE(toolBar, nullptr);
    QStringList tools;
    for (QAction* a : toolBar->actions()) {
        if (a->isSeparator()) continue;
        tools << a->iconText();
        EXPECT_TRUE(a->toolTip().contains(QRegularExpression(QStringLiteral("[а-я]")))) << a->iconText().toStdString();
    }
    EXPECT_EQ(tools, (QStringList{"Новый архив", "Открыть", "Найти в архивах", "Извлечь", "Извлечь все", "Добавить", "Добавить папку",
                                  "Удалить", "Переименовать", "Проверить", "Пересобрать", "Обновить"}));
    EXPECT_EQ(ui(w).filterEdit->placeholderText(), QStringLiteral("Фильтр: часть имени или шаблон (*.txd, car??.dff)"));
    // The table's column titles, each whole in its section; the main window's stay as they were.
    EXPECT_EQ(columnTitles(w), (QStringList{"Слот", "Имя", "Размер", "Смещение", "Тип"}));
    const QStringList mainTitles = {"File Name", "Size", "Type", "Path"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ui().fileList->headerItem()->text(i), mainTitles[i]);

    ASSERT_TRUE(chooseFromMenu(w, "Правка", "Выделить все"));
    EXPECT_EQ(ui(w).entriesTable->selectionModel()->selectedRows().size(), 5);
}

TEST_F(ContentsTest, EachButtonSaysWhatItDoesWhenTheMouseRestsOnIt) {
    ContentsWindow* w = open();
    const test::ContentsControls c = ui(w);
    for (QPushButton* b : {c.extractButton, c.extractAllButton, c.addButton, c.deleteButton, c.renameButton,
                           c.checkButton, c.rebuildButton, c.refreshButton})
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseMove(c.refreshButton);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Read the archive again (F5)"), 5000);
}

TEST_F(ContentsTest, TheStatusLineCountsTheSelectedEntriesAndNamesTheLayout) {
    ContentsWindow* w = open();
    clickRow(w, 0);
    clickRow(w, 2, Qt::ControlModifier);
    EXPECT_TRUE(ui(w).statusLabel->text().startsWith(QStringLiteral("Записей: 5 из 5, выделено 2; архив VER2 (один файл), ")))
        << ui(w).statusLabel->text().toStdString();
    QTest::keyClick(ui(w).entriesTable, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(ui(w).statusLabel->text().startsWith(QStringLiteral("Записей: 5 из 5, выделено 5;")))
        << ui(w).statusLabel->text().toStdString();
    QTest::keyClicks(ui(w).filterEdit, "inf"); // what the filter hides leaves the selection
    EXPECT_TRUE(ui(w).statusLabel->text().startsWith(QStringLiteral("Записей: 2 из 5, выделено 2;")))
        << ui(w).statusLabel->text().toStdString();

    const std::string pair = dir.file("pair.img");
    test::ArchiveBuilder().add("a.dff", "a").add("b.dff", "b").writePair(pair, dir.file("pair.dir"));
    mainWindow->setArchivePath(pair);
    EXPECT_TRUE(ui(w).statusLabel->text().startsWith(QStringLiteral("Записей: 0 из 2, выделено 0; архив пара .img и .dir, ")))
        << ui(w).statusLabel->text().toStdString();
}

// F5, anywhere in the window, reads the archive again: what another program changed shows, the
// selection stays on its entries, and an archive that could not be read is tried again.
TEST_F(ContentsTest, F5ReadsTheArchiveAgainKeepingTheSelection) {
    ContentsWindow* w = open();
    clickRow(w, 1);
    clickRow(w, 4, Qt::ControlModifier);
    {
        engine::Archive other; // another program: korvex-cli deletes the first entry
        ASSERT_TRUE(other.open(archive, true));
        ASSERT_TRUE(other.deleteEntries({0}));
    }
    EXPECT_EQ(ui(w).model->entryCount(), 5u); // not seen yet
    QTest::keyClick(ui(w).entriesTable, Qt::Key_F5);
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"Cheetah.dff", "infernus.txd", "road.col", "bank.ifp"}));
    QStringList selected;
    for (const QModelIndex& i : ui(w).entriesTable->selectionModel()->selectedRows(EntriesModel::ColumnName))
        selected << i.data().toString();
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"Cheetah.dff", "bank.ifp"}));

    // Gone, then back: F5 in the filter, then the button.
    const std::string moved = archive + ".away";
    std::filesystem::rename(archive, moved);
    ui(w).filterEdit->setFocus();
    QTest::keyClick(ui(w).filterEdit, Qt::Key_F5);
    EXPECT_EQ(ui(w).model->entryCount(), 0u);
    EXPECT_TRUE(ui(w).refreshButton->isEnabled());
    std::filesystem::rename(moved, archive);
    QTest::mouseClick(ui(w).refreshButton, Qt::LeftButton);
    EXPECT_EQ(ui(w).model->entryCount(), 4u);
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

TEST_F(ContentsTest, ANameClickSortsRunsOfDigitsAsNumbers) {
    test::ArchiveBuilder builder;
    for (const char* name : {"entry9940", "entry994", "Entry10", "entry9939", "entry2", "entry02.txd", "entry2.dff", "car"})
        builder.add(name, "x");
    builder.writeSingleFile(archive);
    ContentsWindow* w = open();
    clickHeader(w, EntriesModel::ColumnName);
    QStringList shown = column(w, EntriesModel::ColumnName);
    if (shown.front() != "car") std::reverse(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QStringList{"car", "entry2", "entry2.dff", "entry02.txd", "Entry10", "entry994", "entry9939",
                                  "entry9940"}));
}

TEST_F(ContentsTest, TheFilterTakesAWildcardPatternOverTheWholeName) {
    test::ArchiveBuilder builder;
    for (const char* name : {"car01.dff", "CAR22.DFF", "car1.dff", "car01.txd", "bigcar01.dff", "car.dff.bak", "??.dff"})
        builder.add(name, "x");
    builder.writeSingleFile(archive);
    ContentsWindow* w = open();
    const struct Case {
        const char* typed;
        QStringList shown; // in slot order
    } cases[] = {
        {"*.txd", {"car01.txd"}},
        {"car??.dff", {"car01.dff", "CAR22.DFF"}},
        {"*car*.dff", {"car01.dff", "CAR22.DFF", "car1.dff", "bigcar01.dff"}},
        {"c*1.*", {"car01.dff", "car1.dff", "car01.txd"}},
        {"*.dff", {"car01.dff", "CAR22.DFF", "car1.dff", "bigcar01.dff", "??.dff"}},
        {"*", {"car01.dff", "CAR22.DFF", "car1.dff", "car01.txd", "bigcar01.dff", "car.dff.bak", "??.dff"}},
        {"?", {}},
        {"car", {"car01.dff", "CAR22.DFF", "car1.dff", "car01.txd", "bigcar01.dff", "car.dff.bak"}}, // no pattern: a part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::keyClick(ui(w).filterEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ui(w).filterEdit, c.typed);
        EXPECT_EQ(column(w, EntriesModel::ColumnName), c.shown);
    }
}

TEST_F(ContentsTest, TabLeavesTheTableForTheButtonsAndShiftTabGoesBack) {
    ContentsWindow* w = open();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    clickRow(w, 1);
    ASSERT_EQ(QApplication::focusWidget(), ui(w).entriesTable);
    const QModelIndex before = ui(w).entriesTable->currentIndex();
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui(w).extractButton);
    EXPECT_EQ(ui(w).entriesTable->currentIndex(), before);
    QTest::keyClick(ui(w).extractButton, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), ui(w).entriesTable);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), ui(w).filterEdit);
}

TEST_F(ContentsTest, TheFilterNarrowsAsYouTypeFoldingAToZ) {
    ContentsWindow* w = open();
    QTest::keyClicks(ui(w).filterEdit, "INF");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"infernus.dff", "infernus.txd"}));
    EXPECT_TRUE(ui(w).statusLabel->text().startsWith("Записей: 2 из 5")) << ui(w).statusLabel->text().toStdString();
    QTest::keyClicks(ui(w).filterEdit, "ERNUS.D");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"infernus.dff"});
    QTest::keyClick(ui(w).filterEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ui(w).filterEdit, ".dff");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"infernus.dff", "Cheetah.dff"}));
    QTest::keyClick(ui(w).filterEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui(w).filterEdit, Qt::Key_Backspace);
    EXPECT_EQ(ui(w).entriesTable->model()->rowCount(), 5);
}

TEST_F(ContentsTest, EnterExtractsTheSelectedEntriesThroughTheExtractCommand) {
    ContentsWindow* w = open();
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    user.pickedFolder = out;
    clickRow(w, 0);
    clickRow(w, 2, Qt::ControlModifier);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Return);
    ASSERT_FALSE(user.boxes.empty());
    EXPECT_EQ(user.boxes.back().text, "Извлечено: 2");
    EXPECT_EQ(test::fileLength(out + "/infernus.dff"), 6144u);
    EXPECT_EQ(test::fileLength(out + "/infernus.txd"), 10240u);
    EXPECT_FALSE(std::filesystem::exists(out + "/Cheetah.dff"));
    EXPECT_EQ(mainWindow->extractionFolder(), out); // the folder is remembered as Extract remembers it
}

namespace {

// The scripted port, with the question that offers answers to all, as the window's own port has.
struct ToAllUserPort : test::FakeUserPort, window::AnswersToAll {
    std::deque<Answer> toAll; // the answers, in order; then Cancel
    std::vector<std::string> asked;
    Answer askWithToAll(const std::string& text, commands::Icon) override {
        asked.push_back(text);
        if (toAll.empty()) return Answer::Cancel;
        const Answer a = toAll.front();
        toAll.pop_front();
        return a;
    }
};

} // namespace

TEST_F(ContentsTest, ExtractsOverwriteQuestionTakesYesToAllAndNoToAll) {
    using Answer = window::AnswersToAll::Answer;
    const struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::size_t questions;
        std::set<std::string> overwritten; // of infernus.dff, Cheetah.dff, bank.ifp
        const char* report;
    } cases[] = {
        {"yes to all at once", {Answer::YesToAll}, 1, {"infernus.dff", "Cheetah.dff", "bank.ifp"}, "Извлечено: 5"},
        {"no, then yes to all", {Answer::No, Answer::YesToAll}, 2, {"Cheetah.dff", "bank.ifp"}, "Извлечено: 4"},
        {"no to all", {Answer::NoToAll}, 1, {}, "Извлечено: 2"},
        {"yes, then no to all", {Answer::Yes, Answer::NoToAll}, 2, {"infernus.dff"}, "Извлечено: 3"},
        // What the cancel kept, rather than a bare count.
        {"cancel", {Answer::Cancel}, 1, {}, "Извлечено: 0\n\nИзвлечение остановлено: не извлечено записей: 5 из 5, "
                                            "и ни один файл в папке не заменён ими.\nИзвлечённые файлы (0) остались в папке\n"},
    };
    ToAllUserPort toAllUser;
    mainWindow->setUserPort(&toAllUser);
    ContentsWindow* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.file(std::string("out-") + std::to_string(&c - cases));
        std::filesystem::create_directory(out);
        for (const char* name : {"infernus.dff", "Cheetah.dff", "bank.ifp"}) test::writeFile(out + "/" + name, "old");
        toAllUser.pickedFolder = out;
        toAllUser.toAll.assign(c.answers.begin(), c.answers.end());
        toAllUser.asked.clear();
        toAllUser.boxes.clear();
        QTest::mouseClick(ui(w).extractAllButton, Qt::LeftButton);
        EXPECT_EQ(toAllUser.asked.size(), c.questions);
        ASSERT_EQ(toAllUser.boxes.size(), 1u); // the report; no plain question
        EXPECT_EQ(toAllUser.boxes.back().text, std::string(c.report) + (c.answers == std::vector{Answer::Cancel} ? out : ""));
        for (const char* name : {"infernus.dff", "Cheetah.dff", "bank.ifp"})
            EXPECT_EQ(test::readFile(out + "/" + name) != "old", c.overwritten.count(name) == 1) << name;
    }
    // The next Extract asks again: an answer to all holds for one command.
    const std::string out = dir.file("out-again");
    std::filesystem::create_directory(out);
    test::writeFile(out + "/Cheetah.dff", "old");
    toAllUser.pickedFolder = out;
    toAllUser.toAll = {Answer::No};
    toAllUser.asked.clear();
    clickRow(w, 1);
    QTest::mouseClick(ui(w).extractButton, Qt::LeftButton);
    EXPECT_EQ(toAllUser.asked.size(), 1u);
    EXPECT_EQ(test::readFile(out + "/Cheetah.dff"), "old");
    mainWindow->setUserPort(&user);
}

// An entry name beyond ASCII is shown as the file extraction writes for it (on Windows through
// the ANSI code page; elsewhere the same bytes), the filter finds it by what is shown, and Extract
// writes the selected entry under that file name.
TEST_F(ContentsTest, ANameBeyondAsciiIsShownFilteredAndExtractedAsItsFileName) {
    // A name the system's code page holds: Cyrillic on a Russian Windows and on Linux, Latin
    // letters beyond ASCII on a Western Windows.
    std::string fileName;
    for (const char* candidate : {"Мод.dff", "Mañana.dff"})
        if (platform::entryNameIsExact(candidate)) {
            fileName = candidate;
            break;
        }
    ASSERT_FALSE(fileName.empty());
    test::ArchiveBuilder()
        .add("car.dff", test::pattern(100, 1), 10)
        .add(platform::entryNameForFile(fileName), test::pattern(3000, 2), 20)
        .writeSingleFile(archive);
    ContentsWindow* w = open();
    const QString shown = QString::fromStdString(fileName);
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"car.dff", shown}));
    // Typed: QTest's keyClicks knows ASCII keys alone, so each letter comes as the text of a key.
    for (const QChar c : shown.left(3))
        QTest::sendKeyEvent(QTest::Click, ui(w).filterEdit, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    ASSERT_EQ(column(w, EntriesModel::ColumnName), QStringList{shown});

    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    user.pickedFolder = out;
    clickRow(w, 0);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Return);
    ASSERT_FALSE(user.boxes.empty());
    EXPECT_EQ(user.boxes.back().text, "Извлечено: 1");
    const std::string extracted = test::readFile(platform::joinPath(out, fileName));
    EXPECT_EQ(extracted.size(), 4096u);
    EXPECT_EQ(extracted.substr(0, 3000), test::pattern(3000, 2));
}

// A letter no entry's name can hold is matched as typed, as the table shows the names: it is no
// wildcard, though the ANSI code page writes '?' for it on Windows.
TEST_F(ContentsTest, ALetterTheCodePageLacksIsNoWildcardInTheFilter) {
    ContentsWindow* w = open();
    for (const QChar c : QStringLiteral("\u65e5"))
        QTest::sendKeyEvent(QTest::Click, ui(w).filterEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClicks(ui(w).filterEdit, "ank.ifp");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{});
    QTest::keyClick(ui(w).filterEdit, Qt::Key_Home);
    QTest::keyClick(ui(w).filterEdit, Qt::Key_Delete);
    QTest::keyClicks(ui(w).filterEdit, "?");
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"bank.ifp"});
}

// Extract takes the entry selected, whatever its name holds: not another entry that bears the
// last part of it.
TEST_F(ContentsTest, ExtractTakesTheSelectedEntryNotTheLastPartOfItsName) {
    test::ArchiveBuilder()
        .add("models/car.dff", test::pattern(100, 1), 10)
        .add("car.dff", test::pattern(100, 2), 20)
        .writeSingleFile(archive);
    ContentsWindow* w = open();
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    user.pickedFolder = out;
    user.answers = {Button::Cancel};
    clickRow(w, 0);
    ASSERT_EQ(ui(w).entriesTable->model()->index(0, EntriesModel::ColumnName).data().toString(),
              QStringLiteral("models/car.dff"));
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Return);
    // The name is no plain file name: refused as such (error 123), and nothing is written.
    ASSERT_FALSE(user.boxes.empty());
    const std::string& refusal = user.boxes.front().text;
    EXPECT_NE(refusal.find("models/car.dff"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("Error 123"), std::string::npos) << refusal;
    EXPECT_FALSE(std::filesystem::exists(out + "/car.dff"));
}

TEST_F(ContentsTest, FilesDroppedOntoTheTableAreWrittenInAsReplaceWritesThem) {
    ContentsWindow* w = open();
    test::writeFile(dir.file("new.txd"), "new texture");
    test::writeFile(dir.file("CHEETAH.DFF"), "new car");
    bool disabledMeanwhile = false;
    user.whileOpen = [&](const test::ShownBox&) { disabledMeanwhile = !ui(w).rebuildButton->isEnabled(); };
    user.answers = {Button::Yes, Button::Ok};
    test::dropFiles(ui(w).entriesTable->viewport(), {window::pathText(dir.file("new.txd")),
                                               window::pathText(dir.file("CHEETAH.DFF"))});
    QCoreApplication::processEvents();
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[0].text, "Заменить?");
    EXPECT_EQ(user.boxes[1].text, "Завершено\n\nЗаменено: 1\nДобавлено: 1");
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(ui(w).rebuildButton->isEnabled());
    // The table shows the archive as the command left it.
    EXPECT_EQ(ui(w).entriesTable->model()->rowCount(), 6);
    EXPECT_EQ(column(w, EntriesModel::ColumnName).back(), QStringLiteral("new.txd"));
    EXPECT_EQ(ui(w).progressBar->value(), ui(w).progressBar->maximum());
}

// The Archive menu's setting, by clicks: Rebuild then keeps the previous archive, Undo names the
// rebuild and Ctrl+Z brings the previous archive back; the setting is kept in the settings file,
// and off again, Rebuild keeps nothing.
TEST_F(ContentsTest, RebuildKeepsThePreviousArchiveForUndoWhenTheArchiveMenuSaysSo) {
    ContentsWindow* w = open();
    const std::string before = test::readFile(archive);
    QAction* keep = nullptr;
    for (QAction* a : w->window()->findChild<QMenu*>(QStringLiteral("archiveMenu"))->actions())
        if (a->objectName() == QStringLiteral("keepUndoAction")) keep = a;
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->isCheckable());
    EXPECT_FALSE(keep->isChecked());
    ASSERT_TRUE(chooseFromMenu(w, "Архив", "Сохранять прежний архив для отмены"));
    EXPECT_TRUE(keep->isChecked());

    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(ui(w).rebuildButton, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_TRUE(user.boxes[1].text.starts_with("Архив пересобран за")) << user.boxes[1].text;
    ASSERT_NE(test::readFile(archive), before);
    EXPECT_EQ(test::readFile(archive + ".undo.1.img"), before);
    EXPECT_EQ(menuItems(w, "editMenu").front(), QStringLiteral("Отменить: пересборка\tCtrl+Z"));

    user.boxes.clear();
    user.answers = {Button::Yes};
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Отменить: пересборка\nв архиве\n" + archive + "?");
    EXPECT_EQ(test::readFile(archive), before);
    EXPECT_FALSE(std::filesystem::exists(archive + ".undo.1"));
    EXPECT_FALSE(std::filesystem::exists(archive + ".undo.1.img"));
    EXPECT_TRUE(ui(w).statusLabel->text().endsWith(QStringLiteral("\nОтменено: пересборка")))
        << ui(w).statusLabel->text().toStdString();

    // Off again by a click: a rebuild keeps nothing.
    ASSERT_TRUE(chooseFromMenu(w, "Архив", "Сохранять прежний архив для отмены"));
    EXPECT_FALSE(keep->isChecked());
    EXPECT_FALSE(mainWindow->keepUndoOnRebuild());
    user.boxes.clear();
    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(ui(w).rebuildButton, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(archive + ".undo.1"));
    EXPECT_FALSE(std::filesystem::exists(archive + ".undo.1.img"));
    // On, it is in the settings file for the next start.
    ASSERT_TRUE(chooseFromMenu(w, "Архив", "Сохранять прежний архив для отмены"));
    mainWindow->close();
    EXPECT_NE(test::readFile(settingsPath()).find("\r\nKeepUndo=1\r\n"), std::string::npos);
    std::unique_ptr<window::MainWindow> next = newWindow();
    next->start({});
    EXPECT_TRUE(next->keepUndoOnRebuild());
}

TEST_F(ContentsTest, RebuildRefreshesTheTableAndTheStatus) {
    ContentsWindow* w = open();
    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(ui(w).rebuildButton, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_TRUE(user.boxes[1].text.starts_with("Архив пересобран за")) << user.boxes[1].text;
    EXPECT_EQ(column(w, EntriesModel::ColumnOffset), (QStringList{"1", "4", "5", "10", "10"}));
    EXPECT_TRUE(ui(w).statusLabel->text().endsWith("пересборка освободит 0 байт")) << ui(w).statusLabel->text().toStdString();
}

// Rebuild's question says what the last reading found wrong with the archive; of a sound one it
// is the question alone.
TEST_F(ContentsTest, RebuildsQuestionNamesWhatCheckFinds) {
    ContentsWindow* w = open();
    user.answers = {Button::No};
    QTest::mouseClick(ui(w).rebuildButton, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, commands::texts::rebuildQuestion(archive));

    test::ArchiveBuilder().add("vortex.dff", test::pattern(5000, 1), 10).addRecord(11, 2, "vortex.txd")
        .add("rustler.dff", "r", 20).add("RUSTLER.DFF", "R", 21).writeSingleFile(archive);
    QTest::keyClick(ui(w).entriesTable, Qt::Key_F5);
    user.boxes.clear();
    user.answers = {Button::No};
    QTest::mouseClick(ui(w).rebuildButton, Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 1u);
    const std::string& text = user.boxes[0].text;
    const std::string head = commands::texts::rebuildQuestion(archive) + "\n\nПроверка находит в архиве (2):\n";
    EXPECT_TRUE(text.starts_with(head)) << text;
    EXPECT_NE(text.find("\"vortex.dff\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"RUSTLER.DFF\""), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin() + static_cast<std::ptrdiff_t>(head.size()), text.end(), '\n'), 1) << text;
}

TEST_F(ContentsTest, EscClosesAndTheWindowComesBackWhereItWas) {
    ContentsWindow* w = open();
    QWidget* window = w->window();
    window->move(window->pos() + QPoint(30, 20));
    window->resize(700, 500);
    const QRect before = window->geometry();
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), before);
}

TEST_F(ContentsTest, DelDeletesTheSelectionAfterOneQuestion) {
    ContentsWindow* w = open();
    for (const Button answer : {Button::No, Button::Yes}) {
        SCOPED_TRACE(static_cast<int>(answer));
        user.boxes.clear();
        user.answers = {answer, Button::Ok};
        clickRow(w, 1);
        clickRow(w, 3, Qt::ControlModifier);
        QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
        ASSERT_FALSE(user.boxes.empty());
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Question);
        EXPECT_TRUE(user.boxes[0].text.find("записей: 2") != std::string::npos) << user.boxes[0].text;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"infernus.dff", "infernus.txd", "bank.ifp"}));
    EXPECT_EQ(column(w, EntriesModel::ColumnName), (QStringList{"infernus.dff", "infernus.txd", "bank.ifp"}));
}

// The editor holds only what a record can: at most 24 bytes of a plain file name, saying why as
// the user types. A successful rename shows no box; a name the command refuses (another entry's
// key) is an error box, and the editor opens again holding it.
TEST_F(ContentsTest, F2RenamesInPlaceInAnEditorThatHoldsOnlyWhatANameCan) {
    ContentsWindow* w = open();
    const struct Case {
        const char* typed;
        const char* held;    // what the editor holds then
        std::string reason;  // its tooltip then
        const char* stored;  // the name of slot 1 after Enter
        bool errorBox;
        bool editorAgain;    // the editor still, or again, open, holding `held`
    } cases[] = {
        {"infernus.txd", "infernus.txd", "", "Cheetah.dff", true, true}, // another entry's key
        {"a_name_that_is_far_too_long.dff", "a_name_that_is_far_too_l", window::texts::kNameBytes.with({"25"}),
         "a_name_that_is_far_too_l", false, false},
        {"car/", "car", std::string(window::texts::kNameNoSeparators.shown()), "car", false, false},
        {"sub\\car.dff", "subcar.dff", "", "subcar.dff", false, false},
        {"..", "..", std::string(window::texts::kNameNotEmpty.shown()), "subcar.dff", false, true}, // Enter waits
        {"CHEETAH2.dff", "CHEETAH2.dff", "", "CHEETAH2.dff", false, false},
    };
    const auto openEditor = [&]() -> QLineEdit* {
        for (QLineEdit* e : ui(w).entriesTable->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        user.boxes.clear();
        const int row = ui(w).model->rowOfSlot(1);
        ASSERT_GE(row, 0);
        if (QLineEdit* left = openEditor()) QTest::keyClick(left, Qt::Key_Escape);
        clickRow(w, row);
        QTest::keyClick(ui(w).entriesTable, Qt::Key_F2);
        QLineEdit* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.held));
        EXPECT_EQ(editor->toolTip(), QString::fromStdString(c.reason));
        QTest::keyClick(editor, Qt::Key_Return);
        // The edit is committed, and the rename run, once the editor has closed.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(user.boxes.size(), c.errorBox ? 1u : 0u) << (user.boxes.empty() ? "" : user.boxes[0].text);
        if (c.errorBox) {
            EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error) << user.boxes[0].text;
        }
        EXPECT_EQ(names()[1], c.stored);
        EXPECT_EQ(column(w, EntriesModel::ColumnName)[ui(w).model->rowOfSlot(1)], QString::fromUtf8(names()[1]));
        QLineEdit* after = openEditor();
        EXPECT_EQ(after != nullptr, c.editorAgain);
        if (after != nullptr) {
            EXPECT_EQ(after->text(), QString::fromUtf8(c.held));
        }
    }
}

TEST_F(ContentsTest, CheckListsTheFindingsAndAClickSelectsTheEntry) {
    ContentsWindow* w = open();
    QTest::mouseClick(ui(w).checkButton, Qt::LeftButton);
    ASSERT_TRUE(ui(w).findingsList->isVisible());
    ASSERT_EQ(ui(w).findingsList->count(), 1);
    EXPECT_EQ(ui(w).findingsList->item(0)->text(), QStringLiteral("Ошибок не найдено"));

    // Two entries over the same blocks, and two of one key.
    test::ArchiveBuilder()
        .add("a.dff", test::pattern(4096, 1), 10)
        .add("b.dff", test::pattern(2048, 2), 11)
        .add("c.txd", "x", 20)
        .add("C.TXD", "y", 30)
        .writeSingleFile(archive);
    w->reload();
    QTest::mouseClick(ui(w).checkButton, Qt::LeftButton);
    ASSERT_GE(ui(w).findingsList->count(), 2);
    QListWidgetItem* overlap = nullptr;
    for (int i = 0; i < ui(w).findingsList->count(); ++i)
        if (ui(w).findingsList->item(i)->text().contains("\"a.dff\"")) overlap = ui(w).findingsList->item(i);
    ASSERT_NE(overlap, nullptr);
    QTest::mouseClick(ui(w).findingsList->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui(w).findingsList->visualItemRect(overlap).center());
    const QModelIndexList selected = ui(w).entriesTable->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(ui(w).model->entryAt(selected.front().row()).name, "a.dff");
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
    QTest::mouseClick(ui(w).extractAllButton, Qt::LeftButton);
    ASSERT_FALSE(user.boxes.empty());
    const std::string report = user.boxes.back().text;
    EXPECT_TRUE(report.find("слот 0") != std::string::npos) << report;
    EXPECT_EQ(test::readFile(out + "/CAR.DFF").substr(0, 6), "second");
    // The names as written (a file system that ignores case would find car.dff in CAR.DFF).
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(out))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"CAR.DFF", "wheel.txd"}));
}

TEST_F(ContentsTest, WhileACommandRunsTheOtherCommandsAreDisabledInBothWindows) {
    ContentsWindow* w = open();
    std::vector<bool> enabled;
    user.whileOpen = [&](const test::ShownBox&) {
        enabled = {ui(w).extractAllButton->isEnabled(), ui(w).checkButton->isEnabled(),
                   ui().contentsButton->isEnabled(), ui().rebuildButton->isEnabled()};
    };
    user.answers = {Button::No};
    QTest::mouseClick(ui().rebuildButton, Qt::LeftButton); // the main window's command
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(ui(w).extractAllButton->isEnabled());
    EXPECT_TRUE(ui().contentsButton->isEnabled());
}

TEST_F(ContentsTest, EachActionIsOnWhenWhatItNeedsIsThere) {
    const std::string empty = dir.file("empty.img");
    test::ArchiveBuilder().writeSingleFile(empty);
    ContentsWindow* w = open();
    const auto enabled = [&] {
        const test::ContentsControls c = ui(w);
        return std::vector<bool>{c.extractButton->isEnabled(), c.extractAllButton->isEnabled(),
                                 c.addButton->isEnabled(),     c.deleteButton->isEnabled(),
                                 c.renameButton->isEnabled(),  c.checkButton->isEnabled(),
                                 c.rebuildButton->isEnabled(), c.refreshButton->isEnabled()};
    };
    //                      extract, all,  add,   delete, rename, check, rebuild, refresh
    const std::vector<bool> none{false, false, false, false, false, false, false, false};
    const std::vector<bool> refreshOnly{false, false, false, false, false, false, false, true};
    const std::vector<bool> archiveOnly{false, false, true, false, false, true, true, true};
    const std::vector<bool> entries{false, true, true, false, false, true, true, true};
    const std::vector<bool> selection{true, true, true, true, true, true, true, true};

    EXPECT_EQ(enabled(), entries);
    clickRow(w, 1);
    EXPECT_EQ(enabled(), selection);
    std::vector<bool> meanwhile;
    user.whileOpen = [&](const test::ShownBox&) { meanwhile = enabled(); };
    user.answers = {Button::No};
    QTest::mouseClick(ui(w).rebuildButton, Qt::LeftButton);
    EXPECT_EQ(meanwhile, none);
    user.whileOpen = nullptr;
    EXPECT_EQ(enabled(), selection);

    mainWindow->setArchivePath(empty);
    EXPECT_EQ(enabled(), archiveOnly);
    mainWindow->setArchivePath(dir.file("missing.img"));
    EXPECT_EQ(enabled(), refreshOnly);
    mainWindow->setArchivePath("");
    EXPECT_EQ(enabled(), refreshOnly);
}

TEST_F(ContentsTest, EachActionsKeysWorkWhereTheyWorkAndOnlyWithoutModifiers) {
    ContentsWindow* w = open();
    const test::ContentsControls c = ui(w);
    enum Ran { Nothing, Extract, Delete, Rename };
    const struct Case {
        const char* what;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Ran ran;
    } cases[] = {
        {"Enter on the table", c.entriesTable, Qt::Key_Return, Qt::NoModifier, Extract},
        {"Shift+Enter on the table", c.entriesTable, Qt::Key_Return, Qt::ShiftModifier, Nothing},
        {"Enter in the filter", c.filterEdit, Qt::Key_Return, Qt::NoModifier, Nothing},
        {"Enter on a button", c.checkButton, Qt::Key_Return, Qt::NoModifier, Nothing},
        {"Del on the table", c.entriesTable, Qt::Key_Delete, Qt::NoModifier, Delete},
        {"Shift+Del on the table", c.entriesTable, Qt::Key_Delete, Qt::ShiftModifier, Nothing},
        {"Del in the filter", c.filterEdit, Qt::Key_Delete, Qt::NoModifier, Nothing},
        {"F2 on the table", c.entriesTable, Qt::Key_F2, Qt::NoModifier, Rename},
        {"F2 in the filter", c.filterEdit, Qt::Key_F2, Qt::NoModifier, Rename},
        {"F2 on a button", c.checkButton, Qt::Key_F2, Qt::NoModifier, Rename},
        {"Shift+F2 in the filter", c.filterEdit, Qt::Key_F2, Qt::ShiftModifier, Nothing},
        {"a key Qt has no code for", c.entriesTable, Qt::Key(0), Qt::NoModifier, Nothing},
    };
    user.folderPicked = false; // Extract ends at its folder picker
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        clickRow(w, 1);
        user.boxes.clear();
        user.folderDialogs.clear();
        user.answers = {Button::No}; // Delete's question
        k.target->setFocus();
        if (k.key == Qt::Key(0))
            test::pressKey(k.target, 0); // QTest refuses to type it
        else
            QTest::keyClick(k.target, k.key, k.modifiers);
        EXPECT_EQ(user.folderDialogs.size(), k.ran == Extract ? 1u : 0u);
        EXPECT_EQ(user.boxes.size(), k.ran == Delete ? 1u : 0u);
        EXPECT_EQ(c.entriesTable->editing(), k.ran == Rename);
        if (c.entriesTable->editing()) {
            // While a name is edited the keys are the editor's: none runs an action.
            QLineEdit* editor = nullptr; // the last one's may not be gone yet
            for (QLineEdit* e : c.entriesTable->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            ASSERT_NE(editor, nullptr);
            for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_F2}) QTest::keyClick(editor, key);
            EXPECT_TRUE(user.boxes.empty());
            QTest::keyClick(editor, Qt::Key_Escape);
            EXPECT_FALSE(c.entriesTable->editing());
            EXPECT_TRUE(w->isVisible());
        }
    }
    EXPECT_EQ(names().size(), 5u);
}

TEST_F(ContentsTest, RenameTakesTheEntryChosenEvenWhenAnotherOfItsKeyShadowsIt) {
    test::ArchiveBuilder().add("car.dff", "old", 10).add("CAR.DFF", "new", 20).writeSingleFile(archive);
    ContentsWindow* w = open();
    clickRow(w, ui(w).model->rowOfSlot(0));
    QTest::keyClick(ui(w).entriesTable, Qt::Key_F2);
    auto* editor = ui(w).entriesTable->viewport()->findChild<QLineEdit*>();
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
    mainWindow->setArchivePath(pair);
    ContentsWindow* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(column(w, EntriesModel::ColumnName), QStringList{"new.dff"});
    EXPECT_TRUE(ui(w).statusLabel->text().startsWith(QStringLiteral("Записей: 1 из 1")));
    EXPECT_TRUE(ui(w).statusLabel->text().endsWith(
        QStringLiteral("\nПрерванная пересборка архива ") + window::pathText(pair) +
        QStringLiteral(" завершена: на месте архива теперь пересобранные файлы.")))
        << ui(w).statusLabel->text().toStdString();

    test::writeFile(marker, "junk");
    w->reload();
    EXPECT_EQ(ui(w).entriesTable->model()->rowCount(), 0);
    EXPECT_TRUE(ui(w).statusLabel->text().endsWith(
        QStringLiteral("\n\nФайл\n") + window::pathText(marker) +
        QStringLiteral("\nне описывает прерванную пересборку этого архива, и по нему ничего "
                       "не перемещено. Проверьте, откуда он взялся, удалите его и откройте архив "
                       "снова.")))
        << ui(w).statusLabel->text().toStdString();
}

namespace {

// A mod's cars, each a .dff and a .txd, of sizes that sorting by size mixes well.
class ContentsSelectionTest : public ContentsTest {
protected:
    void SetUp() override {
        ContentsTest::SetUp();
        writeCars();
    }

    void writeCars() {
        test::ArchiveBuilder b;
        for (unsigned car = 10; car < 20; ++car) {
            const std::string stem = "mymod_car" + std::to_string(car);
            b.add(stem + ".dff", test::pattern(2048 * (1 + (car * 5) % 7) - 100, car));
            b.add(stem + ".txd", test::pattern(2048 * (1 + (car * 3) % 5) - 100, car + 50));
        }
        b.writeSingleFile(archive);
        all = names();
    }

    // The row that shows the name now, or -1.
    static int rowOf(ContentsWindow* w, const QString& name) {
        const QStringList shown = column(w, EntriesModel::ColumnName);
        return static_cast<int>(shown.indexOf(name));
    }

    // A click on the entry's name where the table shows it, scrolled into view first.
    static void clickEntry(ContentsWindow* w, const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const int row = rowOf(w, QString::fromUtf8(name));
        ASSERT_GE(row, 0) << name;
        const QModelIndex index = ui(w).entriesTable->model()->index(row, EntriesModel::ColumnName);
        ui(w).entriesTable->scrollTo(index);
        QTest::mouseClick(ui(w).entriesTable->viewport(), Qt::LeftButton, modifiers,
                          ui(w).entriesTable->visualRect(index).center());
    }

    // The names of the rows the table paints as selected, in the order it shows them.
    static std::vector<std::string> shownSelected(ContentsWindow* w) {
        std::vector<std::string> selected;
        const QItemSelectionModel* s = ui(w).entriesTable->selectionModel();
        QAbstractItemModel* m = ui(w).entriesTable->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (s->isSelected(m->index(row, EntriesModel::ColumnName)))
                selected.push_back(
                    window::pathBytes(m->index(row, EntriesModel::ColumnName).data().toString()));
        std::sort(selected.begin(), selected.end());
        return selected;
    }

    static void typeFilter(ContentsWindow* w, const char* text) {
        QTest::keyClick(ui(w).filterEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(ui(w).filterEdit, Qt::Key_Backspace);
        QTest::keyClicks(ui(w).filterEdit, text);
    }

    // Del, "Yes" to the question: the archive's names afterwards.
    std::vector<std::string> deleteSelected(ContentsWindow* w) {
        user.boxes.clear();
        user.answers = {Button::Yes, Button::Ok};
        QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
        return names();
    }

    std::vector<std::string> allBut(const std::vector<std::string>& gone) const {
        std::vector<std::string> left;
        for (const std::string& n : all)
            if (std::find(gone.begin(), gone.end(), n) == gone.end()) left.push_back(n);
        return left;
    }

    std::vector<std::string> all;
};

} // namespace

TEST_F(ContentsSelectionTest, TheSelectionFollowsItsEntriesThroughSortingAndFiltering) {
    ContentsWindow* w = open();
    const std::vector<std::string> four{"mymod_car18.dff", "mymod_car18.txd", "mymod_car19.dff", "mymod_car19.txd"};
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> selected; // what stays shown selected, and what Del deletes
    };
    const Case cases[] = {
        {"the Size header", [&] { clickHeader(w, EntriesModel::ColumnSize); }, four},
        {"the Size header twice",
         [&] {
             clickHeader(w, EntriesModel::ColumnSize);
             clickHeader(w, EntriesModel::ColumnSize);
         },
         four},
        {"the Offset header, then the Type header",
         [&] {
             clickHeader(w, EntriesModel::ColumnOffset);
             clickHeader(w, EntriesModel::ColumnType);
         },
         four},
        {"a filter that shows them all", [&] { typeFilter(w, "car1"); }, four},
        {"the Size header, then a filter, then the Name header",
         [&] {
             clickHeader(w, EntriesModel::ColumnSize);
             typeFilter(w, ".TXD");
             clickHeader(w, EntriesModel::ColumnName);
         },
         (std::vector<std::string>{"mymod_car18.txd", "mymod_car19.txd"})},
        {"a filter that hides two of them, then no filter",
         [&] {
             typeFilter(w, "car19");
             clickHeader(w, EntriesModel::ColumnSize);
             typeFilter(w, "");
         },
         (std::vector<std::string>{"mymod_car19.dff", "mymod_car19.txd"})},
        {"Ctrl+A under a filter, then no filter",
         [&] {
             typeFilter(w, "car11");
             QTest::keyClick(ui(w).entriesTable, Qt::Key_A, Qt::ControlModifier);
             typeFilter(w, "");
         },
         (std::vector<std::string>{"mymod_car11.dff", "mymod_car11.txd"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeCars();
        typeFilter(w, "");
        w->reload();
        clickEntry(w, "mymod_car18.dff");
        clickEntry(w, "mymod_car18.txd", Qt::ControlModifier);
        clickEntry(w, "mymod_car19.dff", Qt::ControlModifier);
        clickEntry(w, "mymod_car19.txd", Qt::ControlModifier);
        ASSERT_EQ(shownSelected(w), four);
        c.act();
        EXPECT_EQ(shownSelected(w), c.selected);
        EXPECT_EQ(deleteSelected(w), allBut(c.selected));
        ASSERT_FALSE(user.boxes.empty());
        EXPECT_TRUE(user.boxes[0].text.find("записей: " + std::to_string(c.selected.size())) != std::string::npos)
            << user.boxes[0].text;
    }
}

TEST_F(ContentsSelectionTest, TheSelectionStaysOnItsEntriesWhenTheTableIsReadAgain) {
    ContentsWindow* w = open();
    clickHeader(w, EntriesModel::ColumnSize);
    clickEntry(w, "mymod_car12.txd");
    clickEntry(w, "mymod_car17.dff", Qt::ControlModifier);
    clickEntry(w, "mymod_car19.txd", Qt::ControlModifier);
    const std::vector<std::string> three{"mymod_car12.txd", "mymod_car17.dff", "mymod_car19.txd"};

    // Another program deletes entries before them: the records close up, the slots move.
    {
        engine::Archive other;
        ASSERT_TRUE(other.open(archive, true));
        ASSERT_TRUE(other.deleteEntries({0, 1, 6})); // car10's two, car13.dff
    }
    // Check, like every command, reads the table again.
    QTest::mouseClick(ui(w).checkButton, Qt::LeftButton);
    EXPECT_EQ(ui(w).model->entryCount(), all.size() - 3);
    EXPECT_EQ(shownSelected(w), three);

    // A rename in place keeps its entry selected under its new name (the rename leaves only
    // that one selected: it is the one acted on).
    clickEntry(w, "mymod_car15.dff", Qt::ControlModifier);
    user.boxes.clear();
    QTest::keyClick(ui(w).entriesTable, Qt::Key_F2);
    auto* editor = ui(w).entriesTable->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "mymod_car15b.dff");
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(user.boxes.empty()); // the table shows the new name; no box says it
    EXPECT_EQ(shownSelected(w), std::vector<std::string>{"mymod_car15b.dff"});

    clickEntry(w, "mymod_car19.txd", Qt::ControlModifier);
    const std::vector<std::string> left = deleteSelected(w);
    std::vector<std::string> expected;
    for (const std::string& n : all)
        if (n != "mymod_car10.dff" && n != "mymod_car10.txd" && n != "mymod_car13.dff" &&
            n != "mymod_car15.dff" && n != "mymod_car19.txd")
            expected.push_back(n);
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(shownSelected(w).empty());
}

TEST(EntriesModelTest, AnEntryIsFoundAgainWhereItsRecordWentAfterTheRecordsChanged) {
    struct Record {
        std::string name;
        std::uint32_t offset;
    };
    struct Case {
        const char* what;
        std::vector<Record> before; // by slot
        std::vector<Record> after;  // read again
        std::vector<std::uint32_t> kept; // slots before
        std::vector<int> rows;      // where each kept entry shows now
    };
    const Case cases[] = {
        {"nothing moved", {{"a", 1}, {"b", 2}, {"c", 3}}, {{"a", 1}, {"b", 2}, {"c", 3}}, {1, 2}, {1, 2}},
        {"records closed up", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, {{"a", 1}, {"c", 3}, {"d", 4}},
         {2, 3}, {1, 2}},
        {"an entry gone", {{"a", 1}, {"b", 2}}, {{"b", 2}}, {0, 1}, {-1, 0}},
        {"the first of two of a name gone", {{"a", 1}, {"a", 2}, {"b", 3}}, {{"a", 2}, {"b", 3}}, {1}, {0}},
        {"both of a name closed up", {{"x", 1}, {"a", 2}, {"a", 3}}, {{"a", 2}, {"a", 3}}, {1, 2}, {0, 1}},
        {"every record rewritten", {{"a", 5}, {"a", 6}, {"b", 7}}, {{"a", 1}, {"a", 2}, {"b", 3}}, {1}, {1}},
        {"data rewritten in its slot", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 7}}, {1}, {1}},
        // Its record and its slot both changed: not guessed at.
        {"data rewritten, records closed up", {{"x", 1}, {"a", 2}, {"a", 3}}, {{"a", 9}, {"a", 8}}, {2}, {-1}},
        {"another record of the name added", {{"x", 1}, {"a", 2}}, {{"x", 1}, {"a", 2}, {"a", 3}}, {1}, {1}},
        {"two records traded places", {{"a", 1}, {"b", 2}}, {{"b", 2}, {"a", 1}}, {0}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::RecordList records(c.after.size());
        for (std::size_t slot = 0; slot < c.after.size(); ++slot) {
            records[slot] = {c.after[slot].offset, 1, {}};
            std::copy(c.after[slot].name.begin(), c.after[slot].name.end(), records[slot].name);
        }
        std::vector<EntriesModel::EntryRef> kept;
        for (const std::uint32_t slot : c.kept)
            kept.push_back({slot, c.before[slot].name, c.before[slot].offset, engine::kBlockSize});
        EntriesModel model;
        model.setEntries(records);
        EXPECT_EQ(model.rowsOf(kept), c.rows);
    }
}

TEST_F(ContentsTest, ADeletedEntryLeavesTheSelectionThoughAnotherOfItsNameMovesIntoItsSlot) {
    test::ArchiveBuilder()
        .add("car.dff", "first", 10)
        .add("car.dff", "second", 20)
        .add("wheel.txd", "w", 30)
        .writeSingleFile(archive);
    ContentsWindow* w = open();
    clickRow(w, ui(w).model->rowOfSlot(0));
    user.answers = {Button::Yes, Button::Ok};
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
    ASSERT_EQ(names(), (std::vector<std::string>{"car.dff", "wheel.txd"}));
    // The other car.dff now stands in slot 0: it is not the entry that was selected.
    EXPECT_FALSE(ui(w).entriesTable->selectionModel()->hasSelection());
    EXPECT_FALSE(ui(w).deleteButton->isEnabled());
    user.boxes.clear();
    QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"car.dff", "wheel.txd"}));
}

// Extract writes the entry selected, as its record: of two entries of one name, each gives its
// own bytes, though a lookup by the name answers one of them only.
TEST_F(ContentsTest, ExtractWritesTheSelectedOneOfTwoEntriesOfAName) {
    const std::string bytes[] = {test::pattern(100, 1), test::pattern(3000, 2)};
    test::ArchiveBuilder()
        .add("car.dff", bytes[0], 10)
        .add("car.dff", bytes[1], 20)
        .writeSingleFile(archive);
    ContentsWindow* w = open();
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const std::string out = dir.file("out" + std::to_string(slot));
        std::filesystem::create_directory(out);
        user.pickedFolder = out;
        user.boxes.clear();
        clickRow(w, ui(w).model->rowOfSlot(slot));
        QTest::keyClick(ui(w).entriesTable, Qt::Key_Return);
        ASSERT_FALSE(user.boxes.empty());
        EXPECT_EQ(user.boxes.back().text, "Извлечено: 1");
        const std::string extracted = test::readFile(out + "/car.dff");
        EXPECT_EQ(extracted.size(), slot == 0 ? 2048u : 4096u);
        EXPECT_EQ(extracted.substr(0, bytes[slot].size()), bytes[slot]);
    }
}

namespace {
QStringList qNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& n : names)
        list << QString::fromStdString(n);
    return list;
}
} // namespace

// Another program changes the archive after the table was read: Del then deletes nothing (the
// selected slots hold other records, or none), says so, and the table is read again.
TEST_F(ContentsTest, DelDeletesNothingWhenTheArchiveChangedAfterTheTableWasRead) {
    const std::vector<std::string> shown{"infernus.dff", "Cheetah.dff", "infernus.txd", "road.col",
                                         "bank.ifp"};
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"an entry before them deleted",
         [&] {
             engine::Archive other;
             ASSERT_TRUE(other.open(archive, true));
             ASSERT_TRUE(other.deleteEntries({0}));
         },
         {"Cheetah.dff", "infernus.txd", "road.col", "bank.ifp"}},
        {"the same names written anew elsewhere",
         [&] {
             test::ArchiveBuilder b;
             for (const std::string& name : shown)
                 b.add(name, "new");
             b.writeSingleFile(archive);
         },
         shown},
        {"fewer entries",
         [&] {
             test::ArchiveBuilder()
                 .add("infernus.dff", "x")
                 .add("Cheetah.dff", "y")
                 .writeSingleFile(archive);
         },
         {"infernus.dff", "Cheetah.dff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFirstArchive();
        ContentsWindow* w = open();
        w->reload();
        ASSERT_EQ(column(w, EntriesModel::ColumnName), qNames(shown));
        clickRow(w, 1);
        clickRow(w, 3, Qt::ControlModifier);
        c.change();
        user.boxes.clear();
        user.answers = {Button::Yes, Button::Ok};
        QTest::keyClick(ui(w).entriesTable, Qt::Key_Delete);
        EXPECT_EQ(names(), c.left);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
        EXPECT_EQ(user.boxes[0].text,
                  commands::texts::deleteChangedSinceShown(user.shown(archive)));
        EXPECT_EQ(column(w, EntriesModel::ColumnName), qNames(c.left));
    }
}

namespace {

// An entry's data as extraction writes it: padded with zeros to whole blocks.
std::string blocksOf(const std::string& data) {
    const std::size_t whole = (data.size() + engine::kBlockSize - 1) / engine::kBlockSize * engine::kBlockSize;
    return data + std::string(whole - data.size(), '\0');
}

// The folders entries leave the window through go under the test's own cache, not the user's
// (on Windows under the cache of the test's Wine prefix).
class OpenedEntriesTest : public ContentsTest {
protected:
    // As the window gets a double click: a click, then a press that is the double click.
    static void doubleClickRow(ContentsWindow* w, int row) {
        QWidget* viewport = ui(w).entriesTable->viewport();
        const QPoint at =
            ui(w).entriesTable->visualRect(ui(w).entriesTable->model()->index(row, EntriesModel::ColumnName)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }

    void SetUp() override {
        cacheBefore = qgetenv("XDG_CACHE_HOME");
        hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.file("cache")));
        ContentsTest::SetUp();
    }
    void TearDown() override {
        ContentsTest::TearDown();
        if (hadCache)
            qputenv("XDG_CACHE_HOME", cacheBefore);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
    QByteArray cacheBefore;
    bool hadCache = false;
};

} // namespace

// A double click opens the entry with the desktop's program for its type: the entry of that slot
// (of two of one name, the one clicked) extracted on its own into a private folder, and nothing
// but that asked of the desktop; no box, and the name is not edited.
TEST_F(OpenedEntriesTest, ADoubleClickOpensTheEntryOfItsSlotWithTheDesktopsProgram) {
    const std::string first = test::pattern(3000, 7), second = test::pattern(5000, 8);
    test::ArchiveBuilder()
        .add("car.dff", first, 10)
        .add("readme.txt", "hello\n", 20)
        .add("CAR.DFF", second, 30)
        .writeSingleFile(archive);
    struct Case {
        const char* what;
        int row;
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the first of one name", 0, "car.dff", blocksOf(first)},
        {"a text", 1, "readme.txt", blocksOf("hello\n")},
        {"the second of one name", 2, "CAR.DFF", blocksOf(second)},
    };
    ContentsWindow* w = open();
    std::vector<QUrl> opened;
    w->openWithDesktop = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        doubleClickRow(w, c.row);
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_TRUE(opened[0].isLocalFile());
        const QString file = opened[0].toLocalFile();
        EXPECT_EQ(QFileInfo(file).fileName(), QString::fromLatin1(c.name));
        EXPECT_EQ(test::readFile(window::pathBytes(file)), c.bytes);
        // Alone in a folder of its own, under the cache.
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        EXPECT_TRUE(file.startsWith(window::EntryExports::base() + "/")) << file.toStdString();
        EXPECT_FALSE(ui(w).entriesTable->editing());
    }
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"car.dff", "readme.txt", "CAR.DFF"}));
}

// What keeps an entry from opening is said in a box centred on the window, and the desktop is not
// asked: an entry whose name is no file name, and one the desktop has no program for.
TEST_F(OpenedEntriesTest, WhatKeepsAnEntryFromOpeningIsSaid) {
    test::ArchiveBuilder().add("../up.dff", "x", 10).add("model.xyz", "y", 20).writeSingleFile(archive);
    ContentsWindow* w = open();
    std::vector<QUrl> opened;
    w->openWithDesktop = [&](const QUrl& url) {
        opened.push_back(url);
        return false; // no program for it
    };
    struct Case {
        const char* what;
        int row;
        std::size_t opened;
        const char* says;
    } cases[] = {
        {"no file name", 0, 0, "Не все записи удалось передать файлами:\n\nНе удалось сохранить файл"},
        {"no program", 1, 1, "Не удалось открыть\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        user.boxes.clear();
        doubleClickRow(w, c.row);
        EXPECT_EQ(opened.size(), c.opened);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_TRUE(user.boxes[0].text.starts_with(c.says)) << user.boxes[0].text;
        EXPECT_EQ(user.boxes[0].icon, commands::Icon::Warning);
    }
}

// Typed a letter at a time, each filter shows what it shows typed at once: a longer part of a name
// narrows the rows shown, a pattern or a shorter text is looked for among all of them.
TEST(EntriesModelTest, EachFilterShowsWhatItShowsTypedAtOnce) {
    const std::vector<std::string> names = {"car.dff", "cart.txd", "CAR2.dff", "scar.col", "bus.dff", "car.txd"};
    engine::RecordList records(names.size());
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
        records[slot] = {static_cast<std::uint32_t>(slot + 1), 1, {}};
        std::copy(names[slot].begin(), names[slot].end(), records[slot].name);
    }
    const auto shown = [](const EntriesModel& m) {
        std::vector<std::string> out;
        for (int row = 0; row < m.rowCount(); ++row) out.push_back(m.entryAt(row).shown);
        return out;
    };
    EntriesModel typed;
    typed.setEntries(records);
    for (const char* filter : {"c", "ca", "car", "car.", "car?", "car*", "car", "r.d", "ar.dff", "", "t", "txd", "d"}) {
        SCOPED_TRACE(filter);
        typed.setFilter(filter);
        EntriesModel atOnce;
        atOnce.setEntries(records);
        atOnce.setFilter(filter);
        EXPECT_EQ(shown(typed), shown(atOnce));
    }
}
