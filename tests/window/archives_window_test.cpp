// The contents window's archives in tabs, its tool bar and its File menu, driven as a user drives
// them: clicks on the tool bar's buttons, on the tab bar's tabs and on menu items, and keys.

#include "commands/text.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/path.h"
#include "settings/settings_file.h"
#include "tests/window/gui_support.h"
#include "window/archives_window.h"
#include "window/contents_window.h"
#include "window/entry_drag.h"
#include "window/find_dialog.h"
#include "window/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>

using namespace korvex;
using commands::Button;
using window::ArchivesWindow;
using window::ContentsWindow;

namespace {

class ArchivesTest : public test::WindowTest {
protected:
    using WindowTest::ui;
    static test::ContentsControls ui(const ContentsWindow* w) { return test::ContentsControls(*w); }

    void SetUp() override {
        WindowTest::SetUp();
        first = dir.file("gta3.img");
        second = dir.file("other.img");
        test::ArchiveBuilder().add("infernus.dff", test::pattern(5000, 1)).add("road.col", "x").writeSingleFile(first);
        test::ArchiveBuilder().add("only.dff", "y").writePair(second, dir.file("other.dir"));
        mainWindow->setArchivePath(first);
        mainWindow->show();
    }

    // "Contents..." clicked: the window, with the path field's archive in a tab.
    ArchivesWindow* open() {
        QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
        ArchivesWindow* w = mainWindow->archivesWindow();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(w != nullptr && w->isVisible());
        // Its keys work in the active window.
        if (w != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        }
        return w;
    }

    static QTabBar* tabBar(ArchivesWindow* w) { return w->findChild<QTabBar*>(QStringLiteral("archiveTabBar")); }

    static QStringList tabTexts(ArchivesWindow* w) {
        QStringList texts;
        for (int i = 0; i < tabBar(w)->count(); ++i) texts << tabBar(w)->tabText(i);
        return texts;
    }

    // A key as pressed on the current tab's table.
    static void press(ArchivesWindow* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(ui(w->currentTab()).entriesTable, key, modifiers);
    }

    static QToolButton* toolButton(ArchivesWindow* w, const char* action) {
        auto* bar = w->findChild<QToolBar*>(QStringLiteral("toolBar"));
        auto* a = w->findChild<QAction*>(QString::fromLatin1(action) + QStringLiteral("Action"));
        return bar != nullptr && a != nullptr ? qobject_cast<QToolButton*>(bar->widgetForAction(a)) : nullptr;
    }

    // Opens the File menu by a click on its title, and clicks the item of that caption in it, or
    // in its submenu `submenu`; false when there is none, or it is disabled.
    static bool chooseFromFileMenu(ArchivesWindow* w, const QString& item, const QString& submenu = {},
                                   const char* menuName = "fileMenu") {
        auto* bar = w->findChild<QMenuBar*>(QStringLiteral("menuBar"));
        QMenu* menu = w->findChild<QMenu*>(QString::fromLatin1(menuName));
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        if (!QTest::qWaitForWindowExposed(menu)) return false;
        const auto caption = [](const QAction* a) {
            return a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        };
        if (!submenu.isEmpty()) {
            QMenu* sub = nullptr;
            for (QAction* a : menu->actions())
                if (caption(a) == submenu) {
                    // Down to it, and Right opens it.
                    for (int i = 0; i < 10 && menu->activeAction() != a; ++i) QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Right);
                    sub = a->menu();
                }
            if (sub == nullptr || !QTest::qWaitForWindowExposed(sub)) return false;
            menu = sub;
        }
        for (QAction* a : menu->actions()) {
            if (caption(a) != item || !a->isEnabled()) continue;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
            QCoreApplication::processEvents();
            return true;
        }
        menu->close();
        return false;
    }

    static std::vector<std::string> names(const std::string& path) {
        engine::Archive f;
        std::vector<std::string> out;
        if (!f.open(path, false)) return out;
        for (const auto& record : f.records()) out.push_back(engine::recordName(record));
        return out;
    }

