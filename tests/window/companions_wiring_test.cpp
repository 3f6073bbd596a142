// The real about box and settings dialog behind "?", F1 and "*".

#include "tests/window/gui_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>

using namespace korvex;
using test::whenModal;
using test::WindowTest;

// Drives the about box and the settings dialog from the main window with key presses and clicks.
// In both tests a whenModal handler is registered before the action that opens the box; it works
// on the open box and closes it, and the expectations then check what that left behind.
TEST_F(WindowTest, F1OpensTheAboutBoxWithTheFocusInItsTextAndEscClosesIt) {
    mainWindow->show();
    QString caption;
    QString focused;
    whenModal([&](QWidget* box) {
        caption = box->windowTitle();
        QWidget* f = box->focusWidget();
        if (f) focused = f->objectName();
        // Escape goes to the focused child, or to the box itself when nothing in it has the focus.
        QTest::keyClick(f ? f : box, Qt::Key_Escape);
    });
    QTest::keyClick(ui().fileList, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(caption, "Korvex v1.4 - About");
    EXPECT_EQ(focused, "contactText");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowTest, SettingsDialogEditsTheWindowsSwitchesOnlyOnOk) {
    mainWindow->show();
    const auto pressInDialog = [&](const char* preset, const char* closer) {
        whenModal([=](QWidget* dialog) {
            dialog->findChild<QPushButton*>(preset)->click();
            dialog->findChild<QPushButton*>(closer)->click();
        });
        ui().settingsButton->click();
    };
    pressInDialog("brakkelPresetButton", "cancelButton");
    EXPECT_TRUE(mainWindow->switches().options.reuseGaps);
    EXPECT_TRUE(mainWindow->writeOptions().zeroPad);

    // zeroPad is true after Cancel and after OK alike, so reuseGaps, true above and false here, is
    // what shows that OK took effect.
    pressInDialog("quindarPresetButton", "okButton");
    const engine::WriteOptions o = mainWindow->writeOptions();
    EXPECT_FALSE(o.reuseGaps);
    EXPECT_FALSE(o.shrink);
    EXPECT_TRUE(o.zeroPad);
    EXPECT_FALSE(o.zeroFill);
    EXPECT_TRUE(o.rewriteNames);
    EXPECT_TRUE(mainWindow->switches().saveWindowPosition);
}
