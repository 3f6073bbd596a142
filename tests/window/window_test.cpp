/*
 * Drives the main window through its real widgets and checks what a user would meet: layout, tab
 * order, button enabling, placement, saved settings and file dialogs. The fixture tests work on
 * mainWindow, reach its controls through ui(), and find reported messages in user.boxes. A program
 * run is modelled as start(), which reads the settings file and the arguments, then
 * showAsPlaced(), then close(), which writes the file; newWindow() on the same settings path
 * stands for another run. Geometry is read after processEvents(), so that pending window events
 * have been handled. Commands and choosers are std::function members that a test may replace to
 * count calls or give a fixed answer.
 */
#include "tests/window/gui_support.h"

#include "window/application.h"
#include "window/qt_text.h"
#include "platform/error.h"
#include "platform/seam.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>

using namespace korvex;
using window::MainWindow;
using test::MainControls;
using test::WindowTest;

namespace {

// A function that returns a value cannot use ASSERT_*, so a failed read is recorded with its error
// text and the caller goes on with whatever the Values hold.
settings::Values readBack(const std::string& path) {
    settings::Values v;
    std::string error;
    EXPECT_EQ(settings::readFile(path, v, error), settings::ReadResult::Read) << error;
    return v;
}

} // namespace

// Checks each control at the designed client size and again after a resize, which pins down which
// edges it follows.
TEST_F(WindowTest, Layout) {
    mainWindow->show();
    EXPECT_EQ(mainWindow->windowTitle(), QStringLiteral("Korvex v1.4"));
    EXPECT_EQ(mainWindow->size(), QSize(624, 412));
    // With the window 100 wider and 50 taller, the list grows both ways (521x345 to 621x395), the
    // right-hand column moves by 100 and keeps its height, and the group moves down 50 and widens
    // by 100. The path field and Browse have coordinates relative to the group, so their y stays
    // 18 and 17.
    const struct {
        QWidget* control;
        const char* caption;
        QRect designed;
        QRect resized; // after the window grew by 100 x 50
    } cases[] = {
        {ui().fileList, "", {0, 0, 521, 345}, {0, 0, 621, 395}},
        {ui().addFilesButton, "Addd...", {536, 32, 75, 25}, {636, 32, 75, 25}},
        {ui().removeFilesButton, "Delete", {536, 72, 75, 25}, {636, 72, 75, 25}},
        {ui().extractButton, "Extract...", {536, 168, 75, 25}, {636, 168, 75, 25}},
        {ui().replaceButton, "Replace", {536, 208, 75, 25}, {636, 208, 75, 25}},
        {ui().progressBar, "", {531, 248, 83, 9}, {631, 248, 83, 9}},
        {ui().rebuildButton, "Rebuild", {536, 272, 75, 25}, {636, 272, 75, 25}},
        {ui().onTopCheckBox, "On Top", {536, 0, 58, 17}, {636, 0, 58, 17}},
        {ui().settingsButton, "*", {600, 0, 13, 17}, {700, 0, 13, 17}},
        {ui().aboutButton, "?", {613, 0, 11, 17}, {713, 0, 11, 17}},
        {ui().archiveGroup, "*.IMG file", {8, 352, 609, 52}, {8, 402, 709, 52}},
        {ui().archivePathEdit, "", {8, 18, 497, 21}, {8, 18, 597, 21}},
        {ui().browseArchiveButton, "Browse...", {520, 17, 75, 25}, {620, 17, 75, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.control->geometry(), c.designed);
        // For controls that are not buttons the cast gives null and the caption serves just as a
        // trace label; the group's title is compared separately further down.
        if (auto* b = qobject_cast<QAbstractButton*>(c.control)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.caption));
        }
    }
    // 624 + 100 by 412 + 50, the growth that the resized column assumes.
    mainWindow->resize(724, 462);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.control->geometry(), c.resized);
    }
    EXPECT_EQ(ui().archiveGroup->title(), QStringLiteral("*.IMG file"));
    EXPECT_EQ(ui().onTopCheckBox->toolTip(), QStringLiteral("Always-On-Top"));
    EXPECT_EQ(ui().settingsButton->toolTip(), QStringLiteral("Settings"));
    EXPECT_EQ(ui().aboutButton->toolTip(), QStringLiteral("About"));
    QCoreApplication::processEvents();
    // minimumSize() is a client size, while the 200x400 limit is for the outer window, so the
    // frame's share is added. With a frame of 2x30, for example, the client minimum would have to
    // be 198x370.
    EXPECT_EQ(mainWindow->minimumSize() + (mainWindow->frameGeometry().size() - mainWindow->size()), QSize(200, 400));
    const QStringList headers = {"File Name", "Size", "Type", "Path"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ui().fileList->headerItem()->text(i), headers[i]);
    EXPECT_EQ(ui().fileList->columnWidth(0), 128);
    EXPECT_EQ(ui().fileList->columnWidth(1), 60);
    EXPECT_EQ(ui().fileList->columnWidth(2), 40);
    EXPECT_EQ(ui().fileList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(ui().fileList->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The group box's frame line runs above the path field and "Browse...", not through them.
TEST_F(WindowTest, ThePathFieldAndBrowseSitInsideTheGroupFrame) {
    mainWindow->show();
    // Renders the group box into an image, so the frame is tested as drawn by the style and not as
    // computed from the layout.
    const QImage image = ui().archiveGroup->grab().toImage();
    // Between the field and the button nothing but the frame is drawn.
    const int x = (ui().archivePathEdit->geometry().right() + ui().browseArchiveButton->x()) / 2;
    // The top pixel of the column is taken as the background, and the scan goes down to the first
    // row of another colour. At the designed size the column is (504 + 520) / 2 = 512.
    const QRgb background = image.pixel(x, 0);
    int line = 0;
    while (line < image.height() && image.pixel(x, line) == background) ++line;
    // A scan that met no other colour stops at the image height, which would make the comparisons
    // below meaningless.
    ASSERT_LT(line, image.height()) << "no frame line";
    // The field starts at y 18 and the button at 17, so the line has to be in row 16 or higher up.
    EXPECT_LT(line, ui().archivePathEdit->y());
    EXPECT_LT(line, ui().browseArchiveButton->y());
}

// Walks the focus chain with Tab. The order is not the one on screen: On Top, Settings and About
// sit at the top of the window but come last.
TEST_F(WindowTest, KeyboardOrder) {
    mainWindow->show();
    // The file list stands at both ends, so the twelfth Tab has to wrap round to the start.
    QWidget* expected[] = {ui().fileList,       ui().addFilesButton,     ui().removeFilesButton,
                           ui().contentsButton, ui().extractButton, ui().replaceButton, ui().rebuildButton,
                           ui().archivePathEdit,      ui().browseArchiveButton,
                           ui().onTopCheckBox,       ui().settingsButton, ui().aboutButton,
                           ui().fileList};
    ui().extractButton->setEnabled(true); // disabled controls are passed over
    ui().replaceButton->setEnabled(true);
    ui().fileList->setFocus();
    for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Stops at the first wrong step, because the next key is sent to the expected widget and
        // later results would say nothing about the real chain.
        ASSERT_EQ(mainWindow->focusWidget(), expected[i]);
        QTest::keyClick(expected[i], Qt::Key_Tab);
    }
    EXPECT_EQ(mainWindow->focusWidget(), ui().fileList);
}

// Follows the enabled state of the buttons through an empty list, a list with rows, a running
// command, a command that throws and a list emptied again.
TEST_F(WindowTest, ButtonRule) {
    QPushButton* commands[] = {ui().addFilesButton, ui().removeFilesButton, ui().contentsButton, ui().rebuildButton,
                               ui().settingsButton};
    QWidget* untouched[] = {ui().archivePathEdit, ui().browseArchiveButton, ui().onTopCheckBox, ui().aboutButton,
                            ui().fileList};
    // At start only Extract and Replace wait for rows.
    EXPECT_FALSE(ui().extractButton->isEnabled());
    EXPECT_FALSE(ui().replaceButton->isEnabled());
    for (QPushButton* b : commands) EXPECT_TRUE(b->isEnabled());

    ASSERT_TRUE(mainWindow->addPath(file("car.dff")));
    EXPECT_TRUE(ui().extractButton->isEnabled());
    EXPECT_TRUE(ui().replaceButton->isEnabled());

    // While a command runs: every command button off, the rest on, rows or not.
    struct Hook {
        // Pairs a button with the MainWindow member it calls. Putting a lambda into that member
        // lets the checks run in the middle of the command, while the click is still being
        // handled.
        QPushButton* button;
        std::function<void()> MainWindow::*command;
    } hooks[] = {{ui().extractButton, &MainWindow::extractCommand},
                 {ui().replaceButton, &MainWindow::replaceCommand},
                 {ui().rebuildButton, &MainWindow::rebuildCommand}};
    for (const Hook& h : hooks) {
        SCOPED_TRACE(h.button->text().toStdString());
        // Counts the calls, because the checks inside the lambda would pass unnoticed if the click
        // never reached it.
        int ran = 0;
        (mainWindow.get()->*h.command) = [&] {
            ++ran;
            EXPECT_FALSE(mainWindow->commandsAllowed());
            // A new row would normally enable Extract and Replace; during a command it must be
            // accepted without doing so. The ASSERT leaves just the lambda, not the test.
            ASSERT_TRUE(mainWindow->addPath(file("dropped.txd"))); // a drop while it runs
            // A change of selection is a second occasion on which the buttons could be switched
            // back on too early.
            ui().fileList->selectAll();
            for (QPushButton* b : {ui().extractButton, ui().replaceButton}) EXPECT_FALSE(b->isEnabled());
            for (QPushButton* b : commands) EXPECT_FALSE(b->isEnabled());
            for (QWidget* w : untouched) EXPECT_TRUE(w->isEnabled());
        };
        h.button->click();
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(mainWindow->commandsAllowed());
        for (QPushButton* b : commands) EXPECT_TRUE(b->isEnabled());
        // Rows are still listed, so Extract comes back together with the buttons that do not
        // depend on rows.
        EXPECT_TRUE(ui().extractButton->isEnabled());
    }

    // The frame enables the buttons again however the command ends.
    EXPECT_THROW(mainWindow->runCommand([] { throw std::runtime_error("out of memory"); }), std::runtime_error);
    EXPECT_TRUE(mainWindow->commandsAllowed());
    EXPECT_TRUE(ui().addFilesButton->isEnabled());

    // Removing the last rows has to bring Extract and Replace back to their disabled state from
    // the start.
    ui().fileList->selectAll();
    ui().removeFilesButton->click();
    EXPECT_EQ(ui().fileList->topLevelItemCount(), 0);
    EXPECT_FALSE(ui().extractButton->isEnabled());
    EXPECT_FALSE(ui().replaceButton->isEnabled());
}

TEST_F(WindowTest, F1WithAnyModifiersOpensTheAboutBox) {
    int shown = 0;
    // The counter takes the place of the box, so each opening can be counted without a dialog on
    // screen.
    mainWindow->showAboutBox = [&] { ++shown; };
    mainWindow->show();
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                              Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier};
    QWidget* targets[] = {ui().fileList, ui().archivePathEdit, ui().addFilesButton, mainWindow.get()};
    int expected = 0;
    // Four targets with five modifier sets give 20 presses. The count is compared after each one,
    // so a press that opens the box twice, or not at all, fails under its own trace. The path
    // field is included because it handles keys itself.
    for (QWidget* target : targets)
        for (const auto mods : modifiers) {
            SCOPED_TRACE(static_cast<int>(mods));
            QTest::keyClick(target, Qt::Key_F1, mods);
            EXPECT_EQ(shown, ++expected);
        }
    // A different function key in the same field must leave the count alone.
    QTest::keyClick(ui().archivePathEdit, Qt::Key_F2);
    EXPECT_EQ(shown, expected);
    ui().aboutButton->click();
    EXPECT_EQ(shown, expected + 1);

    int settingsShown = 0;
    mainWindow->showSettingsDialog = [&] { ++settingsShown; };
    ui().settingsButton->click();
    EXPECT_EQ(settingsShown, 1);
}