    std::string first, second;
};

} // namespace

TEST_F(ArchivesTest, TheToolBarHoldsTheMenusActionsWithIconsAndTipsAndRunsThem) {
    // Captions of an English system (the window takes them when it is made); messages as before.
    commands::texts::setLanguage({platform::Language::English, true});
    ArchivesWindow* w = open();
    commands::texts::setLanguage({platform::Language::Russian, false});
    for (const char* name :
         {"new", "open", "extract", "extractAll", "add", "addFolder", "delete", "rename", "check", "rebuild", "refresh"}) {
        SCOPED_TRACE(name);
        QToolButton* button = toolButton(w, name);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->text().contains(QLatin1Char('\t')));
    }
    EXPECT_EQ(toolButton(w, "refresh")->toolTip(), QStringLiteral("Refresh\nRead the archive again (F5)"));
    // One action in the menu and on the bar: both follow what the tab allows.
    EXPECT_FALSE(toolButton(w, "delete")->isEnabled());
    QTest::mouseClick(ui(w->currentTab()).entriesTable->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui(w->currentTab()).entriesTable->visualRect(ui(w->currentTab()).model->index(0, 0)).center());
    EXPECT_TRUE(toolButton(w, "delete")->isEnabled());

    QTest::mouseClick(toolButton(w, "check"), Qt::LeftButton);
    EXPECT_TRUE(ui(w->currentTab()).findingsList->isVisible());
    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(toolButton(w, "delete"), Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(names(first), std::vector<std::string>{"road.col"});
    EXPECT_EQ(ui(w->currentTab()).model->entryCount(), 1u);
}

// At its first width, and at the narrower 760 pixels of the pictures, the tool bar shows every
// action, in both languages: nothing goes behind its overflow button.
TEST_F(ArchivesTest, TheToolBarShowsEveryActionAtTheWindowsFirstWidthInBothLanguages) {
    for (const platform::Language language : {platform::Language::Russian, platform::Language::English}) {
        SCOPED_TRACE(language == platform::Language::Russian ? "Russian" : "English");
        commands::texts::setLanguage({language, true});
        auto* w = new ArchivesWindow(*mainWindow, mainWindow.get());
        commands::texts::setLanguage({platform::Language::Russian, false});
        w->openArchive(first);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        auto* bar = w->findChild<QToolBar*>(QStringLiteral("toolBar"));
        auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(overflow, nullptr);
        for (const int width : {w->width(), 760}) {
            SCOPED_TRACE(width);
            w->resize(width, w->height());
            QCoreApplication::processEvents();
            EXPECT_FALSE(overflow->isVisible());
            for (QAction* a : bar->actions()) {
                if (a->isSeparator()) continue;
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible()) << a->iconText().toStdString();
                // The caption beside the icon, or heading the tooltip where the icon shows alone.
                auto* tool = qobject_cast<QToolButton*>(button);
                ASSERT_NE(tool, nullptr);
                EXPECT_EQ(tool->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
                if (a->priority() == QAction::LowPriority) {
                    EXPECT_EQ(a->toolTip().section(QLatin1Char('\n'), 0, 0), a->iconText());
                }
                EXPECT_FALSE(tool->icon().isNull());
            }
        }
        delete w;
    }
}

