#pragma once
// What the window tests share: a window that reads and writes its settings in the test's own
// folder and shows its boxes through a scripted port, files to add, drops, and an answer for the
// next real modal box.

#include "window/contents_window.h"
#include "window/file_list.h"
#include "window/main_window.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"
#include "tests/window/controls.h"

#include <gtest/gtest.h>

#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

#include <functional>
#include <memory>
#include <string>

namespace korvex::test {

// The main window's controls, found by name.
struct MainControls {
    explicit MainControls(const window::MainWindow& window);

    window::FileList* fileList;
    QPushButton* addFilesButton;
    QPushButton* removeFilesButton;
    QPushButton* contentsButton;
    QPushButton* extractButton;
    QPushButton* replaceButton;
    QProgressBar* progressBar;
    QPushButton* rebuildButton;
    QCheckBox* onTopCheckBox;
    QPushButton* settingsButton;
    QPushButton* aboutButton;
    QGroupBox* archiveGroup;
    QLineEdit* archivePathEdit;
    QPushButton* browseArchiveButton;
};

// The contents window's controls, found by name, and the model of its table.
struct ContentsControls {
    explicit ContentsControls(const window::ContentsWindow& window);

    QLineEdit* filterEdit;
    window::EntriesView* entriesTable;
    window::EntriesModel* model;
    QListWidget* findingsList;
    QLabel* statusLabel;
    QProgressBar* progressBar;
    // The buttons of the actions.
    QPushButton* extractButton;
    QPushButton* extractAllButton;
    QPushButton* addButton;
    QPushButton* deleteButton;
    QPushButton* renameButton;
    QPushButton* checkButton;
    QPushButton* rebuildButton;
    QPushButton* refreshButton;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh window on the test's settings file and the scripted port.
    std::unique_ptr<window::MainWindow> newWindow();
    // The controls of `mainWindow`.
    MainControls ui() const { return MainControls(*mainWindow); }
    // A file of `size` bytes in the test's folder (sparse, so large sizes cost nothing).
    QString file(const std::string& name, std::uint64_t size = 1);
    std::string settingsPath() const { return dir.file("korvex14.ini"); }
    QStringList column(int column) const;
    // A left click on the list's header, in the middle of the column's section.
    void clickHeader(int column);

    TempDir dir;
    FakeUserPort user;
    std::unique_ptr<window::MainWindow> mainWindow;
};

// A path as the window shows and keeps what a drop or a file dialog gave: in the system's own
// separators ('\' on Windows, where the tests' folder is spelled with both).
QString shownPath(const QString& path);
std::string shownPath(const std::string& path);

// Drops local files onto a widget as a file manager does, and lets the window handle them.
void dropFiles(QWidget* target, const QStringList& paths);

// Runs `answer` on the next modal widget once it is up (a real box or dialog).
void whenModal(std::function<void(QWidget*)> answer);

} // namespace korvex::test