TEST_F(WindowTest, CommandLineArgument) {
    test::writeFile(settingsPath(), "ImgPath=/saved/gta3.img\r\n");
    // Just the first argument counts, and it must end in ".img" in whatever letter case; the file
    // need not exist. Otherwise the saved ImgPath stands: "/games/my.img/gta3" fails because
    // ".img" is in a folder name, and "readme.txt" is not passed over in favour of "/second.img".
    const struct {
        QStringList arguments;
        const char* field;
    } cases[] = {
        {{"/games/gta3.img"}, "/games/gta3.img"},
        {{"/games/GTA3.IMG"}, "/games/GTA3.IMG"},
        {{"rel/a.ImG", "/second.img"}, "rel/a.ImG"},
        {{"/does/not/exist.iMg"}, "/does/not/exist.iMg"},
        {{"/games/gta3.dir"}, "/saved/gta3.img"},
        {{"/games/gta3.img2"}, "/saved/gta3.img"},
        {{"/games/gta3"}, "/saved/gta3.img"},
        {{"/games/my.img/gta3"}, "/saved/gta3.img"},
        {{"readme.txt", "/second.img"}, "/saved/gta3.img"},
        {{}, "/saved/gta3.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // A new window for each case keeps the path left by one case from passing as the result of
        // the next.
        auto w = newWindow();
        w->start(c.arguments);
        EXPECT_EQ(MainControls(*w).archivePathEdit->text(), QString::fromUtf8(c.field));
    }
}

// A missing settings file is a normal first start: no message, default switches and a window of
// the designed size centred on the screen.
TEST_F(WindowTest, NoSettingsFile) {
    mainWindow->start({});
    EXPECT_TRUE(user.boxes.empty());
    EXPECT_EQ(mainWindow->switches(), settings::Switches{});
    EXPECT_TRUE(ui().archivePathEdit->text().isEmpty());
    EXPECT_FALSE(ui().onTopCheckBox->isChecked());
    mainWindow->showAsPlaced();
    QCoreApplication::processEvents();
    const QRect screen = mainWindow->screen()->availableGeometry();
    EXPECT_EQ(mainWindow->frameGeometry().center(), screen.center());
    EXPECT_EQ(mainWindow->size(), QSize(624, 412));
}

TEST_F(WindowTest, UnreadableSettingsFileIsReportedAndSkipsTheRest) {
    // These values differ from the defaults expected below, so one that got through in spite of
    // the failed open would show.
    test::writeFile(settingsPath(), "usingGaps=0\r\nImgPath=/saved/gta3.img\r\nTopMost=1\r\n");
    {
        // Makes opening fail with "access denied" although the file is there. The inner braces end
        // the fault as soon as start() returns.
        platform::ScopedFault fault({platform::FileOp::Open, 1, platform::kErrorAccessDenied});
        mainWindow->start({"/games/gta3.img"});
    }
    // An ASSERT, since boxes[0] is read next and must exist.
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Cannot open file \"" + settingsPath() + "\". " + platform::systemMessage(platform::kErrorAccessDenied));
    EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
    EXPECT_EQ(user.boxes[0].buttons, commands::Buttons::Ok);
    EXPECT_TRUE(mainWindow->switches().options.reuseGaps);
    EXPECT_TRUE(ui().archivePathEdit->text().isEmpty()); // not even the command line
    EXPECT_FALSE(ui().onTopCheckBox->isChecked());
}