// Archive > Add a folder...: the folder dialog, then the folder's own files (not its subfolders',
// no link followed) written in as Add writes them when they are chosen one by one in its files
// dialog: the same questions and reports, the same bytes, one undo step.
TEST_F(ArchivesTest, AddAFolderWritesTheFoldersFilesAsAddWritesThem) {
    commands::texts::setLanguage({platform::Language::English, true});
    ArchivesWindow* w = open();
    commands::texts::setLanguage({platform::Language::Russian, false});
    const std::string twin = dir.file("twin.img");
    std::filesystem::copy_file(first, twin);
    std::filesystem::create_directories(dir.file("mod/sub"));
    test::writeFile(dir.file("mod/car.dff"), test::pattern(3000, 7));
    test::writeFile(dir.file("mod/road.col"), test::pattern(4100, 8)); // replaces, grown
    test::writeFile(dir.file("mod/sub/deep.dff"), "not taken");
    test::writeFile(dir.file("secret.txt"), "not taken either");
#ifndef _WIN32
    std::filesystem::create_symlink(dir.file("secret.txt"), dir.file("mod/link.dff"));
#endif
    mainWindow->addFolder() = dir.path();
    const QString mod = window::pathText(dir.file("mod"));

    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString started;
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        mode = dialog->fileMode();
        started = dialog->directory().absolutePath();
        dialog->setDirectory(mod);
        static_cast<QDialog*>(dialog)->accept();
    });
#ifndef _WIN32
    user.answers = {Button::Ok, Button::Yes, Button::Ok}; // the link left out, "Заменить?", the report
#else
    user.answers = {Button::Yes, Button::Ok};
#endif
    user.boxes.clear();
    ASSERT_TRUE(chooseFromFileMenu(w, "Add a folder...", {}, "archiveMenu"));
    EXPECT_EQ(mode, QFileDialog::Directory);
    EXPECT_EQ(started, QDir(window::pathText(dir.path())).absolutePath());
    std::vector<test::ShownBox> byFolder = user.boxes;
#ifndef _WIN32
    ASSERT_EQ(byFolder.size(), 3u);
    EXPECT_EQ(byFolder.front().text, "Ссылки не читаются, пропущено:\n" + test::shownPath(dir.file("mod/link.dff")));
    byFolder.erase(byFolder.begin());
#endif
    ASSERT_EQ(byFolder.size(), 2u);
    EXPECT_EQ(names(first), (std::vector<std::string>{"infernus.dff", "road.col", "car.dff"}));
    const QString undoByFolder = w->currentTab()->undoCaption();

    // The twin archive, its files chosen in Add's own dialog: car.dff and road.col typed.
    ContentsWindow* other = w->openArchive(twin);
    ASSERT_NE(other, nullptr);
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(mod);
        auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(files, nullptr);
        ASSERT_NE(name, nullptr);
        for (int i = 0; i < 500 && files->model()->rowCount(files->rootIndex()) == 0; ++i) QTest::qWait(10);
        QTest::keyClicks(name, QStringLiteral("\"car.dff\" \"road.col\""));
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not take the names";
            dialog->reject();
        }
    });
    user.answers = {Button::Yes, Button::Ok};
    user.boxes.clear();
    QTest::mouseClick(toolButton(w, "add"), Qt::LeftButton);
    ASSERT_EQ(user.boxes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(byFolder[i].text, user.boxes[i].text) << i;
    EXPECT_EQ(test::readFile(first), test::readFile(twin));
    EXPECT_EQ(undoByFolder, other->undoCaption()); // one command each, undone in one step

    // A folder with no files of its own (only a subfolder's) says so and writes nothing.
    std::filesystem::create_directories(dir.file("bare/inner"));
    test::writeFile(dir.file("bare/inner/x.dff"), "x");
    const std::string before = test::readFile(twin);
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(window::pathText(dir.file("bare")));
        static_cast<QDialog*>(dialog)->accept();
    });
    user.answers = {Button::Ok};
    user.boxes.clear();
    ASSERT_TRUE(chooseFromFileMenu(w, "Add a folder...", {}, "archiveMenu"));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "В папке " + test::shownPath(dir.file("bare")) +
                                      " нет файлов (вложенные папки не просматриваются).");
    EXPECT_EQ(test::readFile(twin), before);
    // One gone by the time it is read: the reason, in an error box.
    other->chooseFolderToAdd = [&](const QString&) { return window::pathText(dir.file("gone")); };
    user.answers = {Button::Ok};
    user.boxes.clear();
    ASSERT_TRUE(chooseFromFileMenu(w, "Add a folder...", {}, "archiveMenu"));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
    EXPECT_TRUE(user.boxes[0].text.starts_with("Не удалось прочитать папку " + test::shownPath(dir.file("gone")) + "\n"))
        << user.boxes[0].text;
    EXPECT_EQ(test::readFile(twin), before);
}

