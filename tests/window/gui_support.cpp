/*
 * Supplies the window tests with a window, files on disk and simulated input. Controls are looked
 * up by object name each time a controls struct is made, and a missing one throws at that point.
 * Drops and header clicks go to the widgets as Qt events, without a file manager or a real
 * pointer. Answers to real modal boxes run from timers inside the box's own event loop, so they
 * must be arranged before the action that opens the box.
 */
#include "tests/window/gui_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <stdexcept>

namespace korvex::test {

// The pointers belong to the window, so the struct must not be used after the window is gone.
MainControls::MainControls(const window::MainWindow& window)
    : fileList(control<window::FileList>(window, "fileList")),
      addFilesButton(control<QPushButton>(window, "addFilesButton")),
      removeFilesButton(control<QPushButton>(window, "removeFilesButton")),
      contentsButton(control<QPushButton>(window, "contentsButton")),
      extractButton(control<QPushButton>(window, "extractButton")),
      replaceButton(control<QPushButton>(window, "replaceButton")),
      progressBar(control<QProgressBar>(window, "progressBar")),
      rebuildButton(control<QPushButton>(window, "rebuildButton")),
      onTopCheckBox(control<QCheckBox>(window, "onTopCheckBox")),
      settingsButton(control<QPushButton>(window, "settingsButton")),
      aboutButton(control<QPushButton>(window, "aboutButton")),
      archiveGroup(control<QGroupBox>(window, "archiveGroup")),
      archivePathEdit(control<QLineEdit>(window, "archivePathEdit")),
      browseArchiveButton(control<QPushButton>(window, "browseArchiveButton")) {}

// `model` is read from `entriesTable`, which works because the struct declares the table first:
// members are initialised in the order of declaration, not of this list. Unlike the controls, the
// model is null rather than an exception if its type does not match.
ContentsControls::ContentsControls(const window::ContentsWindow& window)
    : filterEdit(control<QLineEdit>(window, "filterEdit")),
      entriesTable(control<window::EntriesView>(window, "entriesTable")),
      model(dynamic_cast<window::EntriesModel*>(entriesTable->model())),
      findingsList(control<QListWidget>(window, "findingsList")),
      statusLabel(control<QLabel>(window, "statusLabel")),
      progressBar(control<QProgressBar>(window, "progressBar")),
      extractButton(control<QPushButton>(window, "extractButton")),
      extractAllButton(control<QPushButton>(window, "extractAllButton")),
      addButton(control<QPushButton>(window, "addButton")),
      deleteButton(control<QPushButton>(window, "deleteButton")),
      renameButton(control<QPushButton>(window, "renameButton")),
      checkButton(control<QPushButton>(window, "checkButton")),
      rebuildButton(control<QPushButton>(window, "rebuildButton")),
      refreshButton(control<QPushButton>(window, "refreshButton")) {}

// A fixture that overrides SetUp has to call this one before it touches mainWindow.
void WindowTest::SetUp() { mainWindow = newWindow(); }

// The window goes while `user` and the folder still exist, as it was given a pointer to that port.
void WindowTest::TearDown() { mainWindow.reset(); }

// The window gets a pointer to the fixture's `user`, so the caller must destroy it before the
// fixture ends.
std::unique_ptr<window::MainWindow> WindowTest::newWindow() {
    auto w = std::make_unique<window::MainWindow>();
    w->setSettingsPath(settingsPath());
    w->setUserPort(&user);
    return w;
}

// Asking for the same name again gives the same path, so tests call this both to make a file and
// to name it in a check.
QString WindowTest::file(const std::string& name, std::uint64_t size) {
    // The name is UTF-8; on Windows a narrow path would be read in the ANSI code page.
    const std::string path = dir.file(name);
    // Lets a name carry folders, such as "in/a.dff", without the test making them first.
    std::filesystem::create_directories(utf8Path(path).parent_path());
    // Throws because a gtest ASSERT can only be used in a function returning void.
    if (!makeSparseFile(path, size)) throw std::runtime_error("cannot make " + path);
    return QString::fromUtf8(path);
}

// Reads from the top row down, so the result also shows the order the last sort left.
QStringList WindowTest::column(int column) const {
    QStringList texts;
    for (int i = 0; i < ui().fileList->topLevelItemCount(); ++i)
        texts << ui().fileList->topLevelItem(i)->text(column);
    return texts;
}

void WindowTest::clickHeader(int column) {
    QHeaderView* header = ui().fileList->header();
    // The section's place is counted in the header's viewport, with scrolling taken into account,
    // so the click must go to that viewport too.
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    // A hidden section has no width and could not be clicked. The ASSERT leaves only this
    // function; the calling test goes on.
    ASSERT_FALSE(section.isEmpty());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, section.center());
}

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

std::string shownPath(const std::string& path) {
    return shownPath(QString::fromStdString(path)).toStdString();
}

void dropFiles(QWidget* target, const QStringList& paths) {
    // The events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // sendEvent would deliver the drop even to a widget that refused the drag, so the acceptance
    // is checked here.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
    // Runs what the window may have queued during the drop, before the test looks at the result.
    QCoreApplication::processEvents();
}

namespace {

// Looks once per pass of the event loop and arms itself again until a modal widget is up or the
// tries run out, when it records a failure instead of waiting for ever.
void answerWhenUp(std::function<void(QWidget*)> answer, int triesLeft) {
    QTimer::singleShot(0, [answer, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            answer(modal);
        } else if (triesLeft > 0) {
            answerWhenUp(answer, triesLeft - 1); // not shown yet: look again on the next pass
        } else {
            ADD_FAILURE() << "no modal widget came up";
        }
    });
}

} // namespace

// Returns at once. The limit counts passes of the event loop, not time: the first look and up to
// 1000 more.
void whenModal(std::function<void(QWidget*)> answer) { answerWhenUp(std::move(answer), 1000); }

} // namespace korvex::test