// Changes settings through the controls and accessors, closes the window, checks the file, then
// starts a second window and expects the same state from it.
TEST_F(WindowTest, SettingsWrittenOnCloseAndReadOnTheNextStart) {
    mainWindow->start({});
    mainWindow->show();
    mainWindow->switches().options.shrink = false;
    mainWindow->switches().saveWindowSize = false;
    // The Cyrillic folder name checks that a path outside ASCII survives both the write and the
    // read.
    ui().archivePathEdit->setText(QStringLiteral("/games/Мод/gta3.img"));
    mainWindow->extractionFolder() = dir.file("out");
    // Choosing a file also sets the remembered add folder: picking mods/car.dff is later written
    // as "mods/", with the trailing slash.
    mainWindow->chooseFilesToAdd = [&](const QString&) { return QStringList{file("mods/car.dff")}; };
    ui().addFilesButton->click();
    ui().onTopCheckBox->setChecked(true);
    EXPECT_TRUE(mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed, so it has to be shown again after the
    // stay-on-top flag is set.
    EXPECT_TRUE(mainWindow->isVisible());
    mainWindow->move(40, 50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mainWindow->close());
    EXPECT_TRUE(user.boxes.empty());

    const settings::Values written = readBack(settingsPath());
    EXPECT_FALSE(written.switches.options.shrink);
    EXPECT_FALSE(written.switches.saveWindowSize);
    EXPECT_EQ(written.imgPath, "/games/Мод/gta3.img");
    EXPECT_EQ(written.addPath, dir.file("mods/"));
    EXPECT_EQ(written.extPath, dir.file("out"));
    EXPECT_TRUE(written.topMost);
    // Nothing in this run touched the colour, so the default is what gets written.
    EXPECT_EQ(written.colour, settings::kDefaultColour);
    EXPECT_EQ(written.left, 40);
    EXPECT_EQ(written.top, 50);
    // With size saving off the width is left out of the file, while the position is still written.
    // The next window therefore opens at (40, 50) with the designed 624x412.
    EXPECT_FALSE(written.width); // SaveWindowSize off
    EXPECT_EQ(written.windowState, 0);

    auto next = newWindow();
    next->start({});
    EXPECT_EQ(next->switches(), written.switches);
    EXPECT_EQ(MainControls(*next).archivePathEdit->text(), QStringLiteral("/games/Мод/gta3.img"));
    EXPECT_EQ(next->addFolder(), dir.file("mods/"));
    EXPECT_EQ(next->extractionFolder(), dir.file("out"));
    EXPECT_TRUE(MainControls(*next).onTopCheckBox->isChecked());
    EXPECT_TRUE(next->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    next->showAsPlaced();
    EXPECT_EQ(next->frameGeometry().topLeft(), QPoint(40, 50));
    EXPECT_EQ(next->size(), QSize(624, 412));

    std::string chosenFolder;
    // Records the folder offered to the user, which shows that the saved path reaches the chooser;
    // the empty list it returns adds no files.
    next->chooseFilesToAdd = [&](const QString& folder) {
        chosenFolder = window::pathBytes(folder);
        return QStringList{};
    };
    MainControls(*next).addFilesButton->click();
    EXPECT_EQ(chosenFolder, dir.file("mods/"));
}

TEST_F(WindowTest, SettingsPlaceTheWindow) {
    // Each file text leaves out some keys to show what replaces them. Without Left and Top the
    // window goes to (389, 138). It is centred when SaveWindowPosition is 0, even if a position is
    // given, or when the saved place is on no screen.
    const struct {
        const char* what;
        const char* file;
        std::optional<QPoint> topLeft; // outer; none: centred
        std::optional<QSize> outer;    // none: the designed client size
        Qt::WindowStates state;
    } cases[] = {
        {"placed at the designed position", "SaveWindowPosition=1\r\n", QPoint(389, 138), {}, Qt::WindowNoState},
        {"position and size", "Left=30\r\nTop=20\r\nWidth=700\r\nHeight=500\r\n", QPoint(30, 20),
         QSize(700, 500), Qt::WindowNoState},
        {"SaveWindowPosition off: centred", "SaveWindowPosition=0\r\nLeft=5\r\nTop=5\r\n", {}, {},
         Qt::WindowNoState},
        {"SaveWindowSize off: designed size", "SaveWindowSize=0\r\nWidth=700\r\nHeight=500\r\n",
         QPoint(389, 138), {}, Qt::WindowNoState},
        {"maximised", "Left=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\nWindowState=2\r\n", QPoint(10, 20),
         QSize(700, 500), Qt::WindowMaximized},
        {"minimised", "Left=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\nWindowState=1\r\n", QPoint(10, 20),
         QSize(700, 500), Qt::WindowMinimized},
        {"a place on no screen: centred", "Left=5000\r\nTop=-3000\r\n", {}, {}, Qt::WindowNoState},
        {"a colour", "Color=255\r\n", QPoint(389, 138), {}, Qt::WindowNoState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(settingsPath(), c.file);
        auto w = newWindow();
        w->start({});
        w->showAsPlaced();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->windowState(), c.state);
        // The outer rectangle of the normal state, as the window comes back to it.
        if (c.state != Qt::WindowNoState) {
            // While maximised or minimised, the window does not report its normal rectangle as its
            // current geometry, so it is brought back before measuring.
            w->showNormal();
            QCoreApplication::processEvents();
        }
        const QRect normal = w->frameGeometry();
        if (c.topLeft) {
            EXPECT_EQ(normal.topLeft(), *c.topLeft);
        } else {
            EXPECT_EQ(normal.center(), w->screen()->availableGeometry().center());
        }
        // Width and Height in the file are outer sizes, frame included, and are compared with
        // frameGeometry(); the designed 624x412 is a client size and is compared with size().
        if (c.outer) {
            EXPECT_EQ(normal.size(), *c.outer);
        } else {
            EXPECT_EQ(w->size(), QSize(624, 412));
        }
    }
    // mainWindow was never started in this test, so no Color setting has reached it and it keeps
    // the application's background.
    EXPECT_EQ(mainWindow->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    auto red = newWindow(); // the last file gave Color=255
    red->start({});
    // The lowest byte of the number is red: 255 is 0x0000FF, which gives red 255, green 0 and blue
    // 0.
    EXPECT_EQ(red->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(red->windowColour(), 255);
}

// Minimising or maximising must not replace the remembered normal rectangle, neither in
// normalBounds() nor in the file written on close.
TEST_F(WindowTest, BoundsOfTheLastNormalState) {
    const struct {
        const char* what;
        Qt::WindowState state;
        std::int32_t written;
    } cases[] = {
        {"minimised", Qt::WindowMinimized, 1},
        {"maximised", Qt::WindowMaximized, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass wrote its state on close; without the removal the second window would
        // start minimised.
        std::filesystem::remove(settingsPath());
        auto w = newWindow();
        w->start({});
        w->showAsPlaced();
        w->setGeometry(60, 70, 500, 420);
        QCoreApplication::processEvents();
        const QRect f = w->frameGeometry();
        // Bounds holds right and bottom as left + width and top + height. QRect::right() is one
        // less: left 60 and width 500 give 560 here but 559 there.
        const settings::Bounds normal{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
        EXPECT_EQ(w->normalBounds(), normal);
        w->setWindowState(c.state);
        w->update();
        QCoreApplication::processEvents();
        if (c.state == Qt::WindowMaximized) {
            // Proves that maximising really changed the frame, so the unchanged normalBounds()
            // below means something.
            EXPECT_NE(w->frameGeometry(), f);
        }
        EXPECT_EQ(w->normalBounds(), normal);
        w->close();
        const settings::Values v = readBack(settingsPath());
        // The file stores width and height, not the right and bottom edges that Bounds carries.
        EXPECT_EQ(v.left, f.left());
        EXPECT_EQ(v.top, f.top());
        EXPECT_EQ(v.width, f.width());
        EXPECT_EQ(v.height, f.height());
        EXPECT_EQ(v.windowState, c.written);
    }
}

// A window that was never in its normal state has no normal rectangle to remember: normalBounds()
// stays at its default, and close() writes the state without a position or size.
TEST_F(WindowTest, MaximisedTheWholeRunWritesNoBounds) {
    test::writeFile(settingsPath(), "WindowState=2\r\n");
    mainWindow->start({});
    mainWindow->showAsPlaced();
    QCoreApplication::processEvents();
    EXPECT_EQ(mainWindow->normalBounds(), settings::Bounds{});
    mainWindow->close();
    // Reads the raw text, because the point is that the keys are absent and not what they would be
    // read as.
    const std::string text = test::readFile(settingsPath());
    EXPECT_EQ(text.find("Left="), std::string::npos);
    EXPECT_EQ(text.find("Width="), std::string::npos);
    EXPECT_NE(text.find("WindowState=2\r\n"), std::string::npos);
}

TEST_F(WindowTest, FailedSettingsWriteIsReportedAndTheWindowStillCloses) {
    // A plain file stands where the settings path needs a folder, so creating the settings file
    // below it must fail.
    test::writeFile(dir.file("plain"), "x");
    mainWindow->setSettingsPath(dir.file("plain/korvex14.ini"));
    mainWindow->show();
    EXPECT_TRUE(mainWindow->close());
    EXPECT_FALSE(mainWindow->isVisible());
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].icon, commands::Icon::Error);
    // rfind with position 0 tests for a prefix. The rest of the message is left open.
    EXPECT_EQ(user.boxes[0].text.rfind("Cannot create file \"" + dir.file("plain/korvex14.ini") + "\".", 0), 0u);
}

TEST_F(WindowTest, Browse) {
    // The chooser opens in the part of the field up to and including the last slash, or gets an
    // empty folder when there is no slash, as for "gta3.img". An empty answer means the user
    // cancelled and leaves the field as it was.
    const struct {
        const char* field;
        const char* folder;
        const char* chosen;
        const char* after;
    } cases[] = {
        {"/games/gta3/models/gta3.img", "/games/gta3/models/", "/other/x.img", "/other/x.img"},
        {"/games/gta3/models/gta3.img", "/games/gta3/models/", "", "/games/gta3/models/gta3.img"},
        {"", "", "", ""},
        {"gta3.img", "", "/a.img", "/a.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ui().archivePathEdit->setText(QString::fromUtf8(c.field));
        // Two of the cases expect an empty folder, so a marker text is needed to tell that apart
        // from a chooser that was never called.
        QString seen = QStringLiteral("not asked");
        mainWindow->chooseArchive = [&](const QString& folder) {
            seen = folder;
            return QString::fromUtf8(c.chosen);
        };
        ui().browseArchiveButton->click();
        EXPECT_EQ(seen, QString::fromUtf8(c.folder));
        EXPECT_EQ(ui().archivePathEdit->text(), QString::fromUtf8(c.after));
    }
}

// Leaves the chooser members in place, so the clicks open real dialogs, and compares their mode,
// filters and starting folder.
TEST_F(WindowTest, TheTwoFileDialogs) {
    const QString folder = window::pathText(dir.path());
    const struct {
        std::function<void()> open;
        QFileDialog::FileMode mode;
        QStringList shown;
    } cases[] = {
        {[&] { ui().browseArchiveButton->click(); }, QFileDialog::ExistingFile, {"GTA IMG Arhive (*.img)"}},
        {[&] { ui().addFilesButton->click(); },
         QFileDialog::ExistingFiles,
         {"GTA Car Files(*.dff;*.txd;*.ifp)", "GTA Textures(*.txd)",
          "All GTA Files(*.dff;*.txd;*.col;*.ipl;*.ifp;*.scm;*.cut;*.dat;*.rrr;*.anm)", "All Files(*.*)"}},
    };
    // The two dialogs take their folder from different places: Browse from the path field, Add
    // from addFolder().
    ui().archivePathEdit->setText(folder + QStringLiteral("/gta3.img"));
    mainWindow->addFolder() = dir.path() + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.front().toStdString());
        QStringList shown;
        QString selected, directory;
        // AnyFile is expected by neither case, so it shows up if the callback never ran.
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        // Must be set up before c.open(), which does not return until the modal dialog is closed.
        // The callback copies out what it sees, and the comparisons follow afterwards.
        test::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            mode = dialog->fileMode();
            directory = dialog->directory().absolutePath();
            // The filter box shows the descriptions as they are spelled.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
            selected = dialog->selectedNameFilter();
            dialog->reject();
        });
        c.open();
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(selected.startsWith(c.shown.front()));
        EXPECT_EQ(directory, QDir(folder).absolutePath()); // Qt spells it with "/" on Windows
    }
    // Rejecting the dialogs must leave both the path and the list untouched.
    EXPECT_EQ(ui().archivePathEdit->text(), folder + QStringLiteral("/gta3.img"));
    EXPECT_EQ(ui().fileList->topLevelItemCount(), 0);
}

// A name typed into the add-files dialog is the file the user means, whether or not the selected
// filter shows it; Enter and a click on the dialog's Open button take it alike.
TEST_F(WindowTest, ANameTypedIntoTheAddDialogIsTakenWhateverTheFilter) {
    // Called for its effect: the file has to exist in the folder that the dialog will list.
    file("in/car.dff");
    file("in/new.col"); // not shown by the first filter, "GTA Car Files"
    mainWindow->addFolder() = dir.file("in/");
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "Open clicked" : "Enter pressed");
        // Drops the row added by the first pass, which would otherwise count towards the second.
        ui().fileList->clear();
        QString filter;
        test::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            filter = dialog->selectedNameFilter();
            // These are the object names Qt uses inside its own dialog. A native dialog has no
            // such children, so each lookup is asserted before use.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(buttons, nullptr);
            // As a user, type once the folder is listed (car.dff shown, new.col filtered out).
            auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_NE(files, nullptr);
            // Qt fills the folder model in the background, so this polls for up to 500 x 10 ms,
            // about 5 seconds, instead of relying on a fixed delay.
            for (int i = 0; i < 500 && files->model()->rowCount(files->rootIndex()) == 0; ++i) QTest::qWait(10);
            // Two files exist but one is listed, which proves that the filter hides new.col before
            // its name is typed.
            ASSERT_EQ(files->model()->rowCount(files->rootIndex()), 1);
            QTest::keyClicks(name, QStringLiteral("new.col"));
            if (click) {
                QPushButton* open = buttons->button(QDialogButtonBox::Open);
                ASSERT_NE(open, nullptr);
                QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
            } else {
                QTest::keyClick(name, Qt::Key_Return);
            }
            // A dialog left open would keep the click on Add from returning, so the failure is
            // recorded and the dialog closed to let the test finish.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog did not take the name";
                dialog->reject();
            }
        });
        ui().addFilesButton->click();
        EXPECT_TRUE(filter.startsWith(QStringLiteral("GTA Car Files"))) << filter.toStdString();
        EXPECT_EQ(column(window::FileList::ColumnFileName), QStringList{QStringLiteral("new.col")});
    }
}

// Qt's own buttons speak the language the user named, and stay English where none is named.
TEST(QtTranslations, FollowTheNamedLanguage) {
    using korvex::platform::Language;
    // Russian with named false has to stay "Cancel": the language alone is not enough, it must
    // also have been named by the user.
    const struct {
        Language language;
        bool named;
        const char* cancel;
    } cases[] = {
        {Language::Russian, false, "Cancel"},
        {Language::English, true, "Cancel"},
        {Language::Russian, true, "Отмена"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancel);
        QTranslator* translator =
            window::installQtTranslations(*QCoreApplication::instance(), {c.language, c.named});
        // Looks the word up in the context that Qt's standard button texts belong to.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        // The result may be null. Otherwise the caller owns the translator and has to remove and
        // delete it, or its texts would carry over into later cases and tests.
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}