// Open, Ctrl+O: a tab of its own, with its own table, filter and status; opened again, its tab.
TEST_F(ArchivesTest, EachArchiveOpensInATabOfItsOwnAndOpeningItAgainGoesToIt) {
    // Captions of an English system (the window takes them when it is made); messages as before.
    commands::texts::setLanguage({platform::Language::English, true});
    ArchivesWindow* w = open();
    commands::texts::setLanguage({platform::Language::Russian, false});
    QString asked;
    w->chooseArchiveToOpen = [&](const QString& folder) {
        asked = folder;
        return window::pathText(second);
    };
    ASSERT_TRUE(chooseFromFileMenu(w, "Open..."));
    EXPECT_EQ(asked, window::pathText(std::string(platform::folderPart(first)))); // beside the archive shown
    ASSERT_EQ(w->tabCount(), 2);
    EXPECT_EQ(tabTexts(w), (QStringList{"gta3.img", "other.img"}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("other.img \u2014 Korvex"));
    ContentsWindow* other = w->currentTab();
    EXPECT_EQ(ui(other).model->entryCount(), 1u);
    EXPECT_TRUE(ui(other).statusLabel->text().contains(QStringLiteral("пара .img и .dir")));

    // Each tab its own filter and selection.
    QTest::keyClicks(ui(other).filterEdit, "zzz");
    EXPECT_EQ(ui(other).model->rowCount(), 0);
    press(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("gta3.img \u2014 Korvex"));
    EXPECT_EQ(w->currentTab(), mainWindow->contentsWindow());
    EXPECT_EQ(ui(w->currentTab()).model->rowCount(), 2);
    press(w, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w->currentTab(), other);
    press(w, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w->currentTab(), mainWindow->contentsWindow());

    // Ctrl+O on the open archive: its tab, no new one (also by another spelling of its path).
    w->chooseArchiveToOpen = [&](const QString&) { return window::pathText(dir.file("./other.img")); };
    press(w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w->tabCount(), 2);
    EXPECT_EQ(w->currentTab(), other);
    EXPECT_EQ(ui(other).filterEdit->text(), QStringLiteral("zzz"));

    // A click on a tab shows it; Ctrl+W closes the current one, the last one the window.
    QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(0).center());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("gta3.img \u2014 Korvex"));
    press(w, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabTexts(w), QStringList{"other.img"});
    EXPECT_EQ(mainWindow->contentsWindow(), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("other.img \u2014 Korvex"));
    // "Contents..." opens the path field's archive in a tab again.
    QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
    EXPECT_EQ(tabTexts(w), (QStringList{"other.img", "gta3.img"}));
    EXPECT_EQ(w->currentTab(), mainWindow->contentsWindow());
    press(w, Qt::Key_W, Qt::ControlModifier);
    press(w, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

// "Contents..." on an archive a tab of its own shows already: that tab.
TEST_F(ArchivesTest, ContentsGoesToTheTabOfTheArchiveWhenOneShowsIt) {
    ArchivesWindow* w = open();
    press(w, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    mainWindow->show();
    w->show();
    w->openArchive(second);
    w->openArchive(first);
    ASSERT_EQ(w->tabCount(), 2);
    QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(0).center());
    QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
    EXPECT_EQ(w->tabCount(), 2);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("gta3.img \u2014 Korvex"));
}

// The archives opened are under File, Recent archives, most recent first, and in the settings
// file; one that went away says so when picked and leaves the list.
TEST_F(ArchivesTest, RecentArchivesAreKeptAndAVanishedOneSaysSo) {
    // Captions of an English system (the window takes them when it is made); messages as before.
    commands::texts::setLanguage({platform::Language::English, true});
    ArchivesWindow* w = open();
    commands::texts::setLanguage({platform::Language::Russian, false});
    w->openArchive(second);
    const QString recentSecond = QStringLiteral("2 ") + window::pathText(first);
    ASSERT_TRUE(chooseFromFileMenu(w, recentSecond, QStringLiteral("Recent archives")));
    EXPECT_EQ(w->currentTab(), mainWindow->contentsWindow());
    // Picked, it is the most recent.
    EXPECT_EQ(mainWindow->recentArchives(), (std::vector<std::string>{first, second}));

    press(w, Qt::Key_Tab, Qt::ControlModifier);
    press(w, Qt::Key_W, Qt::ControlModifier); // other.img's tab
    QCoreApplication::processEvents();
    std::filesystem::remove(second);
    user.answers = {Button::Ok};
    ASSERT_TRUE(chooseFromFileMenu(w, QStringLiteral("2 ") + window::pathText(second), QStringLiteral("Recent archives")));
    QCoreApplication::processEvents();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Архива " + second + " больше нет.\nОн убран из списка недавних.");
    EXPECT_EQ(w->tabCount(), 1);
    EXPECT_EQ(mainWindow->recentArchives(), std::vector<std::string>{first});

    mainWindow->close();
    EXPECT_NE(test::readFile(settingsPath()).find("\r\nRecent1=" + first + "\r\n"), std::string::npos);
    // Read again by the next start.
    std::unique_ptr<window::MainWindow> next = newWindow();
    next->start({});
    EXPECT_EQ(next->recentArchives(), std::vector<std::string>{first});
}

// New archive, Ctrl+N, in either layout: asked where, an empty archive in a tab, which Add fills.
TEST_F(ArchivesTest, ANewArchiveInEitherLayoutIsEmptyAndAddFillsIt) {
    ArchivesWindow* w = open();
    test::writeFile(dir.file("car.dff"), "a car");
    const struct {
        const char* name;
        bool singleFile;
        const char* layout;
    } cases[] = {{"new.img", true, "VER2 (один файл)"}, {"new pair.img", false, "пара .img и .dir"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        w->chooseNewArchive = [&](const QString&) { return std::pair(window::pathText(path), c.singleFile); };
        press(w, Qt::Key_N, Qt::ControlModifier);
        ContentsWindow* made = w->currentTab();
        ASSERT_EQ(made->archive(), path);
        EXPECT_EQ(ui(made).model->entryCount(), 0u);
        EXPECT_TRUE(ui(made).statusLabel->text().contains(QString::fromUtf8(c.layout)))
            << ui(made).statusLabel->text().toStdString();
        EXPECT_EQ(std::filesystem::exists(dir.file("new pair.dir")), !c.singleFile);
        made->chooseFilesToAdd = [&](const QString&) { return QStringList{window::pathText(dir.file("car.dff"))}; };
        user.answers = {Button::Yes, Button::Ok};
        user.boxes.clear();
        QTest::mouseClick(ui(made).addButton, Qt::LeftButton);
        EXPECT_EQ(names(path), std::vector<std::string>{"car.dff"});
        EXPECT_EQ(ui(made).model->entryCount(), 1u);
    }
    EXPECT_EQ(w->tabCount(), 3);

    // A pair's .dir that is there already is asked about; No makes nothing.
    test::writeFile(dir.file("kept.dir"), "not ours");
    w->chooseNewArchive = [&](const QString&) { return std::pair(window::pathText(dir.file("kept.img")), false); };
    user.answers = {Button::No};
    user.boxes.clear();
    press(w, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Файл " + dir.file("kept.dir") + " уже есть. Заменить его пустым?");
    EXPECT_EQ(test::readFile(dir.file("kept.dir")), "not ours");
    EXPECT_FALSE(std::filesystem::exists(dir.file("kept.img")));
    EXPECT_EQ(w->tabCount(), 3);
}

// A tab out of sight reads its archive again when it is shown, if it changed meanwhile.
TEST_F(ArchivesTest, ATabShownAgainShowsWhatChangedMeanwhile) {
    ArchivesWindow* w = open();
    w->openArchive(second);
    {
        engine::Archive other;
        ASSERT_TRUE(other.open(first, true));
        ASSERT_TRUE(other.deleteEntries({0}));
    }
    QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(0).center());
    QTRY_COMPARE_WITH_TIMEOUT(ui(w->currentTab()).model->entryCount(), 1u, 5000);
}

namespace {

QStringList selectedNames(ContentsWindow* tab) {
    QStringList names;
    for (const QModelIndex& i : test::ContentsControls(*tab).entriesTable->selectionModel()->selectedRows(
             window::EntriesModel::ColumnName))
        names << i.data().toString();
    names.sort();
    return names;
}

QStringList markedNames(ContentsWindow* tab) {
    QStringList names;
    const QAbstractItemModel* m = test::ContentsControls(*tab).model;
    for (int row = 0; row < m->rowCount(); ++row) {
        const QModelIndex name = m->index(row, window::EntriesModel::ColumnName);
        const bool bold = name.data(Qt::FontRole).value<QFont>().bold();
        const bool said = name.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Изменена последней командой"));
        EXPECT_EQ(bold, said) << name.data().toString().toStdString();
        if (bold) names << name.data().toString();
    }
    names.sort();
    return names;
}

} // namespace

// What a command added, replaced, renamed or moved stays bold, with the tooltip saying so, until the
// next command ends; "Select changed" selects it.
TEST_F(ArchivesTest, WhatACommandChangedStaysMarkedUntilTheNextAndCanBeSelected) {
    ArchivesWindow* w = open();
    ContentsWindow* tab = w->currentTab();
    QPushButton* selectChanged = test::control<QPushButton>(*tab, "selectChangedButton");
    EXPECT_FALSE(selectChanged->isEnabled());
    EXPECT_EQ(markedNames(tab), QStringList{});

    // road.col rewritten where it was (its record as it was), new.txd added, infernus.dff grown.
    test::writeFile(dir.file("road.col"), "z");
    test::writeFile(dir.file("new.txd"), "new texture");
    test::writeFile(dir.file("infernus.dff"), test::pattern(9000, 5));
    tab->chooseFilesToAdd = [&](const QString&) {
        return QStringList{window::pathText(dir.file("road.col")), window::pathText(dir.file("new.txd"))};
    };
    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(ui(tab).addButton, Qt::LeftButton);
    EXPECT_EQ(markedNames(tab), (QStringList{"new.txd", "road.col"}));
    ASSERT_TRUE(selectChanged->isEnabled());
    // Read again (F5), they stay marked; the filter hiding one, Select changed shows it.
    QTest::keyClick(ui(tab).entriesTable, Qt::Key_F5);
    EXPECT_EQ(markedNames(tab), (QStringList{"new.txd", "road.col"}));
    QTest::keyClicks(ui(tab).filterEdit, "*.txd");
    QTest::mouseClick(selectChanged, Qt::LeftButton);
    EXPECT_EQ(ui(tab).filterEdit->text(), QString());
    EXPECT_EQ(selectedNames(tab), (QStringList{"new.txd", "road.col"}));

    tab->chooseFilesToAdd = [&](const QString&) { return QStringList{window::pathText(dir.file("infernus.dff"))}; };
    user.answers = {Button::Yes, Button::Ok};
    QTest::mouseClick(ui(tab).addButton, Qt::LeftButton);
    EXPECT_EQ(markedNames(tab), QStringList{"infernus.dff"});

    // Renamed in place (F2): that entry only.
    const int road = ui(tab).model->rowOfSlot(1);
    QTest::mouseClick(ui(tab).entriesTable->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui(tab).entriesTable->visualRect(ui(tab).model->index(road, window::EntriesModel::ColumnName)).center());
    QTest::keyClick(ui(tab).entriesTable, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : ui(tab).entriesTable->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "road2.col");
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(markedNames(tab), QStringList{"road2.col"});

    // A command that changes nothing leaves nothing marked.
    QTest::mouseClick(ui(tab).checkButton, Qt::LeftButton);
    EXPECT_EQ(markedNames(tab), QStringList{});
    EXPECT_FALSE(selectChanged->isEnabled());
}

namespace {

// Sends the drag of `data` onto the widget, as a drop there does; whether it was taken.
bool dropOnto(QWidget* target, QMimeData* data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

} // namespace

// Entries dragged from one tab and dropped on another's table are copied into that archive as
// Replace writes files, with its question and report; the folder they pass through goes after.
TEST_F(ArchivesTest, EntriesDraggedOntoAnotherTabAreCopiedIntoItsArchive) {
    ArchivesWindow* w = open();
    ContentsWindow* from = w->currentTab();
    ContentsWindow* into = w->openArchive(second);
    const std::string temporary = dir.file("tmp");
    std::filesystem::create_directory(temporary);
    qputenv("TMPDIR", QByteArray::fromStdString(temporary));

    QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(0).center());
    ASSERT_EQ(w->currentTab(), from);
    EXPECT_TRUE(ui(from).entriesTable->dragEnabled());
    const auto rowRect = [&](int row) {
        return ui(from).entriesTable->visualRect(ui(from).model->index(row, window::EntriesModel::ColumnName));
    };
    QTest::mouseClick(ui(from).entriesTable->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(0).center());
    QTest::mouseClick(ui(from).entriesTable->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(1).center());
    // What the table's drag of its selection carries.
    std::unique_ptr<QMimeData> dragged(
        ui(from).model->mimeData(ui(from).entriesTable->selectionModel()->selectedIndexes()));
    ASSERT_NE(dragged, nullptr);
    // The one drag of the table: files for the desktop, made on the drop, beside the entries.
    EXPECT_TRUE(dragged->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(dragged->hasFormat(QStringLiteral("application/x-korvex-entries")));
    // Not onto its own archive.
    EXPECT_FALSE(dropOnto(ui(from).entriesTable->viewport(), dragged.get()));

    QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(1).center());
    user.answers = {Button::Yes, Button::Ok};
    ASSERT_TRUE(dropOnto(ui(into).entriesTable->viewport(), dragged.get()));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    qunsetenv("TMPDIR");
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[0].text, "Заменить?");
    EXPECT_EQ(user.boxes[1].text, "Завершено\n\nЗаменено: 0\nДобавлено: 2");
    EXPECT_EQ(names(second), (std::vector<std::string>{"only.dff", "infernus.dff", "road.col"}));
    EXPECT_EQ(ui(into).model->entryCount(), 3u);
    EXPECT_EQ(markedNames(into), (QStringList{"infernus.dff", "road.col"}));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    // Copied from archive to archive: no files were made for the desktop.
    EXPECT_FALSE(dynamic_cast<const window::EntryMimeData&>(*dragged).produced());
    // The bytes as they were.
    engine::Archive copy;
    ASSERT_TRUE(copy.open(second, false));
    engine::ByteBuffer bytes;
    ASSERT_TRUE(copy.readEntry(copy.records()[1], bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5000), test::pattern(5000, 1));
    EXPECT_EQ(names(first).size(), 2u);
}

// Find in archives: which archives of a folder and its subfolders hold a name or a pattern; a hit
// opens in a tab with its entry selected.
TEST_F(ArchivesTest, FindInArchivesListsTheArchivesOfAFolderThatHoldANameAndOpensAHit) {
    ArchivesWindow* w = open();
    const std::string models = dir.file("models");
    std::filesystem::create_directories(models + "/sub/deeper");
    test::ArchiveBuilder().add("infernus.dff", "a").add("bank.ifp", "b").writeSingleFile(models + "/gta3.img");
    test::ArchiveBuilder().add("cheetah.dff", "c").add("INFERNUS.DFF", "d").add("x.txd", "e")
        .writePair(models + "/sub/deeper/cars.img", models + "/sub/deeper/cars.dir");
    test::writeFile(models + "/picture.img", "not an archive");         // no VER2, no .dir: not one
    test::writeFile(models + "/broken.img", std::string("VER2\xff\xff\x00\x00", 8)); // one, unreadable
    test::writeFile(models + "/infernus.dff.txt", "");

    press(w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    window::FindDialog* find = w->findDialog();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    auto* folder = test::control<QLineEdit>(*find, "folderEdit");
    auto* name = test::control<QLineEdit>(*find, "nameEdit");
    auto* findButton = test::control<QPushButton>(*find, "findButton");
    auto* results = test::control<QTreeWidget>(*find, "results");
    auto* summary = test::control<QLabel>(*find, "summary");
    EXPECT_EQ(folder->text(), window::pathText(std::string(platform::folderPart(first)))); // the archive's folder
    EXPECT_FALSE(findButton->isEnabled());
    const auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < results->topLevelItemCount(); ++i)
            texts << results->topLevelItem(i)->text(0) + "|" + results->topLevelItem(i)->text(1) + "|" +
                         results->topLevelItem(i)->text(2);
        return texts;
    };
    const struct {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"Infernus.dff", {"gta3.img|infernus.dff|0", test::shownPath(QStringLiteral("sub/deeper/cars.img")) + "|INFERNUS.DFF|1"}},
        {"*.txd", {test::shownPath(QStringLiteral("sub/deeper/cars.img")) + "|x.txd|2"}},
        {"nothing", {}},
    };
    folder->clear();
    QTest::keyClicks(folder, window::pathText(models));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        name->clear();
        QTest::keyClicks(name, c.typed);
        QTest::mouseClick(findButton, Qt::LeftButton);
        EXPECT_EQ(rows(), c.found);
        EXPECT_TRUE(summary->text().startsWith(
            QStringLiteral("Просмотрено архивов: 2, найдено записей: %1").arg(c.found.size())))
            << summary->text().toStdString();
        EXPECT_TRUE(summary->text().contains(window::pathText(test::shownPath(models + "/broken.img"))));
        EXPECT_FALSE(summary->text().contains(QStringLiteral("picture.img")));
    }

    // Enter in the name finds too; a double click on a hit opens it, the entry selected.
    name->clear();
    QTest::keyClicks(name, "infernus");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(results->topLevelItemCount(), 2);
    const QRect hitRow = results->visualItemRect(results->topLevelItem(1));
    QTest::mouseClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, hitRow.center());
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, hitRow.center());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("cars.img \u2014 Korvex"));
    ContentsWindow* hit = w->currentTab();
    EXPECT_EQ(hit->archive(), test::shownPath(models + "/sub/deeper/cars.img"));
    EXPECT_EQ(selectedNames(hit), QStringList{"INFERNUS.DFF"});
    // Again: the same tab.
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, hitRow.center());
    EXPECT_EQ(w->tabCount(), 2);
}

// A tab's command ends with its table read again, though another tab was shown meanwhile.
TEST_F(ArchivesTest, ATabsCommandReadsItsTableAgainThoughAnotherTabIsShownMeanwhile) {
    ArchivesWindow* w = open();
    ContentsWindow* from = w->currentTab();
    ContentsWindow* other = w->openArchive(second);
    QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(0).center());
    QTest::mouseClick(ui(from).entriesTable->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui(from).entriesTable->visualRect(ui(from).model->index(0, window::EntriesModel::ColumnName)).center());
    user.answers = {Button::Yes, Button::Ok};
    user.whileOpen = [&](const test::ShownBox&) {
        if (w->currentTab() == from) QTest::mouseClick(tabBar(w), Qt::LeftButton, Qt::NoModifier, tabBar(w)->tabRect(1).center());
    };
    QTest::keyClick(ui(from).entriesTable, Qt::Key_Delete);
    user.whileOpen = nullptr;
    ASSERT_EQ(w->currentTab(), other);
    EXPECT_EQ(names(first), std::vector<std::string>{"road.col"});
    EXPECT_EQ(ui(from).model->entryCount(), 1u);
}
